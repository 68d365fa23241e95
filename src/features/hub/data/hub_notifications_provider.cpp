#include "features/hub/data/hub_notifications_provider.h"

namespace verta::hub {

const state::NotifierProvider<HubNotificationsNotifier> hubNotificationsProvider{
    QStringLiteral("hubNotificationsProvider")};

} // namespace verta::hub
