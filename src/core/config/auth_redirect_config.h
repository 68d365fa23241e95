#pragma once

#include <QString>

namespace verta::config {

struct BuildSettings;

// Where the e-mail sign-in link leads back to.
class AuthRedirectConfig {
public:
    // The application's own callback, used unless the build names another redirect.
    static QString defaultCallback();

    // From the build-time settings in effect.
    static QString emailRedirectToForPlatform();
    // The trimmed AUTH_EMAIL_REDIRECT_URL when not blank, else defaultCallback().
    static QString emailRedirectToForPlatform(const BuildSettings &settings);
};

} // namespace verta::config
