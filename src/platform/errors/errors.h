#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <memory>

namespace verta {

// Base of every error the application's own code raises. Each error has one text form,
// text(); what() returns the same text in UTF-8.
class Error : public std::exception {
public:
    ~Error() override = default;
    virtual QString text() const = 0;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// The general exception of the application's own code: a user-facing Russian message and an
// optional cause (the content-server client sets it to the transport failure).
class AppException : public Error {
public:
    explicit AppException(QString message, std::shared_ptr<const std::exception> cause = {});
    const QString &message() const { return m_message; }
    const std::shared_ptr<const std::exception> &cause() const { return m_cause; }
    QString text() const override { return m_message; }

private:
    QString m_message;
    std::shared_ptr<const std::exception> m_cause;
};

// A failure of the HTTP transport: no connection, a time-out, a cancelled request, or an answer
// whose status the request's status policy refuses. Its text carries the fragments the error
// text routines look for ("Failed host lookup", "Connection refused", "timed out", ...).
class TransportError : public Error {
public:
    enum class Kind {
        ConnectionTimeout, // nothing was sent within the connect time-out
        SendTimeout,       // the body was not sent within the send time-out
        ReceiveTimeout,    // no byte arrived within the receive time-out
        BadResponse,       // an answer whose status the policy refuses (status() holds it)
        ConnectionError,   // host lookup, refused, reset, unreachable, TLS
        Cancel,            // cancelled by the caller
        Unknown,
    };

    TransportError(Kind kind, QString message, int status = 0, QByteArray body = {}, QString url = {});
    Kind kind() const { return m_kind; }
    // The failure's kind as a short name ("connectionTimeout", "badResponse", ...).
    QString kindName() const;
    const QString &message() const { return m_message; }
    // The HTTP status of the answer, or 0 when there was none.
    int status() const { return m_status; }
    const QByteArray &body() const { return m_body; }
    const QString &url() const { return m_url; }
    QString text() const override;

private:
    Kind m_kind;
    QString m_message;
    int m_status;
    QByteArray m_body;
    QString m_url;
};

// A query error of the hosted back end's table and procedure interface (code, message, details, hint).
class BackendQueryError : public Error {
public:
    BackendQueryError(QString message, QString code = {}, QString details = {}, QString hint = {}, int status = 0);
    const QString &message() const { return m_message; }
    const QString &code() const { return m_code; }
    const QString &details() const { return m_details; }
    const QString &hint() const { return m_hint; }
    int status() const { return m_status; }
    QString text() const override;

private:
    QString m_message, m_code, m_details, m_hint;
    int m_status;
};

// A failure of the hosted back end's sign-in interface.
class AuthError : public Error {
public:
    AuthError(QString message, int status = 0, QString code = {});
    const QString &message() const { return m_message; }
    int status() const { return m_status; }
    const QString &code() const { return m_code; }
    QString text() const override;

private:
    QString m_message;
    int m_status;
    QString m_code;
};

// A failure of the hosted back end's file storage.
class StorageError : public Error {
public:
    StorageError(QString message, int status = 0, QString error = {});
    const QString &message() const { return m_message; }
    int status() const { return m_status; }
    const QString &error() const { return m_error; }
    QString text() const override;

private:
    QString m_message;
    int m_status;
    QString m_error;
};

// A state error whose text is a snake-case code ("not_signed_in", "channel_missing") or a short note.
class StateError : public Error {
public:
    explicit StateError(QString code) : m_code(std::move(code)) {}
    const QString &code() const { return m_code; }
    QString text() const override { return m_code; }

private:
    QString m_code;
};

// A text that may come from outside (a server's message, an error's text, a field of data shown)
// cut to at most `limit` characters, the last of them an ellipsis, never inside a surrogate pair:
// a huge answer can neither stall the view that lays it out (the whole text is shaped, even to
// elide it) nor fill a log. Shorter texts come back unchanged. Only what is shown is cut: what an
// editor loads and saves back stays whole.
QString boundedText(const QString &text, qsizetype limit);
// The bounds: a text shown on screen (a message, a title, a name, an e-mail), a longer text shown
// (a description, an article, a chat message), and one diagnostic line.
inline constexpr qsizetype kShownTextLimit = 300;
inline constexpr qsizetype kShownLongTextLimit = 8000;
inline constexpr qsizetype kLogLineLimit = 2000;

// The text of any caught error: Error::text(), or what() of another std::exception.
QString errorText(const std::exception &error);
// The same for an exception_ptr; "Unknown error" when it holds no std::exception.
QString errorText(const std::exception_ptr &error);

} // namespace verta
