#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace verta::lirrel {

// How other members' names are shown: "Фамилия Имя" or the nickname.
enum class LirrelDisplayNameMode { fullName, nickname };

// The preference key of the display-name mode: "lirrel_display_name_mode".
extern const QString kLirrelDisplayNameModeKey;

struct LirrelDisplayNameModeStorage {
    // nickname for exactly "nickname"; fullName for anything else, none included.
    static LirrelDisplayNameMode fromStorage(const std::optional<QString> &text);
    // "nickname" or "full_name".
    static QString toStorage(LirrelDisplayNameMode mode);
};

// The one rule by which a `profiles` row becomes a member's name.
struct LirrelUserDisplayName {
    // Nickname mode: the nickname, else the full name; full-name mode: the full name (last name,
    // one space, first name; only text values count), else the nickname; else the row's id as
    // text, or "" without one.
    static QString format(const QJsonObject &row, LirrelDisplayNameMode mode);
};

} // namespace verta::lirrel
