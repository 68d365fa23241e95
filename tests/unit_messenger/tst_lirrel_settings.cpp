/*
 * Checks how the Lirrel settings go between modes in memory and texts in a preference file. The
 * first tests cover the load and save functions: which stored texts are understood, what the
 * defaults are, and that a second store on the same file reads what the first wrote. The next ones
 * cover LirrelSettings, which reads the store at construction and afterwards writes each change
 * under its own key, and the two providers that hand out one such object. The last test formats a
 * user's name from a JSON row in both display modes. Each store comes from freshStore() or has a
 * path of its own, so tests do not see each other's values.
 */
#include <QtTest>

#include "await_task.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "test_registry.h"
#include "test_support.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace verta;
using namespace verta::lirrel;

// Lets the mode be a column of the data tables.
Q_DECLARE_METATYPE(verta::lirrel::LirrelDisplayNameMode)

namespace {
using Stored = QHash<QString, QString>; // preference key -> stored text

// Puts the five modes into one text in a fixed order: chat list, chat message, audio calls, video
// calls, meetings. The defaults give "badgeAndPush,notInChat,ring,ring,push". The expected texts
// below depend on this order.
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
    // The folder lives as long as the test object, so files of earlier rows stay in it. Counting
    // up (prefs1.json, prefs2.json) gives each store a path not used before.
    int m_file = 0;

    // Only the path is chosen here and no file is written, so the store starts empty.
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
        // With nothing stored, each setting takes its default; the rows with unreadable texts
        // below end at the same values.
        QTest::newRow("empty store") << Stored{} << "badgeAndPush,notInChat,ring,ring,push"
                                     << LirrelDisplayNameMode::fullName;
        // Each text differs from its default, so a key that was not read would show.
        QTest::newRow("every member by name") << Stored{{"lirrel_notify_chat_list", "off"},
                                                        {"lirrel_notify_chat_message", "always"},
                                                        {"lirrel_notify_incoming_audio", "notifyOnly"},
                                                        {"lirrel_notify_incoming_video", "off"},
                                                        {"lirrel_notify_meeting_invite", "inApp"},
                                                        {"lirrel_display_name_mode", "nickname"}}
                                              << "off,always,notifyOnly,off,inApp" << LirrelDisplayNameMode::nickname;
        // Texts are matched with their letter case. "BADGE" is not taken as badge but falls back
        // to the default badgeAndPush, and "Nickname" to fullName.
        QTest::newRow("letter case differs")
            << Stored{{"lirrel_notify_chat_message", "Always"},
                      {"lirrel_notify_chat_list", "BADGE"},
                      {"lirrel_display_name_mode", "Nickname"}}
            << "badgeAndPush,notInChat,ring,ring,push" << LirrelDisplayNameMode::fullName;
        // An empty text, a trailing space and an unknown word are handled like a missing key,
        // without an error. "fullName" is the mode's name but not its stored text, which is
        // "full_name"; it ends at fullName because that is the default.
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
        // QFETCH is a macro, and the comma in QHash<QString, QString> would split its arguments,
        // so the type needs the alias.
        QFETCH(Stored, stored);
        QFETCH(QString, settings);
        QFETCH(LirrelDisplayNameMode, nameMode);
        const auto store = freshStore();
        // The texts are written directly, past the save functions, since those write only the
        // texts of real modes.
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
        // The reader is created before anything is written and kept for all rounds, so it has to
        // pick up each later write to the file.
        const auto reader = std::make_shared<prefs::PreferenceStore>(writer->filePath());
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k) {
                // Gives the mode number of a field in this round. For v = 1 and k = 2 the fields 0
                // to 4 get 1, 0, 2, 1, 0. The casts below need the modes of each group to be
                // numbered 0 to 2; a group with a fourth mode would need another formula.
                const auto at = [v, k](int field) { return (v + field * k) % 3; };
                const LirrelNotifySettings s{LirrelChatListNotifyMode(at(0)), LirrelChatMessageNotifyMode(at(1)),
                                             LirrelIncomingCallNotifyMode(at(2)), LirrelIncomingCallNotifyMode(at(3)),
                                             LirrelMeetingInviteNotifyMode(at(4))};
                // Each round overwrites all five keys of the round before, so a field left unsaved
                // would keep an old mode and fail the comparison.
                testing::await(saveLirrelNotifySettings(writer, s));
                QCOMPARE(testing::await(loadLirrelNotifySettings(reader)), s);
            }
        testing::await(saveLirrelDisplayNameMode(writer, LirrelDisplayNameMode::nickname));
        // Read as raw text, because this is the form other readers of the file depend on. The
        // stored form of fullName is "full_name", not the name of the mode.
        QCOMPARE(reader->getString(QStringLiteral("lirrel_display_name_mode")), std::optional<QString>("nickname"));
        testing::await(saveLirrelDisplayNameMode(writer, LirrelDisplayNameMode::fullName));
        QCOMPARE(reader->getString(QStringLiteral("lirrel_display_name_mode")), std::optional<QString>("full_name"));
        // Left from the last round, where v = 2 and k = 2 gave the chat list mode 2. Saving the
        // display name twice has not touched it. It is stored although it is the default.
        QCOMPARE(reader->getString(QStringLiteral("lirrel_notify_chat_list")), std::optional<QString>("badgeAndPush"));
    }

    void copyWithKeepsTheRest()
    {
        // The argument names only the fields to change. Those left out keep the value of the
        // object copied, here the defaults.
        const LirrelNotifySettings s =
            LirrelNotifySettings{}.copyWith({.chatMessage = LirrelChatMessageNotifyMode::off,
                                             .incomingVideo = LirrelIncomingCallNotifyMode::notifyOnly});
        QCOMPARE(describe(s), QStringLiteral("badgeAndPush,off,ring,notifyOnly,push"));
    }

    // The settings of the run: read from the store once, at construction; each setter changes its
    // property (its signal, once) and writes its own key only; the current mode or a name of no
    // mode of the group changes and writes nothing.
    void settingsWriteTheirOwnKey_data()
    {
        // The setter and the property are looked up by name at run time, so after a rename these
        // rows still compile and fail only when run.
        QTest::addColumn<QByteArray>("setter");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored"); // the key's text afterwards; empty: nothing changed
        QTest::newRow("chat list") << QByteArray("setChatList") << QByteArray("chatList") << "badge"
                                   << "lirrel_notify_chat_list"
                                   << "badge";
        QTest::newRow("chat message") << QByteArray("setChatMessage") << QByteArray("chatMessage") << "always"
                                      << "lirrel_notify_chat_message"
                                      << "always";
        QTest::newRow("audio calls") << QByteArray("setIncomingAudio") << QByteArray("incomingAudio") << "notifyOnly"
                                     << "lirrel_notify_incoming_audio"
                                     << "notifyOnly";
        QTest::newRow("video calls") << QByteArray("setIncomingVideo") << QByteArray("incomingVideo") << "off"
                                     << "lirrel_notify_incoming_video"
                                     << "off";
        // The starting mode is inApp, so push is a change. It is also the default, yet it must be
        // written: without the write the key would keep inApp.
        QTest::newRow("meetings") << QByteArray("setMeetingInvite") << QByteArray("meetingInvite") << "push"
                                  << "lirrel_notify_meeting_invite"
                                  << "push";
        // The setter takes the mode's name, "fullName", while the file gets "full_name". This is
        // why the table keeps both texts.
        QTest::newRow("display name") << QByteArray("setDisplayName") << QByteArray("displayName") << "fullName"
                                      << "lirrel_display_name_mode"
                                      << "full_name";
        // The rows from here on expect no change. This one and the next set the mode the store
        // already holds.
        QTest::newRow("the stored mode again") << QByteArray("setChatMessage") << QByteArray("chatMessage") << "off"
                                               << "lirrel_notify_chat_message"
                                               << "";
        QTest::newRow("the stored name again")
            << QByteArray("setDisplayName") << QByteArray("displayName") << "nickname"
            << "lirrel_display_name_mode"
            << "";
        // "always" is a mode of chat messages but not of calls, so the name is checked within the
        // setter's own group.
        QTest::newRow("no mode of the group")
            << QByteArray("setIncomingAudio") << QByteArray("incomingAudio") << "always"
            << "lirrel_notify_incoming_audio"
            << "";
        QTest::newRow("letter case differs") << QByteArray("setChatList") << QByteArray("chatList") << "Badge"
                                             << "lirrel_notify_chat_list"
                                             << "";
    }
    void settingsWriteTheirOwnKey()
    {
        QFETCH(QByteArray, setter);
        QFETCH(QByteArray, property);
        QFETCH(QString, mode);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        // Three keys are stored with modes other than the defaults, and the other three are left
        // out. That way the test can tell a key written needlessly from one that was never there.
        const Stored before{{"lirrel_notify_chat_message", "off"},
                            {"lirrel_notify_meeting_invite", "inApp"},
                            {"lirrel_display_name_mode", "nickname"}};
        const auto store = freshStore();
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            store->setString(it.key(), it.value());
        // The settings are read at construction, so the store has to be filled before this line.
        LirrelSettings settings(store);
        QCOMPARE(describe(settings.notifySettings()), QStringLiteral("badgeAndPush,off,ring,ring,inApp"));
        QCOMPARE(settings.displayNameMode(), LirrelDisplayNameMode::nickname);
        const QString shownBefore = settings.property(property.constData()).toString();

        const QMetaProperty meta =
            settings.metaObject()->property(settings.metaObject()->indexOfProperty(property.constData()));
        // The spy listens to the signal declared as the property's NOTIFY. A property that changes
        // but emits some other signal would fail here.
        QSignalSpy notified(&settings, meta.notifySignal());
        // False if there is no invokable method of this name taking a QString. A mode the setter
        // does not accept still gives true, because the call itself took place.
        QVERIFY(QMetaObject::invokeMethod(&settings, setter.constData(), Q_ARG(QString, mode)));

        // The six keys as they should be afterwards: the starting ones, plus or replaced by the
        // one that was set.
        Stored expected = before;
        if (!stored.isEmpty())
            expected.insert(key, stored);
        // Goes through all six keys, not just the changed one. A key outside the expected set must
        // be missing altogether; holding its default text would also fail.
        for (const QString &k :
             {LirrelNotifyKeys::chatList, LirrelNotifyKeys::chatMessage, LirrelNotifyKeys::incomingAudio,
              LirrelNotifyKeys::incomingVideo, LirrelNotifyKeys::meetingInvite, kLirrelDisplayNameModeKey})
            QCOMPARE(store->getString(k),
                     expected.contains(k) ? std::optional<QString>(expected.value(k)) : std::optional<QString>());
        QCOMPARE(notified.count(), stored.isEmpty() ? 0 : 1);
        // The property shows the mode's name and not the stored text: after setting the display
        // name it reads "fullName" while the file holds "full_name".
        QCOMPARE(settings.property(property.constData()).toString(), stored.isEmpty() ? shownBefore : mode);
        // What was written is what a later run reads.
        LirrelSettings again(std::make_shared<prefs::PreferenceStore>(store->filePath()));
        // Built on a new store over the same file, so the value must have reached the file and not
        // just the first store's memory.
        QCOMPARE(again.property(property.constData()).toString(), settings.property(property.constData()).toString());
    }

    // A write the store refuses is logged and leaves the chosen mode for the run.
    void aRefusedWriteKeepsTheChoice()
    {
        // The store's folder is a file: no write can land.
        QFile blocker(m_dir.filePath(QStringLiteral("blocker")));
        // Creates an empty file under the name that the store's path uses as a folder.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const auto store =
            std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QStringLiteral("blocker/prefs.json")));
        // Construction has to succeed although there is nothing to read at this path; the settings
        // then start from the defaults.
        LirrelSettings settings(store);
        // Set up before the setters run, so that it catches what they log.
        const testing::LogCapture log;
        // Both modes differ from their defaults, fullName and ring, so the checks below would
        // notice a setter that went back after the failed write. The failure must not leave the
        // setter as an exception either.
        settings.setDisplayNameMode(LirrelDisplayNameMode::nickname);
        settings.setIncomingVideoMode(LirrelIncomingCallNotifyMode::off);
        QVERIFY(log.contains(QStringLiteral("[lirrel] settings not saved: ")));
        QCOMPARE(settings.displayNameMode(), LirrelDisplayNameMode::nickname);
        QCOMPARE(settings.incomingVideo(), QStringLiteral("off"));
    }

    // Both names answer the one object over the container's preference store.
    void providersShareOneObject()
    {
        const auto store = freshStore();
        // Stored before the first read of a provider, because the object reads the store when it
        // is built.
        store->setString(QStringLiteral("lirrel_notify_chat_list"), QStringLiteral("off"));
        // The override puts the test's store in place of the one the container would make.
        state::ProviderContainer container({prefs::preferenceStoreProvider.overrideWithValue(store)});
        const auto names = container.read(lirrelDisplayNameModeProvider);
        // Compares the two pointers: a change made through one name is seen through the other.
        // With two objects, each would keep its own copy of the modes from its construction.
        QCOMPARE(container.read(lirrelNotifySettingsProvider), names);
        QCOMPARE(names->chatList(), QStringLiteral("off"));
        names->setChatListMode(LirrelChatListNotifyMode::badge);
        // The change reached the very store given to the container.
        QCOMPARE(store->getString(QStringLiteral("lirrel_notify_chat_list")), std::optional<QString>("badge"));
    }

    void displayNames_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("nickname");
        // The full name puts the last name first.
        QTest::newRow("all three") << QJsonObject{{"id", "u1"},
                                                  {"first_name", "Мария"},
                                                  {"last_name", "Иванова"},
                                                  {"nickname", "maria_trail"}}
                                   << "Иванова Мария"
                                   << "maria_trail";
        // The first name is trimmed, and a null last name adds neither text nor a space. With no
        // nickname in the row, the nickname mode falls back to the full name.
        QTest::newRow("first name only") << QJsonObject{{"id", "u1"},
                                                        {"first_name", " Мария "},
                                                        {"last_name", QJsonValue::Null}}
                                         << "Мария"
                                         << "Мария";
        // The fallback works the other way too: with no usable first or last name, the full-name
        // mode shows the trimmed nickname.
        QTest::newRow("nickname only") << QJsonObject{{"id", "u1"}, {"first_name", ""}, {"nickname", " trail "}}
                                       << "trail"
                                       << "trail";
        // Texts of spaces count as missing. When names and nickname are all blank, both modes end
        // at the id.
        QTest::newRow("blank names: the id")
            << QJsonObject{{"id", "u1"}, {"first_name", " "}, {"last_name", ""}, {"nickname", " "}} << "u1"
            << "u1";
        // With no id either, the result is an empty text and not an error.
        QTest::newRow("nothing at all") << QJsonObject{} << ""
                                        << "";
        // First and last names count only as JSON strings, so 42 is left out and the first name
        // stands alone.
        QTest::newRow("a numeric last name is ignored")
            << QJsonObject{{"id", "u1"}, {"first_name", "Ли"}, {"last_name", 42}} << "Ли"
            << "Ли";
        // The nickname is treated differently from the last name above: a number is turned into
        // its digits and used. The same goes for the id in the next row.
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
        // Each row is formatted in both modes, so it also shows what a mode falls back to when its
        // own field is missing.
        QCOMPARE(LirrelUserDisplayName::format(row, LirrelDisplayNameMode::fullName), fullName);
        QCOMPARE(LirrelUserDisplayName::format(row, LirrelDisplayNameMode::nickname), nickname);
    }
};

VERTA_TEST_CLASS(TstLirrelSettings)
#include "tst_lirrel_settings.moc"
