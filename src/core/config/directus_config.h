#pragma once

#include <QString>
#include <optional>

namespace verta::config {

struct BuildSettings;

// Where the content server is: the trimmed DIRECTUS_URL of the build, or none when that is blank.
// Immutable and cheap. The application reads it once per container (directusConfigProvider) and
// every reader takes that value.
class DirectusConfig {
public:
    // Not configured.
    DirectusConfig() = default;
    // Exactly this base URL (tests, and fromEnvironment()).
    explicit DirectusConfig(std::optional<QString> baseUrl) : m_baseUrl(std::move(baseUrl)) {}

    // From the build-time settings in effect (appinfo::buildSettings()).
    static DirectusConfig fromEnvironment();
    // From these build-time settings.
    static DirectusConfig fromSettings(const BuildSettings &settings);

    // The trimmed value, or none when it is blank.
    static std::optional<QString> _emptyToNull(const QString &value);

    const std::optional<QString> &baseUrl() const { return m_baseUrl; }
    // A base URL is present and not empty.
    bool isConfigured() const { return m_baseUrl.has_value() && !m_baseUrl->isEmpty(); }

    bool operator==(const DirectusConfig &other) const = default;

private:
    std::optional<QString> m_baseUrl;
};

} // namespace verta::config
