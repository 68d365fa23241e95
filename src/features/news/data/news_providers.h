#pragma once

#include "features/news/data/directus_news_item.h"
#include "features/news/data/news_author_labels.h"
#include "features/news/data/news_feed.h"
#include "platform/state/provider_container.h"

#include <QList>
#include <QString>
#include <optional>

namespace verta::news {

// The filter of the news list; the default at every launch, kept for the life of the process.
extern const state::StateProvider<NewsListFilter> newsListFilterProvider;

// The news feed that the list screen shows (NewsFeed): one store over the content-server client
// and the installation's news cache, following newsListFilterProvider; made anew when the
// client or the preference store changes, or when invalidated.
extern const state::Provider<std::shared_ptr<NewsFeed>> publishedDirectusNewsProvider;

// One item by its id, read through the feed (NewsFeed::readItem). Auto-disposed.
extern const state::Family<state::FutureProvider<std::optional<DirectusNewsItem>>, QString> directusNewsByIdProvider;

// The labels of the member ids among the authors of the feed's list (NewsFeed::authorLabels: one
// `profiles` query per new set of authors, none when no author is a member id), once read; its
// error when that query failed. Kept alive.
extern const state::FutureProvider<NewsAuthorLabels> newsAuthorLabelsProvider;

// The published news linked to one event (the filtered news read with that event id, neither
// featured only nor by author), for the event's page. Rebuilt when the content-server client
// changes.
extern const state::Family<state::FutureProvider<QList<DirectusNewsItem>>, QString> eventRelatedNewsProvider;

} // namespace verta::news
