#pragma once

#include "features/chat/data/chat_repository.h"
#include "platform/state/provider_container.h"

#include <QList>

namespace verta::chat {

// The one ChatRepository over the process-wide back-end client (none initialised: a repository
// whose operations fail with StateError "backend_not_initialized" and whose list is empty).
extern const state::Provider<ChatRepository> chatRepositoryProvider;

// The member's channels for the hub, without the general chat (slug "general"), in the list's
// order. Kept alive; built again when the display-name mode changes and when invalidated (after
// a channel is created or deleted).
extern const state::FutureProvider<QList<ChatChannelSummary>> myChatChannelsProvider;

} // namespace verta::chat
