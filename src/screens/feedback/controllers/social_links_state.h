#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QUrl;

namespace verta::presentation {

// The organisation's communities on the social network and the blog platform, and opening them.
// open() hands an http or https address to the desktop's browser; any other address, and one the
// desktop refuses, reports "Не удалось открыть <label>" through `message`.
class SocialLinksState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString brakmoorVkUrl READ brakmoorVkUrl CONSTANT)
    Q_PROPERTY(QString brakmoorVkShort READ brakmoorVkShort CONSTANT)
    Q_PROPERTY(QString kelvroVkUrl READ kelvroVkUrl CONSTANT)
    Q_PROPERTY(QString kelvroVkShort READ kelvroVkShort CONSTANT)
    Q_PROPERTY(QString dzenUrl READ dzenUrl CONSTANT)

public:
    // How an address is opened; the default is the application container's opener
    // (launcher::urlOpenerProvider).
    using Opener = std::function<bool(const QUrl &)>;

    explicit SocialLinksState(QObject *parent = nullptr);
    explicit SocialLinksState(Opener opener, QObject *parent = nullptr);

    static QString brakmoorVkUrl() { return QStringLiteral("https://vk.com/brakmoor"); }
    static QString brakmoorVkShort() { return QStringLiteral("vk.com/brakmoor"); }
    static QString kelvroVkUrl() { return QStringLiteral("https://vk.com/kelvro"); }
    static QString kelvroVkShort() { return QStringLiteral("vk.com/kelvro"); }
    static QString dzenUrl() { return QStringLiteral("https://dzen.ru/brakmoor"); }

    // True when the address was handed to the desktop.
    Q_INVOKABLE bool open(const QString &url, const QString &label);

Q_SIGNALS:
    void message(const QString &text);

private:
    Opener m_opener;
};

} // namespace verta::presentation
