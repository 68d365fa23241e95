#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "platform/state/provider_container.h"

namespace verta::presentation {

// The reminder banner of the news list body: raised when the feed holds an id the member has not
// acknowledged yet (one missing from the last seen feed signature), with the system click when
// the preference allows; a feed that only lost items raises nothing. One object per list body, made with it: the banner begins hidden.
//
// The body sets `feedIds` and calls bodyShown() after its first frame; from then on every change
// of the signature checks the banner again after the next turn of the event loop.
class NewsReminderBannerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList feedIds READ feedIds WRITE setFeedIds NOTIFY feedIdsChanged)
    Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY bannerShownChanged)

public:
    explicit NewsReminderBannerState(QObject *parent = nullptr);
    NewsReminderBannerState(state::ProviderContainer &container, QObject *parent = nullptr);

    // The ids sorted by their character codes, joined by ",".
    static QString feedSignature(const QStringList &ids);

    QStringList feedIds() const { return m_ids; }
    void setFeedIds(const QStringList &ids);
    bool bannerShown() const { return m_bannerShown; }
    // The signature the banner was last raised for.
    std::optional<QString> bannerSignature() const { return m_bannerSignature; }

    Q_INVOKABLE void bodyShown();
    // "Понятно": the current feed becomes the last seen one and the banner goes.
    Q_INVOKABLE void acknowledge();

    // The banner check itself (normally scheduled by bodyShown and feed changes).
    QCoro::Task<void> syncBanner();
    QCoro::Task<void> acknowledgeFeed();

Q_SIGNALS:
    void feedIdsChanged();
    void bannerShownChanged();
    // A check or an acknowledgement has finished (tests wait for it).
    void settled();

private:
    void scheduleSync();
    void setBannerShown(bool shown);

    QPointer<state::ProviderContainer> m_container;
    QStringList m_ids;
    bool m_started = false;
    bool m_syncQueued = false;
    bool m_bannerShown = false;
    std::optional<QString> m_bannerSignature;
};

} // namespace verta::presentation
