#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace verta::supabase {
class SupabaseClient;
}

namespace verta::push {

// Where this device's push token is registered for a member: through the portal's calls API when
// there is one and a sign-in with an access token, else (and when the API fails) directly in the
// member's `profiles` row (`fcm_token`, `fcm_platform` "android", `fcm_updated_at` in UTC; an
// update: a missing row is not created). The API's failure is logged on verta.fcm as "register via API
// failed, fallback to Supabase: ..."; when the profile write fails too, the caller gets an error
// whose text is "API: <first>; Supabase: <second>". Holds the back-end client by a getter (none
// before the back end is set up) and the API registration as a function (none: no calls API).
class FcmTokenRepository {
public:
    using ClientSource = std::function<supabase::SupabaseClient *()>;
    // POST the token to the calls API with the member's access token; failures raise.
    using RegisterViaApi = std::function<QCoro::Task<void>(QString accessToken, QString pushToken)>;

    FcmTokenRepository(ClientSource client, RegisterViaApi registerViaApi);

    QCoro::Task<void> upsertToken(QString token, QString userId) const;

    // Whether the member's row holds exactly `token` (trimmed). A failed read, a missing row, an
    // empty column or another device's token all count as not confirmed.
    QCoro::Task<bool> serverHasToken(QString userId, QString token) const;

    // Removes this device's registration from the member's row: the three columns become null,
    // only while the row still holds `token` (another device's later registration stays).
    // Failures reach the caller.
    QCoro::Task<void> clearRegistration(QString userId, QString token) const;

private:
    QCoro::Task<void> upsertViaProfile(QString token, QString userId) const;

    ClientSource m_client;
    RegisterViaApi m_registerViaApi;
};

} // namespace verta::push
