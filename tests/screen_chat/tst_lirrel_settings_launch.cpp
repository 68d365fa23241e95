#include <QtTest>

#include "app_window_fixture.h"
#include "await_task.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "platform/router/navigation_router.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QQuickWindow>

using namespace verta;
using namespace verta::lirrel;
using testing::AppWindowFixture;
using testing::await;

// The application started over a preference file that holds the Lirrel settings an earlier run
// stored, signed in as Мария: the settings sheet opened from the messenger's app bar shows those
// choices ("Псевдоним" and the five modes), the direct chat is titled by nickname, and a new
// choice writes its own group while the other stored choices stay.
class TstLirrelSettingsAtLaunch : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;

    // Whether the sheet's row <name> is checked; a row below the list's fold is scrolled towards.
    bool rowChecked(const QString &name)
    {
        QQuickItem *row = m_app.item(QStringLiteral("lirrelSettings") + name);
        if (!row) {
            if (QQuickItem *list = m_app.item(QStringLiteral("lirrelSettingsList")))
                m_app.wheel(list, 2);
            return false;
        }
        return row->property("checked").toBool();
    }

    std::optional<QString> stored(const QString &key) const { return m_app.preferences()->getString(key); }

    QStringList channelTitles() const
    {
        QStringList out;
        for (int i = 0;; ++i) {
            QQuickItem *row = m_app.item(QStringLiteral("chatHubChannel_%1").arg(i));
            if (!row)
                return out;
            out.append(row->property("title").toString());
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        {
            // What the earlier run left in the preference file.
            const auto earlier = std::make_shared<prefs::PreferenceStore>(m_app.prefsPath());
            await(saveLirrelNotifySettings(earlier, LirrelNotifySettings{LirrelChatListNotifyMode::off,
                                                                         LirrelChatMessageNotifyMode::always,
                                                                         LirrelIncomingCallNotifyMode::notifyOnly,
                                                                         LirrelIncomingCallNotifyMode::off,
                                                                         LirrelMeetingInviteNotifyMode::inApp}));
            await(saveLirrelDisplayNameMode(earlier, LirrelDisplayNameMode::nickname));
        }
        QVERIFY2(m_app.start(QStringLiteral("ru")), qPrintable(m_app.error()));
        QVERIFY(m_app.signIn(QStringLiteral("maria.ivanova@example.com")));
    }
    void cleanupTestCase() { m_app.stop(); }

    void storedChoicesApplyAtStart()
    {
        m_app.router()->go(QStringLiteral("/chat"));
        QVERIFY(m_app.settledScreen(QStringLiteral("chatHubScreen")));
        QTRY_VERIFY2_WITH_TIMEOUT(channelTitles().contains(QStringLiteral("smirnov4x4")),
                                  qPrintable(channelTitles().join(u", ")), 15000);

        QVERIFY2(m_app.click(QStringLiteral("chatHubSettings")), qPrintable(m_app.error()));
        QTRY_VERIFY(m_app.item(QStringLiteral("lirrelSettingsNickname")));
        QCOMPARE(m_app.item(QStringLiteral("lirrelSettingsNickname"))->property("title").toString(),
                 QStringLiteral("Псевдоним"));
        QVERIFY(m_app.item(QStringLiteral("lirrelSettingsNickname"))->property("checked").toBool());
        QVERIFY(!m_app.item(QStringLiteral("lirrelSettingsFullName"))->property("checked").toBool());
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("lirrel_settings_at_launch")).isEmpty());
        for (const QString &name :
             {QStringLiteral("ChatListOff"), QStringLiteral("ChatMessageAlways"), QStringLiteral("AudioNotifyOnly"),
              QStringLiteral("VideoOff"), QStringLiteral("MeetingInApp")})
            QTRY_VERIFY2_WITH_TIMEOUT(rowChecked(name), qPrintable(name), 10000);

        // A new choice writes its group; the other stored choices stay as they were.
        QVERIFY2(m_app.click(QStringLiteral("lirrelSettingsVideoRing")), qPrintable(m_app.error()));
        QTRY_COMPARE(stored(LirrelNotifyKeys::incomingVideo), std::optional<QString>(QStringLiteral("ring")));
        QCOMPARE(stored(LirrelNotifyKeys::chatList), std::optional<QString>(QStringLiteral("off")));
        QCOMPARE(stored(LirrelNotifyKeys::chatMessage), std::optional<QString>(QStringLiteral("always")));
        QCOMPARE(stored(LirrelNotifyKeys::incomingAudio), std::optional<QString>(QStringLiteral("notifyOnly")));
        QCOMPARE(stored(LirrelNotifyKeys::meetingInvite), std::optional<QString>(QStringLiteral("inApp")));
        QCOMPARE(stored(kLirrelDisplayNameModeKey), std::optional<QString>(QStringLiteral("nickname")));
        QVERIFY(m_app.item(QStringLiteral("lirrelSettingsAudioNotifyOnly"))->property("checked").toBool());
        m_app.keyClick(Qt::Key_Escape);
        QTRY_VERIFY(!m_app.item(QStringLiteral("lirrelSettingsTitle")));
    }
};

VERTA_TEST_CLASS(TstLirrelSettingsAtLaunch)
#include "tst_lirrel_settings_launch.moc"
