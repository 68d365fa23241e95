#pragma once

#include "features/lirrel/data/lirrel_chat_notifications.h"
#include "features/lirrel/domain/lirrel_active_chat.h"
#include "platform/state/provider_container.h"

#include <memory>

namespace verta::lirrel {

// The process's open-channel record, kept for the life of the container.
extern const state::Provider<std::shared_ptr<LirrelActiveChat>> lirrelActiveChatProvider;
// The process's chat notifications over notifications::localNotificationsProvider and the
// open-channel record; kept for the life of the container.
extern const state::Provider<std::shared_ptr<LirrelChatNotifications>> lirrelChatNotificationsProvider;

} // namespace verta::lirrel
