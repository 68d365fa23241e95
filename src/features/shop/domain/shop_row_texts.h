#pragma once

#include "features/shop/data/shop_api_client.h"

#include <QString>

namespace verta::shop {

// How the shop screens show a server row. A key counts as absent when it is missing or null;
// values are shown in their text form (a number as its digits).
struct ShopRowTexts {
    // The text of "title", or "—" when absent.
    static QString title(const ShopRow &row);
    // The text of "description", or empty.
    static QString description(const ShopRow &row);
    // A catalogue card: the text of "price" followed by " ₽" (" ₽" alone when absent).
    static QString catalogPrice(const ShopRow &row);
    // A flea card: the text of "price", or 0, followed by " ₽".
    static QString fleaPrice(const ShopRow &row);
    // A catalogue card's picture: the first element of "image_urls" when that is a non-empty list
    // whose first element is present; else empty (the card shows the image icon).
    static QString cardImage(const ShopRow &row);
    // The item page's picture: the first non-empty text among the elements of "image_urls".
    static QString detailImage(const ShopRow &row);
    // The item page's price line, "Цена: <price> ₽"; empty when the price is absent.
    static QString detailPrice(const ShopRow &row);
    // "Акция: <start or —> — <end or —>" when either offer date is present; else empty.
    static QString offerLine(const ShopRow &row);
};

// The compose form's price: every "," read as ".", blanks around the number allowed; a text that
// is no finite number gives 0.
double parseListingPrice(const QString &text);

} // namespace verta::shop
