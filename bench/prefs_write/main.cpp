// Benchmark (not a test) of one short preference write while a 10,000-row news cache is stored:
// first as an earlier version kept it, inside the preference file, then after the cache moved
// out into its own file. Prints the median and the slowest of the writes of each, as the caller's
// thread spends them, and how long after the last one the store's writer thread had them all on
// disk (flush()).
//
// The writer syncs two files to the disk (its lock file and the file itself), so on a busy disk
// the disk's sync time sets a floor under each file write, whatever the file holds; a folder on
// a memory file system (/dev/shm) shows the store's own cost without it. The caller only hands
// the change over.
//
// Usage: verta_bench_prefs_write [writes, default 50] [folder, default a temporary one]

#include "core/cache/cache_folder.h"
#include "core/cache/directus_list_cache.h"
#include "platform/prefs/preference_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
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

// A row shaped like the content server's, with a body of a few hundred characters.
QJsonObject newsRow(int id)
{
    const QDateTime at = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC).addSecs(-3600LL * id);
    QJsonObject row;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("status"), QStringLiteral("published"));
    row.insert(QStringLiteral("title"), QStringLiteral("Итоги этапа %1").arg(id));
    row.insert(QStringLiteral("excerpt"), QStringLiteral("Короткое описание новости для карточки списка."));
    row.insert(QStringLiteral("content"),
               QStringLiteral("# Этап %1\n\nПервый этап прошёл в урочище Бартогай. Победители в зачётах:\n\n"
                              "- **Мотоциклы** — Айдар Сейткали\n- **Квадроциклы** — Марина Ковалёва\n\n"
                              "Полные протоколы — на сайте клуба: https://brakmoor.example/results/%1")
                   .arg(id)
                   .repeated(2));
    row.insert(QStringLiteral("author"), QStringLiteral("5e0c1a00-0000-4000-8000-000000000001"));
    row.insert(QStringLiteral("published_at"), at.toString(Qt::ISODateWithMs));
    row.insert(QStringLiteral("date_created"), at.addSecs(-600).toString(Qt::ISODateWithMs));
    row.insert(QStringLiteral("image"), QStringLiteral("6513270e-269e-4d37-b2a7-4de452e6b438"));
    row.insert(QStringLiteral("events"), id % 8 + 1);
    row.insert(QStringLiteral("is_featured"), id % 5 == 0);
    return row;
}

struct Times {
    double median = 0;
    double slowest = 0;
    double onDisk = 0; // from the last write until all were on disk
};

// `writes` writes of one short key (a pending call's id, as the calls write it).
Times timeShortWrites(prefs::PreferenceStore &store, int writes)
{
    std::vector<double> ms;
    for (int i = 0; i < writes; ++i) {
        QElapsedTimer t;
        t.start();
        store.setString(QStringLiteral("voice_pending_call_id"), QStringLiteral("call-%1").arg(i));
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    QElapsedTimer t;
    t.start();
    store.flush();
    const double onDisk = t.nsecsElapsed() / 1e6;
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back(), onDisk};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int writes = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50;
    QTemporaryDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/verta-bench-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/verta-bench-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("preferences.json"));

    QJsonArray rows;
    for (int id = 0; id < 10000; ++id)
        rows.append(newsRow(id));
    const QString cacheText = QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));

    auto store = std::make_shared<prefs::PreferenceStore>(path);
    store->setString(QStringLiteral("app_theme_v1"), QStringLiteral("ostrevan"));
    store->setString(cache::DirectusListCache::kNewsKey, cacheText);
    store->flush();
    const qint64 before = QFileInfo(path).size();
    const Times inside = timeShortWrites(*store, writes);

    // The next start: the cache moves into its own file; the preference file keeps small values.
    const cache::DirectusListCache cache(store);
    const qsizetype cached = cache.loadNewsJson().value_or(QList<QJsonObject>()).size();
    cache::DirectusListCache::waitForPendingWrites();
    store->flush();
    const Times apart = timeShortWrites(*store, writes);
    const QString newsFile = cache::CacheFolder::folderFor(path) + QStringLiteral("/news.json");

    std::printf("%d short preference writes in %s, news cache of %lld rows (%.1f MB of JSON)\n", writes,
                qPrintable(dir.path()), static_cast<long long>(cached), cacheText.toUtf8().size() / 1e6);
    std::printf("  cache inside the preference file (%.1f MB):  median %8.3f ms, slowest %8.3f ms; on disk %8.2f ms "
                "later\n",
                before / 1e6, inside.median, inside.slowest, inside.onDisk);
    std::printf(
        "  cache in its own file (%.1f MB; preferences %lld bytes):  median %8.3f ms, slowest %8.3f ms; on disk "
        "%8.2f ms later\n",
        QFileInfo(newsFile).size() / 1e6, static_cast<long long>(QFileInfo(path).size()), apart.median, apart.slowest,
        apart.onDisk);
    std::printf("goal: under 2 ms: %s\n", apart.median < 2.0 ? "met" : "NOT met");
    return cached == 10000 ? 0 : 1;
}
