/*
 * Keeps the form of the news composer and tells QML about changes: the text setters ignore an
 * unchanged value, and title, excerpt and body edits all lead to recomputePreview, which rebuilds
 * the Markdown preview. start() launches one coroutine chain, first initializeSpeech and then
 * runLoad, whose fetched JSON is spread over the fields by applyLoaded. Final dictation results
 * return through onSpeechResult into the same setters or the editor. Since the state can be
 * destroyed while a coroutine is suspended, coroutines and speech callbacks hold a QPointer to it
 * and test that before touching members.
 */
#include "screens/composer/controllers/publishing_compose_news_state.h"

#include "screens/composer/controllers/publishing_compose_news_support.h"

#include "core/network/network_providers.h"
#include "core/utils/markdown_links.h"
#include "features/events/data/events_providers.h"
#include "features/news/data/news_category_tags.h"
#include "features/news/data/news_providers.h"
#include "features/publishing/domain/composer_error_text.h"
#include "features/publishing/data/author_api_client.h"
#include "features/publishing/domain/delta_markdown.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/speech/speech_recognizer.h"
#include "platform/state/app_container.h"

#include <QDateTime>
#include <QJsonValue>
#include <QTextDocument>

namespace verta::presentation {

using Self = PublishingComposeNewsState;

using namespace compose_news;

namespace {

const QString kNewsTitle = QStringLiteral("Новая новость");

// Reads a flag that may arrive as a JSON boolean or as a number: true and 1 give true, while 2,
// the string "1", null and a missing key give false.
bool trueOrOne(const QJsonValue &v)
{
    return (v.isBool() && v.toBool()) || (v.isDouble() && v.toDouble() == 1.0);
}

QCoro::Task<void> stopSession(std::shared_ptr<speech::SpeechSession> session)
{
    co_await session->stop();
}

// Coroutines take what they use as parameters (kept in their frames); no lambda coroutines.
QCoro::Task<void> listenWith(std::shared_ptr<speech::SpeechSession> session, speech::ResultCallback onResult)
{
    // The options live in the coroutine frame, so they stay valid until the awaited listen() has
    // finished.
    speech::ListenOptions options;
    options.localeId = QStringLiteral("ru_RU");
    co_await session->listen(options, std::move(onResult));
}

QCoro::Task<void> stopThenClear(std::shared_ptr<speech::SpeechSession> session, QPointer<Self> self)
{
    co_await session->stop();
    // The state may have gone while stop() was suspended. The session itself is held by the
    // parameter, so only the state needs the test.
    if (self)
        self->clearListening();
}

} // namespace

namespace compose_news {

// Flattens a JSON scalar to text, so callers need not care whether the server sent an id as 42 or
// "42". Null, a missing key, arrays and objects give a null string.
QString textOf(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A whole number goes through qint64 to keep all its digits: 1234567 becomes "1234567",
        // where the default double format, with six significant digits, would give "1.23457e+06".
        // A fraction such as 2.5 takes the second branch.
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Succeeds only when the whole text is a decimal integer that fits 64 bits: "42" gives 42, while
// "", "42a", "1.5" and an overflowing number give nullopt.
std::optional<qint64> parseInteger(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace compose_news

PublishingComposeNewsState::PublishingComposeNewsState(QObject *parent)
    : PublishingComposeNewsState(app::appContainer(), parent)
{
}

// The container is kept by reference and read again later for the token and the portal address, so
// it must outlive this object.
PublishingComposeNewsState::PublishingComposeNewsState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_editor(new RichTextEditor(this))
{
    connect(m_editor, &RichTextEditor::contentChanged, this, &Self::recomputePreview);
    // Without a recogniser m_speech stays null: runStart then leaves dictation unavailable and
    // toggleDictation only shows a message.
    if (const auto recognizer = m_container.read(speech::speechRecognizerProvider))
        m_speech = recognizer->openSession();
    // The event choices: the shared catalogue, read when it was not yet.
    const std::shared_ptr<events::EventCatalog> catalog = m_container.read(events::publishedDirectusEventsProvider);
    // The raw pointer is deliberate: the connections below are stored in the catalogue, and a
    // shared_ptr captured there would make it keep itself alive. They use this object as context,
    // so they end with it.
    const auto showEvents = [this, catalog = catalog.get()] {
        using CatalogStatus = events::EventCatalog::Status;
        // m_events is replaced only in the Ready case, so during a later reload or error
        // eventChoices still offers the last list.
        if (catalog->status() == CatalogStatus::Ready) {
            m_eventsStatus = EventsStatus::Data;
            m_events = catalog->events();
        } else if (catalog->status() == CatalogStatus::Error) {
            m_eventsStatus = EventsStatus::Error;
            m_eventsError = QStringLiteral("Мероприятия: ") + composerErrorText(catalog->error());
        } else {
            m_eventsStatus = EventsStatus::Loading;
        }
        Q_EMIT eventsChanged();
    };
    connect(catalog.get(), &events::EventCatalog::statusChanged, this, showEvents);
    connect(catalog.get(), &events::EventCatalog::eventsChanged, this, showEvents);
    // Both signals are connected before open(), so a change reported during the call is not
    // missed. The direct showEvents() after it covers a catalogue that was already loaded and has
    // nothing new to signal.
    catalog->open();
    showEvents();
    recomputePreview();
}

PublishingComposeNewsState::~PublishingComposeNewsState()
{
    // The editor goes first, while this object is still whole: its document reports its removal.
    disconnect(m_editor, nullptr, this, nullptr);
    delete m_editor;
    m_subs.clear();
    // A destructor cannot await, so the stop runs detached. The copied shared_ptr keeps the
    // session alive until it has finished.
    if (m_speech && m_speech->isListening())
        async::fireAndForget([session = m_speech] { return stopSession(session); });
}

QString PublishingComposeNewsState::accessToken() const
{
    const publishing::AccessTokenSource source = m_container.read(publishing::authorAccessTokenProvider);
    // The source is called anew each time, so a renewed token is picked up. A null source or a
    // blank token both give an empty string, which runLoad reports as an expired session.
    return source ? source().trimmed() : QString();
}

// Only stores the id. runLoad reads it once, after the recogniser's initialisation, so a change
// made later does not load another item.
void PublishingComposeNewsState::setRouteId(const QString &v)
{
    if (v == m_routeId)
        return;
    m_routeId = v;
    Q_EMIT routeIdChanged();
}

void PublishingComposeNewsState::setTitle(const QString &v)
{
    if (v == m_title)
        return;
    m_title = v;
    Q_EMIT titleChanged();
    recomputePreview();
}

void PublishingComposeNewsState::setExcerpt(const QString &v)
{
    if (v == m_excerpt)
        return;
    m_excerpt = v;
    Q_EMIT excerptChanged();
    recomputePreview();
}

void PublishingComposeNewsState::setLinkedEventId(const QString &v)
{
    if (v == m_linkedEventId)
        return;
    m_linkedEventId = v;
    Q_EMIT linkedEventIdChanged();
    // eventChoices and eventChoiceIndex are computed from the linked id too, so their signal has
    // to follow.
    Q_EMIT eventsChanged();
}

// Walks the fixed tag list instead of the set, because QSet has no defined order: the result keeps
// the same order however the categories were clicked.
QStringList PublishingComposeNewsState::selectedCategories() const
{
    QStringList out;
    for (const auto &tag : news::NewsCategoryTags::all())
        if (m_categories.contains(tag.slug))
            out.append(tag.slug);
    return out;
}

bool PublishingComposeNewsState::allCategories() const
{
    // Compares counts, not members, so it is right only while m_categories holds nothing but slugs
    // from this list. toggleCategory turns unknown slugs away for that reason.
    return m_categories.size() == news::NewsCategoryTags::all().size();
}

void PublishingComposeNewsState::setAllCategories(bool on)
{
    m_categories.clear();
    if (on)
        for (const auto &tag : news::NewsCategoryTags::all())
            m_categories.insert(tag.slug);
    Q_EMIT categoriesChanged();
}

void PublishingComposeNewsState::toggleCategory(const QString &slug)
{
    if (!news::NewsCategoryTags::allSlugs().contains(slug))
        return;
    // remove() returns true when the slug was present, so one call both tests and deselects; only
    // an absent slug is inserted.
    if (!m_categories.remove(slug))
        m_categories.insert(slug);
    Q_EMIT categoriesChanged();
}

QVariantList PublishingComposeNewsState::categoryTags() const
{
    QVariantList out;
    for (const auto &tag : news::NewsCategoryTags::all())
        out.append(QVariantMap{{QStringLiteral("label"), tag.labelRu}, {QStringLiteral("slug"), tag.slug}});
    return out;
}

// The generated setters share fieldsChanged, so bindings on any of these flags are evaluated again
// when one of them changes.
#define VERTA_BOOL_SETTER(name, member)                                                                                \
    void PublishingComposeNewsState::name(bool v)                                                                      \
    {                                                                                                                  \
        if (v == member)                                                                                               \
            return;                                                                                                    \
        member = v;                                                                                                    \
        Q_EMIT fieldsChanged();                                                                                        \
    }
VERTA_BOOL_SETTER(setMarathon, m_marathon)
VERTA_BOOL_SETTER(setPublishToDzen, m_dzen)
VERTA_BOOL_SETTER(setSocialVk, m_vk)
VERTA_BOOL_SETTER(setSocialVkRally, m_vkRally)
VERTA_BOOL_SETTER(setSocialTelegram, m_telegram)
VERTA_BOOL_SETTER(setSocialMax, m_max)
VERTA_BOOL_SETTER(setUrgent, m_urgent)
#undef VERTA_BOOL_SETTER

void PublishingComposeNewsState::setStatus(const QString &v)
{
    // Only the exact text "published" publishes; anything else, such as "Published" or an empty
    // string, falls back to "draft".
    const QString status = v == QLatin1String("published") ? v : QStringLiteral("draft");
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT fieldsChanged();
}

void PublishingComposeNewsState::setBusy(bool v)
{
    if (v == m_busy)
        return;
    m_busy = v;
    Q_EMIT busyChanged();
}

void PublishingComposeNewsState::setError(const QString &v)
{
    if (v == m_error)
        return;
    m_error = v;
    Q_EMIT errorChanged();
}

// Emits without comparing, because `editing` is announced through the same signal and depends on
// m_editId, which these two arguments do not reflect.
void PublishingComposeNewsState::setLoadState(bool ready, bool failed)
{
    m_ready = ready;
    m_loadFailed = failed;
    Q_EMIT loadStateChanged();
}

QString PublishingComposeNewsState::coverButtonText() const
{
    if (!m_coverFileId)
        return QStringLiteral("Обложка новости");
    return QStringLiteral("Обложка: ") + m_coverLabel.value_or(QStringLiteral("OK"));
}

QVariantList PublishingComposeNewsState::eventChoices() const
{
    QVariantList out{QVariantMap{{QStringLiteral("value"), QString()},
                                 {QStringLiteral("text"), QStringLiteral("— не привязывать —")}}};
    // Starts true when nothing is linked, so no extra entry is added. With events 3 and 7 and a
    // linked 12, the values become "", "3", "7", "12", and eventChoiceIndex returns 3.
    bool linkedShown = m_linkedEventId.isEmpty();
    for (const events::DirectusEvent &event : m_events) {
        const QString title = event.title.trimmed().isEmpty() ? QStringLiteral("Событие #") + event.id : event.title;
        out.append(QVariantMap{{QStringLiteral("value"), event.id}, {QStringLiteral("text"), title}});
        linkedShown = linkedShown || event.id == m_linkedEventId;
    }
    // A linked event that is not among the published ones keeps an entry of its own.
    if (!linkedShown)
        out.append(QVariantMap{{QStringLiteral("value"), m_linkedEventId},
                               {QStringLiteral("text"), QStringLiteral("Событие #") + m_linkedEventId}});
    return out;
}

// Searches the very list QML shows, so index and entries cannot drift apart. An empty linked id
// matches the first, "not linked" entry at 0.
int PublishingComposeNewsState::eventChoiceIndex() const
{
    const QVariantList choices = eventChoices();
    for (int i = 0; i < choices.size(); ++i)
        if (choices.at(i).toMap().value(QStringLiteral("value")).toString() == m_linkedEventId)
            return i;
    return 0;
}

// Takes effect even while listening: onSpeechResult reads the target when a result arrives, not
// when the dictation began.
void PublishingComposeNewsState::setDictationTarget(DictationTarget target)
{
    if (target == m_target)
        return;
    m_target = target;
    Q_EMIT dictationChanged();
}

QString PublishingComposeNewsState::dictationLine() const
{
    if (!m_listening)
        return {};
    const QString field = m_target == DictationTarget::Title     ? QStringLiteral("заголовок")
                          : m_target == DictationTarget::Excerpt ? QStringLiteral("анонс")
                                                                 : QStringLiteral("текст новости");
    return QStringLiteral("Диктовка в поле: ") + field;
}

QString PublishingComposeNewsState::dzenSubtitle() const
{
    const QString host = QUrl(m_container.read(publishing::authorPortalBaseUrlProvider)).host();
    return QStringLiteral("Попадёт в ленту ") + host + QStringLiteral("/api/public/news/rss");
}

void PublishingComposeNewsState::recomputePreview()
{
    // Title "A", excerpt "B" and body "C" give "# A", "> B" and "C" separated by blank lines. The
    // blank line after the excerpt matters: without it Markdown would take the body's first line
    // as a continuation of the quote. Blank parts are left out with their marks.
    QString text;
    if (const QString t = m_title.trimmed(); !t.isEmpty())
        text += QStringLiteral("# ") + t + QStringLiteral("\n\n");
    if (const QString e = m_excerpt.trimmed(); !e.isEmpty())
        text += QStringLiteral("> ") + e + QStringLiteral("\n\n");
    text += bodyMarkdown();
    const QString preview = text.trimmed().isEmpty() ? QStringLiteral("_(пусто)_") : text;
    // One edit can lead here more than once, for instance from setTitle and again from
    // onSpeechResult; the comparison keeps that to a single signal.
    if (preview == m_preview)
        return;
    m_preview = preview;
    Q_EMIT previewChanged();
}

QString PublishingComposeNewsState::previewText() const
{
    return utils::linkifyBareUrlsInMarkdown(m_preview);
}

void PublishingComposeNewsState::setBodyFromMarkdown(const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        trimmed = QStringLiteral("\n");
    const bool wasSource = m_sourceBody;
    try {
        m_editor->setMarkdown(trimmed);
        // Reached only when setMarkdown did not throw, so the flag never claims a formatted body
        // that the editor refused.
        m_sourceBody = false;
    } catch (...) {
        // The source itself is edited: written back through the editor's Markdown writer, its
        // marks would be escaped into literal text.
        m_sourceBody = true;
        // The flag is already set at this point: a contentChanged raised by this call runs
        // recomputePreview, and bodyMarkdown must then return the plain source.
        m_editor->setPlainText(trimmed);
        Q_EMIT message(
            QStringLiteral("Текст загружен как обычный текст: часть разметки не распознана визуальным редактором."),
            kMessageMs);
    }
    if (wasSource != m_sourceBody)
        Q_EMIT bodyFallbackChanged();
    // Needed although edits trigger it as well: on the successful path the flag changes after
    // setMarkdown, so a preview built during that call could have used the previous mode.
    recomputePreview();
}

QString PublishingComposeNewsState::bodyMarkdown() const
{
    if (m_sourceBody)
        return m_editor->document()->toPlainText().trimmed();
    return m_editor->markdown();
}

QCoro::Task<bool> PublishingComposeNewsState::initializeSpeech(std::shared_ptr<speech::SpeechSession> session)
{
    QPointer<Self> self(this);
    // What the engine reports while it initialises is held back: a recogniser that is not
    // available is a state the form shows (the disabled button and its hint), not a message.
    auto held = std::make_shared<std::optional<QStringList>>(QStringList());
    QCoro::Task<bool> init = session->initialize(
        [self](const QString &status) {
            // Either status means that the engine stopped, possibly by itself after a pause, so
            // the form must leave its listening state without a click.
            if (self && (status == QLatin1String("done") || status == QLatin1String("notListening")))
                self->clearListening();
        },
        [self, held](const QString &error) {
            // This callback has two phases. While the list exists, errors are collected; once
            // held->reset() has run, later errors are shown at once. The list is shared because
            // the callback can outlive this coroutine's frame.
            if (*held)
                (*held)->append(error);
            else if (self)
                Q_EMIT self->message(QStringLiteral("Распознавание речи: ") + error, kMessageMs);
        });
    bool available = false;
    try {
        available = co_await std::move(init);
    } catch (...) {
        // An exception counts as an unavailable recogniser, so the load that follows in runStart
        // still takes place.
        available = false;
    }
    // Copied before the reset, which would discard them. They are shown only if the recogniser
    // turned out to be usable.
    const QStringList errors = held->value_or(QStringList());
    held->reset();
    if (self && available)
        for (const QString &error : errors)
            Q_EMIT self->message(QStringLiteral("Распознавание речи: ") + error, kMessageMs);
    co_return available;
}

// Start: the recogniser first, whatever its outcome, then the load.

void PublishingComposeNewsState::start()
{
    if (m_started)
        return;
    // Set before the coroutine starts, so a second call cannot begin another load while the first
    // is suspended.
    m_started = true;
    runIfAlive(this, &Self::runStart);
}

QCoro::Task<void> PublishingComposeNewsState::runStart()
{
    QPointer<Self> self(this);
    bool available = false;
    // The local copy keeps the session alive across the await even if the state and its m_speech
    // are destroyed meanwhile.
    if (std::shared_ptr<speech::SpeechSession> session = m_speech) {
        QCoro::Task<bool> init = initializeSpeech(session);
        available = co_await std::move(init);
    }
    if (!self)
        co_return;
    m_recognizerAvailable = available;
    Q_EMIT dictationChanged();
    QCoro::Task<void> load = runLoad();
    co_await std::move(load);
}

QCoro::Task<void> PublishingComposeNewsState::runLoad()
{
    QPointer<Self> self(this);
    const QString id = m_routeId.trimmed();
    // No id means a new item: the form is ready at once, with no token needed and no request sent.
    if (id.isEmpty()) {
        setLoadState(true, false);
        co_return;
    }
    const std::optional<qint64> parsed = parseInteger(id);
    if (!parsed) {
        setError(QStringLiteral("Некорректный id новости."));
        // Ready and failed together: loading is over, so the form stops waiting, but there is no
        // item behind it. The other failures below end the same way.
        setLoadState(true, true);
        co_return;
    }
    const QString token = accessToken();
    if (token.isEmpty()) {
        setError(QStringLiteral("Сессия истекла. Выйдите и войдите снова."));
        setLoadState(true, true);
        co_return;
    }
    setBusy(true);
    setError({});
    const publishing::AuthorApiClient client(m_container.read(publishing::authorPortalBaseUrlProvider));
    QJsonObject item;
    std::exception_ptr failure;
    try {
        QCoro::Task<QJsonObject> read = client.getNewsById(token, id);
        item = co_await std::move(read);
    } catch (...) {
        // Only recorded here. Handling it touches members, which must wait for the check of self
        // below.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    setBusy(false);
    if (failure) {
        setError(composerErrorText(failure));
        setLoadState(true, true);
        co_return;
    }
    // Comes before setLoadState because it sets m_editId: the loadStateChanged that follows is
    // what makes QML read `editing` again.
    applyLoaded(*parsed, item);
    setLoadState(true, false);
}

// Title, excerpt, body and linked event go through their setters, which signal for themselves. The
// flags and the status are written directly and announced together by the one fieldsChanged at the
// end.
void PublishingComposeNewsState::applyLoaded(qint64 id, const QJsonObject &item)
{
    m_editId = id;
    setTitle(textOf(item.value(QStringLiteral("title"))));
    setExcerpt(textOf(item.value(QStringLiteral("excerpt"))));
    setBodyFromMarkdown(textOf(item.value(QStringLiteral("content"))));
    m_categories.clear();
    const QJsonValue category = item.value(QStringLiteral("category"));
    // A missing or null category is passed as nullopt, which keeps it distinct from a category
    // sent as an empty string.
    const QStringList slugs = news::NewsCategoryTags::parseSlugs(
        category.isUndefined() || category.isNull() ? std::nullopt : std::optional<QString>(textOf(category)));
    for (const QString &slug : slugs)
        m_categories.insert(slug);
    Q_EMIT categoriesChanged();
    m_marathon = trueOrOne(item.value(QStringLiteral("is_marathon_news")));
    // The reverse of setStatus: here only "draft" is read as a draft, and any other stored status,
    // or none, becomes "published".
    m_status = textOf(item.value(QStringLiteral("status"))) == QLatin1String("draft") ? QStringLiteral("draft")
                                                                                      : QStringLiteral("published");
    m_loadedDate = textOf(item.value(QStringLiteral("date")));
    const QJsonValue event = item.value(QStringLiteral("events"));
    // The link may come as a number or as text; 15 becomes "15", so that it can be compared with
    // the string ids in eventChoices. Null or any other shape clears the link.
    if (event.isDouble())
        setLinkedEventId(QString::number(qint64(event.toDouble())));
    else if (event.isString() && !event.toString().isEmpty())
        setLinkedEventId(event.toString());
    else
        setLinkedEventId({});
    const QJsonValue image = item.value(QStringLiteral("image"));
    // The image is either the file id itself or an object carrying an `id`; both forms end as a
    // plain id in m_coverFileId.
    if (image.isString() && !image.toString().isEmpty()) {
        m_coverFileId = image.toString();
        m_coverLabel = QStringLiteral("текущая обложка");
    } else if (image.isObject() && image.toObject().contains(QStringLiteral("id"))
               && !image.toObject().value(QStringLiteral("id")).isNull()) {
        m_coverFileId = textOf(image.toObject().value(QStringLiteral("id")));
        m_coverLabel = QStringLiteral("текущая обложка");
    }
    Q_EMIT coverChanged();
    m_dzen = trueOrOne(item.value(QStringLiteral("publish_to_dzen")));
    Q_EMIT fieldsChanged();
}

// Dictation.

void PublishingComposeNewsState::toggleDictation()
{
    if (!m_recognizerAvailable || !m_speech) {
        Q_EMIT message(QStringLiteral("Голос сейчас недоступен (нет разрешения микрофона или движок не загрузился)."),
                       kMessageMs);
        return;
    }
    const std::shared_ptr<speech::SpeechSession> session = m_speech;
    QPointer<Self> self(this);
    // The session's own state decides, not m_listening, which remains true until stopThenClear has
    // awaited the stop.
    if (session->isListening()) {
        async::fireAndForget([session, self] { return stopThenClear(session, self); });
        return;
    }
    // Set before listening begins, so the form shows the dictation line at once.
    m_listening = true;
    Q_EMIT dictationChanged();
    // The session can outlive this object, hence the guarded pointer: a late result is dropped.
    speech::ResultCallback onResult = [self](const speech::SpeechResult &result) {
        if (self)
            self->onSpeechResult(result.words, result.isFinal);
    };
    async::fireAndForget([session, onResult] { return listenWith(session, onResult); });
}

// May run twice for one stop, from stopThenClear and from the engine's status callback; the second
// call merely repeats the signal.
void PublishingComposeNewsState::clearListening()
{
    m_listening = false;
    Q_EMIT dictationChanged();
}

void PublishingComposeNewsState::onSpeechResult(const QString &words, bool isFinal)
{
    // Interim results repeat words that the final one contains, so inserting them too would
    // duplicate text.
    if (!isFinal)
        return;
    const QString heard = words.trimmed();
    if (heard.isEmpty())
        return;
    switch (m_target) {
    // In the body a trailing space separates this phrase from the next. Title and excerpt put the
    // space in front and trim, so an empty title plus "старт" gives "старт", and "Новый" plus
    // "старт" gives "Новый старт".
    case DictationTarget::Body: m_editor->insertTextAt(m_editor->baseOffset(), heard + QLatin1Char(' ')); break;
    case DictationTarget::Title: setTitle((m_title + QLatin1Char(' ') + heard).trimmed()); break;
    case DictationTarget::Excerpt: setExcerpt((m_excerpt + QLatin1Char(' ') + heard).trimmed()); break;
    }
    recomputePreview();
}

} // namespace verta::presentation
