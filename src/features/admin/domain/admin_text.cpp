/*
 * Renders a JSON value as plain text by switching on its type, with the caller's fallback for null
 * and undefined.
 */
#include "features/admin/domain/admin_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace verta::admin {

QString textForm(const QJsonValue &value, const QString &absent)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // A number equal to its integer cast prints without a fraction: 3.0 gives "3", while 2.5
        // stays "2.5".
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    default: return absent;
    }
}

} // namespace verta::admin
