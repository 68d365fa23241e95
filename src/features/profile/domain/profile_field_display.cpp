/*
 * Tests for an unset value before dereferencing the optional, then returns either the localised
 * placeholder or the trimmed text capped at kShownTextLimit.
 */
#include "features/profile/domain/profile_field_display.h"

#include "features/profile/domain/profile.h"
#include "l10n/app_localizations.h"
#include "platform/errors/errors.h"

namespace verta::profile {

QString profileFieldForDisplay(const l10n::AppLocalizations &texts, const std::optional<QString> &value)
{
    return Profile::isUnset(value) ? texts.profileFieldNotSpecified() : boundedText(value->trimmed(), kShownTextLimit);
}

} // namespace verta::profile
