#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace verta::chat {

// One row of `chat_channels` as the messenger shows it: a group, a direct chat (the container of
// a conversation between two members) or a branch (a topic of a direct chat). Built leniently
// from a row: every value is taken by its text form, missing ones by the defaults below; other
// columns (is_public among them) are ignored. `peerLabel` is never read from a row: the channel
// list sets it, on this device, to the other member's name.
struct ChatChannelSummary {
    QString id;
    QString title;
    QString slug;
    QString channelType = QStringLiteral("group");
    std::optional<QString> parentChannelId;
    std::optional<QString> branchTopic;
    std::optional<QString> directPairKey;
    std::optional<QString> peerLabel;

    static ChatChannelSummary fromRow(const QJsonObject &row);

    // The peer's label when not blank, else the stored title when not blank, else "Личный чат".
    QString listTitle() const;

    bool isDirect() const { return channelType == u"direct"; }
    bool isBranch() const { return channelType == u"branch"; }

    bool operator==(const ChatChannelSummary &) const = default;
};

// Fixed titles of the messenger.
struct ChatTitles {
    static const QString untitledGroup;  // "Чат"
    static const QString untitledDirect; // "Личный чат"
    static const QString defaultBranch;  // "Общение"
};

} // namespace verta::chat
