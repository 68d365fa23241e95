#pragma once

#include "platform/appinfo/app_version_info.h"
#include "platform/state/provider_container.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QNetworkAccessManager;

namespace verta::settings {

// The address of the release manifest the about screen shows: the build's UPDATE_MANIFEST_URL.
extern const state::Provider<QString> aboutManifestUrlProvider;

// The state of the about screen: the installed version and build, and, when the build names a
// release manifest (UPDATE_MANIFEST_URL), that JSON document read once (10-second connect and
// receive time-outs) and compared by its "latest_version" with the installed version name.
// Changes nothing; a failed read shows its error text, a JSON value that is not an object shows
// nothing of the manifest. Results that arrive after the object is gone are dropped.
class AboutAppScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString versionSubtitle READ versionSubtitle NOTIFY changed)
    Q_PROPERTY(QString manifestRowSubtitle READ manifestRowSubtitle CONSTANT)
    Q_PROPERTY(QString manifestError READ manifestError NOTIFY changed)
    Q_PROPERTY(bool manifestShown READ manifestShown NOTIFY changed)
    Q_PROPERTY(QString manifestText READ manifestText NOTIFY changed)
    Q_PROPERTY(bool comparisonShown READ comparisonShown NOTIFY changed)
    Q_PROPERTY(QString comparisonText READ comparisonText NOTIFY changed)

public:
    explicit AboutAppScreenState(QObject *parent = nullptr);
    AboutAppScreenState(appinfo::AppVersionInfo info, QString manifestUrl, QNetworkAccessManager *manager = nullptr,
                        QObject *parent = nullptr);

    // A JSON document indented by two blanks.
    static QString jsonPretty(const QJsonObject &object);

    bool loaded() const { return m_info.has_value(); }
    QString versionSubtitle() const;
    QString manifestRowSubtitle() const;
    QString manifestError() const { return m_manifestError.value_or(QString()); }
    bool manifestShown() const { return m_manifest.has_value(); }
    QString manifestText() const { return m_manifest ? jsonPretty(*m_manifest) : QString(); }
    bool comparisonShown() const;
    QString comparisonText() const;

    // The first load (run once, on the next turn of the event loop after construction).
    QCoro::Task<void> load();

Q_SIGNALS:
    void changed();

private:
    appinfo::AppVersionInfo m_source;
    QString m_manifestUrl;
    QNetworkAccessManager *m_manager;
    std::optional<appinfo::AppVersionInfo> m_info;
    std::optional<QString> m_manifestError;
    std::optional<QJsonObject> m_manifest;
};

} // namespace verta::settings
