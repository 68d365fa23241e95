/*
 * Derives the filter chips, their choice lists and the empty-list text from shared stores: the
 * news feed, the event catalogue and the connectivity state. The getters keep no copies; they
 * compute on each read, and bindFeed() and watchProviders() forward the stores' signals so that
 * the page reads again. Choices travel the other way: a chosen value is put into a copy of the
 * current filter and handed to the feed, whose filterChanged returns as chipsChanged.
 */
#include "screens/news/controllers/news_list_screen_state.h"

#include "core/constants/app_routes.h"
#include "core/errors/error_texts.h"
#include "core/network/network_providers.h"
#include "features/events/data/events_providers.h"
#include "features/news/data/news_providers.h"
#include "platform/state/app_container.h"

#include <QSet>
#include <algorithm>

namespace verta::presentation {

using news::DirectusNewsItem;
using news::NewsListFilter;

namespace {

QVariantMap option(const QString &value, const QString &label)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

// Turns a sheet's value into a filter field: " 12 " gives "12", while "" and "  " give none. This
// is how the first option, whose value is empty, clears its filter.
std::optional<QString> blankToNone(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// A filter field holding only blanks counts as not chosen, so its chip stays unselected. A true
// result also means the optional may be dereferenced.
bool hasText(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

} // namespace

NewsListScreenState::NewsListScreenState(QObject *parent) : NewsListScreenState(app::appContainer(), parent) {}

// The configuration is read once into a const member, so configured() keeps its answer for the
// life of this object. The feed, catalogue and connectivity are held by shared pointers and
// followed through signals.
NewsListScreenState::NewsListScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_feed(container.read(news::publishedDirectusNewsProvider)),
      m_catalog(container.read(events::publishedDirectusEventsProvider)),
      m_connectivity(container.read(network::connectivityProvider)),
      m_config(container.read(network::directusConfigProvider))
{
    bindFeed();
    watchProviders();
}

NewsListScreenState::~NewsListScreenState() = default;

QString NewsListScreenState::missingConfigurationMessage()
{
    return QStringLiteral("Не задан DIRECTUS_URL. Запустите с -DDIRECTUS_URL=...");
}

void NewsListScreenState::watchProviders()
{
    connect(m_connectivity.get(), &network::Connectivity::offlineChanged, this, &NewsListScreenState::offlineChanged);
}

void NewsListScreenState::bindFeed()
{
    m_feed->open();
    // A change of items is forwarded twice: authorOptions() is collected from the items and
    // notifies through chipsChanged, while itemIds has a signal of its own.
    connect(m_feed.get(), &news::NewsFeed::itemsChanged, this, &NewsListScreenState::chipsChanged);
    connect(m_feed.get(), &news::NewsFeed::itemsChanged, this, &NewsListScreenState::itemIdsChanged);
    connect(m_feed.get(), &news::NewsFeed::filterChanged, this, &NewsListScreenState::chipsChanged);
    // Labels turn author values into display names, so both the author chip and the order of the
    // author sheet can change with them.
    connect(m_feed.get(), &news::NewsFeed::labelsChanged, this, &NewsListScreenState::chipsChanged);
    // The event chip's title and the event sheet come from the catalogue.
    m_catalog->open();
    connect(m_catalog.get(), &events::EventCatalog::eventsChanged, this, &NewsListScreenState::chipsChanged);
}

news::NewsFeed *NewsListScreenState::feed() const
{
    // The page gets a borrowed pointer; m_feed keeps the store alive at least as long as this
    // object.
    return m_feed.get();
}

QStringList NewsListScreenState::itemIds() const
{
    return m_feed->itemIds();
}

QList<events::DirectusEvent> NewsListScreenState::currentEvents() const
{
    return m_catalog->events();
}

QString NewsListScreenState::emptyText() const
{
    return offline() ? QStringLiteral("Нет сохранённой ленты. Подключитесь к сети и откройте раздел ещё раз.")
                     : QStringLiteral("Пока нет новостей по выбранным фильтрам.");
}

bool NewsListScreenState::eventSelected() const
{
    return hasText(filter().eventId);
}

bool NewsListScreenState::authorSelected() const
{
    return hasText(filter().author);
}

QString NewsListScreenState::eventChipLabel() const
{
    if (!eventSelected())
        return QStringLiteral("По мероприятию");
    const QString id = *filter().eventId;
    // Starts as the id, so an event that is not in the catalogue, for instance because it has not
    // loaded yet, shows as "Мероприятие: 12". Once the catalogue reports the event, chipsChanged
    // makes the page read its title.
    QString title = id;
    for (const events::DirectusEvent &e : currentEvents()) {
        if (e.id == id) {
            title = e.title;
            break;
        }
    }
    return QStringLiteral("Мероприятие: ") + title;
}

QString NewsListScreenState::authorChipLabel() const
{
    if (!authorSelected())
        return QStringLiteral("По автору");
    return QStringLiteral("Автор: ") + news::resolveNewsAuthorLine(*filter().author, m_feed->authorLabels());
}

QVariantList NewsListScreenState::eventOptions() const
{
    QVariantList options{option(QString(), QStringLiteral("Все мероприятия"))};
    for (const events::DirectusEvent &e : currentEvents())
        options.append(option(e.id, e.title));
    return options;
}

QVariantList NewsListScreenState::authorOptions() const
{
    struct Row {
        QString value;
        QString label;
    };
    QList<Row> rows;
    {
        const news::NewsAuthorLabels &labels = m_feed->authorLabels();
        QSet<QString> seen;
        for (const DirectusNewsItem &item : m_feed->items()) {
            // Authors are compared by trimmed value and offered once each: " a1 ", "a1" and ""
            // give the single row a1. Only authors of items now in the feed are found here.
            const QString author = item.author().trimmed();
            if (author.isEmpty() || seen.contains(author))
                continue;
            seen.insert(author);
            rows.append({author, news::resolveNewsAuthorLine(author, labels)});
        }
    }
    // By label, comparing character codes.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        // Capitals sort before small letters, so "Z" (90) precedes "a" (97), and "Ё" (U+0401)
        // precedes "А" (U+0410). The stable sort keeps authors with equal labels in feed order.
        return QString::compare(a.label, b.label, Qt::CaseSensitive) < 0;
    });
    // Added after the sort, so the clearing option stays first whatever the labels are.
    QVariantList options{option(QString(), QStringLiteral("Все авторы"))};
    for (const Row &r : rows)
        options.append(option(r.value, r.label));
    return options;
}

void NewsListScreenState::setFilter(const NewsListFilter &next)
{
    // No signal is emitted here; the chips update when the feed reports filterChanged.
    m_feed->setFilter(next);
}

void NewsListScreenState::chooseAll()
{
    setFilter(NewsListFilter{});
}

void NewsListScreenState::setFeaturedOnly(bool on)
{
    // filter() refers to the feed's own const filter, so a copy is edited. The fields left alone
    // keep the event and author choices.
    NewsListFilter f = filter();
    f.featuredOnly = on;
    setFilter(f);
}

void NewsListScreenState::chooseEvent(const QString &eventId)
{
    NewsListFilter f = filter();
    f.eventId = blankToNone(eventId);
    setFilter(f);
}

void NewsListScreenState::chooseAuthor(const QString &author)
{
    NewsListFilter f = filter();
    f.author = blankToNone(author);
    setFilter(f);
}

void NewsListScreenState::retry()
{
    m_feed->reload();
}

void NewsListScreenState::openItem(const QString &newsId)
{
    Q_EMIT navigate(app::AppRoutes::newsDetailPath(newsId));
}

} // namespace verta::presentation
