#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QCoro/QCoroTask>

namespace verta::network {

// One kind of connection the platform reports.
enum class ConnectionKind { None, Wifi, Ethernet, Mobile, Bluetooth, Vpn, Other };

// A report of the platform's connections, for example [wifi], [ethernet, vpn] or [none].
using ConnectivityReport = QList<ConnectionKind>;

// Where the connectivity reports come from: the platform's service in the application, a
// source set by hand in tests.
class ConnectivitySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks for the current report.
    virtual QCoro::Task<ConnectivityReport> checkConnectivity() = 0;
    // The last report known (as emitted by changed()).
    virtual ConnectivityReport lastReport() const = 0;

Q_SIGNALS:
    // A new report; one equal to the previous report is not emitted.
    void changed(const verta::network::ConnectivityReport &report);
};

// The platform's connectivity service (QNetworkInformation). When no backend loads, or the
// backend cannot tell, the network interfaces are looked at instead (every few seconds for
// changes): one that is up, running, not loopback and has an address counts, by its type.
class SystemConnectivitySource : public ConnectivitySource {
    Q_OBJECT
public:
    explicit SystemConnectivitySource(QObject *parent = nullptr);

    QCoro::Task<ConnectivityReport> checkConnectivity() override;
    ConnectivityReport lastReport() const override { return m_last; }

private:
    ConnectivityReport compute() const;
    void refresh();

    bool m_backend = false;
    ConnectivityReport m_last;
    QTimer m_poll;
};

// The source in effect: the one of the application's container (app::appContainer(); see
// connectivitySourceProvider in network_providers.h), else that container's system source.
ConnectivitySource &connectivitySource();

} // namespace verta::network
