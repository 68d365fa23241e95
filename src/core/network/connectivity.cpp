/*
 * Passes on the reports of a connectivity source and reduces each to an offline flag, with a
 * signal of its own for either. setSource() starts from the report the source already holds, and
 * take() handles it like the later ones.
 */
#include "core/network/connectivity.h"

#include "core/network/connectivity_checks.h"

namespace verta::network {

Connectivity::Connectivity(std::shared_ptr<ConnectivitySource> source, QObject *parent) : QObject(parent)
{
    setSource(std::move(source));
}

void Connectivity::setSource(std::shared_ptr<ConnectivitySource> source)
{
    if (!source || source == m_source)
        return;
    // A replaced source that lives on elsewhere would otherwise keep feeding take().
    QObject::disconnect(m_follow);
    m_source = std::move(source);
    m_follow = connect(m_source.get(), &ConnectivitySource::changed, this, &Connectivity::take);
    take(m_source->lastReport());
}

// From [wifi] to [ethernet] only reportChanged is emitted; from [wifi] to [none] both signals are.
void Connectivity::take(const ConnectivityReport &report)
{
    const bool offline = isConnectivityOffline(report);
    const bool changed = report != m_report;
    m_report = report;
    if (changed)
        Q_EMIT reportChanged(m_report);
    if (offline != m_offline) {
        m_offline = offline;
        Q_EMIT offlineChanged();
    }
}

} // namespace verta::network
