/*
 * Keeps the open channel's id in one normal form and signals only a real change: setting the same
 * id again, or blank text over none, stays silent.
 */
#include "features/lirrel/domain/lirrel_active_chat.h"

namespace verta::lirrel {

void LirrelActiveChat::set(const std::optional<QString> &channelId)
{
    std::optional<QString> next;
    if (channelId) {
        const QString trimmed = channelId->trimmed();
        if (!trimmed.isEmpty())
            next = trimmed;
    }
    if (next == m_channelId)
        return;
    m_channelId = next;
    Q_EMIT changed();
}

} // namespace verta::lirrel
