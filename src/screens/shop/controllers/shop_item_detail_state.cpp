/*
 * Derives the item page's texts from the one row it was given. Nothing is cached: each getter
 * converts the stored map back to a JSON row and asks ShopRowTexts, and itemChanged tells QML to
 * read them all again.
 */
#include "screens/shop/controllers/shop_item_detail_state.h"

#include "features/shop/domain/shop_row_texts.h"

#include <QJsonObject>

namespace verta::presentation {

using shop::ShopRowTexts;

namespace {

shop::ShopRow rowOf(const QVariantMap &item)
{
    return QJsonObject::fromVariantMap(item);
}

} // namespace

void ShopItemDetailState::setItem(const QVariantMap &item)
{
    // Setting an equal map emits nothing, so bindings are not evaluated again without need.
    if (item == m_item)
        return;
    m_item = item;
    Q_EMIT itemChanged();
}

QString ShopItemDetailState::title() const
{
    return ShopRowTexts::title(rowOf(m_item));
}
QString ShopItemDetailState::imageUrl() const
{
    return ShopRowTexts::detailImage(rowOf(m_item));
}
QString ShopItemDetailState::priceLine() const
{
    return ShopRowTexts::detailPrice(rowOf(m_item));
}
QString ShopItemDetailState::description() const
{
    return ShopRowTexts::description(rowOf(m_item));
}
QString ShopItemDetailState::offerLine() const
{
    return ShopRowTexts::offerLine(rowOf(m_item));
}

} // namespace verta::presentation
