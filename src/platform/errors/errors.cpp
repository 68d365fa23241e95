/*
 * Builds the text form of the application's errors and gets a text out of a caught exception. The
 * constructors just store their pieces; text() puts them together at each call, and what() goes
 * through that virtual text() and keeps the UTF-8 bytes in the object. The two errorText()
 * overloads serve a handler that does not know what it caught: the pointer form rethrows to reach
 * the object, then hands it to the reference form. boundedText() works on plain strings, apart
 * from the error classes.
 */
#include "platform/errors/errors.h"

namespace verta {

const char *Error::what() const noexcept
{
    // The bytes are kept in the object because the caller gets a bare pointer: a temporary's data
    // would be gone on return. The pointer lives as long as this error does.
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
    // There is no default label, so a compiler that checks enum switches can report a new kind
    // that has no name here.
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

namespace {

// The socket-level wording of a failure, in the words the error-text routines recognise ("Failed
// host lookup", "Connection refused", "timed out", ...), derived from the failure's kind and the
// toolkit's message. Empty when the message already says it or there is nothing to add.
QString socketDetail(TransportError::Kind kind, const QString &message)
{
    // The message is compared in lower case, so the fragments below must be written in lower case
    // too.
    const QString m = message.toLower();
    const auto has = [&m](const char *fragment) { return m.contains(QLatin1String(fragment)); };
    // networkFailure() of the HTTP client already words its messages this way; without this test
    // the detail would appear twice.
    if (has("socketexception"))
        return QString();
    switch (kind) {
    case TransportError::Kind::ConnectionTimeout:
    case TransportError::Kind::SendTimeout:
    case TransportError::Kind::ReceiveTimeout:
        return has("timed out") ? QString() : QStringLiteral("SocketException: Operation timed out");
    case TransportError::Kind::ConnectionError:
        // The tests run from here downwards and the first match wins, so a message that fits two
        // groups gets the earlier wording.
        if ((has("host") && has("not found")) || has("host lookup") || has("unknown host")
            || has("name or service not known") || has("no address associated"))
            return QStringLiteral(
                "SocketException: Failed host lookup (OS Error: No address associated with hostname, errno = 7)");
        if (has("connection refused"))
            return QStringLiteral("SocketException: Connection refused");
        if (has("connection closed") || has("remote host closed") || has("connection reset"))
            return QStringLiteral("SocketException: Connection reset by peer");
        if (has("network unreachable") || has("network is unreachable") || has("temporary network failure")
            || has("network session") || has("network access is disabled"))
            return QStringLiteral("SocketException: Network is unreachable");
        if (has("timed out"))
            return QStringLiteral("SocketException: Connection timed out");
        return QString();
    case TransportError::Kind::BadResponse:
    case TransportError::Kind::Cancel:
    case TransportError::Kind::Unknown: break;
    }
    return QString();
}

} // namespace

QString TransportError::text() const
{
    // Both values go into one arg() call: a "%1" inside the message is then plain text and not a
    // place to fill.
    QString t = QStringLiteral("TransportError [%1]: %2").arg(kindName(), m_message);
    const QString detail = socketDetail(m_kind, m_message);
    if (!detail.isEmpty())
        t += QStringLiteral(" (") + detail + QLatin1Char(')');
    // "Status 404 refused" with status 404 gets no second mention; status 0 means there was no
    // answer.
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
    // The third place takes either nothing or the code with its own leading comma, so an empty
    // code leaves no trace.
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
        .arg(m_message, QString::number(m_status),
             m_error.isEmpty() ? QString() : QStringLiteral(", error: ") + m_error);
}

QString boundedText(const QString &text, qsizetype limit)
{
    // A limit below 1 switches the cut off instead of giving an empty text.
    if (limit < 1 || text.size() <= limit)
        return text;
    // One place is kept for the ellipsis: limit 5 on "abcdefgh" gives cut 4 and "abcd" plus the
    // ellipsis. Were the fourth unit a high surrogate, cut would drop to 3.
    qsizetype cut = limit - 1;
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QString errorText(const std::exception &error)
{
    if (const auto *e = dynamic_cast<const Error *>(&error))
        return e->text();
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr &error)
{
    // A null pointer means no error at all and gives an empty text, unlike an unknown one.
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
