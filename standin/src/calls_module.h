#pragma once

#include "standin_module.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace standin {

// Where the media rooms of the calls live and how their tokens are signed. The key and secret are
// the media server's; they come from a settings file (fromFile), never from the code.
struct MediaRoomSettings {
    QString url; // the media server's WebSocket URL, "ws://host:port"; empty: not configured
    QString apiKey;
    QByteArray apiSecret;
    qint64 tokenTtlSeconds = 3600;

    // Reads {"url", "api_key", "api_secret", "token_ttl_seconds"} from a JSON file. None (with the
    // reason in `why`) when the file cannot be read or lacks the key or the secret.
    static std::optional<MediaRoomSettings> fromFile(const QString &path, QString *why);
};

// A media-room join token: a JWT (HS256 over the API secret) with the claims {name, video:
// {roomJoin, room, canPublish, canSubscribe, canPublishData}, iss: API key, sub: identity, nbf, exp}.
QString mintMediaRoomToken(const MediaRoomSettings &settings, const QString &room, const QString &identity,
                           const QString &name);

// The portal's calls API, mounted at "/api/calls/v1", over the table `voice_calls` of the table
// interface (so every change reaches the realtime feeds). Every request needs a member's bearer
// token (401 otherwise). Answers:
//   POST /start {"callee_id", "video"}   200 {call, call_id, livekit_url, token, is_caller: true,
//                                        joined_existing: false, callee_push}; 400 cannot_call_self;
//                                        404 callee_not_found; 403 callee_not_available (the
//                                        callee's call_visibility is "hidden", or "selected"
//                                        without the caller in call_allowlist); 409
//                                        call_already_ringing with call_id while a fresh call rings
//                                        between the two; 503 livekit_not_configured
//   POST /<id>/accept                    callee only; 200 {call, livekit_url, token, state}; 409
//                                        {error: not_ringing, state} once it no longer rings (with
//                                        token and livekit_url for the callee of an accepted call)
//   POST /<id>/reject                    a party; ringing -> rejected; 409 not_ringing otherwise
//   POST /<id>/end                       a party; ringing or accepted -> ended (200 also when ended)
//   POST /cleanup                        the member's ringing calls older than 90 s -> missed
//   POST /fcm-token {"token", "platform"} stored per member (fcmTokens()) and written into the
//                                        member's `profiles` row (fcm_token, fcm_platform, fcm_updated_at)
// 404 call_not_found for an unknown id, 403 not_a_party for a stranger. Rooms are named after the
// call id; the identity in a token is the member's id, the name their display name.
class CallsModule : public Module {
public:
    explicit CallsModule(MediaRoomSettings settings = {});

    static CallsModule *of(class StandinServer *server);

    QString mountPath() const override { return QStringLiteral("/api/calls/v1"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
    void reset() override { m_fcmTokens = {}; }

    const MediaRoomSettings &mediaRoom() const { return m_settings; }
    void setMediaRoom(MediaRoomSettings settings) { m_settings = std::move(settings); }
    QJsonObject fcmTokens() const { return m_fcmTokens; }

    // The `voice_calls` row of `id`; empty when none.
    QJsonObject call(const QString &id) const;
    // Sets a call's state as the server would (tests and the demo).
    bool setCallState(const QString &id, const QString &state);

private:
    Answer start(const QString &member, const QJsonObject &body);
    Answer accept(const QString &member, const QString &id);
    Answer reject(const QString &member, const QString &id);
    Answer end(const QString &member, const QString &id);
    Answer cleanup(const QString &member);
    QJsonObject roomGrant(const QJsonObject &call, const QString &member) const;
    QString displayName(const QString &member) const;

    MediaRoomSettings m_settings;
    QJsonObject m_fcmTokens;
};

// The meetings API's member search, mounted at "/api/meetings/v1": GET /users?for_calls=..&q=..
// with a member's token: {"users": [{id, first_name, last_name, nickname, avatar_url,
// call_visibility, call_available, callable}]} of `profiles` whose names or nickname contain q
// (any case), in table order, the asking member's own row included. `callable` says whether the
// asking member may call that member, by the rule POST /start applies.
class MeetingsUsersModule : public Module {
public:
    QString mountPath() const override { return QStringLiteral("/api/meetings/v1"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
};

} // namespace standin
