/*
 * Serves the messages of one channel to a view by role and takes new contents as a whole list
 * through setRows. Repeated ids are dropped there before the keyed base compares old and new rows,
 * since it matches them by message id. What the view reads is derived from the stored row at the
 * moment it asks: data maps the type to a kind, the delivery status to a mark and absent optional
 * values to plain defaults.
 */
#include "features/chat/data/chat_message_list_model.h"

#include "features/chat/data/chat_media_api_client.h"
#include "platform/errors/errors.h"

#include <QSet>

namespace verta::chat {

int ChatMessageListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a row has no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

ChatMessageListModel::Kind ChatMessageListModel::kindOf(ChatMessageType type)
{
    switch (type) {
    case ChatMessageType::voice: return Kind::Voice;
    case ChatMessageType::image: return Kind::Image;
    case ChatMessageType::file: return Kind::File;
    // Text leaves the switch and shares the final return with a value outside the enum, so an
    // unexpected type is shown as text.
    case ChatMessageType::text: break;
    }
    return Kind::Text;
}

ChatMessageListModel::Mark ChatMessageListModel::markOf(const ChatMessageRow &row)
{
    // A status on another member's message is ignored, and an own message whose status is not
    // known yet has no mark either.
    if (!row.own || !row.message.deliveryStatus)
        return Mark::None;
    switch (*row.message.deliveryStatus) {
    case ChatMessageDeliveryStatus::sent: return Mark::Sent;
    case ChatMessageDeliveryStatus::delivered: return Mark::Delivered;
    case ChatMessageDeliveryStatus::read: return Mark::Read;
    }
    return Mark::None;
}

QVariant ChatMessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const ChatMessageRow &row = m_rows.at(index.row());
    const ChatMessage &m = row.message;
    switch (role) {
    case MessageIdRole: return m.id;
    case UserIdRole: return m.userId;
    // The body and the transcription can be of any length, so both go to the view through the same
    // bound; the stored row keeps the full text.
    case BodyRole: return boundedText(m.body, kShownLongTextLimit);
    case KindRole: return QVariant::fromValue(kindOf(m.messageType));
    case MediaUrlRole: return chatMessageMediaUrl(m.mediaUrl);
    case VoiceDurationMsRole: return m.voiceDurationMs.value_or(0);
    case VoiceTranscriptionRole: return boundedText(m.voiceTranscription.value_or(QString()), kShownLongTextLimit);
    case MimeTypeRole: return m.mimeType.value_or(QString());
    case FileSizeBytesRole: return m.fileSizeBytes.value_or(0);
    case OwnRole: return row.own;
    case MarkRole: return QVariant::fromValue(markOf(row));
    case DeletePendingLabelRole: return row.deletePendingLabel;
    default: return {};
    }
}

QHash<int, QByteArray> ChatMessageListModel::roleNames() const
{
    // Delegates bind to these names, so renaming one here breaks them without a compile error.
    return {{MessageIdRole, "messageId"},
            {UserIdRole, "userId"},
            {BodyRole, "body"},
            {KindRole, "kind"},
            {MediaUrlRole, "mediaUrl"},
            {VoiceDurationMsRole, "voiceDurationMs"},
            {VoiceTranscriptionRole, "voiceTranscription"},
            {MimeTypeRole, "mimeType"},
            {FileSizeBytesRole, "fileSizeBytes"},
            {OwnRole, "own"},
            {MarkRole, "mark"},
            {DeletePendingLabelRole, "deletePendingLabel"}};
}

QString ChatMessageListModel::idAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).message.id : QString();
}

int ChatMessageListModel::indexOf(const QString &messageId) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).message.id == messageId)
            return int(i);
    return -1;
}

bool ChatMessageListModel::setRows(QList<ChatMessageRow> rows)
{
    QSet<QString> seen;
    seen.reserve(rows.size());
    QList<ChatMessageRow> unique;
    unique.reserve(rows.size());
    for (ChatMessageRow &r : rows)
        if (!seen.contains(r.message.id)) {
            // The id goes into the set before the row is moved from; afterwards it could no longer
            // be read from `r`.
            seen.insert(r.message.id);
            unique.append(std::move(r));
        }
    const qsizetype before = m_rows.size();
    const bool changed = assignRows(m_rows, std::move(unique), [](const ChatMessageRow &r) { return r.message.id; });
    // The signal follows the size alone: swapping one message for another returns true but leaves
    // the count unannounced.
    if (m_rows.size() != before)
        Q_EMIT countChanged();
    return changed;
}

} // namespace verta::chat
