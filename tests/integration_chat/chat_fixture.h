#pragma once

// The stand-in back end on loopback with the process-wide back-end client and a fresh preference
// file for every test; demo members sign in by id.

#include "chat_backend.h"
#include "rest_module.h"
#include "standin_server.h"

#include "platform/state/app_container.h"
#include "platform/state/provider_container.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace verta::testing {

inline const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
inline const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
inline const QString kDmitry = QStringLiteral("5e0c1a00-0000-4000-8000-000000000003");
inline const QString kEkaterina = QStringLiteral("5e0c1a00-0000-4000-8000-000000000004");
inline const QString kSergey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000005"); // no profile row

inline const QString kGeneral = QStringLiteral("7a000000-0000-4000-8000-000000000001");
inline const QString kStaffGroup = QStringLiteral("7a000000-0000-4000-8000-000000000002"); // Alexey's
inline const QString kDirectAM = QStringLiteral("7a000000-0000-4000-8000-000000000003");   // Alexey|Maria
inline const QString kBranchTalk = QStringLiteral("7a000000-0000-4000-8000-000000000004"); // its oldest branch
inline const QString kBranchRoute = QStringLiteral("7a000000-0000-4000-8000-000000000005");
inline const QString kMariasGroup = QStringLiteral("7a000000-0000-4000-8000-000000000006"); // Alexey not in it

class ChatStandin {
public:
    void start(QObject *owner);
    // Demo data back, the chat procedures as shipped, signed out, a fresh preference file.
    void resetAll();
    void signIn(const QString &memberId);
    void signOut();

    standin::StandinServer &server() const { return *m_server; }
    standin::RestModule &rest() const { return *m_rest; }
    standin::ChatServiceModule &chatService() const { return *m_chat; }

    QJsonObject channelRow(const QString &id) const;
    QJsonArray channelRows() const { return m_rest->rows(QStringLiteral("chat_channels")); }
    bool isMember(const QString &channelId, const QString &userId) const;
    // Requests of `method` received below "/supabase/rest/v1/<path>".
    int restRequests(const QByteArray &method, const QString &path) const;
    QString accessToken() const;
    QString preferencesPath() const { return m_dir->filePath(QStringLiteral("prefs.json")); }

private:
    standin::StandinServer *m_server = nullptr;
    standin::RestModule *m_rest = nullptr;
    standin::ChatServiceModule *m_chat = nullptr;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<state::ProviderContainer> m_container;
    std::optional<app::AppContainerScope> m_scope; // after the container: it goes first
};

} // namespace verta::testing
