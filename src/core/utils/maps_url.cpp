#include "core/utils/maps_url.h"

#include <QUrl>

namespace verta::utils {

QString yandexMapsSearchUrl(const QString &place)
{
    static const QString base = QStringLiteral("https://yandex.ru/maps/");
    const QString text = place.trimmed();
    if (text.isEmpty())
        return base;
    // toPercentEncoding keeps letters, digits and "-._~"; the remaining URI-component marks are
    // added to the kept set.
    const QByteArray encoded = QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()"));
    return base + QStringLiteral("?text=") + QString::fromLatin1(encoded);
}

} // namespace verta::utils
