/*
 * Lets through only complete web addresses to the injected opener; a refusal at any step ends in
 * the same message and a false result.
 */
#include "screens/feedback/controllers/social_links_state.h"

#include "platform/launcher/url_launcher.h"
#include "platform/state/app_container.h"

#include <QUrl>

namespace verta::presentation {

SocialLinksState::SocialLinksState(QObject *parent)
    : SocialLinksState(
        [opener = app::appContainer().read(launcher::urlOpenerProvider)](const QUrl &url) { return opener->open(url); },
        parent)
{
}

SocialLinksState::SocialLinksState(Opener opener, QObject *parent) : QObject(parent), m_opener(std::move(opener)) {}

bool SocialLinksState::open(const QString &url, const QString &label)
{
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    const bool web = address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
                     && !address.host().isEmpty();
    // Calling an empty std::function throws, so m_opener is tested first.
    if (web && m_opener && m_opener(address))
        return true;
    Q_EMIT message(QStringLiteral("Не удалось открыть ") + label);
    return false;
}

} // namespace verta::presentation
