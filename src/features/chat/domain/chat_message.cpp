/*
 * Turns rows of messages, tasks and deletion requests into values, and works out a delivery status
 * from receipt rows. The fromMap() readers share small helpers: a required column that is not a
 * JSON string throws at once with its name, an optional one of the wrong type counts as missing.
 * Receipts are judged apart from the message, and copyWith() then puts the resulting status on a
 * copy.
 */
#include "features/chat/domain/chat_message.h"

#include "platform/errors/errors.h"
#include "platform/json/json_text.h"

#include <cmath>

namespace verta::chat {

const QString ChatMessageBodies::voice = QStringLiteral("🎤 Голосовое сообщение");
const QString ChatMessageBodies::photo = QStringLiteral("📷 Фото");
const QString ChatMessageBodies::file = QStringLiteral("📎 Файл");
const QString ChatMessageBodies::attachment = QStringLiteral("Вложение");

QString chatMessageTypeName(ChatMessageType type)
{
    switch (type) {
    case ChatMessageType::voice: return QStringLiteral("voice");
    case ChatMessageType::image: return QStringLiteral("image");
    case ChatMessageType::file: return QStringLiteral("file");
    // Text leaves the switch for the shared return below, which also serves a value outside the
    // enum.
    case ChatMessageType::text: break;
    }
    return QStringLiteral("text");
}

ChatMessageType chatMessageTypeFromName(const QString &name)
{
    if (name == u"voice")
        return ChatMessageType::voice;
    if (name == u"image")
        return ChatMessageType::image;
    if (name == u"file")
        return ChatMessageType::file;
    return ChatMessageType::text;
}

namespace {

// Tests the type, not the content: an empty string passes, while a number, null or a missing
// column throws, for example "invalid_message_row:body".
QString requiredText(const QJsonObject &row, const char *key, const QString &what)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isString())
        throw StateError(what + QLatin1Char(':') + QLatin1String(key));
    return v.toString();
}

std::optional<QString> optionalText(const QJsonObject &row, const char *key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// Takes JSON numbers only: 1500.9 gives 1500, the text "1500" gives nothing. The finite check
// comes before the cast, as converting NaN or infinity to an integer is undefined.
std::optional<qint64> optionalInteger(const QJsonObject &row, const char *key)
{
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d))
        return std::nullopt;
    return qint64(std::trunc(d));
}

} // namespace

ChatMessage ChatMessage::fromMap(const QJsonObject &row)
{
    static const QString what = QStringLiteral("invalid_message_row");
    ChatMessage m;
    m.id = requiredText(row, "id", what);
    m.channelId = requiredText(row, "channel_id", what);
    m.userId = requiredText(row, "user_id", what);
    m.body = requiredText(row, "body", what);
    m.createdAtText = requiredText(row, "created_at", what);
    m.createdAt = QDateTime::fromString(m.createdAtText, Qt::ISODateWithMs);
    if (!m.createdAt.isValid())
        throw StateError(what + QStringLiteral(":created_at"));
    // A missing or non-text type becomes an empty name, which maps to text, so an unknown kind of
    // message still loads.
    m.messageType = chatMessageTypeFromName(optionalText(row, "message_type").value_or(QString()));
    m.voiceAudioPath = optionalText(row, "voice_audio_path");
    m.voiceDurationMs = optionalInteger(row, "voice_duration_ms");
    m.voiceTranscription = optionalText(row, "voice_transcription");
    m.mediaStorageKey = optionalText(row, "media_storage_key");
    m.mediaUrl = optionalText(row, "media_url");
    m.mimeType = optionalText(row, "mime_type");
    m.fileSizeBytes = optionalInteger(row, "file_size_bytes");
    return m;
}

// The argument replaces the status as it is: passing nothing clears it rather than keeping the old
// one.
ChatMessage ChatMessage::copyWith(std::optional<ChatMessageDeliveryStatus> status) const
{
    ChatMessage copy = *this;
    copy.deliveryStatus = status;
    return copy;
}

ChatBranchTodo ChatBranchTodo::fromMap(const QJsonObject &row)
{
    static const QString what = QStringLiteral("invalid_todo_row");
    ChatBranchTodo t;
    t.id = requiredText(row, "id", what);
    t.title = requiredText(row, "title", what);
    if (const auto status = optionalText(row, "status"))
        t.status = *status;
    return t;
}

ChatDeleteRequest ChatDeleteRequest::fromMap(const QJsonObject &row)
{
    static const QString what = QStringLiteral("invalid_delete_request_row");
    // Braced initialisers run left to right, so with several columns missing the error names the
    // first in this order.
    return ChatDeleteRequest{requiredText(row, "id", what), requiredText(row, "message_id", what),
                             requiredText(row, "requested_by", what)};
}

ChatMessageDeliveryStatus chatStatusFromReceiptRows(int recipientCount, const QJsonArray &rows)
{
    // Must come before the checks below, which hold for an empty list. With three recipients and
    // two rows, both read, the result is still sent.
    if (recipientCount <= 0 || rows.size() < recipientCount)
        return ChatMessageDeliveryStatus::sent;
    const auto has = [&rows](const char *key) {
        for (const QJsonValue &v : rows)
            if (!utils::jsonValuePresent(v.toObject().value(QLatin1String(key))))
                return false;
        return true;
    };
    // Read is tried first and does not look at delivered_at. With two rows of which one is read,
    // this fails, and delivered then needs delivered_at in both.
    if (has("read_at"))
        return ChatMessageDeliveryStatus::read;
    if (has("delivered_at"))
        return ChatMessageDeliveryStatus::delivered;
    return ChatMessageDeliveryStatus::sent;
}

} // namespace verta::chat
