/*
 * Answers connectivity checks at once from a stored report, counting them, and emits changed()
 * only when a new report differs from the stored one.
 */
#include "manual_connectivity_source.h"

namespace verta::network {

QCoro::Task<ConnectivityReport> ManualConnectivitySource::checkConnectivity()
{
    ++m_checks;
    co_return ConnectivityReport(m_report);
}

void ManualConnectivitySource::setReport(const ConnectivityReport &report)
{
    if (report == m_report)
        return;
    m_report = report;
    Q_EMIT changed(report);
}

} // namespace verta::network
