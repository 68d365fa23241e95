#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace verta::deeplink {

// The custom scheme the application registers and answers.
inline constexpr const char applicationScheme[] = "com.example.verta";

// The longest link accepted, in bytes of its encoded form, from the command line or from
// another process. Sign-in callbacks are far shorter.
inline constexpr qsizetype maxLinkBytes = 8192;

// The links this process receives: the one it was started with (initialLink) and those that
// arrive while it runs (linkReceived), all of one scheme. Links that arrive while nothing is
// connected to linkReceived are kept (a few) and delivered once something connects, so a link
// forwarded during start-up is not lost.
class DeepLinkSource : public QObject {
    Q_OBJECT
public:
    // A source for `scheme` whose launch link is looked for in `arguments` (the first of which
    // is the program, as in QCoreApplication::arguments()).
    DeepLinkSource(QString scheme, QStringList arguments, QObject *parent = nullptr);
    ~DeepLinkSource() override;

    // The application's source: the application scheme and QCoreApplication::arguments().
    static std::shared_ptr<DeepLinkSource> forApplication();

    const QString &scheme() const { return m_scheme; }

    // The link this process was started with, if any.
    std::optional<QUrl> initialLink() const;

    // The first argument after the program that is a link of `scheme` (see isAcceptableLink).
    static std::optional<QUrl> linkFromArguments(const QStringList &arguments, const QString &scheme);
    // A valid URL of `scheme` (compared without regard to case; an empty scheme accepts
    // nothing) whose encoded form is at most maxLinkBytes long.
    static bool isAcceptableLink(const QUrl &url, const QString &scheme);

    // Passes a link that arrived from elsewhere to the listeners. Anything but an acceptable
    // link of this source's scheme is refused: false, and streamError tells why.
    bool deliver(const QUrl &url);
    // Tells the listeners that the intake failed.
    void reportError(const QString &error);

Q_SIGNALS:
    void linkReceived(const QUrl &url);
    void streamError(const QString &error);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    void flushPending();

    QString m_scheme;
    QStringList m_arguments;
    QList<QUrl> m_pending;
    bool m_flushScheduled = false;
};

} // namespace verta::deeplink
