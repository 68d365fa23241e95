/*
 * Derives a one-time verifier with its challenge and keeps a verifier in memory through coroutines
 * that finish without suspending.
 */
#include "platform/supabase/pkce.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace verta::supabase {

namespace {
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
}

PkcePair generatePkcePair()
{
    // The fill writes whole 32-bit words, so the length must stay a multiple of 4 or the last
    // bytes remain uninitialised.
    QByteArray bytes(64, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    PkcePair pair;
    pair.verifier = QString::fromLatin1(bytes.toBase64(kBase64Url));
    pair.challenge = pkceChallengeS256(pair.verifier);
    return pair;
}

QString pkceChallengeS256(const QString &verifier)
{
    // The hash covers the verifier's characters, not the 64 raw bytes behind them.
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256).toBase64(kBase64Url));
}

QCoro::Task<std::optional<QString>> MemoryCodeVerifierStorage::readCodeVerifier()
{
    co_return value;
}

QCoro::Task<void> MemoryCodeVerifierStorage::writeCodeVerifier(QString verifier)
{
    value = std::move(verifier);
    co_return;
}

QCoro::Task<void> MemoryCodeVerifierStorage::removeCodeVerifier()
{
    value.reset();
    co_return;
}

} // namespace verta::supabase
