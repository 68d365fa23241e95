/*
 * Lets a test drive code that watches connectivity: setReport() plays the network changing, and
 * checks() tells how often the code asked.
 */
#pragma once

#include "core/network/connectivity_source.h"

namespace verta::network {

// A source whose report is set by hand (tests).
class ManualConnectivitySource : public ConnectivitySource {
    Q_OBJECT
public:
    explicit ManualConnectivitySource(ConnectivityReport report = {ConnectionKind::Wifi}, QObject *parent = nullptr)
        : ConnectivitySource(parent), m_report(std::move(report))
    {
    }

    QCoro::Task<ConnectivityReport> checkConnectivity() override;
    // Reading the stored report does not count as a check.
    ConnectivityReport lastReport() const override { return m_report; }
    void setReport(const ConnectivityReport &report);
    int checks() const { return m_checks; }

private:
    ConnectivityReport m_report;
    int m_checks = 0;
};

} // namespace verta::network
