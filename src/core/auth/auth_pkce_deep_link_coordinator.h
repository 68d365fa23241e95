#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace verta::auth {

// Where incoming links come from: the links this running instance receives, and the one that
// started the process.
class IncomingLinks {
public:
    virtual ~IncomingLinks() = default;
    // Calls `onLink` for every link received and `onError` for a failure of the stream until the
    // returned object is destroyed.
    virtual std::unique_ptr<QObject> subscribe(std::function<void(QUrl)> onLink,
                                               std::function<void(QString)> onError) = 0;
    // The link that launched the application, if any.
    virtual QCoro::Task<std::optional<QUrl>> launchLink() = 0;
};

// Completes a proof-key sign-in whose callback link carries the code in its fragment. Links with
// the code in the query are the back-end client's own. The application's one is owned by the
// composition root and started by the launch once the back-end client is initialised; it must
// outlive the exchanges it starts.
class AuthPkceDeepLinkCoordinator {
public:
    // Over the links of `links` (the application's single-instance intake; none: no links).
    explicit AuthPkceDeepLinkCoordinator(std::shared_ptr<IncomingLinks> links = {}) : m_links(std::move(links)) {}
    AuthPkceDeepLinkCoordinator(const AuthPkceDeepLinkCoordinator &) = delete;
    AuthPkceDeepLinkCoordinator &operator=(const AuthPkceDeepLinkCoordinator &) = delete;

    // Subscribes to incoming links (replacing an earlier subscription) and, once per process,
    // handles the launch link.
    QCoro::Task<void> start();

    // Exchanges a fragment-form callback while nobody is signed in; failures are only logged.
    QCoro::Task<void> handleUri(std::optional<QUrl> uri);

    bool isSubscribed() const { return m_subscription != nullptr; }

private:
    std::shared_ptr<IncomingLinks> m_links;
    std::unique_ptr<QObject> m_subscription;
    bool m_launchLinkHandled = false;
};

} // namespace verta::auth
