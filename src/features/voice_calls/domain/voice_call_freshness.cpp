#include "features/voice_calls/domain/voice_call_freshness.h"

namespace verta::voice_calls {

bool isVoiceCallRowFresh(const QJsonObject &row, const QDateTime &now)
{
    const QString text = row.value(QStringLiteral("created_at")).toString().trimmed();
    if (text.isEmpty())
        return false;
    QDateTime created = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!created.isValid())
        created = QDateTime::fromString(text, Qt::ISODate);
    if (!created.isValid())
        return false;
    // A time without an offset is read as UTC, as the back end writes it.
    if (created.timeSpec() == Qt::LocalTime)
        created.setTimeSpec(Qt::UTC);
    return created.msecsTo(now) <= kRingingFreshMs;
}

} // namespace verta::voice_calls
