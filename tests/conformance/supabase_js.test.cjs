'use strict';
// The official Supabase JavaScript client, pinned in package-lock.json, drives the stand-in back
// end through the operations the application uses, and each test asserts what that client
// receives. Where the stand-in answers otherwise than the client expects of the hosted service,
// the stand-in is wrong. Started by CTest with:
//   VERTA_STANDIN               the stand-in program (it listens on a free loopback port)
//   VERTA_CONFORMANCE_MODULES   the node_modules folder scripts/install-deps.sh filled
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const path = require('node:path');

const { createClient } = require(path.join(process.env.VERTA_CONFORMANCE_MODULES, '@supabase/supabase-js'));

const ANON_KEY = 'test-anon-key';
const MARIA = { email: 'maria.ivanova@example.com', password: 'demo12345', id: '5e0c1a00-0000-4000-8000-000000000002' };
const ALEXEY_ID = '5e0c1a00-0000-4000-8000-000000000001';
const CALLBACK = 'com.example.verta://login-callback/';
const BRANCH = '7a000000-0000-4000-8000-000000000004'; // a branch of Алексей's and Мария's direct chat
const GENERAL = '7a000000-0000-4000-8000-000000000001';

let standin;
let baseUrl;
const lines = [];
const lineListeners = new Set();

function startStandin() {
  return new Promise((resolve, reject) => {
    standin = spawn(process.env.VERTA_STANDIN, ['--port', '0', '--quiet'], { stdio: ['ignore', 'ignore', 'pipe'] });
    standin.on('error', reject);
    let pending = '';
    standin.stderr.setEncoding('utf8');
    standin.stderr.on('data', (chunk) => {
      pending += chunk;
      let end;
      while ((end = pending.indexOf('\n')) >= 0) {
        const line = pending.slice(0, end);
        pending = pending.slice(end + 1);
        lines.push(line);
        for (const listener of lineListeners) listener(line);
        const listening = /^\[standin\] listening on (\S+)/.exec(line);
        if (listening) {
          baseUrl = listening[1];
          resolve();
        }
      }
    });
    setTimeout(() => reject(new Error('the stand-in did not start')), 10000).unref();
  });
}

// The first line from now on that matches `pattern`, as its match.
function nextLine(pattern, from = lines.length) {
  return new Promise((resolve, reject) => {
    for (const line of lines.slice(from)) {
      const m = pattern.exec(line);
      if (m) return resolve(m);
    }
    const timer = setTimeout(() => {
      lineListeners.delete(listener);
      reject(new Error(`no stand-in line matched ${pattern}`));
    }, 5000);
    const listener = (line) => {
      const m = pattern.exec(line);
      if (!m) return;
      clearTimeout(timer);
      lineListeners.delete(listener);
      resolve(m);
    };
    lineListeners.add(listener);
  });
}

async function control(pathname, body) {
  const res = await fetch(`${baseUrl}/__standin/${pathname}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  assert.ok(res.ok, `control ${pathname}: HTTP ${res.status}`);
}

function memoryStorage() {
  const values = new Map();
  return {
    getItem: (key) => (values.has(key) ? values.get(key) : null),
    setItem: (key, value) => void values.set(key, value),
    removeItem: (key) => void values.delete(key),
  };
}

const clients = [];
function newClient(flowType = 'pkce') {
  const client = createClient(`${baseUrl}/supabase`, ANON_KEY, {
    auth: { storage: memoryStorage(), autoRefreshToken: false, persistSession: true, detectSessionInUrl: false, flowType },
    realtime: { vsn: '1.0.0' }, // the JSON frames the application speaks
  });
  clients.push(client);
  return client;
}

async function signedIn() {
  const client = newClient();
  const { data, error } = await client.auth.signInWithPassword({ email: MARIA.email, password: MARIA.password });
  assert.equal(error, null);
  assert.equal(data.user.id, MARIA.id);
  return client;
}

test.before(startStandin);
test.beforeEach(() => control('reset'));
test.after(async () => {
  for (const client of clients) await client.removeAllChannels();
  standin.kill();
});

test('password sign-in gives a session; a wrong password the service error', async () => {
  const client = newClient();
  const { data, error } = await client.auth.signInWithPassword({ email: MARIA.email, password: MARIA.password });
  assert.equal(error, null);
  assert.equal(data.session.token_type, 'bearer');
  assert.equal(data.session.user.email, MARIA.email);
  assert.ok(data.session.refresh_token.length > 0);
  assert.ok(data.session.expires_at > Date.now() / 1000 + 3000);
  const { data: current } = await client.auth.getSession();
  assert.equal(current.session.access_token, data.session.access_token);

  const wrong = await newClient().auth.signInWithPassword({ email: MARIA.email, password: 'demo12346' });
  assert.equal(wrong.data.session, null);
  assert.equal(wrong.error.status, 400);
  assert.equal(wrong.error.code, 'invalid_credentials');
});

test('a six-digit code from the e-mail signs in', async () => {
  const client = newClient();
  const mark = lines.length;
  const sent = await client.auth.signInWithOtp({ email: MARIA.email, options: { shouldCreateUser: false } });
  assert.equal(sent.error, null);
  const [, code] = await nextLine(/one-time code for maria\.ivanova@example\.com: (\d{6})/, mark);
  const { data, error } = await client.auth.verifyOtp({ email: MARIA.email, token: code, type: 'email' });
  assert.equal(error, null);
  assert.equal(data.user.id, MARIA.id);
  assert.ok(data.session.access_token);

  const again = await client.auth.verifyOtp({ email: MARIA.email, token: code, type: 'email' });
  assert.equal(again.error.code, 'otp_expired');
});

test('the proof-key link: the code in the callback is exchanged; a spent link brings the error', async () => {
  const client = newClient('pkce');
  const mark = lines.length;
  const sent = await client.auth.signInWithOtp({ email: MARIA.email, options: { emailRedirectTo: CALLBACK } });
  assert.equal(sent.error, null);
  const [, link] = await nextLine(/sign-in link for maria\.ivanova@example\.com: (\S+)/, mark);

  const opened = await fetch(link, { redirect: 'manual' });
  assert.equal(opened.status, 303);
  const callback = new URL(opened.headers.get('location'));
  assert.equal(`${callback.protocol}//${callback.host}${callback.pathname}`, CALLBACK);
  const code = callback.searchParams.get('code');
  assert.ok(code);
  const { data, error } = await client.auth.exchangeCodeForSession(code);
  assert.equal(error, null);
  assert.equal(data.session.user.id, MARIA.id);

  const spent = new URL((await fetch(link, { redirect: 'manual' })).headers.get('location'));
  assert.equal(spent.searchParams.get('error'), 'access_denied');
  assert.equal(spent.searchParams.get('error_code'), 'otp_expired');
  const fragment = new URLSearchParams(spent.hash.slice(1));
  assert.equal(fragment.get('error_code'), 'otp_expired');
  assert.equal(fragment.get('error_description'), 'Email link is invalid or has expired');
});

test('a refresh rotates the refresh token', async () => {
  const client = await signedIn();
  const { data: before } = await client.auth.getSession();
  const { data, error } = await client.auth.refreshSession();
  assert.equal(error, null);
  assert.notEqual(data.session.refresh_token, before.session.refresh_token);
  assert.ok(data.session.expires_at >= before.session.expires_at);
  assert.equal(data.user.id, MARIA.id);
  const rows = await client.from('profiles').select('id').eq('id', MARIA.id);
  assert.equal(rows.error, null);
  assert.deepEqual(rows.data, [{ id: MARIA.id }]);
});

test('selects with the filters the application sends', async () => {
  const client = await signedIn();
  const todos = await client
    .from('chat_branch_todos')
    .select('id,title,status')
    .eq('branch_channel_id', BRANCH)
    .order('created_at', { ascending: true });
  assert.equal(todos.error, null);
  assert.equal(todos.status, 200);
  assert.deepEqual(todos.data.map((t) => t.title), ['Проверить лебёдку', 'Купить запасной ремень']);

  const some = await client.from('profiles').select('id').in('id', [MARIA.id, ALEXEY_ID]).order('id');
  assert.deepEqual(some.data.map((p) => p.id), [ALEXEY_ID, MARIA.id]);
  const either = await client.from('profiles').select('id').or(`id.eq.${MARIA.id},id.eq.${ALEXEY_ID}`).order('id');
  assert.deepEqual(either.data, some.data);
  const open = await client.from('chat_branch_todos').select('id').eq('branch_channel_id', BRANCH).is('status', null);
  assert.equal(open.data.length, 1);
  const named = await client.from('profiles').select('first_name').ilike('email', 'MARIA.%');
  assert.deepEqual(named.data, [{ first_name: 'Мария' }]);
  const page = await client.from('profiles').select('id').order('id').range(1, 2);
  assert.equal(page.data.length, 2);
  assert.equal(page.data[0].id, MARIA.id);
  const limited = await client.from('profiles').select('id').order('id').limit(1);
  assert.deepEqual(limited.data, [{ id: ALEXEY_ID }]);
});

test('single, maybe-single and count', async () => {
  const client = await signedIn();
  const one = await client.from('profiles').select('id,first_name').eq('id', MARIA.id).single();
  assert.equal(one.error, null);
  assert.deepEqual(one.data, { id: MARIA.id, first_name: 'Мария' });

  const none = await client.from('profiles').select('id').eq('id', '00000000-0000-4000-8000-000000000000').single();
  assert.equal(none.data, null);
  assert.equal(none.status, 406);
  assert.equal(none.error.code, 'PGRST116');

  const maybe = await client.from('profiles').select('id').eq('id', '00000000-0000-4000-8000-000000000000').maybeSingle();
  assert.equal(maybe.error, null);
  assert.equal(maybe.data, null);

  const counted = await client.from('profiles').select('*', { count: 'exact', head: true });
  assert.equal(counted.error, null);
  assert.equal(counted.data, null);
  assert.ok(Number.isInteger(counted.count) && counted.count >= 6, `count ${counted.count}`);
});

test('insert, upsert, update and delete return the written rows', async () => {
  const client = await signedIn();
  const inserted = await client
    .from('chat_branch_todos')
    .insert({ branch_channel_id: BRANCH, title: 'Заправить канистры', created_by: MARIA.id })
    .select()
    .single();
  assert.equal(inserted.error, null);
  assert.equal(inserted.status, 201);
  assert.equal(inserted.data.title, 'Заправить канистры');
  assert.ok(inserted.data.id);

  const upserted = await client
    .from('chat_branch_todos')
    .upsert({ ...inserted.data, title: 'Заправить обе канистры' }, { onConflict: 'id' })
    .select();
  assert.equal(upserted.error, null);
  assert.deepEqual(upserted.data.map((t) => [t.id, t.title]), [[inserted.data.id, 'Заправить обе канистры']]);

  const updated = await client.from('chat_branch_todos').update({ status: 'done' }).eq('id', inserted.data.id).select('status');
  assert.deepEqual(updated.data, [{ status: 'done' }]);

  const minimal = await client.from('chat_branch_todos').delete().eq('id', inserted.data.id);
  assert.equal(minimal.error, null);
  assert.equal(minimal.status, 204);
  assert.equal(minimal.data, null);
});

test('a procedure answers its rows', async () => {
  const client = await signedIn();
  const { data, error } = await client.rpc('chat_list_my_channels');
  assert.equal(error, null);
  assert.ok(Array.isArray(data));
  assert.ok(data.some((c) => c.id === GENERAL && c.slug === 'general'));

  const anon = await newClient().rpc('chat_list_my_channels');
  assert.equal(anon.data, null);
  assert.ok(anon.error.message.includes('permission denied'));
});

test('a storage upload answers the key, and the public address serves the bytes', async () => {
  const client = await signedIn();
  const bytes = Buffer.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
  const objectPath = `${MARIA.id}/conformance.png`;
  const { data, error } = await client.storage.from('avatars').upload(objectPath, bytes, { contentType: 'image/png', upsert: true });
  assert.equal(error, null);
  assert.equal(data.path, objectPath);
  assert.equal(data.fullPath, `avatars/${objectPath}`);
  assert.ok(data.id);

  const duplicate = await client.storage.from('avatars').upload(objectPath, bytes, { contentType: 'image/png' });
  assert.equal(duplicate.data, null);
  assert.equal(duplicate.error.status, 400);
  assert.equal(duplicate.error.statusCode, '409');
  assert.equal(duplicate.error.message, 'The resource already exists');

  // The service's other refusals: HTTP 400, the status meant in the body.
  const noBucket = await client.storage.from('no-such-bucket').upload('a.png', bytes);
  assert.equal(noBucket.error.status, 400);
  assert.equal(noBucket.error.statusCode, '404');
  assert.equal(noBucket.error.message, 'Bucket not found');
  const othersFolder = await client.storage.from('avatars').upload(`${ALEXEY_ID}/a.png`, bytes, { upsert: true });
  assert.equal(othersFolder.error.status, 400);
  assert.equal(othersFolder.error.statusCode, '403');
  assert.equal(othersFolder.error.message, 'new row violates row-level security policy');
  const missing = await fetch(client.storage.from('avatars').getPublicUrl(`${MARIA.id}/nothing.png`).data.publicUrl);
  assert.equal(missing.status, 400);
  assert.deepEqual(await missing.json(),
    { statusCode: '404', code: 'NoSuchKey', error: 'not_found', message: 'Object not found' });

  const { data: url } = client.storage.from('avatars').getPublicUrl(objectPath);
  const served = await fetch(url.publicUrl);
  assert.equal(served.status, 200);
  assert.equal(served.headers.get('content-type'), 'image/png');
  assert.deepEqual(Buffer.from(await served.arrayBuffer()), bytes);
});

test('an access token past its expiry is refused as the services refuse it', async () => {
  const client = await signedIn();
  await control('clock', { advance_seconds: 7200 }); // the client's own clock still holds it valid

  const rows = await client.from('profiles').select('id').eq('id', MARIA.id);
  assert.equal(rows.data, null);
  assert.equal(rows.status, 401);
  assert.equal(rows.error.code, 'PGRST303');
  assert.equal(rows.error.message, 'JWT expired');

  const upload = await client.storage.from('avatars').upload(`${MARIA.id}/late.png`, Buffer.from('x'), { upsert: true });
  assert.equal(upload.data, null);
  assert.equal(upload.error.status, 400);
  assert.equal(upload.error.statusCode, '403');
  assert.equal(upload.error.message, '"exp" claim timestamp check failed');

  // A refresh brings a token the services take again.
  const { error } = await client.auth.refreshSession();
  assert.equal(error, null);
  const again = await client.from('profiles').select('id').eq('id', MARIA.id);
  assert.deepEqual(again.data, [{ id: MARIA.id }]);
});

// Waits for the first event `received` holds that `accept` takes.
function eventually(received, accept, what) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const look = () => {
      const hit = received.find(accept);
      if (hit) return resolve(hit);
      if (Date.now() - started > 8000) return reject(new Error(`no ${what} arrived`));
      setTimeout(look, 20);
    };
    look();
  });
}

test('realtime: a join with postgres_changes receives the INSERT, UPDATE and DELETE', async () => {
  const client = await signedIn();
  const changes = [];
  const deletes = [];
  const subscribed = new Promise((resolve, reject) => {
    client
      .channel('conformance-todos')
      .on(
        'postgres_changes',
        { event: '*', schema: 'public', table: 'chat_branch_todos', filter: `branch_channel_id=eq.${BRANCH}` },
        (payload) => changes.push(payload),
      )
      .on('postgres_changes', { event: 'DELETE', schema: 'public', table: 'chat_branch_todos' }, (payload) =>
        deletes.push(payload),
      )
      .subscribe((status, err) => {
        if (status === 'SUBSCRIBED') resolve();
        else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') reject(err ?? new Error(status));
      });
  });
  await subscribed;

  const { data: row } = await client
    .from('chat_branch_todos')
    .insert({ branch_channel_id: BRANCH, title: 'Проверить рацию', created_by: MARIA.id })
    .select()
    .single();
  const insert = await eventually(changes, (p) => p.eventType === 'INSERT' && p.new.id === row.id, 'INSERT');
  assert.equal(insert.schema, 'public');
  assert.equal(insert.table, 'chat_branch_todos');
  assert.equal(insert.new.title, 'Проверить рацию');
  assert.ok(!Number.isNaN(Date.parse(insert.commit_timestamp)));

  await client.from('chat_branch_todos').update({ title: 'Проверить обе рации' }).eq('id', row.id);
  const update = await eventually(changes, (p) => p.eventType === 'UPDATE' && p.new.id === row.id, 'UPDATE');
  assert.equal(update.new.title, 'Проверить обе рации');

  // The hosted service sends a DELETE's old record with the primary key, and delivers it to a
  // subscription without a filter on another column.
  await client.from('chat_branch_todos').delete().eq('id', row.id);
  const deleted = await eventually(deletes, (p) => p.old.id === row.id, 'DELETE');
  assert.equal(deleted.eventType, 'DELETE');
  assert.equal(deleted.table, 'chat_branch_todos');
  assert.deepEqual(deleted.new, {});
  assert.deepEqual(deleted.old, { id: row.id }); // the key alone
  // The filtered subscription hears no DELETE: its column is not part of the key.
  assert.ok(!changes.some((p) => p.eventType === 'DELETE'));
});
