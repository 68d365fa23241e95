#pragma once

#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace verta::presentation {

// The event composer ("/publishing/compose/event", `id` from the query for an edit): title,
// location, the contact e-mail addresses, a Markdown description, the logo, a gallery of at most
// 12 photos, the first and the last day, the portal calendars, the status and, when creating,
// the short news item the server may write.
//
// start() runs once the screen is shown: a non-blank `routeId` loads that event through the
// author client (`ready` once the load ended). A load that fails, an id that is no integer and an
// edit without a sign-in set `loadFailed` with `error`: the screen then shows an error view, and
// submit() refuses, so a failed load never saves as a new event nor over the old one. Every
// notification address of a loaded event is kept, one editable entry each (`emails`); when there
// is none after the load, the first entry is prefilled from the profile's e-mail, else the
// sign-in's. submit() validates (the first rejection becomes `error`, nothing is sent), then
// updates or creates, then message() and finished(); a failed save keeps every field. The logo
// and gallery uploads report through message(); a gallery choice whose upload fails half way
// leaves the gallery as it was. `busy` serialises the load, the uploads and the save. After every
// awaited step nothing of a destroyed state is touched.
class PublishingComposeEventState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString routeId READ routeId WRITE setRouteId NOTIFY routeIdChanged)
    Q_PROPERTY(bool hasRouteId READ hasRouteId NOTIFY routeIdChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY fieldsChanged)
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY fieldsChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(QStringList emails READ emails NOTIFY emailsChanged)
    Q_PROPERTY(int emailCount READ emailCount NOTIFY emailCountChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY fieldsChanged)
    Q_PROPERTY(bool showOnBrakmoor READ showOnBrakmoor WRITE setShowOnBrakmoor NOTIFY fieldsChanged)
    Q_PROPERTY(bool showOnDravon READ showOnDravon WRITE setShowOnDravon NOTIFY fieldsChanged)
    Q_PROPERTY(bool autoNews READ autoNews WRITE setAutoNews NOTIFY fieldsChanged)
    Q_PROPERTY(QString fromText READ fromText NOTIFY datesChanged)
    Q_PROPERTY(QString toText READ toText NOTIFY datesChanged)
    Q_PROPERTY(QString pickerFirstDay READ pickerFirstDay CONSTANT)
    Q_PROPERTY(QString pickerLastDay READ pickerLastDay CONSTANT)
    Q_PROPERTY(QString logoButtonText READ logoButtonText NOTIFY logoChanged)
    Q_PROPERTY(QVariantList gallery READ galleryItems NOTIFY galleryChanged)
    Q_PROPERTY(QString galleryButtonText READ galleryButtonText NOTIFY galleryChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY loadStateChanged)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY loadStateChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY loadStateChanged)
    Q_PROPERTY(QString previewText READ previewText NOTIFY descriptionChanged)
    Q_PROPERTY(QString portalHost READ portalHost CONSTANT)

public:
    static constexpr int kGalleryLimit = 12;

    explicit PublishingComposeEventState(QObject *parent = nullptr);
    explicit PublishingComposeEventState(state::ProviderContainer &container, QObject *parent = nullptr);

    QString routeId() const { return m_routeId; }
    void setRouteId(const QString &v);
    bool hasRouteId() const { return !m_routeId.trimmed().isEmpty(); }
    QString title() const { return m_title; }
    void setTitle(const QString &v);
    QString location() const { return m_location; }
    void setLocation(const QString &v);
    QString description() const { return m_description; }
    void setDescription(const QString &v);
    QStringList emails() const { return m_emails; }
    int emailCount() const { return int(m_emails.size()); }
    QString status() const { return m_status; }
    void setStatus(const QString &v);
    bool showOnBrakmoor() const { return m_showOnBrakmoor; }
    void setShowOnBrakmoor(bool v);
    bool showOnDravon() const { return m_showOnDravon; }
    void setShowOnDravon(bool v);
    bool showOnUlvenar() const { return m_showOnUlvenar; }
    bool isFeatured() const { return m_featured; }
    bool autoNews() const { return m_autoNews; }
    void setAutoNews(bool v);
    std::optional<QDate> fromDate() const { return m_from; }
    std::optional<QDate> toDate() const { return m_to; }
    void setFromDate(std::optional<QDate> d);
    void setToDate(std::optional<QDate> d);
    // The day as "dd.MM.yyyy", or "Не выбрано".
    QString fromText() const;
    QString toText() const;
    // The picker's range: 1 January of the previous year to 1 January three years ahead ("yyyy-MM-dd").
    QString pickerFirstDay() const;
    QString pickerLastDay() const;
    QString logoButtonText() const;
    std::optional<QString> logoFileId() const { return m_logoFileId; }
    QStringList galleryIds() const { return m_gallery; }
    // One entry per gallery photo: {fileId, url} (url empty without a content server).
    QVariantList galleryItems() const;
    QString galleryButtonText() const;
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    bool ready() const { return m_ready; }
    bool loadFailed() const { return m_loadFailed; }
    bool editing() const { return m_editId.has_value(); }
    // The description with its bare addresses made links, or "_(пусто)_", as the preview renders it.
    QString previewText() const;
    QString portalHost() const;

    // The load of an edit, then the prefill of the contact address. Once.
    Q_INVOKABLE void start();
    // After a failed load of an edit ("Повторить"): the same load and prefill again.
    Q_INVOKABLE void retryLoad();
    Q_INVOKABLE void setEmailAt(int index, const QString &text);
    Q_INVOKABLE void addEmail();
    Q_INVOKABLE void removeEmailAt(int index);
    // The day the picker opens at for the first (`which` 0) or the last day (1), within its range.
    Q_INVOKABLE QString pickerStartDay(int which) const;
    // A day the picker gave ("yyyy-MM-dd") becomes the first (`which` 0) or the last day (1).
    Q_INVOKABLE void pickDay(int which, const QString &isoDay);
    Q_INVOKABLE void pickLogo();
    Q_INVOKABLE void pickGalleryPhotos();
    Q_INVOKABLE void removeGalleryAt(int index);
    Q_INVOKABLE void submit();

    QCoro::Task<void> runStart();
    QCoro::Task<void> runLoad();
    QCoro::Task<void> runPrefill();
    QCoro::Task<void> runSubmit();
    QCoro::Task<void> runPickLogo();
    QCoro::Task<void> runPickGallery();

    // "dd.MM.yyyy".
    static QString formatRu(QDate date);
    // The day at 12:00 local time, ISO-8601 without a zone: "2026-03-05T12:00:00.000".
    static QString isoDate(QDate date);
    // A stored date (with or without a time and a zone) as the calendar day it names; none when
    // blank or unreadable.
    static std::optional<QDate> parseStoredDay(const QString &text);
    // "<content server>/assets/<id>", none without a content server or for a blank id.
    std::optional<QString> previewUrlForFileId(const QString &fileId) const;

Q_SIGNALS:
    void routeIdChanged();
    void fieldsChanged();
    void descriptionChanged();
    void emailsChanged();
    void emailCountChanged();
    void datesChanged();
    void logoChanged();
    void galleryChanged();
    void busyChanged();
    void errorChanged();
    void loadStateChanged();
    void message(const QString &text, int durationMs);
    void finished();

private:
    QString accessToken() const;
    void setBusy(bool v);
    void setError(const QString &v);
    void setLoadState(bool ready, bool failed);
    void failLoad(const QString &text);
    void applyLoaded(qint64 id, const QJsonObject &event);
    std::optional<QString> directusBase() const;

    state::ProviderContainer &m_container;
    QString m_routeId;
    QString m_title;
    QString m_location;
    QString m_description;
    QStringList m_emails{QString()};
    std::optional<QDate> m_from;
    std::optional<QDate> m_to;
    bool m_featured = false;
    QString m_status = QStringLiteral("draft");
    bool m_busy = false;
    QString m_error;
    bool m_ready = false;
    bool m_loadFailed = false;
    std::optional<qint64> m_editId;
    QStringList m_gallery;
    // The loaded entries as the server gave them, by their text in m_gallery.
    QHash<QString, QJsonValue> m_galleryAsReceived;
    bool m_showOnBrakmoor = true;
    bool m_showOnDravon = false;
    bool m_showOnUlvenar = false;
    bool m_autoNews = true;
    std::optional<QString> m_logoLabel;
    std::optional<QString> m_logoFileId;
    bool m_started = false;
};

} // namespace verta::presentation
