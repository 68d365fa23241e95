/*
 * Turns a server row into the strings the shop screens show, and the text typed as a price back
 * into a number. The row methods share one presence test and one conversion to text, and differ in
 * what they show for an absent value. Title and description are also bounded in length; prices,
 * dates and picture addresses are not.
 */
#include "features/shop/domain/shop_row_texts.h"

#include "platform/errors/errors.h"
#include "platform/json/json_text.h"

#include <QJsonArray>
#include <cmath>

namespace verta::shop {

namespace {

const QString kRouble = QStringLiteral(" ₽");
const QString kDash = QStringLiteral("—");

QJsonValue field(const ShopRow &row, const char *key)
{
    return row.value(QLatin1String(key));
}

// The fallback stands for an absent value, not for an empty one: a title of "" stays empty and
// does not become the dash.
QString textOr(const QJsonValue &value, const QString &fallback)
{
    return utils::jsonValuePresent(value) ? utils::jsonValueText(value) : fallback;
}

} // namespace

QString ShopRowTexts::title(const ShopRow &row)
{
    return boundedText(textOr(field(row, "title"), kDash), kShownTextLimit);
}

QString ShopRowTexts::description(const ShopRow &row)
{
    return boundedText(textOr(field(row, "description"), QString()), kShownLongTextLimit);
}

QString ShopRowTexts::catalogPrice(const ShopRow &row)
{
    return textOr(field(row, "price"), QString()) + kRouble;
}

QString ShopRowTexts::fleaPrice(const ShopRow &row)
{
    return textOr(field(row, "price"), QStringLiteral("0")) + kRouble;
}

// Looks no further than the first element, unlike detailImage: for ["", "a.png"] the card gets an
// empty text and the item page gets "a.png".
QString ShopRowTexts::cardImage(const ShopRow &row)
{
    const QJsonValue urls = field(row, "image_urls");
    if (!urls.isArray() || urls.toArray().isEmpty())
        return QString();
    const QJsonValue first = urls.toArray().first();
    return utils::jsonValuePresent(first) ? utils::jsonValueText(first) : QString();
}

QString ShopRowTexts::detailImage(const ShopRow &row)
{
    const QJsonValue urls = field(row, "image_urls");
    if (!urls.isArray())
        return QString();
    for (const QJsonValue &element : urls.toArray()) {
        const QString text = utils::jsonValueText(element);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

QString ShopRowTexts::detailPrice(const ShopRow &row)
{
    const QJsonValue price = field(row, "price");
    if (!utils::jsonValuePresent(price))
        return QString();
    return QStringLiteral("Цена: ") + utils::jsonValueText(price) + kRouble;
}

QString ShopRowTexts::offerLine(const ShopRow &row)
{
    const QJsonValue starts = field(row, "offer_starts_at");
    const QJsonValue ends = field(row, "offer_ends_at");
    // One date is enough for the line; with just an end E it reads "Акция: — — E".
    if (!utils::jsonValuePresent(starts) && !utils::jsonValuePresent(ends))
        return QString();
    return QStringLiteral("Акция: ") + textOr(starts, kDash) + QStringLiteral(" — ") + textOr(ends, kDash);
}

double parseListingPrice(const QString &text)
{
    QString normalised = text;
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = normalised.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

} // namespace verta::shop
