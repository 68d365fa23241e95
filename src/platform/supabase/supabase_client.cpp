#include "platform/supabase/supabase_client.h"

#include "platform/errors/errors.h"
#include "platform/log/log.h"

#include <QJsonDocument>
#include <QUrl>

namespace verta::supabase {

QCoro::Task<std::shared_ptr<SupabaseClient>> SupabaseClient::create(QString url, QString anonKey, ClientOptions options,
                                                                    std::shared_ptr<SessionStorage> storage)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || (parsed.scheme() != QLatin1String("https") && parsed.scheme() != QLatin1String("http"))
        || parsed.host().isEmpty())
        throw AppException(QStringLiteral("Неверный адрес SUPABASE_URL: ") + url);
    if (!storage)
        storage = std::make_shared<MemorySessionStorage>();
    auto client = std::make_shared<SupabaseClient>(std::move(url), std::move(anonKey), options, std::move(storage));
    co_await client->restoreSession();
    client->auth(); // starts the automatic refresh of the restored session
    co_return client;
}

SupabaseClient::SupabaseClient(QString url, QString anonKey, ClientOptions options,
                               std::shared_ptr<SessionStorage> storage, QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_anonKey(std::move(anonKey)), m_options(options),
      m_storage(std::move(storage))
{
    while (m_url.endsWith(QLatin1Char('/')))
        m_url.chop(1);
}

std::optional<User> SupabaseClient::currentUser() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

QCoro::Task<void> SupabaseClient::restoreSession()
{
    std::optional<QString> stored;
    try {
        stored = co_await m_storage->read();
    } catch (const std::exception &e) {
        log::line(QStringLiteral("[supabase] stored session unreadable: ") + errorText(e));
    }
    std::optional<Session> session;
    if (stored && !stored->isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
        if (doc.isObject())
            session = Session::fromJson(doc.object());
        if (!session) {
            std::exception_ptr failure;
            try {
                auto remove = m_storage->remove();
                co_await std::move(remove);
            } catch (...) {
                failure = std::current_exception();
            }
            log::line(failure ? QStringLiteral("[supabase] stored session damaged, not removed: ") + errorText(failure)
                              : QStringLiteral("[supabase] stored session damaged, removed"));
        }
    }
    m_session = session;
    m_lastState = AuthState{AuthChangeEvent::InitialSession, m_session};
    Q_EMIT authStateChanged(m_lastState);
}

QCoro::Task<void> SupabaseClient::setSession(std::optional<Session> session, AuthChangeEvent event)
{
    m_session = std::move(session);
    // Without protected storage (no keychain service) the session still holds for this run; it is
    // never written anywhere else.
    const bool keep = m_session.has_value();
    std::exception_ptr failure;
    try {
        if (keep) {
            auto write =
                m_storage->write(QString::fromUtf8(QJsonDocument(m_session->toJson()).toJson(QJsonDocument::Compact)));
            co_await std::move(write);
        } else {
            auto remove = m_storage->remove();
            co_await std::move(remove);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        log::line((keep ? QStringLiteral("[supabase] session not kept across restarts: ")
                        : QStringLiteral("[supabase] stored session not removed: "))
                  + errorText(failure));
    m_lastState = AuthState{event, m_session};
    Q_EMIT authStateChanged(m_lastState);
}

QCoro::Task<std::optional<QString>> MemorySessionStorage::read()
{
    co_return value;
}

QCoro::Task<void> MemorySessionStorage::write(QString v)
{
    value = std::move(v);
    co_return;
}

QCoro::Task<void> MemorySessionStorage::remove()
{
    value.reset();
    co_return;
}

} // namespace verta::supabase
