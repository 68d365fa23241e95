/*
 * Loads one QML scene with the project's controls into a single window, drives it with synthetic
 * mouse events and invoked methods, and reads the results from properties. Parts of a control are
 * reached by object name through findItem(), popups through findChild(). The window, its root item
 * and the theme are set up once in initTestCase() and shared, so scene counters and the chip's
 * checked state carry over. Slots run in declaration order, and the snack bar, dialog and sheet
 * cases wait until what they opened is gone, because later cases use the same window.
 */
#include <QtTest>

#include "app/qml_registration.h"
#include "theme_tokens.h"
#include "platform/prefs/preference_store.h"
#include "presentation/theme/app_theme_manager.h"
#include "presentation/theme/theme_singleton.h"
#include "container_scope.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <memory>

using namespace verta;
using verta::theme::ThemeTokens;

namespace {

// The scene: one of each control, over the theme's page colour.
const char *const kScene =
    "import QtQuick\n"
    "import Verta.Theme\n"
    "import Verta.Controls\n"
    "\n"
    "Rectangle {\n"
    "    width: 420\n"
    "    height: 720\n"
    "    color: Theme.pageBackground\n"
    "    property int refreshes: 0\n"
    "    property int retries: 0\n"
    "\n"
    "    ListView {\n"
    "        id: list\n"
    "        objectName: \"list\"\n"
    "        width: parent.width\n"
    "        height: 300\n"
    "        clip: true\n"
    "        model: 30\n"
    "        delegate: VListTile {\n"
    "            required property int index\n"
    "            width: ListView.view.width\n"
    "            title: \"Row \" + index\n"
    "        }\n"
    "    }\n"
    "    VPullToRefresh {\n"
    "        objectName: \"puller\"\n"
    "        target: list\n"
    "        onRefresh: refreshes++\n"
    "    }\n"
    "    VErrorView {\n"
    "        objectName: \"errorView\"\n"
    "        y: 300\n"
    "        width: parent.width\n"
    "        height: 220\n"
    "        message: \"<b>Сбой</b> связи\"\n"
    "        onRetry: retries++\n"
    "    }\n"
    "    Row {\n"
    "        y: 540\n"
    "        x: 16\n"
    "        spacing: 16\n"
    "        VFilledButton { objectName: \"disabledButton\"; text: \"Off\"; enabled: false }\n"
    "        VNetworkImage { objectName: \"image\"; width: 64; height: 64; source: \"file:///nonexistent/picture.png\" }\n"
    "        VBadge { objectName: \"badge\"; count: 120 }\n"
    "        VChip { objectName: \"chip\"; text: \"Фильтр\" }\n"
    "    }\n"
    "    VSnackBarHost { objectName: \"snack\" }\n"
    "    property int acceptCount: 0\n"
    "    property int rejectCount: 0\n"
    "    VDialog {\n"
    "        objectName: \"dialog\"\n"
    "        title: \"Удалить <i>запись</i>?\"\n"
    "        message: \"Это действие <b>нельзя</b> отменить.\"\n"
    "        acceptText: \"Удалить\"\n"
    "        rejectText: \"Отмена\"\n"
    "        onAccepted: acceptCount++\n"
    "        onRejected: rejectCount++\n"
    "    }\n"
    "    VBottomSheet {\n"
    "        objectName: \"sheet\"\n"
    "        Text { objectName: \"sheetText\"; text: \"Содержимое\"; color: Theme.textBody }\n"
    "    }\n"
    "}\n";

// Walks the visual tree depth first, the item itself before its children, and the first match
// wins. A null root gives null, so lookups can be nested. Popups are QObjects, not items, and are
// not reached this way.
QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// Includes alpha, so a difference in opacity alone fails a comparison too. A null item gives a
// marker text that equals no colour.
QString colorOf(QQuickItem *item)
{
    return item ? item->property("color").value<QColor>().name(QColor::HexArgb) : QStringLiteral("<missing>");
}

// Gives scene coordinates, as the mouse helpers need for the view. The item must not be null.
QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Drags with the mouse from `from` by `dy` pixels down in small steps, then lets go.
void drag(QQuickView &view, QPoint from, int dy)
{
    QTest::mousePress(&view, Qt::LeftButton, {}, from);
    // Small steps let the list see a gradual drag instead of one jump. For dy = 220 the moves go
    // 0, 8 and so on to 216, and the release supplies the last 4 pixels; for dy = 24 they end on
    // 24 itself. A negative dy would make no moves.
    for (int moved = 0; moved <= dy; moved += 8) {
        QTest::mouseMove(&view, from + QPoint(0, moved), 16);
    }
    QTest::mouseRelease(&view, Qt::LeftButton, {}, from + QPoint(0, dy), 16);
}

} // namespace

class TstControlKit : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Empty until initTestCase(). Declared between the directory and the view, so that destruction
    // in reverse order releases the view first, then the scope, then the directory.
    std::optional<testing::ContainerScope> m_scope;
    std::unique_ptr<QQuickView> m_view;
    QQuickItem *m_root = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // The store is replaced before the engine and the theme come into use, so preferences go
        // to a file in this run's temporary directory.
        m_scope.emplace(std::vector<state::Override>{prefs::preferenceStoreProvider.overrideWithValue(
            std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QStringLiteral("prefs.json"))))});
        const QString scene = m_dir.filePath(QStringLiteral("KitScene.qml"));
        QFile file(scene);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kScene);
        file.close();

        m_view = std::make_unique<QQuickView>();
        // Must come before setSource(), because loading the scene resolves its Verta imports. A
        // local file loads at once, so the status is checked without waiting.
        app::prepareQmlEngine(*m_view->engine());
        m_view->setSource(QUrl::fromLocalFile(scene));
        QVERIFY2(m_view->status() == QQuickView::Ready,
                 qPrintable(m_view->errors().isEmpty() ? QString() : m_view->errors().first().toString()));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_root = m_view->rootObject();
        testing::themeTokens()->manager()->setUserAppTheme(QStringLiteral("brakmoor"));
        // The theme changes through an animation; colours read before it ends could be in-between
        // values and fail the exact comparisons in the cases.
        QTRY_VERIFY(!testing::themeTokens()->animating());
    }

    void cleanupTestCase()
    {
        // The view goes first, so that no QML binding outlives the scope.
        m_view.reset();
        m_scope.reset();
    }

    // The error view offers "Повторить" and shows the error's text as it is.
    void errorViewRetries()
    {
        QQuickItem *view = findItem(m_root, QStringLiteral("errorView"));
        QQuickItem *message = findItem(view, QStringLiteral("errorMessage"));
        QCOMPARE(message->property("text").toString(), QStringLiteral("<b>Сбой</b> связи"));
        // The text property holds the raw tags whatever the format is, so it takes the format to
        // show that they are not interpreted as markup.
        QCOMPARE(message->property("textFormat").toInt(), 0 /* Text.PlainText */);
        QQuickItem *retry = findItem(view, QStringLiteral("retryButton"));
        QCOMPARE(retry->property("text").toString(), QStringLiteral("Повторить"));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centreOf(retry));
        QTRY_COMPARE(m_root->property("retries").toInt(), 1);
    }

    // A disabled filled button keeps the full background of its style.
    void disabledFilledButtonKeepsBackground()
    {
        QQuickItem *button = findItem(m_root, QStringLiteral("disabledButton"));
        // Expected values come from the live theme, not from literals: a changed palette does not
        // break this case, but a control using another colour does.
        QCOMPARE(colorOf(findItem(button, QStringLiteral("background"))),
                 testing::themeTokens()->buttonBackground().name(QColor::HexArgb));
        QCOMPARE(colorOf(findItem(button, QStringLiteral("label"))),
                 testing::themeTokens()->buttonDisabledForeground().name(QColor::HexArgb));
    }

    void networkImageShowsFailure()
    {
        QQuickItem *image = findItem(m_root, QStringLiteral("image"));
        // The source is a file that does not exist, so the failure needs no network; it is awaited
        // because it may be reported later.
        QTRY_VERIFY(image->property("failed").toBool());
        QVERIFY(findItem(image, QStringLiteral("imageErrorMark"))->isVisible());
        QVERIFY(findItem(image, QStringLiteral("imagePlaceholder"))->isVisible());
    }

    void badgeCapsTheCount()
    {
        // The scene sets count to 120, which is over what the label spells out.
        QCOMPARE(findItem(m_root, QStringLiteral("badgeLabel"))->property("text").toString(), QStringLiteral("99+"));
    }

    void chipToggles()
    {
        QQuickItem *chip = findItem(m_root, QStringLiteral("chip"));
        QVERIFY(!chip->property("checked").toBool());
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centreOf(chip));
        QTRY_VERIFY(chip->property("checked").toBool());
    }

    // Messages are shown as plain text, one after another.
    void snackBarShowsPlainTextInOrder()
    {
        QQuickItem *host = findItem(m_root, QStringLiteral("snack"));
        // QML functions with untyped parameters are matched by QVariant arguments, so even the
        // empty ones are passed as QVariant; a mismatch makes invokeMethod() return false.
        QVERIFY(QMetaObject::invokeMethod(host, "show", Q_ARG(QVariant, QStringLiteral("<i>первое</i>")),
                                          Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()),
                                          Q_ARG(QVariant, 300)));
        QVERIFY(QMetaObject::invokeMethod(host, "show", Q_ARG(QVariant, QStringLiteral("второе")),
                                          Q_ARG(QVariant, QVariant()), Q_ARG(QVariant, QVariant()),
                                          Q_ARG(QVariant, 300)));
        QQuickItem *text = findItem(host, QStringLiteral("snackBarText"));
        // Checked without waiting, after both calls: the second message must be queued, not
        // replace the first.
        QCOMPARE(text->property("text").toString(), QStringLiteral("<i>первое</i>"));
        QCOMPARE(text->property("textFormat").toInt(), 0 /* Text.PlainText */);
        QTRY_COMPARE(text->property("text").toString(), QStringLiteral("второе"));
        QTRY_VERIFY(!host->property("showing").toBool());
    }

    // Pulling the list down past the threshold and letting go asks for a refresh; a short pull
    // does not.
    void pullToRefresh()
    {
        QQuickItem *list = findItem(m_root, QStringLiteral("list"));
        // Starts 20 pixels below the top edge of the list, which is still at its beginning, so
        // pulling down overshoots the top instead of scrolling back.
        const QPoint top = list->mapToScene(QPointF(list->width() / 2, 20)).toPoint();
        drag(*m_view, top, 24);
        // Waits for the list to come to rest, so that a refresh asked for on release would be
        // counted and the next drag starts from a still list.
        QTRY_VERIFY(!list->property("moving").toBool());
        QCOMPARE(m_root->property("refreshes").toInt(), 0);
        drag(*m_view, top, 220);
        QTRY_COMPARE(m_root->property("refreshes").toInt(), 1);
    }

    // The dialog shows its texts as they are and reports which button was taken.
    void dialogButtons()
    {
        auto *dialog = m_root->findChild<QObject *>(QStringLiteral("dialog"));
        QVERIFY(dialog);
        QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        // The opened property turns true only when the enter transition has finished; clicking
        // earlier could miss a button that is still moving.
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *header = dialog->property("header").value<QQuickItem *>();
        auto *content = dialog->property("contentItem").value<QQuickItem *>();
        auto *footer = dialog->property("footer").value<QQuickItem *>();
        QCOMPARE(header->property("text").toString(), QStringLiteral("Удалить <i>запись</i>?"));
        QCOMPARE(header->property("textFormat").toInt(), 0 /* Text.PlainText */);
        QCOMPARE(content->property("textFormat").toInt(), 0);
        QQuickItem *accept = findItem(footer, QStringLiteral("dialogAccept"));
        QCOMPARE(accept->property("text").toString(), QStringLiteral("Удалить"));
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centreOf(accept));
        QTRY_COMPARE(m_root->property("acceptCount").toInt(), 1);
        // The visible property stays true during the exit transition, so this wait makes the
        // second open() start from a closed dialog.
        QTRY_VERIFY(!dialog->property("visible").toBool());

        QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, centreOf(findItem(footer, QStringLiteral("dialogReject"))));
        QTRY_COMPARE(m_root->property("rejectCount").toInt(), 1);
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    // The sheet rises at the bottom and a tap on the dimmed page closes it.
    void bottomSheetOpensAndCloses()
    {
        auto *sheet = m_root->findChild<QObject *>(QStringLiteral("sheet"));
        QVERIFY(sheet);
        QVERIFY(QMetaObject::invokeMethod(sheet, "open"));
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *content = sheet->property("contentItem").value<QQuickItem *>();
        QQuickItem *text = findItem(content, QStringLiteral("sheetText"));
        QVERIFY(text);
        // In a window 720 pixels high the top of the text must lie below y = 360, so the content
        // sits in the lower half.
        QVERIFY(text->mapToScene(QPointF(0, 0)).y() > m_view->height() / 2);
        QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(m_view->width() / 2, 40));
        QTRY_VERIFY(!sheet->property("visible").toBool());
    }

    // Runs last, so the picture shows the scene as the other cases left it, with the chip checked.
    // A directory that could not be made shows up as a failing save().
    void screenshot()
    {
        const QString dir =
            qEnvironmentVariable("VERTA_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        const QImage image = m_view->grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(dir + QStringLiteral("/control_kit.png")));
    }
};

VERTA_TEST_CLASS(TstControlKit)
#include "tst_control_kit.moc"
