/*
 * Sends HTTP requests through QtNetwork and hands the answer to a coroutine as a Response, or
 * throws. HttpClient's methods fill in a Request, resolve its URL and pass both to runExchange(),
 * which starts the QNetworkReply and gives it to an Exchange. The Exchange moves through
 * connecting, sending and receiving with a timer for each, gathers the body in memory or in a
 * file, and settles one outcome; done() then wakes the coroutine, which returns or throws it.
 * Cancelling takes the same road through Exchange::fail(). Timers and signals need a running event
 * loop.
 */
#include "platform/http/http_client.h"

#include "platform/errors/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QCoro/QCoroSignal>
#include <memory>
#include <utility>
#include <variant>

namespace verta::http {

// ---------------------------------------------------------------------------------------------
// Response

QJsonValue Response::json() const
{
    // Empty and malformed bodies both come back as Undefined here; decodedJson() is the one that
    // tells them apart.
    const QByteArray trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    // Wrapping in a list lets scalars at the top level ("true", "42", "\"x\"") parse as well.
    QJsonParseError error{};
    // The size must be exactly one: a body of 1,2 would become the valid list [1,2] although it is
    // no JSON value by itself.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + trimmed + "]", &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

QJsonValue Response::decodedJson() const
{
    // An empty body is a valid "no value" and does not throw; a body that is there but does not
    // parse does.
    if (body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    const QJsonValue value = json();
    if (value.isUndefined()) {
        QJsonParseError error{};
        // The body is parsed a second time without the added bracket, so the offset in the message
        // counts from the start of the body as received.
        QJsonDocument::fromJson(body, &error);
        throw TransportError(TransportError::Kind::Unknown,
                             QStringLiteral("FormatException: the answer is not valid JSON (%1 at offset %2) (%3)")
                                 .arg(error.errorString())
                                 .arg(error.offset)
                                 .arg(url.toString(QUrl::RemoveUserInfo)),
                             status, body, url.toString(QUrl::RemoveUserInfo));
    }
    return value;
}

QByteArray Response::header(const QByteArray &name) const
{
    // The first header of that name wins when it is repeated. A missing header and one with an
    // empty value look the same to the caller.
    for (const Header &h : headers)
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            return h.value;
    return {};
}

// ---------------------------------------------------------------------------------------------
// CancelToken

void CancelToken::cancel()
{
    // A second cancel() does nothing, so a handler runs at most once.
    if (m_state->cancelled)
        return;
    // The flag goes up before the handlers run: one that is added meanwhile is then called at once
    // by addHandler() and not stored in a list nobody will walk again.
    m_state->cancelled = true;
    // Take the handlers out first: each may remove itself, or a request add one, while they run.
    const std::map<quint64, std::function<void()>> handlers = std::exchange(m_state->handlers, {});
    for (const auto &[key, handler] : handlers)
        if (handler)
            handler();
}

quint64 CancelToken::addHandler(std::function<void()> onCancel)
{
    // On a token already cancelled the handler runs inside this call, before the caller has a key.
    // The 0 returned then stands for no stored handler.
    if (m_state->cancelled) {
        if (onCancel)
            onCancel();
        return 0;
    }
    const quint64 key = m_state->nextKey++;
    m_state->handlers.emplace(key, std::move(onCancel));
    return key;
}

void CancelToken::removeHandler(quint64 key)
{
    // Erasing a key that is gone does nothing, so an Exchange can call this both when it finishes
    // and when it is destroyed.
    m_state->handlers.erase(key);
}

namespace {

using Kind = TransportError::Kind;

// Decides whether a status counts as an answer or as an error. For example, 302 passes Below500
// and Below600 but not Success2xx, and 503 passes Below600 alone. A status of 0 or less means no
// answer and fails under each policy.
bool policyAccepts(StatusPolicy policy, int status)
{
    if (status <= 0)
        return false;
    switch (policy) {
    case StatusPolicy::Success2xx: return status >= 200 && status < 300;
    case StatusPolicy::Below600: return status < 600;
    case StatusPolicy::Below500: return status < 500;
    }
    return false;
}

QByteArray jsonBytes(const QJsonValue &value)
{
    // QJsonDocument holds an object or an array at its top level and nothing else, hence the
    // separate cases and the detour for scalars.
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // JSON has no undefined value, so it is sent as null.
    if (value.isUndefined())
        return QByteArrayLiteral("null");
    // A scalar: serialise it inside a list and take the brackets off.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The text "x" is wrapped as ["x"], 5 bytes long; 3 bytes from index 1 give "x" with its
    // quotes.
    return wrapped.mid(1, wrapped.size() - 2);
}

QString quoted(QString text)
{
    // Backslashes must be doubled first; done after the quotes, this would also double the
    // backslashes just put before them.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    // A line break would end the header line of the part and let the rest of the name be read as
    // another header.
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString describe(const QByteArray &method, const QUrl &url)
{
    // User name and password are taken out of the URL, as this text ends up in error messages.
    return QString::fromLatin1(method) + QLatin1Char(' ') + url.toString(QUrl::RemoveUserInfo);
}

QString hostPortText(const QUrl &url)
{
    // The scheme's default port is named when the URL gives none: 443 for https, 80 otherwise.
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    return QStringLiteral("address = %1, port = %2").arg(url.host()).arg(port);
}

// Translates a network failure of QtNetwork into our transport error. The messages carry the
// fragments that the error-text routines look for.
TransportError networkFailure(QNetworkReply::NetworkError code, const QString &qtText, const QByteArray &method,
                              const QUrl &url)
{
    const QString where = describe(method, url);
    const QString urlText = url.toString(QUrl::RemoveUserInfo);
    // The connection failures start with "SocketException", which also keeps
    // TransportError::text() from adding a detail of its own.
    switch (code) {
    case QNetworkReply::HostNotFoundError:
        return TransportError(Kind::ConnectionError,
                              QStringLiteral("SocketException: Failed host lookup: '%1' (OS Error: No address "
                                             "associated with hostname, errno = 7) (%2)")
                                  .arg(url.host(), where),
                              0, {}, urlText);
    case QNetworkReply::ConnectionRefusedError:
        return TransportError(Kind::ConnectionError,
                              QStringLiteral("SocketException: Connection refused (OS Error: Connection refused, "
                                             "errno = 111), %1 (%2)")
                                  .arg(hostPortText(url), where),
                              0, {}, urlText);
    // This is a time-out found by QtNetwork or the system. Those of the Exchange's own timers do
    // not come here, because settle() answers them first.
    case QNetworkReply::TimeoutError:
        return TransportError(
            Kind::ConnectionTimeout,
            QStringLiteral("SocketException: Connection timed out (%1), %2 (%3)").arg(qtText, hostPortText(url), where),
            0, {}, urlText);
    case QNetworkReply::RemoteHostClosedError:
        return TransportError(Kind::ConnectionError,
                              QStringLiteral("SocketException: Connection closed before the answer was complete "
                                             "(%1), %2 (%3)")
                                  .arg(qtText, hostPortText(url), where),
                              0, {}, urlText);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return TransportError(Kind::ConnectionError,
                              QStringLiteral("SocketException: Network is unreachable (OS Error: Network is "
                                             "unreachable, errno = 101), %1 (%2)")
                                  .arg(hostPortText(url), where),
                              0, {}, urlText);
    // This code covers many causes, so an unreachable network can only be told by the text that
    // comes with it.
    case QNetworkReply::UnknownNetworkError:
        if (qtText.contains(QLatin1String("unreachable"), Qt::CaseInsensitive))
            return TransportError(Kind::ConnectionError,
                                  QStringLiteral("SocketException: Network is unreachable (OS Error: Network is "
                                                 "unreachable, errno = 101), %1 (%2)")
                                      .arg(hostPortText(url), where),
                                  0, {}, urlText);
        return TransportError(Kind::ConnectionError,
                              QStringLiteral("SocketException: %1, %2 (%3)").arg(qtText, hostPortText(url), where), 0,
                              {}, urlText);
    case QNetworkReply::SslHandshakeFailedError:
        return TransportError(
            Kind::ConnectionError,
            QStringLiteral("SocketException: TLS handshake failed (%1), %2 (%3)").arg(qtText, hostPortText(url), where),
            0, {}, urlText);
    case QNetworkReply::OperationCanceledError:
        return TransportError(Kind::Cancel, QStringLiteral("Request cancelled (%1)").arg(where), 0, {}, urlText);
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return TransportError(Kind::Unknown, QStringLiteral("HttpException: %1 (%2)").arg(qtText, where), 0, {},
                              urlText);
    default: break;
    }
    // The enum is ordered by layer: network codes lie below the proxy range, content and protocol
    // codes above it. The two range tests rely on that order.
    if (code >= QNetworkReply::ProxyConnectionRefusedError && code <= QNetworkReply::UnknownProxyError)
        return TransportError(Kind::ConnectionError,
                              QStringLiteral("SocketException: Proxy failure (%1) (%2)").arg(qtText, where), 0, {},
                              urlText);
    // NoError is 0 and lands here as well, when settle() finds a finished reply that carries no
    // status.
    if (code < QNetworkReply::ProxyConnectionRefusedError)
        return TransportError(Kind::ConnectionError, QStringLiteral("SocketException: %1 (%2)").arg(qtText, where), 0,
                              {}, urlText);
    return TransportError(Kind::Unknown, QStringLiteral("HttpException: %1 (%2)").arg(qtText, where), 0, {}, urlText);
}

// Failures of the transfer itself. Every other error QtNetwork reports for a reply that carries
// a status is only its reading of that status (400 becomes ProtocolInvalidOperationError, 404
// ContentNotFoundError, 407 ProxyAuthenticationRequiredError, ...): the answer arrived whole.
bool isTransferFailure(QNetworkReply::NetworkError code)
{
    // A code missing from this list is treated as a complete answer and left to the status policy,
    // so a code that means a broken transfer has to be named here.
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure: return true;
    default: return false;
    }
}

// What a request writes its answer's body into.
struct DownloadTarget {
    // Where the finished file appears; missing folders on the way are created.
    QString path;
    // May be empty. It gets the bytes received so far and the total, which QtNetwork gives as -1
    // when unknown.
    ProgressCallback progress;
};

// Drives one QNetworkReply: its three time-outs, cancellation, progress and the collection of the
// answer. Lives until the reply has finished; the awaiting coroutine resumes on done().
class Exchange : public QObject {
    Q_OBJECT
public:
    using Outcome = std::variant<Response, TransportError, AppException>;

    Exchange(QNetworkReply *reply, QByteArray method, QUrl url, Timeouts timeouts, StatusPolicy policy, bool hasBody,
             std::optional<DownloadTarget> download, CancelToken cancel)
        : m_reply(reply), m_method(std::move(method)), m_url(std::move(url)), m_timeouts(timeouts), m_policy(policy),
          m_hasBody(hasBody), m_download(std::move(download)), m_cancel(std::move(cancel))
    {
        // The reply becomes a child and is deleted with this object, so the manager must not
        // delete replies itself.
        reply->setParent(this);
        // Each timer fires once and is started again on progress. Precise timers keep the limits
        // exact to the millisecond, where the default coarse type may be off by some percent.
        for (QTimer *t : {&m_connectTimer, &m_sendTimer, &m_receiveTimer}) {
            t->setSingleShot(true);
            t->setTimerType(Qt::PreciseTimer);
        }
        connect(&m_connectTimer, &QTimer::timeout, this, [this] { fail(Kind::ConnectionTimeout); });
        connect(&m_sendTimer, &QTimer::timeout, this, [this] { fail(Kind::SendTimeout); });
        connect(&m_receiveTimer, &QTimer::timeout, this, [this] { fail(Kind::ReceiveTimeout); });

        connect(reply, &QNetworkReply::uploadProgress, this, &Exchange::onUploadProgress);
        connect(reply, &QNetworkReply::requestSent, this, &Exchange::onRequestSent);
        connect(reply, &QNetworkReply::metaDataChanged, this, &Exchange::onResponseActivity);
        connect(reply, &QNetworkReply::readyRead, this, &Exchange::onReadyRead);
        connect(reply, &QNetworkReply::downloadProgress, this, &Exchange::onDownloadProgress);
        connect(reply, &QNetworkReply::finished, this, &Exchange::onFinished);

        // cancel() takes its handlers out of the list before calling them, so removing ours in the
        // destructor cannot stop a round already under way. The QPointer turns such a late call
        // into nothing.
        QPointer<Exchange> self(this);
        m_cancelKey = m_cancel.addHandler([self] {
            if (self)
                self->fail(Kind::Cancel);
        });
        // A token that is already cancelled runs the handler inside addHandler(), and fail() has
        // then settled everything; the connect timer must not start any more.
        if (m_finished)
            return;
        // A limit of 0 or less switches that time-out off; the same holds for sending and
        // receiving.
        if (m_timeouts.connect.count() > 0)
            m_connectTimer.start(m_timeouts.connect);
    }

    // Needed for an Exchange destroyed before it finished, for instance when the waiting coroutine
    // is dropped.
    ~Exchange() override { m_cancel.removeHandler(m_cancelKey); }

    bool isFinished() const { return m_finished; }
    // Moves the outcome out, so it may be called once and not before isFinished() is true.
    Outcome takeOutcome() { return std::move(*m_outcome); }

Q_SIGNALS:
    void done();

private:
    // Phases go forward and never back. A request without a body passes from Connecting straight
    // to Receiving, and so does one whose answer starts before any upload progress.
    enum class Phase { Connecting, Sending, Receiving };

    void enterReceiving()
    {
        // Later calls return here, so the switch of timers happens once; restarting the receive
        // timer is left to onResponseActivity().
        if (m_phase == Phase::Receiving)
            return;
        m_phase = Phase::Receiving;
        m_connectTimer.stop();
        m_sendTimer.stop();
        if (m_timeouts.receive.count() > 0)
            m_receiveTimer.start(m_timeouts.receive);
    }

    void onUploadProgress(qint64 sent, qint64 total)
    {
        // Zero bytes sent prove nothing about the connection, so the connect timer goes on
        // running.
        if (m_finished || sent <= 0)
            return;
        if (m_phase == Phase::Connecting) {
            // The first bytes of the body are out: the connection stands.
            m_connectTimer.stop();
            m_phase = Phase::Sending;
        }
        if (m_phase != Phase::Sending)
            return;
        // With 500 of 500 bytes sent the upload is over and the wait for the answer begins. If the
        // total is unknown, the phase stays Sending until the answer shows a sign of life.
        if (total > 0 && sent >= total) {
            enterReceiving();
            return;
        }
        if (m_hasBody && m_timeouts.send.count() > 0)
            m_sendTimer.start(m_timeouts.send); // restarts: the upload made progress
    }

    // QtNetwork reports the request as sent once its head is out; a body may still be on its way
    // then, and its end is known from the upload progress.
    void onRequestSent()
    {
        if (m_finished)
            return;
        // Without a body the sent head is the whole request, so the wait for the answer starts
        // now.
        if (!m_hasBody) {
            enterReceiving();
            return;
        }
        // If upload progress came first, the phase is already Sending and its timer runs; it is
        // left as it is.
        if (m_phase == Phase::Connecting) {
            m_connectTimer.stop();
            m_phase = Phase::Sending;
            if (m_timeouts.send.count() > 0)
                m_sendTimer.start(m_timeouts.send);
        }
    }

    void onResponseActivity()
    {
        if (m_finished)
            return;
        // The first sign of an answer also ends a Connecting or Sending phase. The restart below
        // makes the receive limit one on silence, not on the whole transfer: with 30 s, a download
        // of ten minutes passes as long as no gap reaches 30 s.
        enterReceiving();
        if (m_timeouts.receive.count() > 0)
            m_receiveTimer.start(m_timeouts.receive);
    }

    void onDownloadProgress(qint64 received, qint64 total)
    {
        if (m_finished)
            return;
        // A report of zero bytes is no sign of an answer and must not stop the connect or send
        // timer.
        if (received > 0)
            onResponseActivity();
        if (m_download && m_download->progress && received > 0) {
            try {
                m_download->progress(received, total);
            } catch (...) {
                // A failing progress observer must not break the transfer or reach the event loop.
            }
        }
    }

    void onReadyRead()
    {
        if (m_finished)
            return;
        onResponseActivity();
        const QByteArray chunk = m_reply->readAll();
        if (chunk.isEmpty())
            return;
        // The place for the body is chosen once, at the first chunk, when the status is known. An
        // accepted answer goes to the file; a refused one is kept in memory, so that its text can
        // travel in the error and the target file stays untouched.
        if (m_download && !m_decidedTarget) {
            m_decidedTarget = true;
            const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // When the file cannot be opened, openFile() has already ended the exchange through
            // fail(), so nothing more may be done with the chunk.
            if (policyAccepts(m_policy, status) && !openFile())
                return;
        }
        if (m_file) {
            if (m_file->write(chunk) != chunk.size()) {
                // The error text is stored before fail(), because fail() settles the outcome at
                // once and settle() reads it.
                m_fileError = m_file->errorString();
                fail(Kind::Unknown);
            }
            return;
        }
        // Reached for ordinary requests and for downloads whose status the policy refuses.
        m_body += chunk;
    }

    bool openFile()
    {
        const QFileInfo info(m_download->path);
        QDir().mkpath(info.absolutePath());
        // QSaveFile writes to a temporary file and puts it in place on commit(), so a broken
        // download leaves an existing file at the path as it was.
        m_file = std::make_unique<QSaveFile>(m_download->path);
        if (!m_file->open(QIODevice::WriteOnly)) {
            // The text is copied before reset() destroys the file object that holds it. If this
            // runs from settle(), m_finished is already true and the fail() below does nothing;
            // settle() then returns the error itself.
            m_fileError = m_file->errorString();
            m_file.reset();
            fail(Kind::Unknown);
            return false;
        }
        return true;
    }

    void fail(Kind reason)
    {
        // The first reason wins: a time-out that fires after a cancel, or after the end, changes
        // nothing.
        if (m_finished || m_abortReason)
            return;
        // The reason must be set before abort(), which emits finished straight away and so runs
        // settle() before it returns.
        m_abortReason = reason;
        m_reply->abort(); // emits finished, which settles the outcome
        // Covers an abort() that emitted nothing, so that the coroutine is woken in any case.
        // Reading m_finished here is possible because DeleteLater keeps this object alive until
        // control is back in the event loop.
        if (!m_finished)
            onFinished();
    }

    QString timeoutMessage(const char *what, milliseconds limit) const
    {
        // Gives, for example, "Connecting timed out after 5000 ms" and the request. The words
        // "timed out" are what socketDetail() looks for, so it adds nothing.
        return QStringLiteral("%1 timed out after %2 ms (%3)")
            .arg(QLatin1String(what))
            .arg(limit.count())
            .arg(describe(m_method, m_url));
    }

    void onFinished()
    {
        // Both the reply's signal and fail() can lead here; the outcome is settled by whichever
        // comes first.
        if (m_finished)
            return;
        // Set before settle(), so that neither a timer, a cancel nor an openFile() failure can
        // start a second end from inside it.
        m_finished = true;
        m_connectTimer.stop();
        m_sendTimer.stop();
        m_receiveTimer.stop();
        m_cancel.removeHandler(m_cancelKey);
        m_outcome.emplace(settle());
        // Without this the temporary file would stay around until this object is deleted; the
        // target path is not touched.
        if (m_file && !std::holds_alternative<Response>(*m_outcome))
            m_file->cancelWriting();
        Q_EMIT done(); // the awaiting coroutine may resume here: nothing of this object is used after
    }

    // Picks the outcome in a fixed order: our own abort, then a failed transfer, then a refused
    // status, then trouble with the file, and last the Response.
    Outcome settle()
    {
        const QString urlText = m_url.toString(QUrl::RemoveUserInfo);
        // Comes first because abort() leaves the reply with a plain "cancelled" error, which would
        // hide a time-out or a file error.
        if (m_abortReason) {
            switch (*m_abortReason) {
            case Kind::ConnectionTimeout:
                return TransportError(Kind::ConnectionTimeout, timeoutMessage("Connecting", m_timeouts.connect), 0, {},
                                      urlText);
            case Kind::SendTimeout:
                return TransportError(Kind::SendTimeout, timeoutMessage("Sending", m_timeouts.send), 0, {}, urlText);
            case Kind::ReceiveTimeout:
                return TransportError(Kind::ReceiveTimeout, timeoutMessage("Receiving", m_timeouts.receive), 0, {},
                                      urlText);
            case Kind::Cancel:
                return TransportError(Kind::Cancel,
                                      QStringLiteral("Request cancelled (%1)").arg(describe(m_method, m_url)), 0, {},
                                      urlText);
            // Among the calls of fail(), just those for file errors use another kind (Unknown), so
            // what arrives here is a write or open failure.
            default: return AppException(QStringLiteral("Не удалось сохранить файл: %1").arg(m_fileError));
            }
        }

        // Whatever is still buffered belongs to the answer.
        if (m_reply->bytesAvailable() > 0) {
            const QByteArray rest = m_reply->readAll();
            // A short answer may not have reached onReadyRead(), so the choice between file and
            // memory is made here if it is still open.
            if (m_download && !m_decidedTarget) {
                m_decidedTarget = true;
                const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (policyAccepts(m_policy, status) && !openFile())
                    return AppException(QStringLiteral("Не удалось сохранить файл: %1").arg(m_fileError));
            }
            if (m_file)
                m_file->write(rest);
            else
                m_body += rest;
        }

        const QNetworkReply::NetworkError code = m_reply->error();
        const QVariant statusAttr = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means no answer. A status along with a transfer failure means the answer broke
        // off, so it must not pass as complete. A 404 is neither: QtNetwork reports an error for
        // it, but the body is whole and the policy decides.
        if (!statusAttr.isValid() || isTransferFailure(code))
            return networkFailure(code, m_reply->errorString(), m_method, m_url);

        Response response;
        response.status = statusAttr.toInt();
        // The reply's URL, which after redirects is the last one and can differ from m_url.
        response.url = m_reply->url();
        for (const auto &pair : m_reply->rawHeaderPairs())
            response.headers.append(Header{pair.first, pair.second});

        // For example, 404 under Success2xx becomes a BadResponse error that carries the status
        // and body, while under Below500 it is returned as a normal Response.
        if (!policyAccepts(m_policy, response.status)) {
            return TransportError(
                Kind::BadResponse,
                QStringLiteral("Status %1 refused (%2)").arg(response.status).arg(describe(m_method, m_url)),
                response.status, m_body, urlText);
        }
        if (m_download) {
            // An accepted answer with an empty body never opened a file; it is opened here so that
            // the download still leaves an empty one.
            if (!m_file && !openFile())
                return AppException(QStringLiteral("Не удалось сохранить файл: %1").arg(m_fileError));
            // The finished file takes its place at the target path here. commit() also fails if an
            // earlier write did, which covers the rest written above.
            if (!m_file->commit())
                return AppException(QStringLiteral("Не удалось сохранить файл: %1").arg(m_file->errorString()));
        } else {
            // For a download Response::body stays empty, as the content is in the file.
            response.body = m_body;
        }
        return response;
    }

    QNetworkReply *m_reply;
    QByteArray m_method;
    QUrl m_url;
    Timeouts m_timeouts;
    StatusPolicy m_policy;
    bool m_hasBody;
    std::optional<DownloadTarget> m_download;
    CancelToken m_cancel;
    // Stays 0 if the token was cancelled before the handler could be stored.
    quint64 m_cancelKey = 0;

    QTimer m_connectTimer, m_sendTimer, m_receiveTimer;
    Phase m_phase = Phase::Connecting;
    // Set when this side ended the request; empty when the reply came to its end by itself.
    std::optional<Kind> m_abortReason;
    bool m_finished = false;
    // True once the body's place is chosen, even if that was memory, so a null m_file alone does
    // not mean undecided.
    bool m_decidedTarget = false;
    // The whole answer of an ordinary request, or the body of a refused download.
    QByteArray m_body;
    std::unique_ptr<QSaveFile> m_file;
    QString m_fileError;
    std::optional<Outcome> m_outcome;
};

struct DeleteLater {
    void operator()(QObject *object) const
    {
        // The coroutine resumes inside done(), with the Exchange and its reply still on the call
        // stack; deleting them directly would destroy objects whose methods have not returned.
        if (object)
            object->deleteLater();
    }
};

QPointer<QNetworkAccessManager> &sharedManagerSlot()
{
    // The QPointer becomes null when the manager is deleted by anyone, so deleteSharedManager()
    // cannot delete it twice and sharedManager() notices that it is gone.
    static QPointer<QNetworkAccessManager> manager;
    return manager;
}

void deleteSharedManager()
{
    delete sharedManagerSlot().data();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// HttpClient

HttpClient::HttpClient(ClientOptions options, QNetworkAccessManager *manager)
    : m_options(std::move(options)), m_manager(manager)
{
}

QNetworkAccessManager *HttpClient::sharedManager()
{
    QPointer<QNetworkAccessManager> &slot = sharedManagerSlot();
    if (!slot) {
        // A child must be created in its parent's thread, so the first call has to come from the
        // application object's thread.
        slot = new QNetworkAccessManager(QCoreApplication::instance());
        // Each reply belongs to its Exchange, which still reads it after finished; the manager
        // must leave it alone.
        slot->setAutoDeleteReplies(false);
        // Deleted while the application object still exists: as one of its children it would go
        // after the application, while its network thread may still be delivering to it.
        qAddPostRoutine(&deleteSharedManager);
    }
    return slot;
}

QUrl HttpClient::resolve(const Request &request) const
{
    QString target = request.path;
    const QUrl asGiven(target);
    // A path with both scheme and host is used as it is and the base URL is ignored; anything else
    // is put behind the base.
    const bool absolute = !asGiven.scheme().isEmpty() && !asGiven.host().isEmpty();
    if (!absolute) {
        QString base = m_options.baseUrl.trimmed();
        if (!target.isEmpty()) {
            // Exactly one slash joins the two: "v1/" and "/users" as well as "v1" and "users" give
            // "v1/users". An empty path leaves the base unchanged, and an empty base gets no slash
            // added.
            const bool baseSlash = base.endsWith(QLatin1Char('/'));
            const bool pathSlash = target.startsWith(QLatin1Char('/'));
            if (baseSlash && pathSlash)
                base.chop(1);
            else if (!baseSlash && !pathSlash && !base.isEmpty())
                base += QLatin1Char('/');
        }
        target = base + target;
    }
    QUrl url(target, QUrl::TolerantMode);
    if (!request.query.isEmpty()) {
        // Keys and values are percent-encoded whole (also "+", "&", "=" and "#"), so a value is
        // never read differently by the server.
        QString query = url.query(QUrl::FullyEncoded);
        // Pairs are added in list order, repeated keys included, behind a query already in the
        // path: "items?a=1" with the pair b, "2 3" ends in "a=1&b=2%203".
        for (const auto &[key, value] : request.query) {
            if (!query.isEmpty())
                query += QLatin1Char('&');
            query += QString::fromLatin1(QUrl::toPercentEncoding(key)) + QLatin1Char('=')
                     + QString::fromLatin1(QUrl::toPercentEncoding(value));
        }
        url.setQuery(query, QUrl::StrictMode);
    }
    return url;
}

namespace {

QCoro::Task<Response> runExchange(QNetworkAccessManager *manager, ClientOptions options, Request request, QUrl url,
                                  std::optional<DownloadTarget> download, CancelToken cancel,
                                  QList<MultipartPart> parts, bool multipart)
{
    // This is a coroutine, so the arguments come by value and live in its frame while it waits,
    // and what it throws reaches the caller when the task is awaited. A URL without scheme or host
    // is turned down before anything is sent.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        throw TransportError(Kind::Unknown,
                             QStringLiteral("Invalid URL '%1' (%2 %3)")
                                 .arg(url.toString(), QString::fromLatin1(request.method), request.path),
                             0, {}, url.toString());
    }
    // The comparisons below are case-sensitive, so "get" has to become "GET" first.
    const QByteArray method = request.method.toUpper();
    // A request cancelled beforehand never reaches the network; from the creation of the Exchange
    // on, its handler takes over.
    if (cancel.isCancelled())
        throw TransportError(Kind::Cancel, QStringLiteral("Request cancelled (%1)").arg(describe(method, url)), 0, {},
                             url.toString());

    QNetworkRequest nr(url);
    // With redirects on, a step from https down to http is still refused. With them off, the 3xx
    // answer itself comes back and is judged by the status policy.
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, request.followRedirects
                                                                  ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                                  : QNetworkRequest::ManualRedirectPolicy);
    // setRawHeader() replaces a header of the same name, so the order sets the precedence: client
    // headers, then the request's, then the bearer token and the content type.
    for (const Header &h : options.headers)
        nr.setRawHeader(h.name, h.value);
    for (const Header &h : request.headers)
        nr.setRawHeader(h.name, h.value);
    const QString token = request.bearerToken.trimmed();
    if (!token.isEmpty())
        nr.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // For a multipart body QtNetwork writes this header with the boundary that separates the
    // parts; a type set here would lack it.
    if (!request.contentType.isEmpty() && !multipart)
        nr.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);

    const Timeouts timeouts = request.timeouts.value_or(options.timeouts);
    const StatusPolicy policy = request.statusPolicy.value_or(options.statusPolicy);

    QNetworkReply *reply = nullptr;
    bool hasBody = false;
    if (multipart) {
        auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        // Owns the parts, and through them the opened files, until the request is sent, so the
        // throw below leaves nothing behind.
        std::unique_ptr<QHttpMultiPart> owned(multiPart);
        for (const MultipartPart &p : parts) {
            QHttpPart part;
            QString disposition = QStringLiteral("form-data; name=") + quoted(p.name);
            if (!p.fileName.isEmpty())
                disposition += QStringLiteral("; filename=") + quoted(p.fileName);
            part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition.toUtf8());
            // Without a given type, a part with a file name is sent as raw bytes and one without
            // as UTF-8 text.
            QString type = p.contentType;
            if (type.isEmpty())
                type = p.fileName.isEmpty() ? QStringLiteral("text/plain; charset=utf-8")
                                            : QStringLiteral("application/octet-stream");
            part.setHeader(QNetworkRequest::ContentTypeHeader, type.toUtf8());
            if (p.filePath.isEmpty()) {
                part.setBody(p.data);
            } else {
                // The file is read during the upload and not loaded beforehand, so it must stay
                // open that long; as a child of the multipart it does.
                auto *file = new QFile(p.filePath, multiPart);
                if (!file->open(QIODevice::ReadOnly))
                    throw TransportError(Kind::Unknown,
                                         QStringLiteral("FileSystemException: Cannot open file, path = '%1' (%2)")
                                             .arg(p.filePath, file->errorString()),
                                         0, {}, url.toString());
                part.setBodyDevice(file);
            }
            multiPart->append(part);
        }
        reply = manager->sendCustomRequest(nr, method, owned.release());
        // The upload reads from the multipart until the end, so it is tied to the reply's
        // lifetime. The unique_ptr gave it up in the call before.
        multiPart->setParent(reply);
        hasBody = true;
    } else if (method == "GET" && request.body.isEmpty()) {
        // A GET or DELETE that does carry a body falls through to the custom request at the end,
        // because the calls used here pass none.
        reply = manager->get(nr);
    } else if (method == "HEAD") {
        reply = manager->head(nr); // QtNetwork then expects no body after the headers
    } else if (method == "DELETE" && request.body.isEmpty()) {
        reply = manager->deleteResource(nr);
    } else if (method == "POST") {
        reply = manager->post(nr, request.body);
        hasBody = !request.body.isEmpty();
    } else if (method == "PUT") {
        reply = manager->put(nr, request.body);
        hasBody = !request.body.isEmpty();
    } else {
        // PATCH and other methods without a call of their own go this way, as do GET and DELETE
        // with a body.
        reply = manager->sendCustomRequest(nr, method, request.body);
        hasBody = !request.body.isEmpty();
    }

    std::unique_ptr<Exchange, DeleteLater> exchange(
        new Exchange(reply, method, url, timeouts, policy, hasBody, std::move(download), std::move(cancel)));
    // The exchange may have ended inside its constructor. done() was emitted then, and waiting for
    // it now would never end.
    if (!exchange->isFinished()) {
        auto finished = qCoro(exchange.get(), &Exchange::done);
        co_await std::move(finished);
    }

    Exchange::Outcome outcome = exchange->takeOutcome();
    if (auto *response = std::get_if<Response>(&outcome))
        co_return std::move(*response);
    // Thrown by its own type, so a caller can catch a transport failure apart from the
    // AppException of a file that could not be saved.
    if (auto *error = std::get_if<TransportError>(&outcome))
        throw *error;
    throw std::get<AppException>(outcome);
}

} // namespace

QCoro::Task<Response> HttpClient::send(Request request) const
{
    QNetworkAccessManager *manager = m_manager ? m_manager.data() : sharedManager();
    const QUrl url = resolve(request);
    // The URL and the token are taken before the request is moved away; arguments of one call are
    // evaluated in no fixed order.
    CancelToken cancel = request.cancel;
    return runExchange(manager, m_options, std::move(request), url, std::nullopt, std::move(cancel), {}, false);
}

QCoro::Task<Response> HttpClient::get(QString path, QList<QPair<QString, QString>> query, Request extra) const
{
    extra.method = "GET";
    extra.path = std::move(path);
    // The pairs given here follow those already in `extra`, while its method and path are
    // replaced.
    extra.query += query;
    return send(std::move(extra));
}

QCoro::Task<Response> HttpClient::head(QString path, Request extra) const
{
    extra.method = "HEAD";
    extra.path = std::move(path);
    // A body left in `extra` is dropped.
    extra.body.clear();
    return send(std::move(extra));
}

namespace {
Request withJson(Request extra, QByteArray method, QString path, const QJsonValue &body)
{
    extra.method = std::move(method);
    extra.path = std::move(path);
    extra.body = jsonBytes(body);
    // A content type set by the caller is kept; JSON is just the default.
    if (extra.contentType.isEmpty())
        extra.contentType = "application/json";
    return extra;
}
} // namespace

QCoro::Task<Response> HttpClient::postJson(QString path, QJsonValue body, Request extra) const
{
    // The value is turned into bytes here, before the request starts; send() then treats them like
    // any other body.
    return send(withJson(std::move(extra), "POST", std::move(path), body));
}

QCoro::Task<Response> HttpClient::patchJson(QString path, QJsonValue body, Request extra) const
{
    return send(withJson(std::move(extra), "PATCH", std::move(path), body));
}

QCoro::Task<Response> HttpClient::putJson(QString path, QJsonValue body, Request extra) const
{
    return send(withJson(std::move(extra), "PUT", std::move(path), body));
}

QCoro::Task<Response> HttpClient::del(QString path, Request extra) const
{
    // A body in `extra` is kept and sent with the DELETE.
    extra.method = "DELETE";
    extra.path = std::move(path);
    return send(std::move(extra));
}

QCoro::Task<Response> HttpClient::postMultipart(QString path, QList<MultipartPart> parts, Request extra) const
{
    // "GET" counts as not chosen, since the parts need a method that carries a body; another one,
    // such as "PUT", is kept. The body of `extra` is not sent, as the parts take its place.
    if (extra.method.isEmpty() || extra.method == "GET")
        extra.method = "POST";
    extra.path = std::move(path);
    QNetworkAccessManager *manager = m_manager ? m_manager.data() : sharedManager();
    const QUrl url = resolve(extra);
    CancelToken cancel = extra.cancel;
    return runExchange(manager, m_options, std::move(extra), url, std::nullopt, std::move(cancel), std::move(parts),
                       true);
}

QCoro::Task<Response> HttpClient::download(QString url, QString targetPath, ProgressCallback progress,
                                           CancelToken cancel, Request extra) const
{
    extra.method = "GET";
    extra.path = std::move(url);
    // The token passed as an argument replaces the one in `extra`, which has no effect on a
    // download.
    extra.cancel = cancel;
    QNetworkAccessManager *manager = m_manager ? m_manager.data() : sharedManager();
    const QUrl resolved = resolve(extra);
    // The target is what makes the Exchange write to disk. On success the content is at the path
    // and the Response has no body; a refused status throws and leaves the path untouched.
    return runExchange(manager, m_options, std::move(extra), resolved,
                       DownloadTarget{std::move(targetPath), std::move(progress)}, std::move(cancel), {}, false);
}

} // namespace verta::http

#include "http_client.moc"
