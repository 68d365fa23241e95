/*
 * Turns the platform's network state into connectivity reports. compute() asks QNetworkInformation
 * first and falls back on the interface list when there is no backend, the reachability is unknown
 * or the medium has no kind here. The backend's signals, the poll timer and checkConnectivity()
 * all go through refresh(), which compares the result with m_last and emits only a difference.
 */
#include "core/network/connectivity_source.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QPointer>

namespace verta::network {

namespace {

ConnectionKind kindOfInterface(QNetworkInterface::InterfaceType type)
{
    switch (type) {
    case QNetworkInterface::Ethernet: return ConnectionKind::Ethernet;
    case QNetworkInterface::Wifi: return ConnectionKind::Wifi;
    // Ieee80216 is WiMAX, a wide-area radio link, hence mobile. Types not listed, such as PPP,
    // still count as a connection through the default.
    case QNetworkInterface::Ieee80216: return ConnectionKind::Mobile;
    case QNetworkInterface::Virtual: return ConnectionKind::Vpn;
    default: return ConnectionKind::Other;
    }
}

ConnectivityReport fromInterfaces()
{
    ConnectivityReport report;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        // IsUp is the administrative state and IsRunning the operational one, so an enabled port
        // without a cable is normally left out.
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack) || iface.addressEntries().isEmpty())
            continue;
        const ConnectionKind kind = kindOfInterface(iface.type());
        // Each kind enters once, in interface order: two Ethernet cards and then a Wi-Fi one give
        // [ethernet, wifi].
        if (!report.contains(kind))
            report.append(kind);
    }
    // None has to be named, because an empty report means "cannot tell" and counts as online.
    if (report.isEmpty())
        report.append(ConnectionKind::None);
    return report;
}

} // namespace

SystemConnectivitySource::SystemConnectivitySource(QObject *parent) : ConnectivitySource(parent)
{
    // The chain stops at the first success: an instance already loaded, the default backend, then
    // one that can tell reachability.
    m_backend = QNetworkInformation::instance() || QNetworkInformation::loadDefaultBackend()
                || QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (QNetworkInformation *info = QNetworkInformation::instance()) {
        connect(info, &QNetworkInformation::reachabilityChanged, this, &SystemConnectivitySource::refresh);
        connect(info, &QNetworkInformation::transportMediumChanged, this, &SystemConnectivitySource::refresh);
    }
    // Without a backend (or while it cannot tell) changes are noticed by looking again.
    m_poll.setInterval(std::chrono::seconds(5));
    connect(&m_poll, &QTimer::timeout, this, &SystemConnectivitySource::refresh);
    // Set directly and not through refresh(), so lastReport() is valid from the start and no
    // signal leaves the constructor.
    m_last = compute();
    // The timer also runs with a backend, whose reachability may turn to unknown later.
    m_poll.start();
}

ConnectivityReport SystemConnectivitySource::compute() const
{
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return fromInterfaces();
    // Local, Site and Online all go on to the medium, so a network without internet access still
    // counts as a connection.
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected: return {ConnectionKind::None};
    case QNetworkInformation::Reachability::Unknown: return fromInterfaces();
    default: break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet: return {ConnectionKind::Ethernet};
    case QNetworkInformation::TransportMedium::WiFi: return {ConnectionKind::Wifi};
    case QNetworkInformation::TransportMedium::Cellular: return {ConnectionKind::Mobile};
    case QNetworkInformation::TransportMedium::Bluetooth: return {ConnectionKind::Bluetooth};
    default: break;
    }
    // Connected over a medium the backend does not name: the interfaces tell which.
    ConnectivityReport report = fromInterfaces();
    // The backend has said the device is connected, so a none from the interfaces must not stand:
    // it would be shown as offline.
    if (report == ConnectivityReport{ConnectionKind::None})
        report = {ConnectionKind::Other};
    return report;
}

void SystemConnectivitySource::refresh()
{
    const ConnectivityReport now = compute();
    if (now == m_last)
        return;
    // Stored before the signal, so a slot that asks for lastReport() gets the new report.
    m_last = now;
    Q_EMIT changed(now);
}

QCoro::Task<ConnectivityReport> SystemConnectivitySource::checkConnectivity()
{
    // Looks again first, since m_last may be a poll interval old; a difference is emitted before
    // the caller gets its answer.
    refresh();
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    co_return ConnectivityReport(m_last);
}

} // namespace verta::network
