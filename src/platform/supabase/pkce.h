#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace verta::supabase {

// The proof-key code flow (RFC 7636, method S256): the client keeps a random verifier and sends
// only its challenge when it asks for an e-mail link; the code the link brings back is exchanged
// for a session together with the verifier.
struct PkcePair {
    QString verifier;  // 64 random bytes in unpadded base64url (86 characters)
    QString challenge; // base64url(SHA-256(verifier)), unpadded
};

PkcePair generatePkcePair();
QString pkceChallengeS256(const QString &verifier);

// Where the verifier waits for the callback link. It must outlive the process (the link may come
// after a restart), so the application keeps it in OS-protected storage; at most one verifier is
// pending at a time.
class CodeVerifierStorage {
public:
    virtual ~CodeVerifierStorage() = default;
    virtual QCoro::Task<std::optional<QString>> readCodeVerifier() = 0;
    virtual QCoro::Task<void> writeCodeVerifier(QString verifier) = 0;
    virtual QCoro::Task<void> removeCodeVerifier() = 0;
};

// Keeps the verifier in memory only (tests, and clients given no storage).
class MemoryCodeVerifierStorage : public CodeVerifierStorage {
public:
    QCoro::Task<std::optional<QString>> readCodeVerifier() override;
    QCoro::Task<void> writeCodeVerifier(QString verifier) override;
    QCoro::Task<void> removeCodeVerifier() override;
    std::optional<QString> value;
};

} // namespace verta::supabase
