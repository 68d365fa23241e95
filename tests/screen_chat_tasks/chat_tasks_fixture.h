#pragma once

// The running window against the embedded stand-in, signed in as Alexey, with Maria (the other
// member of the demo direct chat) acting through a back-end client of her own over the same
// stand-in: her requests, confirmations and refusals go over HTTP as the application's do.

#include "app_window_fixture.h"
#include "features/chat/data/chat_repository.h"
#include "platform/supabase/supabase_client.h"

#include <QJsonObject>
#include <QPointF>
#include <QString>
#include <memory>

namespace verta::testing {

inline const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
inline const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
inline const QString kEkaterina = QStringLiteral("5e0c1a00-0000-4000-8000-000000000004");
inline const QString kGeneral = QStringLiteral("7a000000-0000-4000-8000-000000000001");
inline const QString kDirectAM = QStringLiteral("7a000000-0000-4000-8000-000000000003");
inline const QString kBranchTalk = QStringLiteral("7a000000-0000-4000-8000-000000000004");
inline const QString kBranchRoute = QStringLiteral("7a000000-0000-4000-8000-000000000005");

// The demo message with the number `n` (…0001 to …0017).
inline QString demoMessage(int n)
{
    return QStringLiteral("7b000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'));
}

class ChatTasksFixture {
public:
    bool start();
    void stop();

    AppWindowFixture &app() { return m_app; }
    // Maria's repository over her own client.
    chat::ChatRepository &maria() { return *m_mariaRepository; }

    // Opens a location and waits for the settled channel screen with its feeds joined.
    bool openChannel(const QString &location);
    // Waits for the bubble of a message to be drawn on the open channel screen. A channel opened
    // on a machine under load can take longer than QtTest's default wait to draw its first page.
    bool waitForBubble(const QString &messageId);
    // The channel screen's controller objects (none while it is not shown).
    QObject *screenObject(const char *property) const;

    // Presses on the centre of a message's bubble and holds it past the long-press time.
    bool longPress(const QString &messageId);
    bool rightClick(const QString &messageId);
    // The pending requests of a message in the stand-in.
    int pendingRequests(const QString &messageId) const;
    bool messageStored(const QString &messageId) const;
    QJsonObject insertMessage(const QString &channel, const QString &user, const QString &body);
    int rpcCalls(const QString &procedure) const;
    // The text input inside the field item `field` has the keyboard focus.
    bool inputFocused(const QString &field) const;

private:
    QPointF bubbleCentre(const QString &messageId);

    AppWindowFixture m_app;
    std::unique_ptr<supabase::SupabaseClient> m_mariaClient;
    std::unique_ptr<chat::ChatRepository> m_mariaRepository;
};

} // namespace verta::testing
