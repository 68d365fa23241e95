#pragma once

#include "features/chat/domain/chat_message.h"
#include "platform/models/keyed_list_model.h"

#include <QHash>
#include <QtQml/qqmlregistration.h>

namespace verta::chat {

// One row of a channel's message list: the message, whether the member wrote it, and the
// deletion-pending label ("" for none).
struct ChatMessageRow {
    ChatMessage message;
    bool own = false;
    QString deletePendingLabel;
    bool operator==(const ChatMessageRow &) const = default;
};

// The messages of one channel for a list view, keyed by message id and changed row by row.
// Roles: messageId, userId, body, kind (Kind), mediaUrl (trimmed, "" for none), voiceDurationMs
// (0 for none), voiceTranscription, mimeType, fileSizeBytes, own, mark (Mark; None for other
// members' messages) and deletePendingLabel.
class ChatMessageListModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a channel timeline's list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum class Kind { Text, Voice, Image, File };
    Q_ENUM(Kind)
    enum class Mark { None, Sent, Delivered, Read };
    Q_ENUM(Mark)
    enum Role {
        MessageIdRole = Qt::UserRole + 1,
        UserIdRole,
        BodyRole,
        KindRole,
        MediaUrlRole,
        VoiceDurationMsRole,
        VoiceTranscriptionRole,
        MimeTypeRole,
        FileSizeBytesRole,
        OwnRole,
        MarkRole,
        DeletePendingLabelRole,
    };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<ChatMessageRow> &rows() const { return m_rows; }
    // Makes the list equal to `rows` (rows with the same id once: the first stays).
    bool setRows(QList<ChatMessageRow> rows);
    // The id of the message in `row` ("" for none), and the row of a message id (-1 for none).
    Q_INVOKABLE QString idAt(int row) const;
    Q_INVOKABLE int indexOf(const QString &messageId) const;

    static Kind kindOf(ChatMessageType type);
    static Mark markOf(const ChatMessageRow &row);

Q_SIGNALS:
    void countChanged();

private:
    QList<ChatMessageRow> m_rows;
};

} // namespace verta::chat
