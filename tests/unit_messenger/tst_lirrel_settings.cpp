#include <QtTest>

#include "await_task.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "platform/async/async_utils.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "test_registry.h"

#include <QTemporaryDir>

using namespace verta;
using namespace verta::lirrel;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(verta::lirrel::LirrelDisplayNameMode)

namespace {
using Stored = QHash<QString, QString>; // preference key -> stored text

QString describe(const LirrelNotifySettings &s)
{
    return QStringList{modeName(s.chatList), modeName(s.chatMessage), modeName(s.incomingAudio),
                       modeName(s.incomingVideo), modeName(s.meetingInvite)}
        .join(QLatin1Char(','));
}
} // namespace

// The Lirrel settings in the shared preference file, and their state holders.
class TstLirrelSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_file = 0;

    std::shared_ptr<prefs::PreferenceStore> freshStore()
    {
        return std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QStringLiteral("prefs%1.json").arg(++m_file)));
    }

private Q_SLOTS:
    void storedTexts_data()
    {
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<LirrelDisplayNameMode>("nameMode");
        QTest::newRow("empty store") << Stored{} << "badgeAndPush,notInChat,ring,ring,push"
                                     << LirrelDisplayNameMode::fullName;
        QTest::newRow("every member by name") << Stored{{"lirrel_notify_chat_list", "off"},
                                                        {"lirrel_notify_chat_message", "always"},
                                                        {"lirrel_notify_incoming_audio", "notifyOnly"},
                                                        {"lirrel_notify_incoming_video", "off"},
                                                        {"lirrel_notify_meeting_invite", "inApp"},
                                                        {"lirrel_display_name_mode", "nickname"}}
                                              << "off,always,notifyOnly,off,inApp" << LirrelDisplayNameMode::nickname;
        QTest::newRow("letter case differs")
            << Stored{{"lirrel_notify_chat_message", "Always"},
                      {"lirrel_notify_chat_list", "BADGE"},
                      {"lirrel_display_name_mode", "Nickname"}}
            << "badgeAndPush,notInChat,ring,ring,push" << LirrelDisplayNameMode::fullName;
        QTest::newRow("unknown texts") << Stored{{"lirrel_notify_chat_message", "loud"},
                                                 {"lirrel_notify_incoming_video", ""},
                                                 {"lirrel_notify_meeting_invite", "push "},
                                                 {"lirrel_display_name_mode", "fullName"}}
                                       << "badgeAndPush,notInChat,ring,ring,push" << LirrelDisplayNameMode::fullName;
        QTest::newRow("stored display names")
            << Stored{{"lirrel_display_name_mode", "full_name"}} << "badgeAndPush,notInChat,ring,ring,push"
            << LirrelDisplayNameMode::fullName;
    }
    void storedTexts()
    {
        QFETCH(Stored, stored);
        QFETCH(QString, settings);
        QFETCH(LirrelDisplayNameMode, nameMode);
        const auto store = freshStore();
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            store->setString(it.key(), it.value());
        QCOMPARE(describe(testing::await(loadLirrelNotifySettings(store))), settings);
        QCOMPARE(testing::await(loadLirrelDisplayNameMode(store)), nameMode);
    }

    // Settings written by one store are read back by another over the same file, as the
    // background entry reads what the application wrote. The nine combinations give every field
    // each of its values with every value of each other field.
    void settingsSurviveASecondReader()
    {
        const auto writer = freshStore();
        const auto reader = std::make_shared<prefs::PreferenceStore>(writer->filePath());
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k) {
                const auto at = [v, k](int field) { return (v + field * k) % 3; };
                const LirrelNotifySettings s{LirrelChatListNotifyMode(at(0)), LirrelChatMessageNotifyMode(at(1)),
                                             LirrelIncomingCallNotifyMode(at(2)), LirrelIncomingCallNotifyMode(at(3)),
                                             LirrelMeetingInviteNotifyMode(at(4))};
                testing::await(saveLirrelNotifySettings(writer, s));
                QCOMPARE(testing::await(loadLirrelNotifySettings(reader)), s);
            }
        testing::await(saveLirrelDisplayNameMode(writer, LirrelDisplayNameMode::nickname));
        QCOMPARE(reader->getString(QStringLiteral("lirrel_display_name_mode")), std::optional<QString>("nickname"));
        testing::await(saveLirrelDisplayNameMode(writer, LirrelDisplayNameMode::fullName));
        QCOMPARE(reader->getString(QStringLiteral("lirrel_display_name_mode")), std::optional<QString>("full_name"));
        QCOMPARE(reader->getString(QStringLiteral("lirrel_notify_chat_list")), std::optional<QString>("badgeAndPush"));
    }

    void copyWithKeepsTheRest()
    {
        const LirrelNotifySettings s =
            LirrelNotifySettings{}.copyWith({.chatMessage = LirrelChatMessageNotifyMode::off,
                                             .incomingVideo = LirrelIncomingCallNotifyMode::notifyOnly});
        QCOMPARE(describe(s), QStringLiteral("badgeAndPush,off,ring,notifyOnly,push"));
    }

    // The holders show the stored settings: at once when the store is open already (as in the
    // application, where it opens at launch), after the defaults when it opens later.
    void holdersLoadTheStore_data()
    {
        QTest::addColumn<bool>("storeOpensLater");
        QTest::newRow("store open") << false;
        QTest::newRow("store opens later") << true;
    }
    void holdersLoadTheStore()
    {
        QFETCH(bool, storeOpensLater);
        const auto store = freshStore();
        store->setString(QStringLiteral("lirrel_notify_chat_message"), QStringLiteral("off"));
        store->setString(QStringLiteral("lirrel_notify_meeting_invite"), QStringLiteral("inApp"));
        store->setString(QStringLiteral("lirrel_display_name_mode"), QStringLiteral("nickname"));
        state::ProviderContainer container({prefs::sharedPreferencesProvider.overrideWith(
            [store, storeOpensLater](state::Ref) -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> {
                if (storeOpensLater)
                    co_await async::delay(30ms);
                co_return store;
            })});
        if (storeOpensLater) {
            // The store's provider is still opening: the defaults until it has.
            QCOMPARE(container.read(lirrelNotifySettingsProvider), LirrelNotifySettings{});
            QCOMPARE(container.read(lirrelDisplayNameModeProvider), LirrelDisplayNameMode::fullName);
        } else {
            testing::await(container.readFuture(prefs::sharedPreferencesProvider));
        }
        QTRY_VERIFY(container.notifier(lirrelNotifySettingsProvider)->loaded());
        QTRY_VERIFY(container.notifier(lirrelDisplayNameModeProvider)->loaded());
        QCOMPARE(describe(container.read(lirrelNotifySettingsProvider)),
                 QStringLiteral("badgeAndPush,off,ring,ring,inApp"));
        QCOMPARE(container.read(lirrelDisplayNameModeProvider), LirrelDisplayNameMode::nickname);

        // A later choice writes its own group and keeps the stored others.
        const auto settings = container.notifier(lirrelNotifySettingsProvider);
        testing::await(
            settings->update(settings->state().copyWith({.incomingVideo = LirrelIncomingCallNotifyMode::notifyOnly})));
        QCOMPARE(describe(testing::await(loadLirrelNotifySettings(store))),
                 QStringLiteral("badgeAndPush,off,ring,notifyOnly,inApp"));
    }

    // A change made while the first load still runs is neither overwritten by that load nor lost.
    void anEarlyChangeWinsOverTheFirstLoad()
    {
        const auto store = freshStore();
        store->setString(QStringLiteral("lirrel_notify_chat_list"), QStringLiteral("off"));
        store->setString(QStringLiteral("lirrel_display_name_mode"), QStringLiteral("nickname"));
        auto release = std::make_shared<bool>(false);
        state::ProviderContainer container({prefs::sharedPreferencesProvider.overrideWith(
            [store, release](state::Ref) -> QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> {
                while (!*release)
                    co_await async::delay(10ms);
                co_return store;
            })});
        const auto settings = container.notifier(lirrelNotifySettingsProvider);
        const auto names = container.notifier(lirrelDisplayNameModeProvider);
        const LirrelNotifySettings chosen =
            LirrelNotifySettings{}.copyWith({.chatList = LirrelChatListNotifyMode::badge});
        auto updating = settings->update(chosen);
        auto setting = names->setMode(LirrelDisplayNameMode::fullName); // equal to the state: nothing
        auto setting2 = names->setMode(LirrelDisplayNameMode::nickname);
        auto setting3 = names->setMode(LirrelDisplayNameMode::fullName);
        QCOMPARE(container.read(lirrelNotifySettingsProvider), chosen);
        *release = true;
        testing::await(std::move(updating));
        testing::await(std::move(setting));
        testing::await(std::move(setting2));
        testing::await(std::move(setting3));
        QTRY_VERIFY(settings->loaded() && names->loaded());
        QCOMPARE(container.read(lirrelNotifySettingsProvider), chosen);
        QCOMPARE(container.read(lirrelDisplayNameModeProvider), LirrelDisplayNameMode::fullName);
        QCOMPARE(store->getString(QStringLiteral("lirrel_notify_chat_list")), std::optional<QString>("badge"));
        QCOMPARE(store->getString(QStringLiteral("lirrel_display_name_mode")), std::optional<QString>("full_name"));
    }

    void settingTheCurrentModeWritesNothing()
    {
        const auto store = freshStore();
        state::ProviderContainer container({prefs::sharedPreferencesProvider.overrideWithValue(store)});
        const auto names = container.notifier(lirrelDisplayNameModeProvider);
        QTRY_VERIFY(names->loaded());
        testing::await(names->setMode(LirrelDisplayNameMode::fullName));
        QVERIFY(!store->containsKey(QStringLiteral("lirrel_display_name_mode")));
        testing::await(names->setMode(LirrelDisplayNameMode::nickname));
        QCOMPARE(store->getString(QStringLiteral("lirrel_display_name_mode")), std::optional<QString>("nickname"));
    }

    void displayNames_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("nickname");
        QTest::newRow("all three") << QJsonObject{{"id", "u1"},
                                                  {"first_name", "Мария"},
                                                  {"last_name", "Иванова"},
                                                  {"nickname", "maria_trail"}}
                                   << "Иванова Мария"
                                   << "maria_trail";
        QTest::newRow("first name only") << QJsonObject{{"id", "u1"},
                                                        {"first_name", " Мария "},
                                                        {"last_name", QJsonValue::Null}}
                                         << "Мария"
                                         << "Мария";
        QTest::newRow("nickname only") << QJsonObject{{"id", "u1"}, {"first_name", ""}, {"nickname", " trail "}}
                                       << "trail"
                                       << "trail";
        QTest::newRow("blank names: the id")
            << QJsonObject{{"id", "u1"}, {"first_name", " "}, {"last_name", ""}, {"nickname", " "}} << "u1"
            << "u1";
        QTest::newRow("nothing at all") << QJsonObject{} << ""
                                        << "";
        QTest::newRow("a numeric last name is ignored")
            << QJsonObject{{"id", "u1"}, {"first_name", "Ли"}, {"last_name", 42}} << "Ли"
            << "Ли";
        QTest::newRow("a numeric nickname shows its digits") << QJsonObject{{"id", "u1"}, {"nickname", 4242}} << "4242"
                                                             << "4242";
        QTest::newRow("numeric id") << QJsonObject{{"id", 17}} << "17"
                                    << "17";
    }
    void displayNames()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, fullName);
        QFETCH(QString, nickname);
        QCOMPARE(LirrelUserDisplayName::format(row, LirrelDisplayNameMode::fullName), fullName);
        QCOMPARE(LirrelUserDisplayName::format(row, LirrelDisplayNameMode::nickname), nickname);
    }
};

VERTA_TEST_CLASS(TstLirrelSettings)
#include "tst_lirrel_settings.moc"
