#pragma once

#include "features/news/data/directus_news_item.h"
#include "features/news/data/news_author_labels.h"
#include "platform/state/provider_container.h"

#include <QList>
#include <QString>
#include <optional>

namespace verta::news {

// The filter of the news list; the default at every launch, kept for the life of the process.
extern const state::StateProvider<NewsListFilter> newsListFilterProvider;

// The news list that the list screen shows, for the current filter. Unfiltered with cached rows
// it yields the cache at once and refreshes it once in the background: when that refresh
// succeeds the provider rebuilds from the refreshed cache (without refreshing again); a failed
// refresh is logged and changes nothing. Auto-disposed.
extern const state::FutureProvider<QList<DirectusNewsItem>> publishedDirectusNewsProvider;

// One item by its id (NewsRepository::getPublishedById). Auto-disposed.
extern const state::Family<state::FutureProvider<std::optional<DirectusNewsItem>>, QString> directusNewsByIdProvider;

// The labels of the member ids among the authors of the current list, read with one `profiles`
// query per new list (none when no author is a member id). Kept alive.
extern const state::FutureProvider<NewsAuthorLabels> newsAuthorLabelsProvider;

// The published news linked to one event (the filtered news read with that event id, neither
// featured only nor by author), for the event's page. Rebuilt when the content-server client
// changes.
extern const state::Family<state::FutureProvider<QList<DirectusNewsItem>>, QString> eventRelatedNewsProvider;

} // namespace verta::news
