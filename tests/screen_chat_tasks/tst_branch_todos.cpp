#include <QtTest>

#include "chat_tasks_fixture.h"
#include "screens/chat/controllers/chat_branch_todos.h"
#include "rest_module.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QQuickWindow>

using namespace verta;
using namespace verta::chat;
using namespace verta::testing;

// The task tab of a branch, driven by mouse and keys against the stand-in: the tabs of a branch,
// "Нет задач" for a branch without tasks, a task added through the dialog (typed, "Добавить"),
// "Отмена" adding nothing, a tick that shows once the back end holds it and stays after the
// branch is opened again.
class TstBranchTodos : public QObject {
    Q_OBJECT

    ChatTasksFixture m_fx;
    AppWindowFixture &app() { return m_fx.app(); }
    ChatBranchTodos *todos() { return qobject_cast<ChatBranchTodos *>(m_fx.screenObject("todos")); }
    QString statusOf(const QString &title)
    {
        for (const QJsonValue &v : standin::RestModule::of(app().server())->rows(QStringLiteral("chat_branch_todos")))
            if (v.toObject().value(QStringLiteral("title")).toString() == title)
                return v.toObject().value(QStringLiteral("status")).toString();
        return QStringLiteral("<none>");
    }
    int rowsTitled(const QString &title)
    {
        int n = 0;
        for (const QJsonValue &v : standin::RestModule::of(app().server())->rows(QStringLiteral("chat_branch_todos")))
            n += v.toObject().value(QStringLiteral("title")).toString() == title;
        return n;
    }
    bool openTasks(const QString &branch, const QString &title)
    {
        if (!m_fx.openChannel(QStringLiteral("/chat/channel/") + branch + QStringLiteral("?title=") + title
                              + QStringLiteral("&branch=1")))
            return false;
        if (!app().click(QStringLiteral("chatTabTodos")))
            return false;
        return QTest::qWaitFor([this] { return todos() && todos()->loaded(); }, 10000);
    }
    void shot(const QString &name) { QVERIFY(!app().saveScreenshot(QStringLiteral("chat_tasks_") + name).isEmpty()); }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_fx.start(), qPrintable(app().error())); }
    void cleanupTestCase() { m_fx.stop(); }
    void init() { app().clearSnackBars(); }

    // The general chat has no tabs; a branch has "Сообщения" and "Задачи", the input only on the
    // first.
    void tabsOnlyForABranch()
    {
        QVERIFY(m_fx.openChannel(QStringLiteral("/chat/channel")));
        QVERIFY(!app().item(QStringLiteral("chatTabTodos")));
        QVERIFY(app().item(QStringLiteral("chatMessageInput")));
        QVERIFY(m_fx.openChannel(QStringLiteral("/chat/channel/") + kBranchTalk
                                 + QStringLiteral("?title=Общение&branch=1")));
        QCOMPARE(app().labelOf(QStringLiteral("chatTabMessages")), QStringLiteral("Сообщения"));
        QCOMPARE(app().labelOf(QStringLiteral("chatTabTodos")), QStringLiteral("Задачи"));
        QVERIFY2(app().checkLayout(QStringLiteral("chatChannelScreen")), qPrintable(app().error()));
        QVERIFY(app().click(QStringLiteral("chatTabTodos")));
        QTRY_VERIFY(app().item(QStringLiteral("chatTodosPane")));
        QVERIFY(!app().item(QStringLiteral("chatMessageInput")));
        QVERIFY(app().click(QStringLiteral("chatTabMessages")));
        QTRY_VERIFY(app().item(QStringLiteral("chatMessageInput")));
        QVERIFY(!app().item(QStringLiteral("chatTodosPane")));
    }

    // A blank task is refused: "Добавить" or Enter on an empty or blank field writes nothing and
    // the list stays as it was.
    void blankTaskIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("empty, Добавить") << QString() << false;
        QTest::newRow("spaces, Добавить") << QStringLiteral("   ") << false;
        QTest::newRow("spaces, Enter") << QStringLiteral("  ") << true;
    }
    void blankTaskIsRefused()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byEnter);
        QVERIFY(openTasks(kBranchRoute, QStringLiteral("Маршрут")));
        const int listed = int(todos()->rows().size());
        const auto writes = [this] {
            return app().server()->requests("POST", QStringLiteral("/supabase/rest/v1/chat_branch_todos")).size();
        };
        const auto before = writes();
        QVERIFY2(app().click(QStringLiteral("chatTodoAdd")), qPrintable(app().error()));
        QTRY_VERIFY(app().item(QStringLiteral("chatTodoField")));
        QTRY_VERIFY(m_fx.inputFocused(QStringLiteral("chatTodoField")));
        app().typeText(typed);
        if (byEnter)
            app().keyClick(Qt::Key_Return);
        else
            QVERIFY(app().click(QStringLiteral("dialogAccept")));
        QTRY_VERIFY(!app().item(QStringLiteral("chatTodoField")));
        QTest::qWait(500); // a while in which nothing may be written
        QCOMPARE(writes(), before);
        QCOMPARE(int(todos()->rows().size()), listed);
        QCOMPARE(app().snackBar(), QString());
    }

    // A branch without tasks says "Нет задач"; "Отмена" in the dialog adds nothing; a task typed
    // and added with "Добавить" is listed unticked and stored once, trimmed.
    void tasksAdded()
    {
        QVERIFY(openTasks(kBranchRoute, QStringLiteral("Маршрут")));
        QTRY_VERIFY(app().item(QStringLiteral("chatTodosEmpty")));
        QCOMPARE(app().textOf(QStringLiteral("chatTodosEmpty")), QStringLiteral("Нет задач"));
        QVERIFY2(app().checkLayout(QStringLiteral("chatChannelScreen")), qPrintable(app().error()));
        shot(QStringLiteral("todos_empty"));

        QVERIFY2(app().click(QStringLiteral("chatTodoAdd")), qPrintable(app().error()));
        QTRY_VERIFY(app().item(QStringLiteral("chatTodoField")));
        QTRY_VERIFY(m_fx.inputFocused(QStringLiteral("chatTodoField")));
        QCOMPARE(app().textOf(QStringLiteral("dialogTitle")), QStringLiteral("Новая задача"));
        QCOMPARE(app().labelOf(QStringLiteral("chatTodoField")), QStringLiteral("Задача"));
        app().typeText(QStringLiteral("Не нужно"));
        QVERIFY(app().click(QStringLiteral("dialogReject")));
        QTRY_VERIFY(!app().item(QStringLiteral("chatTodoField")));
        QTest::qWait(300); // a while in which nothing may be written
        QCOMPARE(rowsTitled(QStringLiteral("Не нужно")), 0);
        QVERIFY(todos()->rows().isEmpty());

        QVERIFY(app().click(QStringLiteral("chatTodoAdd")));
        QTRY_VERIFY(app().item(QStringLiteral("chatTodoField")));
        QTRY_VERIFY(m_fx.inputFocused(QStringLiteral("chatTodoField")));
        // The field is fresh: what was typed before is gone.
        QCOMPARE(app().item(QStringLiteral("chatTodoField"))->property("text").toString(), QString());
        app().typeText(QStringLiteral("  Заправить канистры  "));
        QVERIFY2(app().checkLayout(QStringLiteral("chatTodoDialog")), qPrintable(app().error()));
        shot(QStringLiteral("todo_dialog"));
        QSignalSpy done(todos(), &ChatBranchTodos::finished);
        QVERIFY(app().click(QStringLiteral("dialogAccept")));
        QTRY_COMPARE(done.size(), 1);
        QCOMPARE(todos()->rows().size(), 1);
        QCOMPARE(todos()->rows().first().title, QStringLiteral("Заправить канистры"));
        QCOMPARE(rowsTitled(QStringLiteral("Заправить канистры")), 1);
        QTRY_VERIFY(app().item(QStringLiteral("chatTodo_0")));
        QVERIFY(!app().item(QStringLiteral("chatTodo_0"))->property("checked").toBool());
        QVERIFY(!app().item(QStringLiteral("chatTodosEmpty")));

        // Enter in the field adds as well.
        QVERIFY(app().click(QStringLiteral("chatTodoAdd")));
        QTRY_VERIFY(app().item(QStringLiteral("chatTodoField")));
        QTRY_VERIFY(m_fx.inputFocused(QStringLiteral("chatTodoField")));
        app().typeText(QStringLiteral("Взять рацию"));
        app().keyClick(Qt::Key_Return);
        QTRY_COMPARE(done.size(), 2);
        QCOMPARE(todos()->rows().size(), 2);
        QCOMPARE(todos()->rows().last().title, QStringLiteral("Взять рацию"));
    }

    // Ticking and unticking: the box follows the back end's value, and it is there again when
    // the branch is opened anew.
    void tasksTicked()
    {
        QVERIFY(openTasks(kBranchTalk, QStringLiteral("Общение")));
        QTRY_VERIFY(app().item(QStringLiteral("chatTodo_1")));
        QCOMPARE(app().item(QStringLiteral("chatTodo_0"))->property("text").toString(),
                 QStringLiteral("Проверить лебёдку"));
        QVERIFY(app().item(QStringLiteral("chatTodo_0"))->property("checked").toBool());
        QCOMPARE(app().item(QStringLiteral("chatTodo_1"))->property("text").toString(),
                 QStringLiteral("Купить запасной ремень"));
        QVERIFY(!app().item(QStringLiteral("chatTodo_1"))->property("checked").toBool());

        QSignalSpy done(todos(), &ChatBranchTodos::finished);
        QVERIFY(app().click(QStringLiteral("chatTodo_1")));
        // Until the back end answers the box shows the list's value.
        QVERIFY(!app().item(QStringLiteral("chatTodo_1"))->property("checked").toBool());
        QTRY_COMPARE(done.size(), 1);
        QTRY_VERIFY(app().item(QStringLiteral("chatTodo_1"))->property("checked").toBool());
        QCOMPARE(statusOf(QStringLiteral("Купить запасной ремень")), QStringLiteral("done"));
        shot(QStringLiteral("todos_ticked"));

        QVERIFY(app().click(QStringLiteral("chatTodo_0")));
        QTRY_COMPARE(done.size(), 2);
        QTRY_VERIFY(!app().item(QStringLiteral("chatTodo_0"))->property("checked").toBool());
        QCOMPARE(statusOf(QStringLiteral("Проверить лебёдку")), QStringLiteral("open"));

        // Opened again: the values come back from the back end.
        QVERIFY(m_fx.openChannel(QStringLiteral("/chat/channel")));
        QVERIFY(openTasks(kBranchTalk, QStringLiteral("Общение")));
        QTRY_VERIFY(app().item(QStringLiteral("chatTodo_1")));
        QVERIFY(app().item(QStringLiteral("chatTodo_1"))->property("checked").toBool());
        QVERIFY(!app().item(QStringLiteral("chatTodo_0"))->property("checked").toBool());
    }

    // Two quick clicks on one box write it once.
    void aQuickSecondTickIsNotSent()
    {
        QVERIFY(openTasks(kBranchTalk, QStringLiteral("Общение")));
        QTRY_VERIFY(app().item(QStringLiteral("chatTodo_0")));
        app().server()->clearRequests();
        QQuickItem *box = app().item(QStringLiteral("chatTodo_0"));
        const QPoint at = box->mapToScene(QPointF(20, box->height() / 2)).toPoint();
        QSignalSpy done(todos(), &ChatBranchTodos::finished);
        QTest::mouseClick(app().window(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseClick(app().window(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE(done.size(), 1);
        QTest::qWait(300); // a while in which the second click may not write again
        QCOMPARE(done.size(), 1);
        QCOMPARE(app().server()->requests("PATCH", QStringLiteral("/supabase/rest/v1/chat_branch_todos")).size(), 1);
    }
};

VERTA_TEST_CLASS(TstBranchTodos)
#include "tst_branch_todos.moc"
