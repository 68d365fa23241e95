#pragma once

#include <QString>
#include <optional>

namespace verta::config {

// Where the content server is: the trimmed DIRECTUS_URL of the build, or none when that is blank.
// Immutable and cheap; made wherever a content-server URL is needed.
class DirectusConfig {
public:
    // Not configured.
    DirectusConfig() = default;
    // Exactly this base URL (tests, and fromEnvironment()).
    explicit DirectusConfig(std::optional<QString> baseUrl) : m_baseUrl(std::move(baseUrl)) {}

    // From the build-time settings in effect.
    static DirectusConfig fromEnvironment();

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
