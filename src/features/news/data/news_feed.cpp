/*
 * Carries the news list from the repository to the cards and announces each change. A reload may
 * show cached rows first, then starts a detached read whose answer ends in show() or fail(), or is
 * dropped as outdated. show() stores the items, requests missing author labels and rebuilds the
 * cards; the labels rebuild them once more when they arrive. Two checks reject late answers: a
 * generation number for list reads and the list of member ids for label reads.
 */
#include "features/news/data/news_feed.h"

#include "core/core_logging.h"
#include "core/errors/error_texts.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"

#include <QSet>

namespace verta::news {

NewsFeed::NewsFeed(NewsRepository repository, NewsAuthorLabelReader readLabels, QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_readLabels(std::move(readLabels)),
      m_cards(new NewsCardModel(this))
{
}

QStringList NewsFeed::itemIds() const
{
    QStringList ids;
    ids.reserve(m_items.size());
    for (const DirectusNewsItem &item : m_items)
        ids.append(item.id());
    return ids;
}

QString NewsFeed::errorMessage() const
{
    return m_error ? userFacingErrorMessage(m_error) : QString();
}

void NewsFeed::open()
{
    // The flag is never cleared, so after a failed first read another open() does nothing and a
    // retry has to go through reload().
    if (!m_opened)
        reload();
}

void NewsFeed::setFilter(const NewsListFilter &filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    Q_EMIT filterChanged();
    if (!m_opened)
        return;
    // The list shown is the old filter's: until the new one's answer, the feed is loading.
    if (m_status != Status::Loading) {
        // Must come before reload(), which can reach Ready within the same call when cached rows
        // exist; set afterwards, Loading would hide that result.
        m_status = Status::Loading;
        Q_EMIT statusChanged();
    }
    reload();
}

void NewsFeed::refresh()
{
    if (m_opened)
        reload();
}

void NewsFeed::reload()
{
    // Set before show() emits its signals, so a handler that calls open() does not start a second
    // read.
    m_opened = true;
    if (m_filter.isDefault()) {
        QList<DirectusNewsItem> cached = m_repository.cachedItems();
        if (!cached.isEmpty()) {
            show(std::move(cached));
            start(true);
            return;
        }
    }
    start(false);
}

void NewsFeed::start(bool background)
{
    // The increment outdates every read still running: if read 4 is waiting when read 5 starts,
    // the answer of 4 no longer matches and is dropped. The lambda takes copies and a QPointer, so
    // the read does not depend on the feed staying alive.
    async::fireAndForget([self = QPointer<NewsFeed>(this), repository = m_repository, filter = m_filter,
                          generation = ++m_generation,
                          background] { return read(self, repository, filter, generation, background); });
}

QCoro::Task<void> NewsFeed::read(QPointer<NewsFeed> self, NewsRepository repository, NewsListFilter filter,
                                 quint64 generation, bool background)
{
    QList<DirectusNewsItem> items;
    std::exception_ptr failure;
    // The error is only stored here, because the feed may be gone or have moved on by now; that is
    // checked before anything is shown.
    try {
        if (filter.isDefault()) {
            QCoro::Task<QList<DirectusNewsItem>> reading = repository.readFeed();
            items = co_await std::move(reading);
        } else {
            QCoro::Task<QList<DirectusNewsItem>> reading =
                repository.listPublishedFiltered(filter, NewsRepository::EveryRequestFailed::Raise);
            items = co_await std::move(reading);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Logged ahead of the check for outdated reads, so a failed background read leaves its trace
    // even when its answer no longer matters.
    if (failure && background)
        qCWarning(lcDirectus).noquote() << QStringLiteral("news background refresh: ") + errorText(failure);
    // Another filter or a retry since: that read shows its own.
    if (!self || self->m_generation != generation || (failure && background))
        co_return;
    if (failure)
        self->fail(failure);
    else
        self->show(std::move(items));
}

void NewsFeed::show(QList<DirectusNewsItem> items)
{
    // Taken before m_items is replaced. Only ids are compared, so an edited title with the same
    // ids reaches the cards without an itemsChanged.
    const QStringList before = itemIds();
    m_items = std::move(items);
    m_error = nullptr;
    const bool statusChanges = m_status != Status::Ready;
    m_status = Status::Ready;
    const QStringList ids = itemIds();
    if (m_filter.isDefault() && ids != m_unfilteredIds) {
        m_unfilteredIds = ids;
        Q_EMIT unfilteredIdsChanged();
    }
    // Comes before updateCards() because a list without member authors clears the labels right
    // here. The status is announced only after both, so a handler that sees Ready finds the
    // matching cards.
    readLabelsOfAuthors();
    updateCards();
    if (statusChanges)
        Q_EMIT statusChanged();
    if (ids != before)
        Q_EMIT itemsChanged();
}

void NewsFeed::fail(std::exception_ptr error)
{
    const bool hadItems = !m_items.isEmpty();
    // Unfiltered ids and labels are kept, so a later list with the same members needs no new label
    // read unless the last one failed.
    m_items.clear();
    m_error = error;
    m_status = Status::Error;
    updateCards();
    Q_EMIT statusChanged();
    if (hadItems)
        Q_EMIT itemsChanged();
    Q_EMIT labelsChanged(); // settled: there is no list to label
}

void NewsFeed::forget(const QString &id)
{
    // Works on a copy so that m_items still holds the old list when show() compares ids; erasing
    // in place would make both sides equal and suppress itemsChanged.
    QList<DirectusNewsItem> items = m_items;
    const auto gone =
        std::remove_if(items.begin(), items.end(), [&id](const DirectusNewsItem &i) { return i.id() == id; });
    if (gone == items.end())
        return;
    items.erase(gone, items.end());
    show(std::move(items));
}

void NewsFeed::updateCards()
{
    // All cards are rebuilt, but setCards() touches only rows that differ. Until a member's label
    // arrives, the meta line carries the generic author word.
    QList<NewsCard> cards;
    cards.reserve(m_items.size());
    const QString base = m_repository.baseUrl();
    for (const DirectusNewsItem &item : std::as_const(m_items))
        cards.append(NewsCard{item.id(), boundedText(item.title(), kShownTextLimit),
                              newsPublicationMetaLine(item, m_labels).value_or(QString()),
                              boundedText(item.excerpt(), kShownLongTextLimit),
                              item.imageUrl(base).value_or(QString())});
    m_cards->setCards(cards);
}

void NewsFeed::readLabelsOfAuthors()
{
    // Ids stay in order of first appearance: authors A, B, A give A, B. The same members in
    // another order count as a different list and are read again.
    QStringList ids;
    QSet<QString> seen;
    for (const DirectusNewsItem &item : std::as_const(m_items)) {
        const QString author = item.author().trimmed();
        if (author.isEmpty() || !isLikelyAuthorUuid(author) || seen.contains(author))
            continue;
        seen.insert(author);
        ids.append(author);
    }
    // The same members as last time, read (or being read) without a failure: nothing to read.
    if (m_labelIds == ids && !m_labelsError)
        return;
    // Recorded before the read starts, since readLabels() accepts an answer only while this still
    // equals its own ids. It also outdates a running read when the new list has no members.
    m_labelIds = ids;
    if (ids.isEmpty() || !m_readLabels) {
        m_labels.clear();
        m_labelsError = nullptr;
        m_labelsReading = false;
        Q_EMIT labelsChanged();
        return;
    }
    // Set before the call below, because a read that finishes without waiting clears it again
    // inside that call.
    m_labelsReading = true;
    async::fireAndForget(
        [self = QPointer<NewsFeed>(this), reader = m_readLabels, ids] { return readLabels(self, reader, ids); });
}

QCoro::Task<void> NewsFeed::readLabels(QPointer<NewsFeed> self, NewsAuthorLabelReader reader, QStringList ids)
{
    NewsAuthorLabels labels;
    std::exception_ptr failure;
    try {
        QCoro::Task<NewsAuthorLabels> reading = reader(ids);
        labels = co_await std::move(reading);
    } catch (...) {
        failure = std::current_exception();
    }
    // A later list asked for other members: its own read answers.
    if (!self || self->m_labelIds != ids)
        co_return;
    // A failure also discards the earlier labels. All three fields are settled before the signal,
    // so handlers see labelsSettled() without the label read holding it back.
    self->m_labels = failure ? NewsAuthorLabels() : std::move(labels);
    self->m_labelsError = failure;
    self->m_labelsReading = false;
    self->updateCards();
    Q_EMIT self->labelsChanged();
}

QCoro::Task<std::optional<DirectusNewsItem>> NewsFeed::readItem(QString id)
{
    return runReadItem(QPointer<NewsFeed>(this), m_repository, std::move(id));
}

QCoro::Task<std::optional<DirectusNewsItem>> NewsFeed::runReadItem(QPointer<NewsFeed> self, NewsRepository repository,
                                                                   QString id)
{
    QCoro::Task<std::optional<DirectusNewsItem>> reading = repository.getPublishedById(id);
    std::optional<DirectusNewsItem> item = co_await std::move(reading);
    // Only an empty answer removes the item. A failed read throws at the co_await above and leaves
    // the list untouched.
    if (!item && self)
        self->forget(id);
    co_return item;
}

} // namespace verta::news
