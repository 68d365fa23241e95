#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "features/publishing/data/publishing_rights.h"
#include "platform/state/provider_container.h"

#include <memory>

namespace verta::presentation {

// Whether publishing entry points are shown (publishing::PublishingRights), for the views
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
    std::shared_ptr<publishing::PublishingRights> m_rights;
    bool m_shown = false;
};

} // namespace verta::presentation
