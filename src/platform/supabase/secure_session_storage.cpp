/*
 * Keeps a sign-in session as text in a key-value secret store, spreading it over several entries
 * when it is too long for one. Writing cuts the text, stores the pieces, then a header with their
 * count and digest, then clears surplus parts; reading follows the header back and checks the
 * digest. The session key is thus the switch: it holds either the plain text or the header. Tasks
 * use the object's members after suspending, so the object must outlive them. Below it sits either
 * an adapter to the platform's secure store or a hash in memory.
 */
#include "platform/supabase/secure_session_storage.h"

#include "platform/log/platform_logging.h"
#include "platform/securestorage/secure_store.h"

#include <QCryptographicHash>

namespace verta::supabase {

namespace {

// "<tag> <count> <SHA-256 of the whole, hex>": never the start of a stored session (a JSON object).
const QString kPartsTag = QStringLiteral("verta-parts/1");
// More parts than a session could need: a header naming more is damaged.
constexpr int kMaxParts = 64;

// The hash is taken over the UTF-8 bytes; its 32 bytes become 64 hex digits, the length
// parseHeader() insists on.
QString digestOf(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// For three pieces this gives the tag, "3" and the digest, parted by single spaces. parseHeader()
// splits at the same spaces, so the tag itself must not contain one.
QString partsHeader(qsizetype count, const QString &whole)
{
    return kPartsTag + QLatin1Char(' ') + QString::number(count) + QLatin1Char(' ') + digestOf(whole);
}

struct PartsHeader {
    int count = 0;
    QString digest;
};

// The header's count and digest; none when `text` is a header that does not parse.
std::optional<PartsHeader> parseHeader(const QString &text)
{
    const QStringList fields = text.split(QLatin1Char(' '));
    if (fields.size() != 3 || fields.at(0) != kPartsTag)
        return std::nullopt;
    bool ok = false;
    const int count = fields.at(1).toInt(&ok);
    // A count below 2 is refused because write() stores a single piece as plain text, without a
    // header.
    if (!ok || count < 2 || count > kMaxParts || fields.at(2).size() != 64)
        return std::nullopt;
    return PartsHeader{count, fields.at(2)};
}

// Looks at the tag alone, so a header with a damaged count or digest is still recognised, and
// read() answers none instead of handing it out as a session.
bool isPartsHeader(const QString &text)
{
    return text.startsWith(kPartsTag + QLatin1Char(' '));
}

} // namespace

// A failure in the wrapped store is rethrown by the co_await and so reaches the caller; write()
// and remove() pass failures on the same way.
QCoro::Task<std::optional<QString>> ProtectedSecretStore::read(QString key)
{
    auto task = m_store->read(std::move(key));
    std::optional<QString> value = co_await std::move(task);
    co_return value;
}

QCoro::Task<void> ProtectedSecretStore::write(QString key, QString value)
{
    auto task = m_store->write(std::move(key), std::move(value));
    co_await std::move(task);
}

QCoro::Task<void> ProtectedSecretStore::remove(QString key)
{
    auto task = m_store->remove(std::move(key));
    co_await std::move(task);
}

// A UTF-8 character takes at most 4 bytes, so with this lower limit every piece can hold any
// character and still keep to m_partBytes.
SecureSessionStorage::SecureSessionStorage(std::shared_ptr<SecretKeyValueStore> store, QString keyPrefix,
                                           qsizetype partBytes)
    : m_store(std::move(store)), m_prefix(std::move(keyPrefix)), m_partBytes(std::max<qsizetype>(partBytes, 4))
{
}

std::shared_ptr<SecureSessionStorage>
SecureSessionStorage::inProtectedStorage(std::shared_ptr<securestorage::SecureStore> store)
{
    return std::make_shared<SecureSessionStorage>(std::make_shared<ProtectedSecretStore>(std::move(store)));
}

// With maxBytes 4, "aé€" becomes "aé" and "€": the first two take 1 + 2 bytes, and the third would
// bring the sum to 6. Empty text gives one empty piece, so write() stores it as a plain entry.
QStringList SecureSessionStorage::splitUtf8(const QString &text, qsizetype maxBytes)
{
    QStringList pieces;
    qsizetype start = 0;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text.at(i).unicode();
        qsizetype units = 1;
        qsizetype size = c < 0x80 ? 1 : c < 0x800 ? 2 : 3; // a lone surrogate is written as U+FFFD
        // A surrogate pair is stepped over as one character of 4 bytes, so no cut falls between
        // its halves, which could not be encoded separately.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            units = 2;
            size = 4;
        }
        // Requiring i > start rules out empty pieces: a character larger than maxBytes gets a
        // piece of its own and the loop still advances.
        if (bytes + size > maxBytes && i > start) {
            pieces.append(text.mid(start, i - start));
            start = i;
            bytes = 0;
        }
        bytes += size;
        i += units;
    }
    pieces.append(text.mid(start));
    return pieces;
}

QCoro::Task<std::optional<QString>> SecureSessionStorage::read()
{
    auto readHead = m_store->read(sessionKey());
    const std::optional<QString> head = co_await std::move(readHead);
    // An absent entry and a plain session both go back as they are; only a header leads on to the
    // parts.
    if (!head || !isPartsHeader(*head))
        co_return head;
    const std::optional<PartsHeader> header = parseHeader(*head);
    if (!header) {
        qCWarning(lcSupabase).noquote() << QStringLiteral("stored session header unreadable, ignored");
        co_return std::nullopt;
    }
    QString whole;
    for (int i = 0; i < header->count; ++i) {
        auto readPart = m_store->read(sessionPartKey(i));
        const std::optional<QString> part = co_await std::move(readPart);
        if (!part) {
            qCWarning(lcSupabase).noquote()
                << QStringLiteral("stored session incomplete (part %1 of %2 missing), ignored")
                       .arg(i + 1)
                       .arg(header->count);
            co_return std::nullopt;
        }
        whole += *part;
    }
    // Catches a mixed set, such as a new part 0 beside old parts 1 and 2 under the old header
    // after an interrupted write.
    if (digestOf(whole) != header->digest) {
        qCInfo(lcSupabase).noquote() << QStringLiteral("stored session parts do not belong together, ignored");
        co_return std::nullopt;
    }
    co_return whole;
}

QCoro::Task<void> SecureSessionStorage::write(QString value)
{
    const QStringList pieces = splitUtf8(value, m_partBytes);
    // The plain value replaces any old header before the parts go. In the other order, an
    // interruption would leave a header naming parts already removed.
    if (pieces.size() == 1) {
        auto writeWhole = m_store->write(sessionKey(), value);
        co_await std::move(writeWhole);
        auto clean = removePartsFrom(0);
        co_await std::move(clean);
        co_return;
    }
    // The pieces first, the header last: until the header names them, the set reads as none
    // (or as the earlier value, while its digest still matches).
    for (int i = 0; i < pieces.size(); ++i) {
        auto writePart = m_store->write(sessionPartKey(i), pieces.at(i));
        co_await std::move(writePart);
    }
    // This single write makes the new set current; an earlier plain session stays readable up to
    // here.
    auto writeHeader = m_store->write(sessionKey(), partsHeader(pieces.size(), value));
    co_await std::move(writeHeader);
    auto clean = removePartsFrom(int(pieces.size()));
    co_await std::move(clean);
}

// Once the session key is gone nothing refers to the parts, so an interruption from here on
// already reads as no session.
QCoro::Task<void> SecureSessionStorage::remove()
{
    auto removeHead = m_store->remove(sessionKey());
    co_await std::move(removeHead);
    auto clean = removePartsFrom(0);
    co_await std::move(clean);
}

// Parts are written from 0 up, so those left over lie together from `first` on. They are removed
// from the last down: an interrupted removal still leaves a run that starts at `first`.
QCoro::Task<void> SecureSessionStorage::removePartsFrom(int first)
{
    // The interface cannot list keys, so the end is found by reading until a part is missing. With
    // `first` 3 and old parts 3 and 4 left, `end` becomes 5, and part 4 goes before part 3.
    int end = first;
    while (end < kMaxParts) {
        auto probe = m_store->read(sessionPartKey(end));
        const std::optional<QString> part = co_await std::move(probe);
        if (!part)
            break;
        ++end;
    }
    for (int i = end - 1; i >= first; --i) {
        auto removePart = m_store->remove(sessionPartKey(i));
        co_await std::move(removePart);
    }
}

// The verifier is one plain entry under its own key, not split, and writing or removing the
// session leaves it alone.
QCoro::Task<std::optional<QString>> SecureSessionStorage::readCodeVerifier()
{
    co_return co_await m_store->read(codeVerifierKey());
}

QCoro::Task<void> SecureSessionStorage::writeCodeVerifier(QString verifier)
{
    co_await m_store->write(codeVerifierKey(), std::move(verifier));
}

QCoro::Task<void> SecureSessionStorage::removeCodeVerifier()
{
    co_await m_store->remove(codeVerifierKey());
}

QCoro::Task<std::optional<QString>> MemorySecretKeyValueStore::read(QString key)
{
    // A missing key gives none, while a stored empty string comes back as a value.
    const auto it = values.constFind(key);
    if (it == values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemorySecretKeyValueStore::write(QString key, QString value)
{
    values.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecretKeyValueStore::remove(QString key)
{
    values.remove(key);
    co_return;
}

} // namespace verta::supabase
