#pragma once

#include "platform/state/provider_container.h"

#include <memory>

namespace verta::testing {

// Follows, from inside a provider's build, whether the provider holds a state in its container:
// each build calls track(ref), which counts the build and adds a dispose callback (those run
// before the next rebuild and at disposal). Copies share one record, so a build may capture the
// tracker by value; the record outlives the container.
class ProviderLife {
public:
    void track(const state::Ref &ref) const
    {
        ++m_record->builds;
        ref.onDispose([record = m_record] { ++record->ended; });
    }
    // Built and not disposed since.
    bool alive() const { return m_record->builds > m_record->ended; }
    int builds() const { return m_record->builds; }

private:
    struct Record {
        int builds = 0;
        int ended = 0;
    };
    std::shared_ptr<Record> m_record = std::make_shared<Record>();
};

} // namespace verta::testing
