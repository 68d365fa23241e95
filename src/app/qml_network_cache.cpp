#include "app/qml_network_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QStandardPaths>

namespace verta::app {

namespace {

constexpr qint64 kCacheBytes = 100 * 1024 * 1024;

// The engine calls create() for each thread that loads resources (pictures load on their own
// thread): every manager gets its own cache object over the one folder.
class DiskCachedNetworkFactory final : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager *create(QObject *parent) override
    {
        auto *manager = new QNetworkAccessManager(parent);
        auto *cache = new QNetworkDiskCache(manager);
        cache->setCacheDirectory(qmlNetworkCacheDirectory());
        cache->setMaximumCacheSize(kCacheBytes);
        manager->setCache(cache);
        return manager;
    }
};

} // namespace

QString qmlNetworkCacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/network");
}

void installQmlNetworkDiskCache(QQmlEngine &engine)
{
    if (engine.networkAccessManagerFactory())
        return;
    // The engine does not own its factory; one serves every engine of the process.
    static DiskCachedNetworkFactory factory;
    engine.setNetworkAccessManagerFactory(&factory);
}

} // namespace verta::app
