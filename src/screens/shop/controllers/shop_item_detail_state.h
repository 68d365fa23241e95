#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// What the shop's item page shows of the row it was handed (the route's `item` argument: the
// catalogue's row, or only {"id"} when the page was opened by its path). It never reads the
// server. Empty texts are not shown.
class ShopItemDetailState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(QString title READ title NOTIFY itemChanged)
    Q_PROPERTY(QString imageUrl READ imageUrl NOTIFY itemChanged)
    Q_PROPERTY(QString priceLine READ priceLine NOTIFY itemChanged)
    Q_PROPERTY(QString description READ description NOTIFY itemChanged)
    Q_PROPERTY(QString offerLine READ offerLine NOTIFY itemChanged)

public:
    using QObject::QObject;

    QVariantMap item() const { return m_item; }
    void setItem(const QVariantMap &item);
    QString title() const;
    QString imageUrl() const;
    QString priceLine() const;
    QString description() const;
    QString offerLine() const;

Q_SIGNALS:
    void itemChanged();

private:
    QVariantMap m_item;
};

} // namespace verta::presentation
