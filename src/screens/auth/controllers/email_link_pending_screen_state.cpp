/*
 * Turns a sign-in event into navigation and builds the routes for the two other ways off the page.
 * The controller never navigates by itself: each path ends in replaceLocation(), which a listener
 * must act on.
 */
#include "screens/auth/controllers/email_link_pending_screen_state.h"

#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QUrl>

namespace verta::presentation {

EmailLinkPendingScreenState::EmailLinkPendingScreenState(QObject *parent) : QObject(parent)
{
    // With no client there is nothing to listen to; the buttons' routes still work.
    if (!supabase::supabaseClient())
        return;
    // Connected with this object as the context: destroying the screen cancels it.
    connect(supabase::supabaseClient(), &supabase::SupabaseClient::authStateChanged, this,
            [this](const supabase::AuthState &s) {
                if (s.event == supabase::AuthChangeEvent::SignedIn && s.session)
                    Q_EMIT replaceLocation(QStringLiteral("/home"));
            });
}

void EmailLinkPendingScreenState::setEmail(const QString &email)
{
    if (email == m_email)
        return;
    m_email = email;
    Q_EMIT emailChanged();
}

QString EmailLinkPendingScreenState::codeLocation() const
{
    return QStringLiteral("/otp?email=") + QString::fromLatin1(QUrl::toPercentEncoding(m_email));
}

void EmailLinkPendingScreenState::openCodeScreen()
{
    Q_EMIT replaceLocation(codeLocation());
}

void EmailLinkPendingScreenState::changeAddress()
{
    Q_EMIT replaceLocation(QStringLiteral("/auth"));
}

} // namespace verta::presentation
