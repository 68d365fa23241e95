#pragma once

#include "features/stats/data/public_stats_repository.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <memory>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace verta::l10n {
class AppLocalizations;
}
namespace verta::locale {
class AppLocaleController;
}

namespace verta::presentation {

// The public statistics block of the home screen's drawer. While the counters load it shows the
// loading text; once they are in (or have failed) the heading and three lines "<label>: <value>",
// a missing value shown as "—". Texts follow the interface language.
class DrawerPublicStatsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QStringList lines READ lines NOTIFY changed)

public:
    explicit DrawerPublicStatsState(QObject *parent = nullptr);
    DrawerPublicStatsState(state::ProviderContainer &container, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    QString loadingText() const;
    QString heading() const;
    QStringList lines() const;

    // The three lines for `stats` in the language `languageCode`.
    static QStringList linesFor(const stats::PublicStats &stats, const QString &languageCode);

Q_SIGNALS:
    void changed();

private:
    const l10n::AppLocalizations &texts() const;

    state::ProviderContainer &m_container;
    std::shared_ptr<locale::AppLocaleController> m_locale;
    state::Subscription m_statsSub;
    bool m_loading = true;
    stats::PublicStats m_stats;
};

} // namespace verta::presentation
