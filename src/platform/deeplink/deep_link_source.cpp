#include "platform/deeplink/deep_link_source.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QTimer>
#include <utility>

namespace verta::deeplink {

namespace {

// Links kept while nothing listens; more than a handful means nobody is going to.
constexpr qsizetype maxPendingLinks = 8;

} // namespace

DeepLinkSource::DeepLinkSource(QString scheme, QStringList arguments, QObject *parent)
    : QObject(parent), m_scheme(std::move(scheme)), m_arguments(std::move(arguments))
{
}

DeepLinkSource::~DeepLinkSource() = default;

std::shared_ptr<DeepLinkSource> DeepLinkSource::forApplication()
{
    return std::make_shared<DeepLinkSource>(QString::fromLatin1(applicationScheme), QCoreApplication::arguments());
}

std::optional<QUrl> DeepLinkSource::initialLink() const
{
    return linkFromArguments(m_arguments, m_scheme);
}

bool DeepLinkSource::isAcceptableLink(const QUrl &url, const QString &scheme)
{
    if (scheme.isEmpty() || !url.isValid() || url.scheme().compare(scheme, Qt::CaseInsensitive) != 0)
        return false;
    return url.toEncoded().size() <= maxLinkBytes;
}

std::optional<QUrl> DeepLinkSource::linkFromArguments(const QStringList &arguments, const QString &scheme)
{
    // The first argument is the program itself (a Windows path like "C:\..." even parses as a
    // URL of scheme "c"), so it is never a link.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString text = arguments.at(i).trimmed();
        if (text.isEmpty() || text.size() > maxLinkBytes)
            continue;
        const QUrl url(text, QUrl::StrictMode);
        if (isAcceptableLink(url, scheme))
            return url;
    }
    return std::nullopt;
}

bool DeepLinkSource::deliver(const QUrl &url)
{
    if (!isAcceptableLink(url, m_scheme)) {
        reportError(QStringLiteral("refused an incoming link that is not a %1 link").arg(m_scheme));
        return false;
    }
    if (!isSignalConnected(QMetaMethod::fromSignal(&DeepLinkSource::linkReceived))) {
        if (m_pending.size() >= maxPendingLinks)
            m_pending.removeFirst();
        m_pending.append(url);
        return true;
    }
    Q_EMIT linkReceived(url);
    return true;
}

void DeepLinkSource::reportError(const QString &error)
{
    Q_EMIT streamError(error);
}

void DeepLinkSource::connectNotify(const QMetaMethod &signal)
{
    if (signal != QMetaMethod::fromSignal(&DeepLinkSource::linkReceived) || m_pending.isEmpty() || m_flushScheduled)
        return;
    // Delivered from the event loop: the one connecting may connect more right after.
    m_flushScheduled = true;
    QTimer::singleShot(0, this, &DeepLinkSource::flushPending);
}

void DeepLinkSource::flushPending()
{
    m_flushScheduled = false;
    if (!isSignalConnected(QMetaMethod::fromSignal(&DeepLinkSource::linkReceived)))
        return;
    const QList<QUrl> pending = std::exchange(m_pending, {});
    for (const QUrl &url : pending)
        Q_EMIT linkReceived(url);
}

} // namespace verta::deeplink
