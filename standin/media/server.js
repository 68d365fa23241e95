// Stand-in media server for tests and the demo: speaks the LiveKit signal protocol over WebSocket,
// ends each participant's two peer connections (publisher: the client offers; subscriber: we
// offer) and forwards the RTP of every published track to the other participants unchanged.
// Tokens are checked with the API key and secret of the stand-in back end's settings.
//   node server.js [--port 7880] [--host 127.0.0.1] (--key K --secret S | --settings file.json) [--exit-with-stdin yes]
// Prints "media server listening on <host>:<port>" once it accepts connections.
'use strict';
const http = require('http');
const { WebSocketServer } = require('ws');
const { RTCPeerConnection, MediaStreamTrack } = require('werift');
const { TokenVerifier } = require('livekit-server-sdk');
const lk = require('@livekit/protocol');

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, value, i, all) => (i % 2 ? pairs : [...pairs, [value.replace(/^--/, ''), all[i + 1]]]), []));
const port = Number(args.port || 7880);
const host = args.host || '127.0.0.1';
// The key and secret come from the command line or from the stand-in's media-room settings file
// (--settings standin/demo/media_room.json), never from the code.
const settings = args.settings ? JSON.parse(require('fs').readFileSync(args.settings, 'utf8')) : {};
const apiKey = args.key || settings.api_key;
const apiSecret = args.secret || settings.api_secret;
if (!apiKey || !apiSecret) {
  console.error('media server: give --key and --secret, or --settings <file> with api_key and api_secret');
  process.exit(2);
}
const verifier = new TokenVerifier(apiKey, apiSecret);

const rooms = new Map(); // room name -> Map(identity -> participant)
let nextId = 1;
const newSid = (prefix) => `${prefix}_${(nextId++).toString(36)}${Math.random().toString(36).slice(2, 8)}`;

// VERTA_MEDIA_DEBUG=1 logs every signal message both ways (to standard error).
const debug = process.env.VERTA_MEDIA_DEBUG === '1';
const trace = (p, direction, kind) => { if (debug) console.error(`[media] ${p.identity} ${direction} ${kind}`); };

function send(p, value) {
  trace(p, '<-', value.case);
  if (p.ws.readyState === 1) p.ws.send(new lk.SignalResponse({ message: value }).toBinary());
}

function info(p) {
  return new lk.ParticipantInfo({
    sid: p.sid, identity: p.identity, name: p.name, state: p.state,
    joinedAt: BigInt(p.joinedAt), tracks: [...p.tracks.values()].filter((t) => t.bound).map((t) => t.info),
    permission: new lk.ParticipantPermission({ canSubscribe: true, canPublish: true, canPublishData: true }),
  });
}

function broadcast(room, p) {
  for (const other of room.values()) if (other !== p) send(other, { case: 'update', value: new lk.ParticipantUpdate({ participants: [info(p)] }) });
}

// werift answers a section it will not use (inactive) with port 0, which rejects it; libwebrtc
// then refuses the BUNDLE group holding it, or recycles the section and moves the bundle to a new
// transport. A section the offer kept open stays open (port 9, inactive) in the answer.
function sectionsOf(sdp) {
  return sdp.split('\r\nm=').map((text, i) => (i ? 'm=' + text : text));
}
function keepOfferedSectionsOpen(offer, answer) {
  const midOf = (section) => (section.match(/\r\na=mid:(\S+)/) || [])[1];
  const open = new Set(sectionsOf(offer).slice(1).filter((m) => m.split(' ')[1] !== '0').map(midOf));
  const [head, ...sections] = sectionsOf(answer);
  return [head, ...sections.map((m) => {
    const [kind, port, ...rest] = m.split(' ');
    return port === '0' && open.has(midOf(m)) ? [kind, '9', ...rest].join(' ') : m;
  })].join('\r\n');
}

// A peer connection whose candidates reach the client only after the description they belong to
// (werift finds them while the description is set, before we have sent it; the client drops
// candidates that come first). described() sends the held ones.
function newPeer(p, target) {
  const pc = new RTCPeerConnection({ iceServers: [], bundlePolicy: 'max-bundle' });
  const held = [];
  let sentDescription = false;
  const trickle = (candidate) => { if (debug) console.error(`[media] candidate for ${p.identity} ${target}: ${JSON.stringify(candidate.toJSON())}`); send(p, { case: 'trickle', value: new lk.TrickleRequest({ candidateInit: JSON.stringify(candidate.toJSON()), target }) }); };
  pc.onIceCandidate.subscribe((candidate) => {
    if (!candidate) return;
    if (sentDescription) trickle(candidate); else held.push(candidate);
  });
  pc.described = () => {
    sentDescription = true;
    for (const candidate of held.splice(0)) trickle(candidate);
  };
  return pc;
}

// Offers the subscriber connection again; one offer at a time.
async function negotiate(p) {
  if (p.closed) return;
  if (p.offering) { p.renegotiate = true; return; }
  p.offering = true;
  p.renegotiate = false;
  const offer = await p.sub.createOffer();
  await p.sub.setLocalDescription(offer);
  if (debug) console.error(`[media] offer to ${p.identity}:\n${p.sub.localDescription.sdp}`);
  send(p, { case: 'offer', value: new lk.SessionDescription({ type: 'offer', sdp: p.sub.localDescription.sdp }) });
  p.sub.described();
}

// Asks the publisher of the video track `t` for a keyframe.
function requestKeyframe(t) {
  if (t.receiver && t.track && t.track.kind === 'video' && t.track.ssrc) t.receiver.sendRtcpPLI(t.track.ssrc).catch(() => {});
}

// Starts sending the track `t` of `from` to `to`. A subscriber's keyframe requests (PLI, FIR) go
// to the publisher; a new subscriber gets a keyframe once its connection is up.
function subscribe(to, from, t) {
  if (to.closed || !t.track) return;
  const transceiver = to.sub.addTransceiver(t.track.kind, { direction: 'sendonly' });
  transceiver.sender.streamIds = [`${from.sid}|${t.info.sid}`];
  transceiver.sender.trackId = t.info.sid;
  t.senders.add({ owner: to, sender: transceiver.sender });
  if (t.track.kind === 'video') {
    transceiver.sender.onPictureLossIndication.subscribe(() => requestKeyframe(t));
    transceiver.sender.onRtcp.subscribe((rtcp) => {
      if (rtcp.type === 206 && rtcp.feedback && rtcp.feedback.count === 4) requestKeyframe(t); // FIR
    });
    for (const delay of [500, 1500, 3000]) setTimeout(() => requestKeyframe(t), delay);
  }
  negotiate(to).catch((e) => console.error('negotiate', e));
}

async function onRequest(room, p, request) {
  const { case: kind, value } = request.message;
  trace(p, '->', kind);
  switch (kind) {
    case 'addTrack': {
      const t = {
        cid: value.cid, bound: false, track: null, senders: new Set(),
        info: new lk.TrackInfo({ sid: newSid('TR'), type: value.type, name: value.name, source: value.source, muted: value.muted }),
      };
      p.tracks.set(t.info.sid, t);
      send(p, { case: 'trackPublished', value: new lk.TrackPublishedResponse({ cid: value.cid, track: t.info }) });
      break;
    }
    case 'offer': {
      if (debug) console.error(`[media] offer of ${p.identity}:\n${value.sdp}`);
      await p.pub.setRemoteDescription({ type: 'offer', sdp: value.sdp });
      const answer = await p.pub.createAnswer();
      await p.pub.setLocalDescription(answer);
      const sdp = keepOfferedSectionsOpen(value.sdp, p.pub.localDescription.sdp);
      // Those sections stay the client's: werift must not hand their slots to a later section.
      for (const t of p.pub.getTransceivers()) if (t.currentDirection === 'inactive') t.usedForSender = true;
      if (debug) console.error(`[media] answer to ${p.identity}:\n${sdp}`);
      send(p, { case: 'answer', value: new lk.SessionDescription({ type: 'answer', sdp, id: value.id }) });
      p.pub.described();
      break;
    }
    case 'answer':
      await p.sub.setRemoteDescription({ type: 'answer', sdp: value.sdp });
      p.offering = false;
      if (p.renegotiate) await negotiate(p);
      break;
    case 'trickle': {
      const pc = value.target === lk.SignalTarget.SUBSCRIBER ? p.sub : p.pub;
      const candidate = JSON.parse(value.candidateInit || '{}');
      if (candidate.candidate) await pc.addIceCandidate(candidate).catch(() => {});
      break;
    }
    case 'mute': {
      const t = p.tracks.get(value.sid);
      if (t) { t.info.muted = value.muted; broadcast(room, p); }
      break;
    }
    case 'leave': close(room, p); break;
    case 'ping': send(p, { case: 'pong', value: BigInt(Date.now()) }); break;
    case 'pingReq':
      send(p, { case: 'pongResp', value: new lk.Pong({ lastPingTimestamp: value.timestamp, timestamp: BigInt(Date.now()) }) });
      break;
    default: break;
  }
}

function onTrack(room, p, track, receiver) {
  if (debug) console.error(`[media] track of ${p.identity}: ${track.kind} ssrc ${track.ssrc} rid ${track.rid}`);
  const t = [...p.tracks.values()].find((entry) => !entry.bound && (entry.info.type === lk.TrackType.AUDIO) === (track.kind === 'audio'));
  if (!t) return;
  t.bound = true;
  t.track = track;
  t.receiver = receiver;
  let received = 0;
  track.onReceiveRtp.subscribe((rtp) => {
    received += 1;
    if (debug && received % 100 === 1) console.error(`[media] ${p.identity} ${t.info.sid}: ${received} packets, ${t.senders.size} receivers (${[...t.senders].map((s) => s.sender.dtlsTransport && s.sender.dtlsTransport.state).join(',')})`);
    for (const { owner, sender } of t.senders) if (!owner.closed) sender.sendRtp(rtp).catch(() => {});
  });
  broadcast(room, p);
  for (const other of room.values()) if (other !== p) subscribe(other, p, t);
}

function close(room, p) {
  if (p.closed) return;
  p.closed = true;
  p.state = lk.ParticipantInfo_State.DISCONNECTED;
  room.delete(p.identity);
  for (const t of p.tracks.values()) t.bound = false;
  broadcast(room, p);
  for (const other of room.values()) for (const t of other.tracks.values()) for (const s of t.senders) if (s.owner === p) t.senders.delete(s);
  p.pub.close().catch(() => {});
  p.sub.close().catch(() => {});
  if (p.ws.readyState === 1) p.ws.close();
}

async function join(ws, token) {
  let grants;
  try {
    grants = await verifier.verify(token);
  } catch (e) {
    ws.close(4001, 'invalid token');
    return;
  }
  const roomName = grants.video && grants.video.room;
  if (!grants.video || !grants.video.roomJoin || !roomName) { ws.close(4001, 'no room grant'); return; }
  if (!rooms.has(roomName)) rooms.set(roomName, new Map());
  const room = rooms.get(roomName);
  const old = room.get(grants.sub);
  if (old) close(room, old);
  const p = {
    ws, sid: newSid('PA'), identity: grants.sub, name: grants.name || '', state: lk.ParticipantInfo_State.ACTIVE,
    joinedAt: Math.floor(Date.now() / 1000), tracks: new Map(), closed: false, offering: false, renegotiate: false,
  };
  p.pub = newPeer(p, lk.SignalTarget.PUBLISHER);
  p.sub = newPeer(p, lk.SignalTarget.SUBSCRIBER);
  p.pub.ontrack = (event) => onTrack(room, p, event.track, event.receiver);
  const others = [...room.values()];
  room.set(p.identity, p);
  send(p, {
    case: 'join', value: new lk.JoinResponse({
      room: new lk.Room({ sid: `RM_${roomName}`, name: roomName, creationTime: BigInt(p.joinedAt) }),
      participant: info(p), otherParticipants: others.map(info), serverVersion: '1.9.0',
      subscriberPrimary: false, pingTimeout: 15, pingInterval: 5,
    }),
  });
  broadcast(room, p);
  for (const other of others) for (const t of other.tracks.values()) if (t.bound) subscribe(p, other, t);
  let queue = Promise.resolve();
  ws.on('message', (data) => {
    let request;
    try { request = lk.SignalRequest.fromBinary(new Uint8Array(data)); } catch (e) { return; }
    queue = queue.then(() => onRequest(room, p, request)).catch((e) => console.error('request', e));
  });
  ws.on('close', () => close(room, p));
}

const server = http.createServer((req, res) => {
  res.writeHead(404);
  res.end();
});
const wss = new WebSocketServer({ noServer: true });
server.on('upgrade', (req, socket, head) => {
  const url = new URL(req.url, 'http://host');
  if (url.pathname !== '/rtc') { socket.end('HTTP/1.1 404 Not Found\r\n\r\n'); return; }
  const bearer = (req.headers.authorization || '').replace(/^Bearer\s+/i, '');
  const token = url.searchParams.get('access_token') || bearer;
  wss.handleUpgrade(req, socket, head, (ws) => join(ws, token));
});
// With --exit-with-stdin yes the server ends when its standard input closes, so it never outlives
// the test or script that started it.
if (args['exit-with-stdin'] === 'yes') {
  process.stdin.on('end', () => process.exit(0));
  process.stdin.on('close', () => process.exit(0));
  process.stdin.resume();
}
server.listen(port, host, () => console.log(`media server listening on ${host}:${port}`));
