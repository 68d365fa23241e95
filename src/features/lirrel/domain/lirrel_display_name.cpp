#include "features/lirrel/domain/lirrel_display_name.h"

#include "platform/json/json_text.h"

#include <QStringList>

namespace verta::lirrel {

const QString kLirrelDisplayNameModeKey = QStringLiteral("lirrel_display_name_mode");

LirrelDisplayNameMode LirrelDisplayNameModeStorage::fromStorage(const std::optional<QString> &text)
{
    return text && *text == u"nickname" ? LirrelDisplayNameMode::nickname : LirrelDisplayNameMode::fullName;
}

QString LirrelDisplayNameModeStorage::toStorage(LirrelDisplayNameMode mode)
{
    return mode == LirrelDisplayNameMode::nickname ? QStringLiteral("nickname") : QStringLiteral("full_name");
}

QString LirrelUserDisplayName::format(const QJsonObject &row, LirrelDisplayNameMode mode)
{
    const QString nickname = utils::jsonValueText(row.value(QLatin1String("nickname"))).trimmed();
    QStringList parts;
    for (const char *key : {"last_name", "first_name"}) {
        const QJsonValue v = row.value(QLatin1String(key));
        if (!v.isString())
            continue;
        const QString part = v.toString().trimmed();
        if (!part.isEmpty())
            parts.append(part);
    }
    const QString fullName = parts.join(QLatin1Char(' '));
    if (mode == LirrelDisplayNameMode::nickname) {
        if (!nickname.isEmpty())
            return nickname;
        if (!fullName.isEmpty())
            return fullName;
    } else {
        if (!fullName.isEmpty())
            return fullName;
        if (!nickname.isEmpty())
            return nickname;
    }
    return utils::jsonValueText(row.value(QLatin1String("id")));
}

} // namespace verta::lirrel
