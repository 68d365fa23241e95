#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

namespace verta::chat {

// The kind of a message; the stored text of each is its name ("text", "voice", "image", "file").
enum class ChatMessageType { text, voice, image, file };
QString chatMessageTypeName(ChatMessageType type);
// "voice", "image" and "file" give those kinds; anything else, or nothing, gives text.
ChatMessageType chatMessageTypeFromName(const QString &name);

// How far the member's own message has come: stored, delivered to every other member, read by
// every other member.
enum class ChatMessageDeliveryStatus { sent, delivered, read };

// Fixed message bodies.
struct ChatMessageBodies {
    static const QString voice;      // "🎤 Голосовое сообщение" (a voice note without transcript)
    static const QString photo;      // "📷 Фото"
    static const QString file;       // "📎 Файл"
    static const QString attachment; // "Вложение" (a media message with a blank body)
};

// One row of `chat_messages`, immutable. fromMap() needs `id`, `channel_id`, `user_id` and `body`
// as texts and a parseable `created_at`, else it throws StateError "invalid_message_row:<column>";
// numbers for the duration and the size are truncated to integers. The delivery status is never
// read from a row: only the member's own messages get one, from the receipts.
struct ChatMessage {
    QString id;
    QString channelId;
    QString userId;
    QString body;
    QDateTime createdAt;
    ChatMessageType messageType = ChatMessageType::text;
    std::optional<QString> voiceAudioPath;
    std::optional<qint64> voiceDurationMs;
    std::optional<QString> voiceTranscription;
    std::optional<QString> mediaStorageKey;
    std::optional<QString> mediaUrl;
    std::optional<QString> mimeType;
    std::optional<qint64> fileSizeBytes;
    std::optional<ChatMessageDeliveryStatus> deliveryStatus;
    // `created_at` as the server wrote it (to the microsecond, where createdAt keeps
    // milliseconds); empty for a message that was not read from a row.
    QString createdAtText;

    static ChatMessage fromMap(const QJsonObject &row);
    ChatMessage copyWith(std::optional<ChatMessageDeliveryStatus> status) const;

    bool operator==(const ChatMessage &) const = default;
};

// One task of a direct chat's branch; a row without a status is open.
struct ChatBranchTodo {
    QString id;
    QString title;
    QString status = QStringLiteral("open");

    // Needs `id` and `title` as texts (StateError "invalid_todo_row:<column>" otherwise).
    static ChatBranchTodo fromMap(const QJsonObject &row);
    bool isDone() const { return status == u"done"; }
    bool operator==(const ChatBranchTodo &) const = default;
};

// One pending deletion request of a message.
struct ChatDeleteRequest {
    QString id;
    QString messageId;
    QString requestedBy;

    // Needs `id`, `message_id` and `requested_by` as texts (StateError "invalid_delete_request_row:<column>").
    static ChatDeleteRequest fromMap(const QJsonObject &row);
    bool operator==(const ChatDeleteRequest &) const = default;
};

// The delivery status of one own message from its receipt rows, given how many other members the
// channel has: fewer rows than members (or no members) is sent; every row read is read; every row
// delivered is delivered; otherwise sent. Rows are counted, not distinct members.
ChatMessageDeliveryStatus chatStatusFromReceiptRows(int recipientCount, const QJsonArray &rows);

} // namespace verta::chat

Q_DECLARE_METATYPE(verta::chat::ChatMessage)
