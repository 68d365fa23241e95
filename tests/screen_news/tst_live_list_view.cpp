/*
 * Drives a QML list in a real window through whole-list model updates and compares where its rows
 * lie on the screen before and after. A case writes its rows as a short text, which parseRows
 * turns into Row values and RowsModel::set passes to the model behind the list. The view, the
 * model and the list item are made once in initTestCase and shared, so a case empties the model
 * before filling it. After the model, the scroll position or the banner changes, settle has to run
 * before positions are read, since delegates are laid out later than the change.
 */
#include <QtTest>

#include "app/qml_registration.h"
#include "platform/models/keyed_list_model.h"
#include "platform/prefs/preference_store.h"
#include "container_scope.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "test_registry.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <memory>

using namespace verta;

namespace {

struct Row {
    QString key;
    int height = 50;
    // Compares key and height, so a row that keeps its key but grows counts as changed.
    bool operator==(const Row &) const = default;
};

// "a b=120 c": rows a, b and c, b 120 pixels high (the others 50).
QList<Row> parseRows(const QString &text)
{
    QList<Row> rows;
    // Empty parts are skipped, so an empty text gives no rows instead of one row with an empty
    // key.
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        // For "b=120" eq is 1: the key is "b" and the height 120. Without "=" the height keeps its
        // default of 50; a height that is not a number becomes 0.
        rows.append(eq < 0 ? Row{part} : Row{part.left(eq), part.mid(eq + 1).toInt()});
    }
    return rows;
}

// Rows of a key and a height; roles rowKey and rowHeight.
class RowsModel : public models::KeyedListModel {
    Q_OBJECT

public:
    using KeyedListModel::KeyedListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat list: rows have no children, so a valid parent has to report 0.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Turns away foreign, nested and out-of-range indexes before at(), which requires a valid
        // position.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const Row &r = m_rows.at(index.row());
        return role == Qt::UserRole ? QVariant(r.key) : role == Qt::UserRole + 1 ? QVariant(r.height) : QVariant();
    }
    QHash<int, QByteArray> roleNames() const override
    {
        // The names have to match the delegate's required properties in kScene, and the numbers
        // those in data(); otherwise the delegates get no key or height.
        return {{Qt::UserRole, "rowKey"}, {Qt::UserRole + 1, "rowHeight"}};
    }
    void set(QList<Row> rows) { assignRows(m_rows, std::move(rows), &Row::key); }

private:
    QList<Row> m_rows;
};

// A banner that can be shown over the list, which sits right under it.
const char *const kScene = "import QtQuick\n"
                           "import Verta.Controls\n"
                           "\n"
                           "Rectangle {\n"
                           "    width: 360\n"
                           "    height: 480\n"
                           "    property alias rows: list.model\n"
                           "    Rectangle {\n"
                           "        id: banner\n"
                           "        objectName: \"banner\"\n"
                           "        width: parent.width\n"
                           "        height: visible ? 64 : 0\n"
                           "        visible: false\n"
                           "        color: \"gold\"\n"
                           "    }\n"
                           "    VLiveListView {\n"
                           "        id: list\n"
                           "        objectName: \"list\"\n"
                           "        anchors.top: banner.bottom\n"
                           "        anchors.left: parent.left\n"
                           "        anchors.right: parent.right\n"
                           "        anchors.bottom: parent.bottom\n"
                           "        clip: true\n"
                           "        spacing: 12\n"
                           "        topMargin: 4\n"
                           "        delegate: Rectangle {\n"
                           "            required property string rowKey\n"
                           "            required property int rowHeight\n"
                           "            objectName: \"row_\" + rowKey\n"
                           "            width: ListView.view.width\n"
                           "            height: rowHeight\n"
                           "            color: \"steelblue\"\n"
                           "        }\n"
                           "    }\n"
                           "}\n";

// Twenty rows of 50 pixels with 12 between them take 1228 pixels, far more than the 480 of the
// window, so the offsets used below stay within the scrolling range.
const QString kTwenty = QStringLiteral("a b c d e f g h i j k l m n o p q r s t");

} // namespace

// The live list over a keyed model, in a window: while scrolled, the first row in view stays
// where it is on the screen through every kind of update and when the list moves under a
// banner; at its beginning the list shows what arrives at the top.
class TstLiveListView : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::optional<testing::ContainerScope> m_scope;
    std::unique_ptr<QQuickView> m_view;
    RowsModel m_model;
    // Owned by the view's scene; not to be used once m_view is reset.
    QQuickItem *m_list = nullptr;

    // The first row a person sees: the top one whose lower edge lies below the list's top.
    QQuickItem *firstRowInView() const
    {
        const qreal top = m_list->mapToScene(QPointF(0, 0)).y();
        QQuickItem *first = nullptr;
        // The children come in no promised order from top to bottom and may include items other
        // than rows, hence the name check and the search for the smallest top.
        const auto rows = m_list->property("contentItem").value<QQuickItem *>()->childItems();
        for (QQuickItem *row : rows) {
            if (!row->objectName().startsWith(QLatin1String("row_")) || !row->isVisible())
                continue;
            const QRectF r = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
            if (r.bottom() > top && (!first || r.top() < first->mapToScene(QPointF(0, 0)).y()))
                first = row;
        }
        return first;
    }
    // Takes the full object name, such as "row_e". Null also when the row is in the model but the
    // list holds no visible delegate for it.
    QQuickItem *rowItem(const QString &name) const
    {
        const auto rows = m_list->property("contentItem").value<QQuickItem *>()->childItems();
        for (QQuickItem *row : rows) {
            if (row->objectName() == name && row->isVisible())
                return row;
        }
        return nullptr;
    }
    void settle() const
    {
        // forceLayout applies pending model changes at once; the wait then lets the event loop run
        // bindings, anchors and polishing.
        QMetaObject::invokeMethod(m_list, "forceLayout");
        QTest::qWait(50);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Preferences go to a file in the temporary directory. The override is in place before the
        // engine is prepared and is lifted only after the view is gone.
        m_scope.emplace(std::vector<state::Override>{prefs::preferenceStoreProvider.overrideWithValue(
            std::make_shared<prefs::PreferenceStore>(m_dir.filePath(QStringLiteral("prefs.json"))))});
        const QString scene = m_dir.filePath(QStringLiteral("LiveListScene.qml"));
        QFile file(scene);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kScene);
        // Closing flushes the buffered text, so the engine reads the whole scene.
        file.close();
        m_view = std::make_unique<QQuickView>();
        app::prepareQmlEngine(*m_view->engine());
        m_view->setSource(QUrl::fromLocalFile(scene));
        QVERIFY2(m_view->status() == QQuickView::Ready,
                 qPrintable(m_view->errors().isEmpty() ? QString() : m_view->errors().first().toString()));
        m_view->rootObject()->setProperty("rows", QVariant::fromValue<QObject *>(&m_model));
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        m_list = m_view->rootObject()->findChild<QQuickItem *>(QStringLiteral("list"));
        QVERIFY(m_list);
    }
    void cleanupTestCase()
    {
        // The view goes first: its delegates are bound to m_model, and its engine was prepared
        // while the scope was in force.
        m_view.reset();
        m_scope.reset();
    }

    // Row n starts at 62n (50 high plus 12 spacing) when originY is 0. Scrolled by 300, contentY
    // is 296, so e (248 to 298) is the first row, with 2 pixels showing; scrolled by 330, it is f
    // (310 to 360).
    void firstRowStaysInPlace_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("scrolled"); // pixels from the list's beginning
        QTest::addColumn<bool>("bannerShown");

        // Two rows of 62 pixels each come in above, so contentY has to grow by 124 relative to the
        // content's start for e to stay put.
        QTest::newRow("rows arrive above") << kTwenty << "y z " + kTwenty << 300 << false;
        QTest::newRow("rows go above") << kTwenty << QString(kTwenty).remove("b ").remove("d ") << 300 << false;
        QTest::newRow("one row goes above") << kTwenty << QString(kTwenty).remove("c ") << 330 << false;
        QTest::newRow("a row moves from above to below")
            << kTwenty << QString(kTwenty).remove("a ") + " a" << 300 << false;
        // The last row has no space after it, so " t" is removed with the space before it.
        QTest::newRow("a row moves from below to above")
            << kTwenty << "t " + QString(kTwenty).remove(" t") << 300 << false;
        QTest::newRow("a row above grows") << kTwenty << QString(kTwenty).replace("b ", "b=140 ") << 300 << false;
        // Above e, the rows a, b, c, d (248 pixels with spacing) become x, b, c, d with c only 20
        // high (218), while the banner moves the list down by 64.
        QTest::newRow("everything at once")
            << kTwenty << "x " + QString(kTwenty).remove("a ").replace("c ", "c=20 ") + " a" << 300 << true;
        // Here contentY is 246 and e starts 2 pixels below the list's top. Once that top moves
        // down by 64, keeping e in place takes a contentY of 310, which leaves e, ending at 298,
        // above the list's new top.
        QTest::newRow("a banner shown over the list") << kTwenty << kTwenty << 250 << true;
        QTest::newRow("a row in view goes") << kTwenty << QString(kTwenty).remove("g ") << 300 << false;
    }
    void firstRowStaysInPlace()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, scrolled);
        QFETCH(bool, bannerShown);

        QQuickItem *banner = m_view->rootObject()->findChild<QQuickItem *>(QStringLiteral("banner"));
        banner->setVisible(false);
        // Emptying the model first makes the next set a fresh fill; otherwise it would be an
        // update of the previous case's rows.
        m_model.set({});
        m_model.set(parseRows(before));
        settle();
        // The beginning lies at originY minus the top margin of 4. originY is read, not taken as
        // 0, because a ListView may shift it as rows change above.
        m_list->setProperty("contentY", m_list->property("originY").toReal() - 4 + scrolled);
        settle();
        QQuickItem *first = firstRowInView();
        QVERIFY(first);
        // The name is kept, not the pointer, as the update may destroy or replace the delegate.
        const QString key = first->objectName();
        const qreal top = first->mapToScene(QPointF(0, 0)).y();

        // Rows and banner change before a single settle, so the list has to cope with both
        // together.
        m_model.set(parseRows(after));
        banner->setVisible(bannerShown);
        settle();

        QQuickItem *now = firstRowInView();
        QVERIFY(now);
        // mid(4) drops "row_" to get back the model's key.
        if (!after.split(' ').contains(key.mid(4))) {
            // The row held went itself: the one that took its place is in view instead.
            QVERIFY(now->objectName() != key);
            return;
        }
        QQuickItem *held = rowItem(key);
        QVERIFY(held);
        QCOMPARE(held->mapToScene(QPointF(0, 0)).y(), top);
        if (!bannerShown)
            QCOMPARE(now, held); // with a banner it may lie under the banner now
    }

    // At the beginning rows arriving at the top are shown, as they would be on opening.
    void freshRowsShowAtTheBeginning()
    {
        m_model.set({});
        m_model.set(parseRows(kTwenty));
        settle();
        // Without the 4 of the top margin the list would rest just past its beginning and
        // atYBeginning would be false.
        m_list->setProperty("contentY", m_list->property("originY").toReal() - 4);
        settle();
        QVERIFY(m_list->property("atYBeginning").toBool());
        m_model.set(parseRows("y z " + kTwenty));
        settle();
        QCOMPARE(firstRowInView()->objectName(), QStringLiteral("row_y"));
        // Showing y is not enough: the list has to have followed its beginning to the new first
        // row.
        QVERIFY(m_list->property("atYBeginning").toBool());
    }
};

VERTA_TEST_CLASS(TstLiveListView)
#include "tst_live_list_view.moc"
