/*
 * Checks what the chat hub shows for a given state of the channel list. channelArea() puts a
 * ready-made AsyncValue in place of the channels provider, builds ChatHubScreenState on that
 * container and reads back the area, the row model and the direct chats. The error sentence and
 * the branch link come from static functions, so their tests need no container.
 */
#include <QtTest>

#include "container_scope.h"
#include "features/chat/data/chat_providers.h"
#include "screens/chat_hub/controllers/chat_hub_models.h"
#include "screens/chat_hub/controllers/chat_hub_screen_state.h"
#include "platform/errors/errors.h"
#include "test_registry.h"

using namespace verta;
using namespace verta::chat;
using Area = ChatHubScreenState::ChannelArea;

using HubListValue = verta::state::AsyncValue<QList<verta::chat::ChatChannelSummary>>;
// Both types are used as test columns, which QtTest stores by metatype; the declarations have to
// stand at global scope and before that use.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(HubListValue)

namespace {
// Sets just the fields these tests look at; the others keep their defaults.
ChatChannelSummary summary(const QString &id, const QString &type, const QString &title)
{
    ChatChannelSummary c;
    c.id = id;
    c.channelType = type;
    c.title = title;
    return c;
}
} // namespace

// The hub's channel area over the states of the channel list, and the text of a failed list.
class TstChatHubState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void channelArea_data()
    {
        using Value = HubListValue;
        QTest::addColumn<Value>("value");
        // The area is kept as an int, so the enum needs no metatype; both sides are cast for the
        // comparison.
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("rows");
        // The direct chat has an empty title on purpose and must stay second: channelArea() reads
        // row 1 and expects the model to supply a title.
        const QList<ChatChannelSummary> two{
            summary(QStringLiteral("g1"), QStringLiteral("group"), QStringLiteral("Штаб")),
            summary(QStringLiteral("d1"), QStringLiteral("direct"), QString())};
        const auto failure = std::make_exception_ptr(StateError(QStringLiteral("not_signed_in")));
        QTest::newRow("first load") << Value::loading() << int(Area::Loading) << 0;
        QTest::newRow("failed with no list") << Value::error(failure) << int(Area::Error) << 0;
        // There is no list to fall back on, so the new load hides the old error.
        QTest::newRow("reloading after a failure") << Value::error(failure).asLoading() << int(Area::Loading) << 0;
        QTest::newRow("empty") << Value::data({}) << int(Area::Empty) << 0;
        QTest::newRow("listed") << Value::data(two) << int(Area::List) << 2;
        QTest::newRow("reloading keeps the list") << Value::data(two).asLoading() << int(Area::List) << 2;
        // The value is an error that still carries the earlier list, and the list wins over the
        // error.
        QTest::newRow("failed reload keeps the list")
            << Value::error(failure).withPreviousValue(Value::data(two)) << int(Area::List) << 2;
    }

    // A list at hand stays while the list reloads and after a reload fails; with none, the area
    // shows progress, then the error.
    void channelArea()
    {
        QFETCH(HubListValue, value);
        QFETCH(int, area);
        QFETCH(int, rows);
        // The override must be in place before the hub is built on the container. The scope is
        // declared first, so it is destroyed last and the hub never outlives its container.
        testing::ContainerScope scope({myChatChannelsProvider.overrideWithValue(value)});
        ChatHubScreenState hub(scope.container());
        QCOMPARE(int(hub.channelArea()), area);
        QCOMPARE(hub.channels()->rowCount(), rows);
        // Applies to the rows that have the two-channel list; in the others there is no index 1 to
        // read.
        if (rows == 2) {
            QCOMPARE(hub.channels()->data(hub.channels()->index(1), ChatHubChannelModel::TitleRole).toString(),
                     QStringLiteral("Личный чат"));
            QVERIFY(hub.channels()->data(hub.channels()->index(1), ChatHubChannelModel::IsDirectRole).toBool());
            QCOMPARE(hub.directChats().size(), 1);
        }
    }

    void errorMessage_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");
        const QString timeout = QStringLiteral("Список чатов не загрузился. Проверьте интернет и нажмите «Обновить».");
        // A StateError whose text starts with "timeout:" gets the same sentence as a transport
        // time-out, while the code "not_signed_in" below gets its own.
        QTest::newRow("the list's own bound")
            << std::make_exception_ptr(StateError(QStringLiteral("timeout: listMyChannels"))) << timeout;
        QTest::newRow("no answer in time") << std::make_exception_ptr(
            TransportError(TransportError::Kind::ReceiveTimeout, QStringLiteral("Receive timed out")))
                                           << timeout;
        QTest::newRow("a coded state error") << std::make_exception_ptr(StateError(QStringLiteral("not_signed_in")))
                                             << QStringLiteral("Войдите в приложение, чтобы пользоваться чатом.");
    }

    // A time-out has its own sentence; every other failure the messenger's error text.
    void errorMessage()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        QCOMPARE(ChatHubScreenState::channelsErrorMessage(error), text);
    }

    // The branch link carries the title encoded as a URI component.
    void branchLink()
    {
        // Encoding "&" as %26 keeps it from ending the title parameter early. A space becomes %20,
        // not "+", parentheses stay as they are, and Cyrillic letters go out as UTF-8 bytes, "П"
        // being %D0%9F.
        QCOMPARE(
            ChatHubScreenState::branchLink(QStringLiteral("b-1"), QStringLiteral("Попова & Co (1)")),
            QStringLiteral("/chat/channel/b-1?title=%D0%9F%D0%BE%D0%BF%D0%BE%D0%B2%D0%B0%20%26%20Co%20(1)&branch=1"));
    }
};

VERTA_TEST_CLASS(TstChatHubState)
#include "tst_chat_hub_state.moc"
