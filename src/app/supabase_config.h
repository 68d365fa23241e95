#pragma once

#include <QCoro/QCoroTask>

namespace verta::app {

class AppServices;

// The launch's guarded back-end step for the services: the configuration (AppConfig, whose blank
// required setting throws), the hosted back end's client with its persisted session in protected
// storage (proof-key flow, self-refreshing, sessions from incoming links), and the intake of the
// sign-in callback links. No state of its own.
class SupabaseConfig {
public:
    static QCoro::Task<void> initialize(AppServices &services);
};

} // namespace verta::app
