#pragma once

#include <QJsonValue>
#include <QString>

namespace verta::admin {

// A JSON value in its text form: a text as it is, a number without a needless fraction, a flag as
// "true"/"false", an object or list as compact JSON; `absent` for null and a missing value.
QString textForm(const QJsonValue &value, const QString &absent = QString());

} // namespace verta::admin
