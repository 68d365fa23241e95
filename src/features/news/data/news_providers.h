#pragma once

#include "features/news/data/directus_news_item.h"
#include "features/news/data/news_author_labels.h"
#include "features/news/data/news_feed.h"
#include "platform/state/provider_container.h"

#include <QList>
#include <QString>
#include <optional>

namespace verta::news {

// The news feed that the list screen shows (NewsFeed): one store over the content-server client
// and the installation's news cache, shared by the news screens. It holds the list's filter
// (the default one at every launch, kept for the life of the process) and the labels of the
// list's member authors. A change on the server reaches it by NewsFeed::refresh().
extern const state::Provider<std::shared_ptr<NewsFeed>> publishedDirectusNewsProvider;

// One item by its id, read through the feed (NewsFeed::readItem). Auto-disposed.
extern const state::Family<state::FutureProvider<std::optional<DirectusNewsItem>>, QString> directusNewsByIdProvider;

// The published news linked to one event (the filtered news read with that event id, neither
// featured only nor by author), for the event's page. Rebuilt when the content-server client
// changes.
extern const state::Family<state::FutureProvider<QList<DirectusNewsItem>>, QString> eventRelatedNewsProvider;

} // namespace verta::news
