#pragma once

#include "platform/errors/errors.h"
#include "core/config/directus_config.h"
#include "features/analytics/data/analytics_events_client.h"
#include "features/events/data/directus_event.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace verta::presentation {

// One event (route "/events/:eventId"): logo, title, status and dates, the actions (map, edit,
// application, question to the organiser), the registration facts, the gallery, the news of the
// event and the description. Reads once the event id has arrived (one turn after creation).
//
// `status`: Loading, Error (errorText, with "Повторить": a failed read, offline without the event
// saved included), Missing ("Событие не найдено.", the server has no such event) or Shown. `relatedNews`
// holds the first 8 news items {newsId, title, excerpt}; `galleryUrls` the gallery's addresses
// (empty without a content-server address). Navigation goes out through `navigate`, snack bars
// through `message`; external addresses (maps, mail) through the opener given.
class EventDetailScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString eventId READ eventId WRITE setEventId NOTIFY eventIdChanged)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool featured READ featured NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(QString dateLine READ dateLine NOTIFY changed)
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(QString logoUrl READ logoUrl NOTIFY changed)
    Q_PROPERTY(bool applicationsShown READ applicationsShown NOTIFY changed)
    Q_PROPERTY(QString registrationLine READ registrationLine NOTIFY changed)
    Q_PROPERTY(QString deadlineLine READ deadlineLine NOTIFY changed)
    Q_PROPERTY(QStringList galleryUrls READ galleryUrls NOTIFY changed)
    Q_PROPERTY(QVariantList relatedNews READ relatedNews NOTIFY changed)
    Q_PROPERTY(bool canManage READ canManage NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn CONSTANT)

public:
    enum class Status { Loading, Error, Missing, Shown };
    Q_ENUM(Status)
    using Opener = std::function<bool(const QUrl &)>;

    explicit EventDetailScreenState(QObject *parent = nullptr);
    EventDetailScreenState(state::ProviderContainer &container, analytics::AccessTokenSource accessToken, Opener opener,
                           QObject *parent = nullptr);

    QString eventId() const { return m_eventId; }
    void setEventId(const QString &id);
    Status status() const { return m_status; }
    QString errorText() const { return m_errorText; }
    QString title() const { return boundedText(m_event.title, kShownTextLimit); }
    bool featured() const { return m_event.isFeatured; }
    QString statusLabel() const;
    QString dateLine() const;
    QString location() const { return boundedText(m_event.location, kShownTextLimit); }
    QString logoUrl() const;
    bool applicationsShown() const { return m_event.registrationOpen != false; }
    QString registrationLine() const;
    QString deadlineLine() const;
    QStringList galleryUrls() const;
    QVariantList relatedNews() const { return m_news; }
    bool canManage() const { return m_canManage; }
    QString description() const;
    bool signedIn() const { return m_signedIn; }

    // The description as shown: "Нет описания." when blank, else cleaned for display.
    static QString descriptionForUi(const QString &text);
    // The "mailto" address of the question to the organiser; empty without a contact address.
    static QUrl askOrganizerUrl(const events::DirectusEvent &event);

    // "Повторить" of a failed read: the event is read again.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openApplication();
    Q_INVOKABLE void openMap();
    Q_INVOKABLE void askOrganizer();
    Q_INVOKABLE void edit();
    Q_INVOKABLE void openNews(const QString &newsId);

Q_SIGNALS:
    void eventIdChanged();
    void changed();
    void navigate(const QString &location);
    void message(const QString &text, int durationMs);

private:
    void watch();

    state::ProviderContainer &m_container;
    analytics::AccessTokenSource m_accessToken;
    Opener m_opener;
    std::vector<state::Subscription> m_subs;
    QString m_eventId;
    bool m_scheduled = false;
    bool m_signedIn = false;

    config::DirectusConfig m_config;
    Status m_status = Status::Loading;
    QString m_errorText;
    events::DirectusEvent m_event;
    QVariantList m_news;
    bool m_canManage = false;
};

} // namespace verta::presentation
