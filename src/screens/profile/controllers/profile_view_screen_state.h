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

// The state of the profile view (route "/profile"): follows currentUserProfileProvider.
// `status`: Loading (no value yet), Error (errorText, "Ошибка: " and the error's user-facing
// text; retry() reads again), Missing (nobody signed in, or no row) or Profile. While the provider
// reads again after a save, the previous profile stays shown.
//
// `rows`: one {"key", "label", "value"} per line of the view, values through
// profileFieldForDisplay (the not-specified text in the interface language).
class ProfileViewScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY contentChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY contentChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY contentChanged)

public:
    enum class Status { Loading, Error, Missing, Profile };
    Q_ENUM(Status)

    explicit ProfileViewScreenState(QObject *parent = nullptr);
    ProfileViewScreenState(state::ProviderContainer &container, QObject *parent = nullptr);

    Status status() const { return m_status; }
    QString errorText() const { return m_errorText; }
    // The trimmed avatar address; empty when there is none.
    QString avatarUrl() const;
    QVariantList rows() const;

    // The rows of a profile, in the interface language `languageCode`.
    static QVariantList rowsOf(const profile::Profile &profile, const QString &languageCode);

    // "Изменить" and "Редактировать данные участника": navigate to "/profile/edit".
    Q_INVOKABLE void edit();
    // "Повторить" after a failed read: the profile is read again.
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void contentChanged();
    void navigate(const QString &location);

private:
    void apply(const state::AsyncValue<std::optional<profile::Profile>> &value);

    state::ProviderContainer &m_container;
    std::shared_ptr<locale::AppLocaleController> m_locale;
    state::Subscription m_profileSub;
    Status m_status = Status::Loading;
    QString m_errorText;
    std::optional<profile::Profile> m_profile;
};

} // namespace verta::presentation
