#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "platform/state/provider_container.h"

namespace verta::presentation {

// Whether publishing entry points are shown (showPublishingEntryPointsProvider), for the views
// that offer them: the publish button over the news and event lists, the home tile, the cabinet.
class PublishingEntryPointsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit PublishingEntryPointsState(QObject *parent = nullptr);
    PublishingEntryPointsState(state::ProviderContainer &container, QObject *parent = nullptr);

    bool shown() const { return m_shown; }

    // The composer's location for a kind of content ("news", "event").
    Q_INVOKABLE static QString composePath(const QString &kind);

Q_SIGNALS:
    void shownChanged();

private:
    state::ProviderContainer &m_container;
    state::Subscription m_sub;
    bool m_shown = false;
};

} // namespace verta::presentation
