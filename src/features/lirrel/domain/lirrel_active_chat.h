#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace verta::lirrel {

// The channel whose conversation is open on screen, or none. One per process, made by the
// composition root and shared through lirrelActiveChatProvider; the channel screen sets it once
// its channel is loaded and clears it when it goes, and the chat notifications read it.
class LirrelActiveChat : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Trimmed; an empty or absent id stores none.
    void set(const std::optional<QString> &channelId);
    const std::optional<QString> &channelId() const { return m_channelId; }

Q_SIGNALS:
    void changed();

private:
    std::optional<QString> m_channelId;
};

} // namespace verta::lirrel
