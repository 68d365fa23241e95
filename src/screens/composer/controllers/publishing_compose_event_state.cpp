/*
 * Holds the form of one event, from loading through editing to saving over the author API. start()
 * reads the event named by the route id (a blank id means a new one) and then fills in a blank
 * contact address; the pickers upload files and keep their ids; submit() checks the form and
 * creates or updates, depending on m_editId. m_busy is raised during the event's load, an upload
 * and a save, and keeps pickers and submit() from starting meanwhile. The coroutines hold a
 * QPointer to the object and test it after a wait before touching members.
 */
#include "screens/composer/controllers/publishing_compose_event_state.h"

#include <QJsonDocument>

#include "core/network/network_providers.h"
#include "core/utils/directus_date.h"
#include "core/utils/markdown_links.h"
#include "features/events/data/directus_event.h"
#include "features/events/data/events_providers.h"
#include "features/news/data/news_providers.h"
#include "features/profile/data/profile_providers.h"
#include "features/publishing/domain/composer_error_text.h"
#include "features/publishing/data/author_api_client.h"
#include "features/publishing/data/author_file_upload.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/files/file_picker.h"
#include "platform/json/json_text.h"
#include "platform/state/app_container.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace verta::presentation {

using Self = PublishingComposeEventState;

namespace {

constexpr int kMessageMs = 4000;

// Accepts a flag sent as a boolean or as a number: true and 1 pass, while 2, null and the text "1"
// do not.
bool trueOrOne(const QJsonValue &v)
{
    return (v.isBool() && v.toBool()) || (v.isDouble() && v.toDouble() == 1.0);
}

// Also takes the text "1", but not the text "true".
bool trueOrOneOrText(const QJsonValue &v)
{
    return trueOrOne(v) || (v.isString() && v.toString() == QLatin1String("1"));
}

// Not the opposite of the two checks above: a missing value, null or the text "false" is neither
// on nor off. A caller that negates this therefore treats a missing flag as on.
bool falseOrZero(const QJsonValue &v)
{
    return (v.isBool() && !v.toBool()) || (v.isDouble() && v.toDouble() == 0.0)
           || (v.isString() && v.toString() == QLatin1String("0"));
}

bool isEmail(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return pattern.match(text).hasMatch();
}

// The flag from toLongLong separates a real 0 from a failure: "12" gives 12, while "", "12a" and a
// number beyond 64 bits give nullopt.
std::optional<qint64> parseInteger(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Text that is no ISO day gives an invalid QDate, which the caller has to test for.
QDate dayOf(const QString &iso)
{
    return QDate::fromString(iso, Qt::ISODate);
}

} // namespace

PublishingComposeEventState::PublishingComposeEventState(QObject *parent)
    : PublishingComposeEventState(app::appContainer(), parent)
{
}

PublishingComposeEventState::PublishingComposeEventState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
}

// The source is a callable that may be unset; an unset source and a blank token both come out as
// an empty string, which callers take as "not signed in". The token is asked for at each operation
// and kept in no member.
QString PublishingComposeEventState::accessToken() const
{
    const publishing::AccessTokenSource source = m_container.read(publishing::authorAccessTokenProvider);
    return source ? source().trimmed() : QString();
}

// Only stores the id. The event is read by start() or retryLoad(), so the id has to be set before
// them.
void PublishingComposeEventState::setRouteId(const QString &v)
{
    if (v == m_routeId)
        return;
    m_routeId = v;
    Q_EMIT routeIdChanged();
}

void PublishingComposeEventState::setTitle(const QString &v)
{
    if (v == m_title)
        return;
    m_title = v;
    Q_EMIT fieldsChanged();
}

void PublishingComposeEventState::setLocation(const QString &v)
{
    if (v == m_location)
        return;
    m_location = v;
    Q_EMIT fieldsChanged();
}

void PublishingComposeEventState::setDescription(const QString &v)
{
    if (v == m_description)
        return;
    m_description = v;
    Q_EMIT descriptionChanged();
}

void PublishingComposeEventState::setStatus(const QString &v)
{
    // Any name but "published" becomes a draft here. applyLoaded() leans the other way and takes
    // any status but "draft" as published.
    const QString status = v == QLatin1String("published") ? v : QStringLiteral("draft");
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT fieldsChanged();
}

void PublishingComposeEventState::setShowOnBrakmoor(bool v)
{
    if (v == m_showOnBrakmoor)
        return;
    m_showOnBrakmoor = v;
    Q_EMIT fieldsChanged();
}

void PublishingComposeEventState::setShowOnDravon(bool v)
{
    if (v == m_showOnDravon)
        return;
    m_showOnDravon = v;
    Q_EMIT fieldsChanged();
}

void PublishingComposeEventState::setAutoNews(bool v)
{
    if (v == m_autoNews)
        return;
    m_autoNews = v;
    Q_EMIT fieldsChanged();
}

// nullopt clears the day. The order of the two days is not checked here but in runSubmit(), so
// they can be picked in either order.
void PublishingComposeEventState::setFromDate(std::optional<QDate> d)
{
    m_from = d;
    Q_EMIT datesChanged();
}

void PublishingComposeEventState::setToDate(std::optional<QDate> d)
{
    m_to = d;
    Q_EMIT datesChanged();
}

void PublishingComposeEventState::setBusy(bool v)
{
    if (v == m_busy)
        return;
    m_busy = v;
    Q_EMIT busyChanged();
}

void PublishingComposeEventState::setError(const QString &v)
{
    if (v == m_error)
        return;
    m_error = v;
    Q_EMIT errorChanged();
}

// Both flags are set before the one signal, so a listener never sees half of a change. The pairs
// in use are (false, false) while loading, (true, false) for a usable form and (true, true) after
// a failed load.
void PublishingComposeEventState::setLoadState(bool ready, bool failed)
{
    m_ready = ready;
    m_loadFailed = failed;
    Q_EMIT loadStateChanged();
}

void PublishingComposeEventState::failLoad(const QString &text)
{
    // The text goes first, so it is already in place when listeners learn of the failure.
    setError(text);
    setLoadState(true, true);
}

// The contact addresses.

void PublishingComposeEventState::setEmailAt(int index, const QString &text)
{
    // Unchanged text emits nothing, so an input field that writes back the value it was just given
    // starts no further round of updates.
    if (index < 0 || index >= m_emails.size() || m_emails.at(index) == text)
        return;
    m_emails[index] = text;
    Q_EMIT emailsChanged();
}

void PublishingComposeEventState::addEmail()
{
    m_emails.append(QString());
    Q_EMIT emailsChanged();
    Q_EMIT emailCountChanged();
}

// Removing the only entry blanks it: a list of one address becomes a list of one empty string,
// never an empty list.
void PublishingComposeEventState::removeEmailAt(int index)
{
    if (index < 0 || index >= m_emails.size())
        return;
    m_emails.removeAt(index);
    if (m_emails.isEmpty())
        m_emails.append(QString()); // the first entry always stays
    Q_EMIT emailsChanged();
    Q_EMIT emailCountChanged();
}

// Dates.

QString PublishingComposeEventState::formatRu(QDate date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString PublishingComposeEventState::isoDate(QDate date)
{
    // Noon stands for the whole day and the text carries no zone. 9 March ends in
    // "-03-09T12:00:00.000", and a shift of a few hours either way would still fall on that day.
    return QDateTime(date, QTime(12, 0)).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Blank and unreadable text both give nullopt, that is, no day chosen. For a zoned value the local
// day counts: 23:30 UTC read at UTC+3 is 02:30 of the next day, so the next day is returned.
std::optional<QDate> PublishingComposeEventState::parseStoredDay(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const std::optional<QDateTime> parsed = utils::parseDirectusDateTime(t);
    if (!parsed)
        return std::nullopt;
    // A zoned instant is the day it falls on here; a zoneless value is already local.
    return parsed->timeSpec() == Qt::LocalTime ? parsed->date() : parsed->toLocalTime().date();
}

QString PublishingComposeEventState::fromText() const
{
    return m_from ? formatRu(*m_from) : QStringLiteral("Не выбрано");
}

QString PublishingComposeEventState::toText() const
{
    return m_to ? formatRu(*m_to) : QStringLiteral("Не выбрано");
}

// The range runs from 1 January of last year to 1 January three years ahead. In 2030 that is
// 2029-01-01 to 2033-01-01, so of 2033 only the first day is offered.
QString PublishingComposeEventState::pickerFirstDay() const
{
    return QDate(QDate::currentDate().year() - 1, 1, 1).toString(Qt::ISODate);
}

QString PublishingComposeEventState::pickerLastDay() const
{
    return QDate(QDate::currentDate().year() + 3, 1, 1).toString(Qt::ISODate);
}

// 0 means the start day, any other number the end day. An end day not yet chosen opens at the
// chosen start day, and with neither chosen the picker opens today.
QString PublishingComposeEventState::pickerStartDay(int which) const
{
    QDate start = QDate::currentDate();
    if (which == 0 && m_from)
        start = *m_from;
    else if (which != 0 && (m_to || m_from))
        start = m_to ? *m_to : *m_from;
    // A stored day outside the offered range opens the picker at the range's nearest end.
    const QDate first = dayOf(pickerFirstDay());
    const QDate last = dayOf(pickerLastDay());
    if (start < first)
        start = first;
    if (start > last)
        start = last;
    return start.toString(Qt::ISODate);
}

void PublishingComposeEventState::pickDay(int which, const QString &isoDay)
{
    const QDate day = dayOf(isoDay);
    // Blank or malformed text leaves the chosen day as it was.
    if (!day.isValid())
        return;
    if (which == 0)
        setFromDate(day);
    else
        setToDate(day);
}

// The logo and the gallery.

std::optional<QString> PublishingComposeEventState::directusBase() const
{
    const config::DirectusConfig config = m_container.read(network::directusConfigProvider);
    // baseUrl() is dereferenced below, so this test has to come first. Without a base the gallery
    // entries simply have no preview.
    if (!config.isConfigured())
        return std::nullopt;
    QString base = config.baseUrl()->trimmed();
    // One closing slash is cut, so that a path joined with a slash does not get two.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

std::optional<QString> PublishingComposeEventState::previewUrlForFileId(const QString &fileId) const
{
    const QString id = fileId.trimmed();
    const std::optional<QString> base = directusBase();
    // The map is searched by the untrimmed text because that is the key applyLoaded() stored. An
    // entry received as an object or array has JSON text for its key and not a file id, so no
    // address can be built from it. A new upload is not in the map and passes.
    const QJsonValue received = m_galleryAsReceived.value(fileId);
    if (id.isEmpty() || !base || received.isObject() || received.isArray())
        return std::nullopt;
    return events::DirectusEvent::galleryAssetUrl(*base, id);
}

QString PublishingComposeEventState::logoButtonText() const
{
    // A blank id counts as no logo, by the same test that runSubmit() uses to refuse the form.
    if (!m_logoFileId || m_logoFileId->trimmed().isEmpty())
        return QStringLiteral("Логотип (обязательно)");
    return QStringLiteral("Логотип: ") + m_logoLabel.value_or(QStringLiteral("OK"));
}

// Keeps the order of m_gallery, so an item's position is the index removeGalleryAt() expects. An
// entry without a preview stays in the list with an empty url and can still be removed.
QVariantList PublishingComposeEventState::galleryItems() const
{
    QVariantList out;
    for (const QString &id : m_gallery)
        out.append(QVariantMap{{QStringLiteral("fileId"), id},
                               {QStringLiteral("url"), previewUrlForFileId(id).value_or(QString())}});
    return out;
}

QString PublishingComposeEventState::galleryButtonText() const
{
    if (m_gallery.isEmpty())
        return QStringLiteral("Добавить фото в галерею");
    return QStringLiteral("Добавить ещё (%1/%2)").arg(m_gallery.size()).arg(kGalleryLimit);
}

void PublishingComposeEventState::removeGalleryAt(int index)
{
    // Refused while busy because runPickGallery() works on a copy of the gallery and writes it
    // back after the upload, which would bring a removed photo back.
    if (m_busy || index < 0 || index >= m_gallery.size())
        return;
    QStringList copy = m_gallery;
    copy.removeAt(index);
    m_gallery = copy;
    Q_EMIT galleryChanged();
}

void PublishingComposeEventState::pickLogo()
{
    if (m_busy)
        return;
    async::fireAndForgetOn(this, &Self::runPickLogo);
}

QCoro::Task<void> PublishingComposeEventState::runPickLogo()
{
    // Becomes null when the object is destroyed during a wait; after that no member may be
    // touched.
    QPointer<Self> self(this);
    const QString token = accessToken();
    if (token.isEmpty())
        co_return;
    const std::shared_ptr<files::FilePicker> picker = m_container.read(files::filePickerProvider);
    std::optional<files::PickedFile> file;
    // An exception from the picker is treated like a cancelled choice: nothing changes and no
    // message appears.
    try {
        QCoro::Task<std::optional<files::PickedFile>> pick = picker->pickImage(this);
        file = co_await std::move(pick);
    } catch (...) {
        file.reset();
    }
    if (!self || !file)
        co_return;
    if (!file->content) {
        Q_EMIT message(QStringLiteral("Не удалось прочитать файл логотипа."), kMessageMs);
        co_return;
    }
    // Busy is not raised while the dialog is open, so a save or another upload may have started
    // meanwhile; the choice is then dropped.
    if (m_busy)
        co_return;
    setBusy(true);
    QCoro::Task<publishing::AuthorFileUploads> upload = publishing::uploadAuthorFiles(
        publishing::AuthorApiClient(m_container.read(publishing::authorPortalBaseUrlProvider)), token,
        {{*file->content, publishing::authorFileName(file->name, QStringLiteral("logo.jpg"))}});
    const publishing::AuthorFileUploads done = co_await std::move(upload);
    if (!self)
        co_return;
    if (done.failure) {
        Q_EMIT message(composerErrorText(done.failure), kMessageMs);
    } else {
        // One file was sent, and first() relies on an upload without failure having returned its
        // result. After a failure the earlier logo stays.
        m_logoFileId = done.uploaded.first().id;
        m_logoLabel = file->name;
        Q_EMIT logoChanged();
    }
    setBusy(false);
}

void PublishingComposeEventState::pickGalleryPhotos()
{
    if (m_busy)
        return;
    async::fireAndForgetOn(this, &Self::runPickGallery);
}

QCoro::Task<void> PublishingComposeEventState::runPickGallery()
{
    QPointer<Self> self(this);
    const QString token = accessToken();
    if (token.isEmpty())
        co_return;
    // The places left are counted before the dialog opens, so a full gallery gets its message at
    // once. With a limit of 12 and 10 photos present, room is 2.
    const int room = kGalleryLimit - int(m_gallery.size());
    if (room <= 0) {
        Q_EMIT message(QStringLiteral("В галерее не больше 12 снимков."), kMessageMs);
        co_return;
    }
    const std::shared_ptr<files::FilePicker> picker = m_container.read(files::filePickerProvider);
    QList<files::PickedFile> files;
    try {
        QCoro::Task<QList<files::PickedFile>> pick = picker->pickImages(this);
        files = co_await std::move(pick);
    } catch (...) {
        files.clear();
    }
    if (!self || files.isEmpty() || m_busy)
        co_return;
    setBusy(true);
    // The gallery changes only once every photo of this choice is uploaded.
    QStringList copy = m_gallery;
    QList<publishing::AuthorFile> photos;
    // Photos are taken in the picker's order and those past the free places are left out: with
    // room for 2, five picked files give at most two uploads. A file without content is skipped
    // but still uses up its place.
    for (int i = 0; i < files.size() && i < room; ++i) {
        const files::PickedFile &file = files.at(i);
        if (file.content)
            photos.append(
                {*file.content, publishing::authorFileName(file.name, QStringLiteral("gallery_") + QString::number(i)
                                                                          + QStringLiteral(".jpg"))});
    }
    // The callback lets the uploader ask whether this object still lives. It captures the QPointer
    // by value, so it can be called after the object is gone.
    QCoro::Task<publishing::AuthorFileUploads> upload = publishing::uploadAuthorFiles(
        publishing::AuthorApiClient(m_container.read(publishing::authorPortalBaseUrlProvider)), token,
        std::move(photos), [self] { return !self.isNull(); });
    const publishing::AuthorFileUploads done = co_await std::move(upload);
    if (!self)
        co_return;
    if (done.failure) {
        Q_EMIT message(composerErrorText(done.failure), kMessageMs);
    } else {
        // New ids go after the existing entries. They get no entry in m_galleryAsReceived, so
        // runSubmit() sends them as plain text.
        for (const publishing::AuthorUploadResult &uploaded : done.uploaded)
            copy.append(uploaded.id);
        m_gallery = copy;
        Q_EMIT galleryChanged();
    }
    setBusy(false);
}

// The description's preview and the portal's name.

QString PublishingComposeEventState::previewText() const
{
    // White space alone shows the placeholder; any other text is previewed untrimmed.
    const QString text = m_description.trimmed().isEmpty() ? QStringLiteral("_(пусто)_") : m_description;
    // Links are added to the preview only. m_description, which is what gets saved, keeps the
    // author's text.
    return utils::linkifyBareUrlsInMarkdown(text);
}

QString PublishingComposeEventState::portalHost() const
{
    // Scheme, port and path are dropped, leaving the bare host name.
    return QUrl(m_container.read(publishing::authorPortalBaseUrlProvider)).host();
}

// Loading an event for an edit.

void PublishingComposeEventState::start()
{
    // Only the first call loads; after a failure the way to load again is retryLoad().
    if (m_started)
        return;
    m_started = true;
    async::fireAndForgetOn(this, &Self::runStart);
}

void PublishingComposeEventState::retryLoad()
{
    // Accepted only once a load has ended in failure. Resetting the state below makes a second tap
    // fail this test, so two loads do not run side by side.
    if (!m_started || !m_ready || !m_loadFailed)
        return;
    setError({});
    setLoadState(false, false);
    async::fireAndForgetOn(this, &Self::runStart);
}

// The prefill waits for the load because applyLoaded() replaces the whole address list and would
// wipe out an address filled in earlier. A new event passes through runLoad() at once and is
// prefilled too; a failed load is not.
QCoro::Task<void> PublishingComposeEventState::runStart()
{
    QPointer<Self> self(this);
    QCoro::Task<void> load = runLoad();
    co_await std::move(load);
    if (!self || m_loadFailed)
        co_return;
    QCoro::Task<void> prefill = runPrefill();
    co_await std::move(prefill);
}

// Unless the object is destroyed during the wait, each path ends in setLoadState() or failLoad(),
// so the form does not stay in its loading state.
QCoro::Task<void> PublishingComposeEventState::runLoad()
{
    QPointer<Self> self(this);
    const QString id = m_routeId.trimmed();
    if (id.isEmpty()) {
        setLoadState(true, false);
        co_return;
    }
    // The id is checked before the token and the request, so text such as "12a" fails without a
    // network call. The parsed number later becomes m_editId.
    const std::optional<qint64> parsed = parseInteger(id);
    if (!parsed) {
        failLoad(QStringLiteral("Некорректный id мероприятия."));
        co_return;
    }
    const QString token = accessToken();
    if (token.isEmpty()) {
        failLoad(QStringLiteral("Сессия истекла. Выйдите и войдите снова."));
        co_return;
    }
    setBusy(true);
    setError({});
    const publishing::AuthorApiClient client(m_container.read(publishing::authorPortalBaseUrlProvider));
    QJsonObject event;
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonObject> read = client.getEventById(token, id);
        event = co_await std::move(read);
    } catch (...) {
        // The error is only stored here, because reporting it touches members and the object's
        // life has to be tested first.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setBusy(false);
    if (failure) {
        failLoad(composerErrorText(failure));
        co_return;
    }
    applyLoaded(*parsed, event);
    setLoadState(true, false);
}

void PublishingComposeEventState::applyLoaded(qint64 id, const QJsonObject &event)
{
    // From here on runSubmit() updates this event instead of creating one.
    m_editId = id;
    m_title = utils::jsonValueText(event.value(QStringLiteral("title")));
    m_location = utils::jsonValueText(event.value(QStringLiteral("location")));
    // Kept so that saving sends the flag back as it was loaded.
    m_featured = trueOrOne(event.value(QStringLiteral("is_featured")));
    m_status = utils::jsonValueText(event.value(QStringLiteral("status"))) == QLatin1String("draft")
                   ? QStringLiteral("draft")
                   : QStringLiteral("published");
    // A missing or null value leaves this flag on, while the two below need an explicit true, 1 or
    // "1".
    m_showOnBrakmoor = !falseOrZero(event.value(QStringLiteral("show_on_brakmoor")));
    m_showOnDravon = trueOrOneOrText(event.value(QStringLiteral("show_on_dravon")));
    m_showOnUlvenar = trueOrOneOrText(event.value(QStringLiteral("show_on_ulvenar")));
    // The request for a news item belongs to one save and is not read from the event, so an edit
    // starts with it off.
    m_autoNews = false;
    // The fields above are assigned directly and not through their setters, so that one signal
    // covers them all.
    Q_EMIT fieldsChanged();
    setDescription(utils::jsonValueText(event.value(QStringLiteral("description"))));

    m_gallery.clear();
    // Cleared together with m_gallery, whose texts are the keys of this map.
    m_galleryAsReceived.clear();
    const QJsonValue gallery = event.value(QStringLiteral("gallery"));
    if (gallery.isArray()) {
        for (const QJsonValue &entry : gallery.toArray()) {
            QJsonValue value = entry;
            // An object with an id is reduced to that id: {"id": 7} becomes the number 7, listed
            // as "7".
            if (entry.isObject() && utils::jsonValuePresent(entry.toObject().value(QStringLiteral("id"))))
                value = entry.toObject().value(QStringLiteral("id"));
            if (!utils::jsonValuePresent(value))
                continue;
            // An entry without an id of its own is kept whole, under its JSON text.
            const QString text = value.isObject() || value.isArray()
                                     ? QString::fromUtf8((value.isObject() ? QJsonDocument(value.toObject())
                                                                           : QJsonDocument(value.toArray()))
                                                             .toJson(QJsonDocument::Compact))
                                     : utils::jsonValueText(value);
            if (text.trimmed().isEmpty())
                continue;
            m_gallery.append(text);
            // Remembers the value in its JSON type under the listed text, so that "7" is sent back
            // as the number 7.
            m_galleryAsReceived.insert(text, value);
        }
    }
    Q_EMIT galleryChanged();

    // A day that cannot be read is left unset, and runSubmit() then asks for it before saving.
    m_from = parseStoredDay(utils::jsonValueText(event.value(QStringLiteral("date_from"))));
    m_to = parseStoredDay(utils::jsonValueText(event.value(QStringLiteral("date_to"))));
    Q_EMIT datesChanged();

    const QJsonValue logo = event.value(QStringLiteral("logo"));
    // The logo may come as a bare id or as an object holding one. With neither, the logo fields
    // stay as they are, and a form without a logo cannot be saved.
    if (logo.isString() && !logo.toString().isEmpty()) {
        m_logoFileId = logo.toString();
        m_logoLabel = QStringLiteral("текущий логотип");
    } else if (logo.isObject() && utils::jsonValuePresent(logo.toObject().value(QStringLiteral("id")))) {
        m_logoFileId = utils::jsonValueText(logo.toObject().value(QStringLiteral("id")));
        m_logoLabel = QStringLiteral("текущий логотип");
    }
    Q_EMIT logoChanged();

    // Every notification address is kept, each an entry of its own.
    const QJsonObject row{{QStringLiteral("id"), event.value(QStringLiteral("id"))},
                          {QStringLiteral("status"), QStringLiteral("published")},
                          {QStringLiteral("title"), QString()},
                          {QStringLiteral("date_from"), QString()},
                          {QStringLiteral("date_to"), QString()},
                          {QStringLiteral("location"), QString()},
                          {QStringLiteral("description"), QString()},
                          {QStringLiteral("notification_emails"), event.value(QStringLiteral("notification_emails"))}};
    // The addresses are parsed by DirectusEvent's own reader. It gets a row in which only the id
    // and the addresses are the event's; the rest are fixed fillers, and nothing but
    // notificationEmails is taken from the result.
    const QStringList emails = events::DirectusEvent::fromJson(row).notificationEmails;
    // Keeps the rule that the list has at least one entry, which removeEmailAt() keeps too.
    m_emails = emails.isEmpty() ? QStringList{QString()} : emails;
    Q_EMIT emailsChanged();
    Q_EMIT emailCountChanged();
}

QCoro::Task<void> PublishingComposeEventState::runPrefill()
{
    QPointer<Self> self(this);
    // One address that is not blank, in any entry, is enough to leave the list alone.
    for (const QString &entry : std::as_const(m_emails))
        if (!entry.trimmed().isEmpty())
            co_return;
    QString email;
    try {
        QCoro::Task<std::optional<profile::Profile>> read = m_container.readFuture(profile::currentUserProfileProvider);
        const std::optional<profile::Profile> member = co_await std::move(read);
        if (member && member->email)
            email = member->email->trimmed();
    } catch (...) {
        // A failed profile read ends the prefill. The sign-in address below is tried only when the
        // profile was read but gave no address.
        co_return; // the field stays as it is
    }
    if (!self)
        co_return;
    if (email.isEmpty()) {
        const publishing::SignInEmailSource source = m_container.read(publishing::authorSignInEmailProvider);
        email = source ? source().trimmed() : QString();
    }
    // The author may have typed meanwhile.
    if (email.isEmpty() || !m_emails.value(0).trimmed().isEmpty())
        co_return;
    // Entry 0 exists because the list is never left empty; setEmailAt() would ignore an index
    // outside it.
    setEmailAt(0, email);
}

// Saving.

void PublishingComposeEventState::submit()
{
    if (m_busy)
        return;
    async::fireAndForgetOn(this, &Self::runSubmit);
}

// The checks run in order and stop at the first problem, so one error shows at a time and nothing
// is sent until all pass.
QCoro::Task<void> PublishingComposeEventState::runSubmit()
{
    QPointer<Self> self(this);
    // An edit whose event did not load has nothing to save: neither a new event nor the old one.
    if (hasRouteId() && !m_editId)
        co_return;
    const QString token = accessToken();
    if (token.isEmpty()) {
        setError(QStringLiteral("Войдите в приложение под учётной записью с правами публикации."));
        co_return;
    }
    // Trimmed copies are checked and sent; the text in the form stays as typed.
    const QString title = m_title.trimmed();
    const QString description = m_description.trimmed();
    const QString location = m_location.trimmed();
    if (title.isEmpty() || description.isEmpty() || location.isEmpty()) {
        setError(QStringLiteral("Заполните название, описание и место."));
        co_return;
    }
    if (!m_from || !m_to) {
        setError(QStringLiteral("Выберите даты начала и окончания."));
        co_return;
    }
    // Equal days pass, so an event may last a single day.
    if (*m_from > *m_to) {
        setError(QStringLiteral("Дата начала не может быть позже даты окончания."));
        co_return;
    }
    if (!m_logoFileId || m_logoFileId->trimmed().isEmpty()) {
        setError(QStringLiteral("Загрузите логотип мероприятия."));
        co_return;
    }
    // Blank entries are dropped; every other one must be an address, and one at least is needed.
    QStringList emails;
    bool allValid = true;
    for (const QString &entry : std::as_const(m_emails)) {
        const QString e = entry.trimmed();
        if (e.isEmpty())
            continue;
        allValid = allValid && isEmail(e);
        emails.append(e);
    }
    if (emails.isEmpty() || !allValid) {
        setError(QStringLiteral("Укажите корректный email для заявок и обратной связи по мероприятию."));
        co_return;
    }
    setBusy(true);
    setError({});

    publishing::AuthorEventFields fields;
    fields.title = title;
    fields.description = description;
    fields.location = location;
    fields.dateFrom = isoDate(*m_from);
    fields.dateTo = isoDate(*m_to);
    fields.isFeatured = m_featured;
    fields.status = m_status;
    // Loaded entries go back as they came (a numeric id as a number), new uploads as their ids.
    for (const QString &entry : std::as_const(m_gallery))
        fields.gallery.append(m_galleryAsReceived.value(entry, QJsonValue(entry)));
    fields.showOnBrakmoor = m_showOnBrakmoor;
    fields.showOnDravon = m_showOnDravon;
    fields.showOnUlvenar = m_showOnUlvenar;
    fields.logo = m_logoFileId->trimmed();
    // The form asks whether to create a news item, the request whether to skip it, hence the
    // negation.
    fields.skipAutoNews = !m_autoNews;
    fields.notificationEmails = emails;
    // Status and news choice are copied before the wait because their setters work even while
    // busy; the closing message has to describe what was sent.
    const bool published = m_status == QLatin1String("published");
    const bool autoNews = m_autoNews;
    // Taken as a pointer of its own because the refresh after the wait may run when this object no
    // longer exists. The container itself has to outlive the request.
    state::ProviderContainer *const container = &m_container;
    const publishing::AuthorApiClient client(m_container.read(publishing::authorPortalBaseUrlProvider));
    std::exception_ptr failure;
    QJsonObject answer;
    try {
        if (m_editId) {
            QCoro::Task<QJsonObject> update = client.updateEvent(token, *m_editId, fields);
            answer = co_await std::move(update);
        } else {
            QCoro::Task<QJsonObject> create = client.createEvent(token, fields);
            answer = co_await std::move(create);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Done before the test of self on purpose: leaving the page during the save must not keep the
    // lists from showing the saved event.
    if (!failure) {
        // The catalogue reads the change; a new event's short news item reaches the feed too.
        container->read(events::publishedDirectusEventsProvider)->refresh();
        if (answer.value(QStringLiteral("auto_news")).isObject())
            container->read(news::publishedDirectusNewsProvider)->refresh();
    }
    if (!self)
        co_return;
    setBusy(false);
    // After a failure the form keeps its contents and finished() is not emitted, so the author can
    // submit again.
    if (failure) {
        setError(composerErrorText(failure));
        co_return;
    }
    QString text;
    // Creating an event does not set m_editId, so it still tells an update from a creation here.
    if (m_editId) {
        text = published ? QStringLiteral("Мероприятие обновлено.") : QStringLiteral("Черновик обновлён.");
    } else {
        QString note;
        if (autoNews) {
            const QJsonValue autoItem = answer.value(QStringLiteral("auto_news"));
            // The note needs an id inside the object: id 15 adds " Создана новость id=15.".
            // Without one the author reads that no news item was made, even if the feed was
            // refreshed above.
            if (autoItem.isObject() && utils::jsonValuePresent(autoItem.toObject().value(QStringLiteral("id"))))
                note = QStringLiteral(" Создана новость id=")
                       + utils::jsonValueText(autoItem.toObject().value(QStringLiteral("id"))) + QStringLiteral(".");
            else
                note = QStringLiteral(" Короткая новость в ленту не создана (права или ответ сервера — см. логи).");
        }
        text =
            (published ? QStringLiteral("Мероприятие опубликовано.") : QStringLiteral("Черновик мероприятия сохранён."))
            + note;
    }
    // The message goes out before finished(), so a handler that closes the page on finished() does
    // not cut it off.
    Q_EMIT message(text, kMessageMs);
    Q_EMIT finished();
}

} // namespace verta::presentation
