/*
 * Checks where a window opens and how its place is remembered between runs. Table rows feed
 * placeWindow a stored text and a list of screens, then compare the resulting rectangle and flag,
 * with no window involved. The later tests drive a WindowGeometryKeeper on a live QWindow and read
 * the preference store back to see what was written. Order matters there: the preference is set
 * first, the window gets its own size, and then the keeper is made and told to restore and show.
 */
#include "platform/prefs/preference_store.h"
#include "platform/window/window_geometry_keeper.h"

#include "test_registry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

using namespace verta;
using window::WindowGeometryKeeper;
using window::WindowPlacement;

namespace {

const QSize kDefault(1120, 760);
const QSize kMinimum(400, 600);
const QRect kPrimary(0, 0, 1280, 1024);
const QRect kRightScreen(1280, 0, 1920, 1080);

// Goes through the real encoder, so these rows don't depend on the exact JSON text; the rows about
// damage and a missing flag spell their JSON out by hand to test the decoder.
QString stored(int x, int y, int width, int height, bool maximized = false)
{
    return window::encodeWindowPlacement({QRect(x, y, width, height), maximized});
}

} // namespace

// Where the window opens, from what was kept at the last run and the screens there are now; and
// the keeper on a real window, which restores, follows and writes the placement.
class TstWindowGeometryKeeper : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<prefs::PreferenceStore> m_store;

    // Gives nullopt both when the key is absent and when its text can't be decoded, so a test that
    // expects nullopt can't tell these two apart.
    std::optional<WindowPlacement> kept() const
    {
        const auto text = m_store->getString(WindowGeometryKeeper::kPreferenceKey);
        return text ? window::decodeWindowPlacement(*text) : std::nullopt;
    }

private Q_SLOTS:
    // QtTest calls this before each test function and each data row. Rows of one function share a
    // file name, so the key is removed to keep a placement from reaching the next row.
    void init()
    {
        m_store = std::make_shared<prefs::PreferenceStore>(
            m_dir.filePath(QStringLiteral("prefs-%1.json").arg(QTest::currentTestFunction())));
        m_store->remove(WindowGeometryKeeper::kPreferenceKey);
    }

    void placement_data()
    {
        QTest::addColumn<bool>("hasStored");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("maximized");
        const QList<QRect> one{kPrimary};
        const QList<QRect> two{kPrimary, kRightScreen};
        // The default size in the middle of kPrimary: (1280 - 1120) / 2 = 80 and (1024 - 760) / 2
        // = 132. The damaged rows expect this same rectangle.
        const QRect centred(80, 132, 1120, 760);

        QTest::newRow("first run: default size centred on the primary screen")
            << false << QString() << one << centred << false;
        // Centring counts from the area's own origin: y = 32 + (992 - 760) / 2 = 148.
        QTest::newRow("first run: centred in the area the panels leave")
            << false << QString() << QList<QRect>{QRect(0, 32, 1280, 992), kRightScreen} << QRect(80, 148, 1120, 760)
            << false;
        QTest::newRow("first run on a small laptop: cut to its height")
            << false << QString() << QList<QRect>{QRect(0, 0, 1366, 728)} << QRect(123, 0, 1120, 728) << false;
        // The first screen in the list counts as the primary, not the one at the origin: x = 1280
        // + (1920 - 1120) / 2 = 1680.
        QTest::newRow("first run with the primary screen on the right")
            << false << QString() << QList<QRect>{kRightScreen, kPrimary} << QRect(1680, 160, 1120, 760) << false;

        QTest::newRow("restored as kept")
            << true << stored(100, 50, 900, 700) << one << QRect(100, 50, 900, 700) << false;
        QTest::newRow("restored on the second screen")
            << true << stored(1500, 100, 1000, 800) << two << QRect(1500, 100, 1000, 800) << false;
        // The kept window spans x 1200 to 2200, so 80 pixels lie on the left screen and 920 on the
        // right one. It goes to the right: x rises to 1280, and y drops to 1080 - 800 = 280 to fit
        // the bottom edge.
        QTest::newRow("mostly on the second screen: moved wholly onto it")
            << true << stored(1200, 300, 1000, 800) << two << QRect(1280, 280, 1000, 800) << false;
        QTest::newRow("second screen unplugged: centred on the primary")
            << true << stored(1500, 100, 1000, 800) << one << QRect(140, 112, 1000, 800) << false;
        QTest::newRow("unplugged and larger than the primary: cut to it")
            << true << stored(1300, 0, 1900, 1050) << one << QRect(0, 0, 1280, 1024) << false;
        QTest::newRow("screen on the left unplugged")
            << true << stored(-1900, 0, 1000, 700) << one << QRect(140, 162, 1000, 700) << false;
        // Part of the window is still on a screen, so it is shifted by the least amount instead of
        // centred: x = 1280 - 800 = 480, y = 0.
        QTest::newRow("past the top and right edges: moved on")
            << true << stored(900, -50, 800, 700) << one << QRect(480, 0, 800, 700) << false;
        QTest::newRow("smaller than the minimum: grown to it")
            << true << stored(10, 10, 200, 300) << one << QRect(10, 10, 400, 600) << false;
        // The height is cut to the screen and then raised to the minimum, so 600 stands although
        // the screen has 500, and the window reaches past the bottom edge.
        QTest::newRow("screen smaller than the minimum: the minimum wins")
            << true << stored(0, 0, 800, 500) << QList<QRect>{QRect(0, 0, 800, 500)} << QRect(0, 0, 800, 600) << false;

        QTest::newRow("maximised restored")
            << true << stored(100, 100, 900, 700, true) << one << QRect(100, 100, 900, 700) << true;
        // The normal geometry is centred as for any lost screen, (1280 - 900) / 2 = 190 and (1024
        // - 700) / 2 = 162, while the flag is carried over untouched.
        QTest::newRow("maximised on an unplugged screen: maximised on the primary")
            << true << stored(2000, 100, 900, 700, true) << one << QRect(190, 162, 900, 700) << true;
        QTest::newRow("no flag stored: not maximised")
            << true << QStringLiteral("{\"x\":5,\"y\":6,\"width\":700,\"height\":650}") << one << QRect(5, 6, 700, 650)
            << false;

        // One bad field discards the whole text; the good fields aren't salvaged. A missing flag
        // is accepted as false in the row above, but a flag of the wrong type counts as damage.
        const std::pair<const char *, const char *> damaged[] = {
            {"empty text", ""},
            {"not JSON", "{\"x\": 1, trailing"},
            {"an array", "[100, 50, 900, 700]"},
            {"no height", "{\"x\":100,\"y\":50,\"width\":900}"},
            {"zero width", "{\"x\":100,\"y\":50,\"width\":0,\"height\":700}"},
            {"negative height", "{\"x\":100,\"y\":50,\"width\":900,\"height\":-700}"},
            {"fractional x", "{\"x\":100.5,\"y\":50,\"width\":900,\"height\":700}"},
            {"number as text", "{\"x\":\"100\",\"y\":50,\"width\":900,\"height\":700}"},
            {"flag not a boolean", "{\"x\":100,\"y\":50,\"width\":900,\"height\":700,\"maximized\":\"yes\"}"},
            {"coordinate beyond any screen", "{\"x\":1e12,\"y\":50,\"width\":900,\"height\":700}"},
        };
        for (const auto &[name, text] : damaged)
            QTest::newRow(qPrintable(QStringLiteral("damaged, %1: the first run's placement").arg(QLatin1String(name))))
                << true << QString::fromLatin1(text) << one << centred << false;
    }
    void placement()
    {
        // The QFETCH names must match the column names exactly. The local `stored` hides the
        // helper function of that name in this method.
        QFETCH(bool, hasStored);
        QFETCH(QString, stored);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, geometry);
        QFETCH(bool, maximized);
        const WindowPlacement placed =
            window::placeWindow(hasStored ? std::optional<QString>(stored) : std::nullopt, screens, kDefault, kMinimum);
        QCOMPARE(placed.geometry, geometry);
        QCOMPARE(placed.maximized, maximized);
    }

    void storedFormRoundTrips_data()
    {
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal") << QRect(100, 50, 900, 700) << false;
        QTest::newRow("left of the primary, maximised") << QRect(-1900, -20, 1000, 700) << true;
    }
    void storedFormRoundTrips()
    {
        QFETCH(QRect, geometry);
        QFETCH(bool, maximized);
        const WindowPlacement p{geometry, maximized};
        QCOMPARE(window::decodeWindowPlacement(window::encodeWindowPlacement(p)), std::optional<WindowPlacement>(p));
    }

    // On the test's one screen: the kept placement is applied before the window shows; moves and
    // resizes are written once the window stays put; maximising keeps the normal geometry;
    // closing writes at once.
    void keeperRestoresFollowsAndWrites()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const QRect area = screen->availableGeometry();
        // Every rectangle used below must fit, or the keeper would move it and the comparisons
        // would fail. The furthest reach is `moved`: 60 + 520 = 580 across and 40 + 410 = 450
        // down.
        QVERIFY2(area.width() >= 600 && area.height() >= 500, "the test screen is too small");
        const QRect start(area.x() + 30, area.y() + 20, 500, 400);
        m_store->setString(WindowGeometryKeeper::kPreferenceKey, window::encodeWindowPlacement({start, false}));

        QWindow w;
        w.resize(560, 460);           // the default
        w.setMinimumSize({300, 200}); // the minimum
        auto *keeper = new WindowGeometryKeeper(&w, m_store);
        keeper->setSaveDelay(std::chrono::milliseconds(100));
        QSignalSpy shown(&w, &QWindow::visibleChanged);
        keeper->restoreAndShow();
        QVERIFY(w.isVisible());
        // A single visibility change shows that the window wasn't shown, hidden and shown again
        // while being placed.
        QCOMPARE(shown.count(), 1);
        QCOMPARE(w.geometry(), start);
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        const QRect moved(area.x() + 60, area.y() + 40, 520, 410);
        w.setGeometry(moved);
        // No events are processed between setGeometry and this check, so the delayed save can't
        // have run yet. The QTRY_COMPARE after it runs the event loop until the save arrives.
        QCOMPARE(kept(), std::optional<WindowPlacement>({start, false})); // not at once
        QTRY_COMPARE(kept(), std::optional<WindowPlacement>({moved, false}));

        w.showMaximized();
        // Had the keeper followed the maximised rectangle, `moved` would be lost here and the
        // window would have no normal size to return to.
        QTRY_COMPARE(kept(), std::optional<WindowPlacement>({moved, true}));
        w.showNormal();
        QTRY_COMPARE(kept(), std::optional<WindowPlacement>({moved, false}));

        const QRect last(area.x() + 10, area.y() + 10, 400, 300);
        w.setGeometry(last);
        w.close();
        // A plain comparison without waiting: the write has to happen inside close(), well before
        // the 100 ms delay could end.
        QCOMPARE(kept(), std::optional<WindowPlacement>({last, false})); // at once
    }

    // A kept maximised window opens maximised, and its normal geometry stays as it was kept.
    void keeperRestoresMaximised()
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect normal(area.x() + 40, area.y() + 30, 420, 320);
        m_store->setString(WindowGeometryKeeper::kPreferenceKey, window::encodeWindowPlacement({normal, true}));
        QWindow w;
        w.resize(560, 460);
        auto *keeper = new WindowGeometryKeeper(&w, m_store);
        keeper->setSaveDelay(std::chrono::milliseconds(50));
        keeper->restoreAndShow();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.windowStates() & Qt::WindowMaximized);
        // A delayed save during this wait, or the explicit one after it, would overwrite `normal`
        // if the keeper took the maximised size for the normal one.
        QTest::qWait(150); // past the save delay on purpose: a save may have run meanwhile
        keeper->saveNow();
        QCOMPARE(kept(), std::optional<WindowPlacement>({normal, true}));
        w.showNormal();
        QTRY_COMPARE(w.geometry(), normal);
    }

    // Nothing kept, or damage: the window's own size centred on the screen; a change made just
    // before the window goes away is still written.
    void keeperWithoutAKeptPlacement()
    {
        m_store->setString(WindowGeometryKeeper::kPreferenceKey, QStringLiteral("{\"x\": broken"));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect moved(area.x() + 5, area.y() + 5, 350, 250);
        {
            QWindow w;
            w.resize(400, 300);
            // No save delay is set here, so the keeper's own default applies. The check that
            // nothing is kept yet relies on that default outlasting the arrival of the resize.
            auto *keeper = new WindowGeometryKeeper(&w, m_store);
            keeper->restoreAndShow();
            QCOMPARE(w.geometry(),
                     QRect(area.x() + (area.width() - 400) / 2, area.y() + (area.height() - 300) / 2, 400, 300));
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // The width goes from 400 to 350, so this signal marks the moment the new geometry has
            // reached the window.
            QSignalSpy resized(&w, &QWindow::widthChanged);
            w.setGeometry(moved);
            QTRY_VERIFY(!resized.isEmpty()); // the platform has told the window, not yet the store
            QCOMPARE(kept(), std::nullopt);
        }
        // The block has ended and the window is destroyed with its save still pending; the change
        // must be in the store without any explicit save or close.
        QCOMPARE(kept(), std::optional<WindowPlacement>({moved, false}));
    }
};

VERTA_TEST_CLASS(TstWindowGeometryKeeper)
#include "tst_window_geometry_keeper.moc"
