#pragma once

#include "features/profile/domain/profile.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace verta::locale {
class AppLocaleController;
}

namespace verta::presentation {

// The card of application data for the cabinet's profile (unifiedCabinetProfileProvider): shown
// (`shown`) only while a profile is there, with the filled share, the summary line, one row per
// datum ({"label", "value", "set"}; the value of an unset one is the not-specified text in the
// interface language, lower-cased) and the button text. edit() navigates to "/profile/edit".
class ApplicationProfileStatusCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY contentChanged)
    Q_PROPERTY(double progress READ progress NOTIFY contentChanged)
    Q_PROPERTY(bool complete READ complete NOTIFY contentChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY contentChanged)
    Q_PROPERTY(QString actionText READ actionText NOTIFY contentChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY contentChanged)

public:
    explicit ApplicationProfileStatusCardState(QObject *parent = nullptr);
    ApplicationProfileStatusCardState(state::ProviderContainer &container, QObject *parent = nullptr);

    bool shown() const { return m_profile.has_value(); }
    double progress() const;
    bool complete() const;
    QString summary() const;
    QString actionText() const;
    QVariantList rows() const;

    // The rows of a profile in the interface language `languageCode`.
    static QVariantList rowsOf(const profile::Profile &profile, const QString &languageCode);

    Q_INVOKABLE void edit();

Q_SIGNALS:
    void contentChanged();
    void navigate(const QString &location);

private:
    state::ProviderContainer &m_container;
    std::shared_ptr<locale::AppLocaleController> m_locale;
    state::Subscription m_profileSub;
    std::optional<profile::Profile> m_profile;
};

} // namespace verta::presentation
