#pragma once

#include <QJsonValue>
#include <QString>

namespace verta::utils {

// The text form of a JSON value as the readers of server rows use it: a string as it is, an
// integral number as its digits, another number in its shortest decimal form, a boolean as
// "true" or "false", an array or object as compact JSON, and null or undefined as the empty text.
QString jsonValueText(const QJsonValue &value);

// The text of an id or a name read from a row: a string as it is, a number as jsonValueText
// gives it, anything else (a boolean, an array, an object, null) as the empty text.
inline QString jsonScalarText(const QJsonValue &value)
{
    return value.isString() || value.isDouble() ? jsonValueText(value) : QString();
}

// True when the value is neither undefined (key missing) nor JSON null.
inline bool jsonValuePresent(const QJsonValue &value)
{
    return !value.isUndefined() && !value.isNull();
}

} // namespace verta::utils
