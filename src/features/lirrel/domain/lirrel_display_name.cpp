/*
 * Turns a profile row into one shown name, and the display-name mode into its stored text and
 * back. The formatter works out both candidates before looking at the mode, which decides only the
 * one tried first, so a row lacking it still shows the other.
 */
#include "features/lirrel/domain/lirrel_display_name.h"

#include "platform/errors/errors.h"
#include "platform/json/json_text.h"

#include <QStringList>

namespace verta::lirrel {

const QString kLirrelDisplayNameModeKey = QStringLiteral("lirrel_display_name_mode");

LirrelDisplayNameMode LirrelDisplayNameModeStorage::fromStorage(const std::optional<QString> &text)
{
    // "full_name" is not looked for: it reads back as fullName through the fallback, just as
    // damaged text does.
    return text && *text == u"nickname" ? LirrelDisplayNameMode::nickname : LirrelDisplayNameMode::fullName;
}

QString LirrelDisplayNameModeStorage::toStorage(LirrelDisplayNameMode mode)
{
    return mode == LirrelDisplayNameMode::nickname ? QStringLiteral("nickname") : QStringLiteral("full_name");
}

QString LirrelUserDisplayName::format(const QJsonObject &row, LirrelDisplayNameMode mode)
{
    const QString nickname =
        boundedText(utils::jsonValueText(row.value(QLatin1String("nickname"))).trimmed(), kShownTextLimit);
    QStringList parts;
    // Blank parts are dropped before the join, so a last name " A " with an empty first name gives
    // "A" without a stray space.
    for (const char *key : {"last_name", "first_name"}) {
        const QJsonValue v = row.value(QLatin1String(key));
        if (!v.isString())
            continue;
        const QString part = v.toString().trimmed();
        if (!part.isEmpty())
            parts.append(part);
    }
    // A name is shown; one huge field would stall every view that lays it out.
    const QString fullName = boundedText(parts.join(QLatin1Char(' ')), kShownTextLimit);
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
    return boundedText(utils::jsonValueText(row.value(QLatin1String("id"))), kShownTextLimit);
}

} // namespace verta::lirrel
