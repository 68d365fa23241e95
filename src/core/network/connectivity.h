#pragma once

#include "core/network/connectivity_source.h"

#include <QObject>
#include <memory>

namespace verta::network {

// How the device is connected, as the screens show it: the latest report of its source and
// whether that report says offline (isConnectivityOffline: not empty, every kind none; an empty
// report, the platform unable to tell, counts as online). One store for the container
// (connectivityProvider), shared by every screen, which takes it when it is made and follows
// offlineChanged. It follows its source's reports, starting from the one the source holds, so a
// screen opened while the device is already offline knows it at once. The source may be replaced
// (the container's connectivitySourceProvider set anew): from then on the store follows that one.
// UI thread only; the store keeps its source alive.
class Connectivity : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)

public:
    explicit Connectivity(std::shared_ptr<ConnectivitySource> source, QObject *parent = nullptr);

    ConnectivitySource &source() const { return *m_source; }
    ConnectivityReport report() const { return m_report; }
    bool offline() const { return m_offline; }

    void setSource(std::shared_ptr<ConnectivitySource> source);

Q_SIGNALS:
    // A report that differs from the previous one.
    void reportChanged(const verta::network::ConnectivityReport &report);
    void offlineChanged();

private:
    void take(const ConnectivityReport &report);

    std::shared_ptr<ConnectivitySource> m_source;
    QMetaObject::Connection m_follow;
    ConnectivityReport m_report;
    bool m_offline = false;
};

} // namespace verta::network
