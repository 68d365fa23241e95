#include <QtTest>

#include "await_task.h"
#include "chat_fixture.h"
#include "features/chat/data/chat_providers.h"
#include "features/chat/data/chat_repository.h"
#include "features/lirrel/data/lirrel_settings.h"
#include "platform/errors/errors.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "test_registry.h"
#include "test_support.h"

#include <stdexcept>

using namespace verta;
using namespace verta::chat;
using namespace verta::testing;
using lirrel::LirrelDisplayNameMode;

namespace {

// Keeps the order and any repeats, so comparing with a literal list also checks sorting and that
// no channel appears twice.
QStringList idsOf(const QList<ChatChannelSummary> &channels)
{
    QStringList ids;
    for (const ChatChannelSummary &c : channels)
        ids.append(c.id);
    return ids;
}

// Null when the id is absent. The pointer leads into the list passed in; with a temporary list it
// may be used only within the same expression, as in `find(await(...), id)->listTitle()`.
const ChatChannelSummary *find(const QList<ChatChannelSummary> &channels, const QString &id)
{
    for (const ChatChannelSummary &c : channels)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Runs a task that is expected to fail with an E and returns the failure's text. E is named by the
// caller and T follows from the task. The placeholder for a missing E matches no expected text, so
// the comparison fails with a readable message.
template<class E, class T>
QString failureText(QCoro::Task<T> task)
{
    const std::optional<E> e = awaitFailure<E>(std::move(task));
    if (!e)
        return QStringLiteral("<no failure of the expected type>");
    // Chosen at compile time, because standard exceptions such as std::invalid_argument have no
    // text() and the other branch would not compile for them.
    if constexpr (std::is_base_of_v<Error, E>)
        return e->text();
    else
        return QString::fromUtf8(e->what());
}

} // namespace

// The channel half of the repository against the stand-in's chat tables, policies and procedures.
class TstChatChannels : public QObject {
    Q_OBJECT

    ChatStandin m_standin;
    ChatRepository m_repo{std::shared_ptr<prefs::PreferenceStore>()}; // the process-wide client, no push store

private Q_SLOTS:
    void initTestCase() { m_standin.start(this); }
    // QtTest calls this before every test function and again before every row of a data-driven
    // one.
    void init() { m_standin.resetAll(); }

    void signedOutListIsEmptyWithoutRequests()
    {
        QVERIFY(await(m_repo.listMyChannels(LirrelDisplayNameMode::fullName)).isEmpty());
        // resetAll() ended by clearing the request log, so zero means that the call itself sent
        // nothing.
        QCOMPARE(m_standin.server().requests().size(), 0);
    }

    // The procedure's rows in its order, branches and others' channels left out, the direct chat
    // labelled with the peer's name.
    void listsThroughTheProcedure()
    {
        m_standin.signIn(kAlexey);
        const QList<ChatChannelSummary> list = await(m_repo.listMyChannels(LirrelDisplayNameMode::fullName));
        QCOMPARE(idsOf(list), (QStringList{kGeneral, kStaffGroup, kDirectAM}));
        QCOMPARE(find(list, kDirectAM)->peerLabel, std::optional<QString>(QStringLiteral("Иванова Мария")));
        QCOMPARE(find(list, kDirectAM)->listTitle(), QStringLiteral("Иванова Мария"));
        QCOMPARE(find(list, kStaffGroup)->listTitle(), QStringLiteral("Штаб ралли"));
        // One procedure call and no membership read show that the list came from the procedure and
        // not from the fallback reads tested below.
        QCOMPARE(m_standin.restRequests("POST", QStringLiteral("rpc/chat_list_my_channels")), 1);
        QCOMPARE(m_standin.restRequests("GET", QStringLiteral("chat_channel_members")), 0);
        // One profiles read for every peer, and no title written.
        QCOMPARE(m_standin.restRequests("GET", QStringLiteral("profiles")), 1);
        QCOMPARE(m_standin.restRequests("PATCH", QStringLiteral("chat_channels")), 0);
    }

    // A missing procedure, one that answers nothing and one that refuses: the three reads, under
    // the same row policies, sorted by title.
    void fallsBackToParallelReads_data()
    {
        QTest::addColumn<int>("variant");
        QTest::newRow("missing") << 0;
        QTest::newRow("empty list") << 1;
        QTest::newRow("refused") << 2;
        QTest::newRow("not a list") << 3;
    }
    void fallsBackToParallelReads()
    {
        QFETCH(int, variant);
        standin::RestModule &rest = m_standin.rest();
        const QString name = QStringLiteral("chat_list_my_channels");
        // Variant 0 leaves the server without the procedure. The others keep the name registered
        // and change only its answer, so the repository meets a reply it cannot use.
        if (variant == 0)
            rest.unregisterProcedure(name);
        else
            rest.registerProcedure(name, [variant](const QJsonObject &, const QString &) {
                // Variant 2 is an error answer. Variants 1 and 3 succeed, one with an empty array
                // and the other with an object where a list belongs.
                if (variant == 2)
                    return standin::RestModule::errorAnswer(403, QStringLiteral("42501"),
                                                            QStringLiteral("permission denied"));
                return standin::Answer::json(variant == 1 ? QJsonValue(QJsonArray{}) : QJsonValue(QJsonObject{}));
            });
        m_standin.signIn(kMaria);
        // Set up before the call, so that it holds the messages the call writes.
        LogCapture log;
        const QList<ChatChannelSummary> list = await(m_repo.listMyChannels(LirrelDisplayNameMode::nickname));
        // Maria created …006 and is a member of the general chat, the group and the direct chat;
        // created-and-member channels appear once. Sorted by the stored titles, "Личный чат"
        // first, then labelled.
        QCOMPARE(idsOf(list), (QStringList{kDirectAM, kGeneral, kMariasGroup, kStaffGroup}));
        QCOMPARE(find(list, kDirectAM)->peerLabel, std::optional<QString>(QStringLiteral("smirnov4x4")));
        // Only a failed call is logged, which means variants 0 and 2. An empty list or an object
        // is a successful answer: the fallback still runs, but without this line in the log.
        QCOMPARE(log.contains(QStringLiteral("[chat] rpc chat_list_my_channels: ")), variant != 1 && variant != 3);
        // The membership read is the mark of the fallback; the test of the procedure above expects
        // none.
        QCOMPARE(m_standin.restRequests("GET", QStringLiteral("chat_channel_members")), 1);
    }

    void otherMembersChannelsStayHidden()
    {
        m_standin.signIn(kAlexey);
        // Without the procedure the list comes from plain table reads, so here the row policies
        // have to hide Maria's group, not the procedure's own selection.
        m_standin.rest().unregisterProcedure(QStringLiteral("chat_list_my_channels"));
        const QList<ChatChannelSummary> list = await(m_repo.listMyChannels(LirrelDisplayNameMode::fullName));
        QVERIFY(!idsOf(list).contains(kMariasGroup));
        // A hidden row looks like a missing one: reading it gives no value and no failure.
        // Preparing it needs the row, so there the same absence becomes an error.
        QCOMPARE(await(m_repo.getChannel(kMariasGroup)), std::optional<ChatChannelSummary>());
        // Preparing it finds no row, and no membership is made behind the policy's back.
        QCOMPARE(failureText<StateError>(m_repo.prepareChannelForMessaging(kMariasGroup)),
                 QStringLiteral("channel_missing"));
        QVERIFY(!m_standin.isMember(kMariasGroup, kAlexey));
    }

    // The direct chat's row stays neutral; each member's device shows the other's name.
    void directTitleIsNeutralAndEachSideSeesThePeer()
    {
        m_standin.signIn(kAlexey);
        // The name passed in is Ekaterina's as Alexey sees it. It must not reach the shared row,
        // whose title both members read.
        const QString id = await(
            m_repo.createOrOpenDirect(LirrelDisplayNameMode::fullName, QStringLiteral("Попова Екатерина"), kEkaterina));
        QCOMPARE(m_standin.channelRow(id).value(QStringLiteral("title")).toString(), QStringLiteral("Личный чат"));
        QCOMPARE(m_standin.channelRow(id).value(QStringLiteral("direct_pair_key")).toString(),
                 ChatRepository::directPairKey(kAlexey, kEkaterina));
        QVERIFY(m_standin.isMember(id, kAlexey) && m_standin.isMember(id, kEkaterina));
        // Opening a new pair also makes its first branch, with both members in it, so there is a
        // place to write from the start.
        const QList<ChatChannelSummary> branches = await(m_repo.listBranches(id));
        QCOMPARE(branches.size(), 1);
        QCOMPARE(branches.first().title, QStringLiteral("Общение"));
        QVERIFY(m_standin.isMember(branches.first().id, kAlexey)
                && m_standin.isMember(branches.first().id, kEkaterina));

        QCOMPARE(find(await(m_repo.listMyChannels(LirrelDisplayNameMode::fullName)), id)->listTitle(),
                 QStringLiteral("Попова Екатерина"));
        // Signs Alexey out and empties the request log. The counts further down therefore cover
        // Ekaterina's calls only, not the writes that created the chat.
        m_standin.signIn(kEkaterina);
        QCOMPARE(find(await(m_repo.listMyChannels(LirrelDisplayNameMode::fullName)), id)->listTitle(),
                 QStringLiteral("Смирнов Алексей"));
        QCOMPARE(find(await(m_repo.listMyChannels(LirrelDisplayNameMode::nickname)), id)->listTitle(),
                 QStringLiteral("smirnov4x4"));
        // Three lists in two modes and for two members have shown three titles, yet none was
        // written: the labels are made when the list is read.
        QCOMPARE(m_standin.restRequests("PATCH", QStringLiteral("chat_channels")), 0);
        QCOMPARE(m_standin.channelRow(id).value(QStringLiteral("title")).toString(), QStringLiteral("Личный чат"));

        // Opening the pair again, from either side, finds the same row and writes no title.
        QCOMPARE(await(m_repo.createOrOpenDirect(LirrelDisplayNameMode::fullName, QStringLiteral("Алексей"), kAlexey)),
                 id);
        // No new channel row was posted, although this time the pair was opened from the other
        // side and with another name.
        QCOMPARE(m_standin.restRequests("POST", QStringLiteral("chat_channels")), 0);
        QCOMPARE(m_standin.channelRow(id).value(QStringLiteral("title")).toString(), QStringLiteral("Личный чат"));
    }

    void peerLabels_data()
    {
        QTest::addColumn<QJsonObject>("profileChange");
        // Carried as a number and cast back in the test: 0 is the full-name mode, 1 the nickname
        // mode.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("expected");
        // Both name fields count as blank, the last name although it holds a space. The full-name
        // mode then falls back to the nickname instead of showing an empty title.
        const QJsonObject nicknameOnly{{"first_name", ""}, {"last_name", " "}, {"nickname", "maria_trail"}};
        QTest::newRow("nickname only, full-name mode") << nicknameOnly << 0 << "maria_trail";
        QTest::newRow("nickname only, nickname mode") << nicknameOnly << 1 << "maria_trail";
        // With the nickname blank too, the last resort is the peer's id, so the title is never
        // empty.
        QTest::newRow("no names: the peer's id")
            << QJsonObject{{"first_name", ""}, {"last_name", ""}, {"nickname", ""}} << 0 << kMaria;
        // An empty change leaves the demo profile as it is, which gives the ordinary case to
        // compare with.
        QTest::newRow("full name") << QJsonObject{} << 0 << "Иванова Мария";
    }
    void peerLabels()
    {
        QFETCH(QJsonObject, profileChange);
        QFETCH(int, mode);
        QFETCH(QString, expected);
        // Changed in the table itself before anybody signs in, so the first list read already
        // meets the altered profile.
        m_standin.rest().updateRows(
            QStringLiteral("profiles"),
            [](const QJsonObject &r) { return r.value(QStringLiteral("id")).toString() == kMaria; }, profileChange);
        m_standin.signIn(kAlexey);
        const auto list = await(m_repo.listMyChannels(LirrelDisplayNameMode(mode)));
        QCOMPARE(find(list, kDirectAM)->listTitle(), expected);
    }

    // Sergey has no profile row at all, which differs from a profile with blank names: that one is
    // labelled with the id, as in peerLabels(), while here there is no label and listTitle() uses
    // the title stored in the row.
    void peerWithoutProfileKeepsTheStoredTitle()
    {
        const QJsonObject row =
            m_standin.rest().insertRow(QStringLiteral("chat_channels"),
                                       QJsonObject{{"title", "Личный чат"},
                                                   {"slug", "dir-1"},
                                                   {"channel_type", "direct"},
                                                   {"is_public", false},
                                                   {"direct_pair_key", ChatRepository::directPairKey(kAlexey, kSergey)},
                                                   {"created_by", kAlexey}});
        m_standin.signIn(kAlexey);
        const auto list = await(m_repo.listMyChannels(LirrelDisplayNameMode::fullName));
        const ChatChannelSummary *direct = find(list, row.value(QStringLiteral("id")).toString());
        // Stops the test here if the channel is not listed, before the pointer is used.
        QVERIFY(direct);
        QVERIFY(!direct->peerLabel);
        QCOMPARE(direct->listTitle(), QStringLiteral("Личный чат"));
    }

    void refusalsBeforeAnyRequest()
    {
        // Three operations that would write need a session, and without one each fails with the
        // same StateError text.
        QCOMPARE(failureText<StateError>(m_repo.createOrOpenDirect(LirrelDisplayNameMode::fullName, {}, kMaria)),
                 QStringLiteral("not_signed_in"));
        QCOMPARE(failureText<StateError>(m_repo.createGroupChannel({kMaria}, QStringLiteral("x"))),
                 QStringLiteral("not_signed_in"));
        QCOMPARE(failureText<StateError>(m_repo.createBranch(kDirectAM, QStringLiteral("Тема"))),
                 QStringLiteral("not_signed_in"));
        m_standin.signIn(kAlexey);
        // Now that a session exists, the arguments are what is refused: the member's own id as the
        // peer, then a topic of nothing but spaces. Bad arguments arrive as std::invalid_argument,
        // a missing session or channel as StateError, so callers can tell them apart.
        QCOMPARE(
            failureText<std::invalid_argument>(m_repo.createOrOpenDirect(LirrelDisplayNameMode::fullName, {}, kAlexey)),
            QStringLiteral("cannot_chat_with_self"));
        QCOMPARE(failureText<std::invalid_argument>(m_repo.createBranch(kDirectAM, QStringLiteral("   "))),
                 QStringLiteral("empty_topic"));
        QCOMPARE(m_standin.server().requests().size(), 0);
    }

    void defaultBranchIsMadeOnceAndFoundAfter()
    {
        m_standin.signIn(kAlexey);
        // Inserted straight into the table, because createOrOpenDirect() would already have made
        // the first branch and left ensureDefaultDirectBranch() nothing to create.
        const QJsonObject direct =
            m_standin.rest().insertRow(QStringLiteral("chat_channels"),
                                       QJsonObject{{"title", "Личный чат"},
                                                   {"slug", "dir-2"},
                                                   {"channel_type", "direct"},
                                                   {"is_public", false},
                                                   {"direct_pair_key", ChatRepository::directPairKey(kAlexey, kDmitry)},
                                                   {"created_by", kAlexey}});
        const QString id = direct.value(QStringLiteral("id")).toString();
        const QString branch = await(m_repo.ensureDefaultDirectBranch(id));
        QCOMPARE(m_standin.channelRow(branch).value(QStringLiteral("branch_topic")).toString(),
                 QStringLiteral("Общение"));
        QCOMPARE(m_standin.channelRow(branch).value(QStringLiteral("parent_channel_id")).toString(), id);
        // The test added no memberships itself, so both of these come from making the branch.
        QVERIFY(m_standin.isMember(branch, kAlexey) && m_standin.isMember(branch, kDmitry));
        // A second call must find the first branch; the count after it shows that no other was
        // added.
        QCOMPARE(await(m_repo.ensureDefaultDirectBranch(id)), branch);
        QCOMPARE(await(m_repo.listBranches(id)).size(), 1);
        // A second topic is listed after the first (oldest first).
        const QString second = await(m_repo.createBranch(id, QStringLiteral("  Запчасти ")));
        // The spaces around the topic are cut before it is stored: "  Запчасти " becomes
        // "Запчасти".
        QCOMPARE(m_standin.channelRow(second).value(QStringLiteral("title")).toString(), QStringLiteral("Запчасти"));
        QCOMPARE(idsOf(await(m_repo.listBranches(id))), (QStringList{branch, second}));
    }

    void preparesChannelsForMessaging()
    {
        m_standin.signIn(kDmitry);
        // Checked first, so that the membership seen afterwards is known to come from preparing
        // the channel.
        QVERIFY(!m_standin.isMember(kGeneral, kDmitry));
        QCOMPARE(await(m_repo.prepareChannelForMessaging(kGeneral)), kGeneral);
        QVERIFY(m_standin.isMember(kGeneral, kDmitry));
        QCOMPARE(await(m_repo.generalChannelId()), std::optional<QString>(kGeneral));
        // An unknown id gives the same error as a row hidden by the policies.
        QCOMPARE(failureText<StateError>(m_repo.ensureMember(QStringLiteral("no-such-channel"))),
                 QStringLiteral("channel_missing"));

        m_standin.signIn(kMaria);
        // A direct chat opens at its oldest branch; a branch is prepared in place.
        QCOMPARE(await(m_repo.prepareChannelForMessaging(kDirectAM)), kBranchTalk);
        // The result can differ from the id passed in, so callers must go on with the returned
        // one: the direct chat led to its branch …004, while branch …005 stays itself although it
        // is not the oldest.
        QCOMPARE(await(m_repo.prepareChannelForMessaging(kBranchRoute)), kBranchRoute);
    }

    // A member outside the pair cannot get in: the membership procedures refuse (logged, the
    // operation goes on), and the own-membership write that follows is refused and reported.
    void membershipProceduresRefuseOutsiders()
    {
        m_standin.signIn(kDmitry);
        LogCapture log;
        const auto refused =
            awaitFailure<BackendQueryError>(m_repo.syncBranchMembersFromParent(kDirectAM, kBranchTalk));
        QVERIFY(refused);
        // 42501 is PostgreSQL's code for insufficient privilege.
        QCOMPARE(refused->code(), QStringLiteral("42501"));
        // Both lines must be there: the refusal of the first procedure does not keep the second
        // from being tried.
        QVERIFY(log.contains(QStringLiteral("[chat] chat_ensure_direct_pair_members: ")));
        QVERIFY(log.contains(QStringLiteral("[chat] chat_sync_branch_members_from_direct: ")));
        QVERIFY(!m_standin.isMember(kDirectAM, kDmitry));
        QVERIFY(!m_standin.isMember(kBranchTalk, kDmitry));
    }

    void repairsAPairsMembership()
    {
        // Removes Maria from every channel, so both the direct chat and its branches lose her.
        m_standin.rest().deleteRows(QStringLiteral("chat_channel_members"), [](const QJsonObject &r) {
            return r.value(QStringLiteral("user_id")).toString() == kMaria;
        });
        m_standin.signIn(kAlexey);
        // Alexey prepares only the branch, yet afterwards Maria is back in the direct chat above
        // it as well. Preparing a branch mends the pair's membership on both levels.
        QCOMPARE(await(m_repo.prepareChannelForMessaging(kBranchRoute)), kBranchRoute);
        QVERIFY(m_standin.isMember(kDirectAM, kMaria));
        QVERIFY(m_standin.isMember(kBranchRoute, kMaria));
    }

    void createsGroups()
    {
        m_standin.signIn(kEkaterina);
        // The creator's own id is in the list on purpose, and the name holds only spaces. Neither
        // is an error: the id is not written twice and the title falls back to "Чат".
        const QString id = await(m_repo.createGroupChannel({kEkaterina, kDmitry, kMaria}, QStringLiteral("  ")));
        const QJsonObject row = m_standin.channelRow(id);
        QCOMPARE(row.value(QStringLiteral("title")).toString(), QStringLiteral("Чат"));
        QCOMPARE(row.value(QStringLiteral("channel_type")).toString(), QStringLiteral("group"));
        QVERIFY(row.value(QStringLiteral("slug")).toString().startsWith(QStringLiteral("grp-")));
        QCOMPARE(row.value(QStringLiteral("created_by")).toString(), kEkaterina);
        QVERIFY(m_standin.isMember(id, kEkaterina) && m_standin.isMember(id, kDmitry)
                && m_standin.isMember(id, kMaria));
        // Her own id was skipped: three member writes (herself first), not four.
        QCOMPARE(m_standin.restRequests("POST", QStringLiteral("chat_channel_members")), 3);
    }

    void aRefusedMemberStopsTheGroup()
    {
        m_standin.signIn(kEkaterina);
        // The error names the member who could not be added: the fixed word, the id, a colon, then
        // the back end's own reason.
        const QString before = QStringLiteral("member_add_failed:") + kSergey + QLatin1Char(':');
        // Members are added one by one in the order given, so Sergey in the middle splits the list
        // into one done before the failure and one never tried.
        const QString text =
            failureText<StateError>(m_repo.createGroupChannel({kDmitry, kSergey, kMaria}, QStringLiteral("Гонка")));
        QVERIFY2(text.startsWith(before), qPrintable(text));
        // 23503 is PostgreSQL's code for a foreign key violation, which fits a member without a
        // profile row. Either the code or the words will do.
        QVERIFY2(text.contains(QStringLiteral("23503")) || text.contains(QStringLiteral("foreign key")),
                 qPrintable(text));
        // The group and Dmitry remain; Maria was never reached.
        QJsonObject group;
        // The failed call returned no id, so the group it left behind is looked up by its title.
        for (const QJsonValue &r : m_standin.channelRows())
            if (r.toObject().value(QStringLiteral("title")).toString() == u"Гонка")
                group = r.toObject();
        const QString id = group.value(QStringLiteral("id")).toString();
        QVERIFY(!id.isEmpty());
        QVERIFY(m_standin.isMember(id, kDmitry));
        QVERIFY(!m_standin.isMember(id, kMaria));
    }

    void deletesChannels()
    {
        m_standin.signIn(kAlexey);
        // One call removes the whole family. The branches have to go before their parent, because
        // the back end refuses to delete a direct chat that still has some, as the next test
        // shows.
        await(m_repo.deleteOwnedChannel(kDirectAM));
        QVERIFY(m_standin.channelRow(kDirectAM).isEmpty());
        QVERIFY(m_standin.channelRow(kBranchTalk).isEmpty());
        QVERIFY(m_standin.channelRow(kBranchRoute).isEmpty());
        // The branches went first, oldest first, then the direct chat.
        const auto deletes = m_standin.server().requests("DELETE", QStringLiteral("/supabase/rest/v1/chat_channels"));
        QCOMPARE(deletes.size(), 3);
        // The log keeps the order of arrival, and the id of the row to delete stands in the
        // request's query.
        QVERIFY(deletes.at(0).rawQuery.contains(kBranchTalk));
        QVERIFY(deletes.at(1).rawQuery.contains(kBranchRoute));
        QVERIFY(deletes.at(2).rawQuery.contains(kDirectAM));
    }

    void deletionRefusalsReachTheCaller()
    {
        m_standin.signIn(kMaria);
        // Not hers to delete.
        const std::optional<BackendQueryError> e =
            awaitFailure<BackendQueryError>(m_repo.deleteOwnedChannel(kStaffGroup));
        QVERIFY(e);
        // The refusal has to arrive as an error; a delete that quietly matched no row would look
        // like success to the caller.
        QCOMPARE(e->code(), QStringLiteral("42501"));
        QVERIFY(!m_standin.channelRow(kStaffGroup).isEmpty());
        // A direct chat with branches cannot go directly.
        m_standin.signIn(kAlexey);
        // deleteBranch() removes just the row it is given and does not clear branches first as
        // deleteOwnedChannel() does, so the back end's own rule is what answers here.
        const std::optional<BackendQueryError> branches =
            awaitFailure<BackendQueryError>(m_repo.deleteBranch(kDirectAM));
        QVERIFY(branches);
        QVERIFY(branches->message().contains(QStringLiteral("cannot delete direct channel while branches exist")));
    }

    // The hub's list: never the general chat, titled anew when the display-name mode changes.
    void myChannelsProviderFollowsTheMode()
    {
        m_standin.signIn(kAlexey);
        // A store over the fixture's fresh preference file, given to a container of the test's
        // own, so that the mode can be changed and read back here.
        auto store = std::make_shared<prefs::PreferenceStore>(m_standin.preferencesPath());
        state::ProviderContainer container({prefs::preferenceStoreProvider.overrideWithValue(store)});
        auto readList = [&container]() { return await(container.readFuture(myChatChannelsProvider)); };
        // Held until the test ends, so the provider has a listener while the mode changes.
        auto sub = container.listen(myChatChannelsProvider, [](const auto &) {});
        QList<ChatChannelSummary> list = readList();
        // The repository's list for Alexey also holds the general chat; the provider leaves it out
        // and keeps the order of the rest.
        QCOMPARE(idsOf(list), (QStringList{kStaffGroup, kDirectAM}));
        QCOMPARE(find(list, kDirectAM)->listTitle(), QStringLiteral("Иванова Мария"));

        container.read(lirrel::lirrelDisplayNameModeProvider)->setDisplayNameMode(LirrelDisplayNameMode::nickname);
        // Gives an empty title while the list is loading, has no value or lacks the channel, so an
        // old title is not taken for the new one. `state` is a local because the list pointer
        // leads into it.
        const auto directTitle = [&container] {
            const auto state = container.read(myChatChannelsProvider);
            const QList<ChatChannelSummary> *now = state.valueOrNull();
            const ChatChannelSummary *c = now && !state.isLoading() ? find(*now, kDirectAM) : nullptr;
            return c ? c->listTitle() : QString();
        };
        // The list is read again asynchronously, so the title is polled, with events running in
        // between, until it changes.
        QTRY_COMPARE(directTitle(), QStringLiteral("maria_trail"));
        // The new mode is also kept in the preferences, as a word and not as a number.
        QCOMPARE(store->getString(lirrel::kLirrelDisplayNameModeKey),
                 std::optional<QString>(QStringLiteral("nickname")));
    }
};

VERTA_TEST_CLASS(TstChatChannels)
#include "tst_chat_channels.moc"
