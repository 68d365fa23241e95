#pragma once

#include "standin_module.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace standin {

class RestModule;

// The messenger's part of the hosted back end on the table interface: the row-level policies of
// `chat_channels` and `chat_channel_members`, and the procedures
//   chat_list_my_channels()                                   the channel rows the caller may see
//   chat_ensure_direct_pair_members(p_direct_channel_id)      both members of a direct pair join it
//   chat_sync_branch_members_from_direct(p_branch_channel_id) a branch takes its direct chat's members
// A member sees a channel it belongs to, created, or (direct chats and their branches) whose pair
// key names it, and the general chat; rows of other channels are invisible. A member joins only
// such a channel, and adds others only to a group it created or to its own pair's channels; a
// member id without a `profiles` row is refused as a foreign key (23503). Only the creator deletes
// a group (either member of the pair a direct chat or branch), and a direct chat with branches is refused ("cannot delete direct channel while
// branches exist"). The tables themselves come from the demo data.
void installChatBackend(RestModule &rest);

// The portal's chat service, mounted at "/api/chat/v1":
//   POST /upload          multipart form: channel_id, kind ("voice", "image", "file"), file; a
//                         member's bearer token (401 {"error":"unauthorized"}); the caller must be
//                         a member of the channel (403 {"error":"not_a_member"}); a file over the
//                         kind's limit (voice 10 MB, image 15 MB, file 25 MB) gives 413
//                         {"error":"file_too_large"}; a member over the hourly number of uploads
//                         (60) gives 429 {"error":"rate_limit_hourly"}, one whose uploads of the
//                         day (UTC) would pass the daily quota (100 MB) 429
//                         {"error":"daily_quota_exceeded"}; 200 {storage_key, url,
//                         file_size_bytes, mime_type}, the file kept in memory
//   GET  /media/<key>     the stored file, public
//   POST /notify-message  {"channel_id", "message_id"} with a member's token: recorded, 200 {"ok":true}
class ChatServiceModule : public Module {
public:
    QString mountPath() const override { return QStringLiteral("/api/chat/v1"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
    void reset() override;

    struct Upload {
        QStringList fieldOrder; // the form's field names as received
        QString channelId, kind, fileName, storageKey, mimeType, userId;
        QByteArray bytes;
        QDateTime at; // when it was accepted (UTC)
    };
    static constexpr qint64 kDailyQuotaBytes = 100ll << 20;
    static constexpr int kHourlyUploads = 60;
    // The limits of each member until the next reset() (which restores the defaults above).
    void setDailyQuotaBytes(qint64 bytes) { m_dailyQuota = bytes; }
    void setHourlyUploadLimit(int uploads) { m_hourlyUploads = uploads; }
    QList<Upload> uploads() const { return m_uploads; }
    // The accepted push requests: {"channel_id", "message_id", "user_id"}.
    QJsonArray notifyRequests() const { return m_notifies; }

    static ChatServiceModule *of(class StandinServer *server);

private:
    Answer upload(const IncomingRequest &request);
    Answer notify(const IncomingRequest &request);

    QList<Upload> m_uploads;
    QJsonArray m_notifies;
    qint64 m_dailyQuota = kDailyQuotaBytes;
    int m_hourlyUploads = kHourlyUploads;
};

} // namespace standin
