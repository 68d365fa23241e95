#include "features/lirrel/data/lirrel_providers.h"

namespace verta::lirrel {

const state::Provider<std::shared_ptr<LirrelActiveChat>> lirrelActiveChatProvider{
    QStringLiteral("lirrelActiveChatProvider"), [](state::Ref) { return std::make_shared<LirrelActiveChat>(); }};

const state::Provider<std::shared_ptr<LirrelChatNotifications>> lirrelChatNotificationsProvider{
    QStringLiteral("lirrelChatNotificationsProvider"), [](state::Ref ref) {
        return std::make_shared<LirrelChatNotifications>(ref.watch(notifications::localNotificationsProvider),
                                                         ref.watch(lirrelActiveChatProvider));
    }};

} // namespace verta::lirrel
