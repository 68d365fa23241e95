#pragma once

#include "screens/publishing/controllers/publishing_list_models.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// The publishing hub ("/publishing"): the label of its portal button ("Открыть " and the portal's
// host) and opening the portal in the desktop's browser; when nothing opens it, message() says
// "Не удалось открыть браузер.". The hub checks no role: the composers and the server decide.
class PublishingHubState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString portalButtonText READ portalButtonText CONSTANT)

public:
    explicit PublishingHubState(QObject *parent = nullptr);
    explicit PublishingHubState(state::ProviderContainer &container, QObject *parent = nullptr);

    QString portalButtonText() const;
    Q_INVOKABLE void openPortal();

Q_SIGNALS:
    void message(const QString &text, int durationMs);

private:
    state::ProviderContainer &m_container;
};

// What a list of the publishing screens shows.
class PublishingListStatus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("an enumeration")
public:
    enum Status { Loading, Error, Empty, List };
    Q_ENUM(Status)
};

// The author's own news or events ("/cabinet/my-content", `kind` "events" or anything else for
// news), listed through the author client. The list loads on the next turn after the object is
// made (so the route's kind is there) and on reload(); every load passes through Loading. Without
// a sign-in the error is "Войдите в приложение."; a failure shows the composer's error text
// (the AppException's message, a transport error's message or text form). A result that arrives
// after a newer load started, or after the object went, is dropped.
class AuthorMyContentState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(QString title READ title NOTIFY kindChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY kindChanged)
    Q_PROPERTY(verta::presentation::PublishingListStatus::Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(verta::presentation::AuthorContentModel *rows READ rows CONSTANT)

public:
    explicit AuthorMyContentState(QObject *parent = nullptr);
    explicit AuthorMyContentState(state::ProviderContainer &container, QObject *parent = nullptr);

    QString kind() const { return m_events ? QStringLiteral("events") : QStringLiteral("news"); }
    void setKind(const QString &kind);
    bool events() const { return m_events; }
    QString title() const;
    QString emptyText() const;
    PublishingListStatus::Status status() const { return m_status; }
    QString error() const { return m_error; }
    AuthorContentModel *rows() const { return m_rows; }

    Q_INVOKABLE void reload();
    QCoro::Task<void> runLoad();

Q_SIGNALS:
    void kindChanged();
    void statusChanged();

private:
    void setStatus(PublishingListStatus::Status status, const QString &error = {});

    state::ProviderContainer &m_container;
    bool m_events = false;
    PublishingListStatus::Status m_status = PublishingListStatus::Loading;
    QString m_error;
    AuthorContentModel *m_rows;
    int m_generation = 0;
};

// The member's social-publishing jobs ("/publishing/social-queue") through the author client,
// loaded as AuthorMyContentState loads its rows, with the same texts ("Войдите в приложение."
// without a sign-in). A job in a state this client does not know shows the server's word.
class SocialPublishQueueState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(verta::presentation::PublishingListStatus::Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString error READ error NOTIFY statusChanged)
    Q_PROPERTY(verta::presentation::SocialJobModel *jobs READ jobs CONSTANT)

public:
    explicit SocialPublishQueueState(QObject *parent = nullptr);
    explicit SocialPublishQueueState(state::ProviderContainer &container, QObject *parent = nullptr);

    PublishingListStatus::Status status() const { return m_status; }
    QString error() const { return m_error; }
    SocialJobModel *jobs() const { return m_jobs; }

    Q_INVOKABLE void reload();
    QCoro::Task<void> runLoad();

Q_SIGNALS:
    void statusChanged();

private:
    void setStatus(PublishingListStatus::Status status, const QString &error = {});

    state::ProviderContainer &m_container;
    PublishingListStatus::Status m_status = PublishingListStatus::Loading;
    QString m_error;
    SocialJobModel *m_jobs;
    int m_generation = 0;
};

} // namespace verta::presentation
