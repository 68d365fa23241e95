// Benchmark (not a test) of the news list cache: merging fresh rows into the cached list and
// mapping the merged list to items, at several list sizes. Prints one line per size with the
// median times of several runs and the cost per row, so that linear growth shows. The cache keeps
// at most DirectusListCache::kMaxRows rows, so the largest merges are cut to that many.
//
// Usage: verta_bench_news_cache [runs, default 7]

#include "core/cache/directus_list_cache.h"
#include "features/news/data/news_repository.h"
#include "features/news/domain/news_chronology.h"
#include "platform/prefs/preference_store.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace verta;

namespace {

// A row shaped like the content server's: every field of a real news row, a body of a few
// hundred characters, dates one hour apart.
QJsonObject newsRow(int id, int version)
{
    const QDateTime at = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC).addSecs(-3600LL * id);
    QJsonObject row;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("status"), QStringLiteral("published"));
    row.insert(QStringLiteral("title"), QStringLiteral("Итоги этапа %1, редакция %2").arg(id).arg(version));
    row.insert(QStringLiteral("excerpt"), QStringLiteral("Короткое описание новости для карточки списка."));
    row.insert(QStringLiteral("content"),
               QStringLiteral("# Этап %1\n\nПервый этап прошёл в урочище Бартогай. Победители в зачётах:\n\n"
                              "- **Мотоциклы** — Айдар Сейткали\n- **Квадроциклы** — Марина Ковалёва\n\n"
                              "Полные протоколы — на сайте клуба: https://brakmoor.example/results/%1")
                   .arg(id));
    row.insert(QStringLiteral("author"), QStringLiteral("5e0c1a00-0000-4000-8000-000000000001"));
    row.insert(QStringLiteral("published_at"), at.toString(Qt::ISODateWithMs));
    row.insert(QStringLiteral("date_created"), at.addSecs(-600).toString(Qt::ISODateWithMs));
    row.insert(QStringLiteral("date_updated"), QJsonValue::Null);
    row.insert(QStringLiteral("image"), QStringLiteral("6513270e-269e-4d37-b2a7-4de452e6b438"));
    row.insert(QStringLiteral("events"), id % 8 + 1);
    row.insert(QStringLiteral("is_featured"), id % 5 == 0);
    row.insert(QStringLiteral("category"), QStringLiteral("cars,buggy"));
    row.insert(QStringLiteral("is_marathon_news"), false);
    return row;
}

QList<QJsonObject> rowsFrom(int first, int count, int version)
{
    QList<QJsonObject> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append(newsRow(first + i, version));
    return rows;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    QTemporaryDir dir;

    // merge: until the merged rows are served (the caller's part); map: the rows to items;
    // written: how much longer the writer thread took to store the list after that.
    std::printf("%8s %10s %10s %10s %12s %12s\n", "rows", "merge ms", "map ms", "total ms", "us per row", "written ms");
    for (const int n : {100, 1000, 10000}) {
        std::vector<double> mergeMs, mapMs, writeMs;
        for (int run = 0; run < runs; ++run) {
            const auto store = std::make_shared<prefs::PreferenceStore>(
                dir.filePath(QStringLiteral("prefs-%1-%2.json").arg(n).arg(run)));
            cache::DirectusListCache cache(store);
            // The cache holds n rows from earlier reads; the fresh answer brings n rows, half of
            // them new versions of cached ones, half new: the merged list has 1.5 n rows.
            QCoro::waitFor(cache.mergeNewsJson(rowsFrom(0, n, 1), &verta::news::newsChronologyMsFromJson));
            const QList<QJsonObject> fresh = rowsFrom(n / 2, n, 2);

            QElapsedTimer t;
            t.start();
            QCoro::Task<void> written = cache.mergeNewsJson(fresh, &verta::news::newsChronologyMsFromJson);
            const QList<QJsonObject> merged = cache.loadNewsJson().value_or(QList<QJsonObject>());
            mergeMs.push_back(t.nsecsElapsed() / 1e6);

            t.restart();
            const QList<news::DirectusNewsItem> items = news::NewsRepository::_mapNews(merged);
            mapMs.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            QCoro::waitFor(std::move(written));
            writeMs.push_back(t.nsecsElapsed() / 1e6);
            // The cache keeps at most its bound of rows, the newest.
            if (items.size() != std::min<qsizetype>(n + n / 2, cache::DirectusListCache::kMaxRows)) {
                std::fprintf(stderr, "unexpected item count %lld at %d rows\n", static_cast<long long>(items.size()),
                             n);
                return 1;
            }
        }
        const double merge = median(mergeMs), map = median(mapMs);
        std::printf("%8d %10.2f %10.2f %10.2f %12.2f %12.2f\n", n, merge, map, merge + map, (merge + map) * 1000.0 / n,
                    median(writeMs));
    }

    // Where a merge of the largest size goes: the steps of mergeNewsJson, one by one (the
    // encoding and the store's write are the writer thread's).
    {
        const int n = 10000;
        const auto store = std::make_shared<prefs::PreferenceStore>(dir.filePath(QStringLiteral("prefs-steps.json")));
        cache::DirectusListCache cache(store);
        QCoro::waitFor(cache.mergeNewsJson(rowsFrom(0, n + n / 2, 1), &verta::news::newsChronologyMsFromJson));
        QElapsedTimer t;
        t.start();
        const QList<QJsonObject> rows = cache.loadNewsJson().value_or(QList<QJsonObject>());
        const double readMs = t.nsecsElapsed() / 1e6;
        t.restart();
        const QList<QJsonObject> sorted = news::sortNewsRowsNewestFirst(rows);
        const double sortMs = t.nsecsElapsed() / 1e6;
        t.restart();
        QJsonArray array;
        for (const QJsonObject &row : sorted)
            array.append(row);
        const QString text = QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
        const double encodeMs = t.nsecsElapsed() / 1e6;
        t.restart();
        store->setString(cache::DirectusListCache::kNewsKey, text);
        const double writeMs = t.nsecsElapsed() / 1e6;
        std::printf("\nsteps of one merge at %d cached rows (%.1f million characters of JSON):\n", n + n / 2,
                    text.size() / 1e6);
        std::printf("  read and decode the stored list  %8.2f ms\n", readMs);
        std::printf("  order newest first               %8.2f ms\n", sortMs);
        std::printf("  encode the list (writer thread)  %8.2f ms\n", encodeMs);
        std::printf("  store write (writer thread)      %8.2f ms\n", writeMs);
    }
    return 0;
}
