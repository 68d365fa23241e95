#pragma once

#include <QString>
#include <optional>

namespace verta::l10n {
class AppLocalizations;
}

namespace verta::profile {

// How a profile value is shown: trimmed and bounded (boundedText), or the localised "not specified" placeholder when it is
// none, blank or the stored placeholder "Не указано".
QString profileFieldForDisplay(const l10n::AppLocalizations &texts, const std::optional<QString> &value);

} // namespace verta::profile
