#pragma once

#include <QJsonObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

#include "platform/supabase/auth_client.h"
#include "platform/supabase/supabase_session.h"

namespace verta::auth {

// The sign-in operations over the process-wide back-end client. No state of its own; nothing is
// caught here: the back end's refusals arrive as AuthError, transport failures as other errors.
class AuthService {
public:
    AuthService() = delete;

    static std::optional<supabase::User> currentUser();
    static std::optional<supabase::Session> currentSession();

    static QCoro::Task<supabase::AuthResponse> signIn(QString email, QString password);
    // Signs up with the merged metadata; the answer holds a session only when the back end signs
    // the new member in at once. The confirmation e-mail leads to the platform's redirect.
    static QCoro::Task<supabase::AuthResponse> signUp(QString email, QString password);
    // A one-time sign-in by e-mail (link and, where the back end sends one, a six-digit code);
    // the back end creates the user when the address is new.
    static QCoro::Task<void> sendEmailOtp(QString email, std::optional<QJsonObject> metadata = std::nullopt);
    // Verifies an e-mailed code; an answer without a session is an AuthError.
    static QCoro::Task<supabase::AuthResponse> verifyEmailOtp(QString email, QString code);
    static QCoro::Task<void> signOut();

    // {"registration_source": "verta_app"} with `extra` laid over it.
    static QJsonObject mergeUserMetadata(const std::optional<QJsonObject> &extra = std::nullopt);
};

} // namespace verta::auth
