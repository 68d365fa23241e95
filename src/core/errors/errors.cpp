/*
 * Implements the error types and their conversion to text. Each type keeps its parts as separate
 * fields and joins them in text(); what() and errorText() both draw on that, so a catch site that
 * knows only std::exception sees the same words as one that knows the type. Substring rules
 * elsewhere search these texts, so their format matters beyond logging.
 */
#include "core/errors/errors.h"

namespace verta {

const char *Error::what() const noexcept
{
    // The bytes are kept in the object because the returned pointer must outlive this call; a
    // temporary array would leave it dangling.
    if (m_what.isEmpty())
        m_what = text().toUtf8();
    return m_what.constData();
}

AppException::AppException(QString message, std::shared_ptr<const std::exception> cause)
    : m_message(std::move(message)), m_cause(std::move(cause))
{
}

TransportError::TransportError(Kind kind, QString message, int status, QByteArray body, QString url)
    : m_kind(kind), m_message(std::move(message)), m_status(status), m_body(std::move(body)), m_url(std::move(url))
{
}

QString TransportError::kindName() const
{
    switch (m_kind) {
    case Kind::ConnectionTimeout: return QStringLiteral("connectionTimeout");
    case Kind::SendTimeout: return QStringLiteral("sendTimeout");
    case Kind::ReceiveTimeout: return QStringLiteral("receiveTimeout");
    case Kind::BadResponse: return QStringLiteral("badResponse");
    case Kind::ConnectionError: return QStringLiteral("connectionError");
    case Kind::Cancel: return QStringLiteral("cancel");
    case Kind::Unknown: break;
    }
    return QStringLiteral("unknown");
}

QString TransportError::text() const
{
    // Both values go into one arg() call, so a "%2" inside the message is not taken for a
    // placeholder.
    QString t = QStringLiteral("TransportError [%1]: %2").arg(kindName(), m_message);
    // The status is added only if its digits are not in the message yet: "refused" with 502 gains
    // " (status 502)", while "HTTP 502" stays unchanged.
    if (m_status > 0 && !m_message.contains(QString::number(m_status)))
        t += QStringLiteral(" (status %1)").arg(m_status);
    return t;
}

BackendQueryError::BackendQueryError(QString message, QString code, QString details, QString hint, int status)
    : m_message(std::move(message)), m_code(std::move(code)), m_details(std::move(details)), m_hint(std::move(hint)),
      m_status(status)
{
}

QString BackendQueryError::text() const
{
    QString t = QStringLiteral("PostgrestException(message: %1, code: %2").arg(m_message, m_code);
    if (!m_details.isEmpty())
        t += QStringLiteral(", details: ") + m_details;
    if (!m_hint.isEmpty())
        t += QStringLiteral(", hint: ") + m_hint;
    return t + QLatin1Char(')');
}

AuthError::AuthError(QString message, int status, QString code)
    : m_message(std::move(message)), m_status(status), m_code(std::move(code))
{
}

QString AuthError::text() const
{
    // The third placeholder becomes empty without a code, giving "AuthException(message: denied,
    // statusCode: 400)".
    return QStringLiteral("AuthException(message: %1, statusCode: %2%3)")
        .arg(m_message, QString::number(m_status), m_code.isEmpty() ? QString() : QStringLiteral(", code: ") + m_code);
}

StorageError::StorageError(QString message, int status, QString error)
    : m_message(std::move(message)), m_status(status), m_error(std::move(error))
{
}

QString StorageError::text() const
{
    return QStringLiteral("StorageException(message: %1, statusCode: %2%3)")
        .arg(m_message, QString::number(m_status), m_error.isEmpty() ? QString() : QStringLiteral(", error: ") + m_error);
}

QString errorText(const std::exception &error)
{
    // Takes the QString directly for the application's own errors; what() of other exceptions is
    // read as UTF-8.
    if (const auto *e = dynamic_cast<const Error *>(&error))
        return e->text();
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr &error)
{
    // Empty text marks the absence of an error, distinct from "Unknown error" below.
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

} // namespace verta
