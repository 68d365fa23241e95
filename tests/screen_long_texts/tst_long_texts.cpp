#include <QtTest>

#include "app_window_fixture.h"
#include "feedback_module.h"
#include "platform/router/navigation_router.h"
#include "rest_module.h"
#include "shop_module.h"
#include "standin_server.h"
#include "test_registry.h"
#include "window_pause_meter.h"

#include <QElapsedTimer>
#include <functional>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

using namespace verta;
using testing::AppWindowFixture;

namespace {

const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kMariaEmail = QStringLiteral("maria.ivanova@example.com");
// An administrator, for the administration lists.
const QString kAlexeyEmail = QStringLiteral("alexey.smirnov@example.com");
const QString kAlexey = QStringLiteral("5e0c1a00-0000-4000-8000-000000000001");
const QString kStaffGroup = QStringLiteral("7a000000-0000-4000-8000-000000000002");
const QString kMariaRegistration = QStringLiteral("7a1e0000-0000-4000-8000-000000000002");
const QString kDmitryAuthorRequest = QStringLiteral("a0e1b2c3-0000-4000-8000-000000000001");

// About a megabyte of text in words, as a spoiled or hostile answer may carry in one field.
QString megabyteText(const QString &word)
{
    QString text;
    text.reserve(1 << 20);
    while (text.size() < (1 << 20))
        text += word + QLatin1Char(' ');
    return text;
}

} // namespace

// Screens that show data from the back end, each read while one field of its answer holds about
// a megabyte of text (a title, a description, a name, an e-mail): the window keeps answering.
// The bound is kept wide for a loaded machine; the pause measured is printed.
class TstLongTexts : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;

    standin::RestModule *rest() const { return standin::RestModule::of(m_app.server()); }
    // Puts back what a case spoiled.
    std::function<void()> m_restore;
    QString m_member; // the member signed in, by e-mail
    QString m_memberId;

    // The first row of `rows` with `fields` set to `text` (and, for the feedback, owned by the
    // member signed in). The rows' pictures are left out: the stand-in draws each one on this
    // event loop, which would count as a pause of the window.
    static QJsonArray spoiled(QJsonArray rows, const QStringList &fields, const QString &text, const QString &owner)
    {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QJsonObject row = rows.at(i).toObject();
            for (const char *picture : {"logo", "image", "gallery", "image_urls", "photo_urls"})
                if (row.contains(QLatin1String(picture)))
                    row.insert(QLatin1String(picture), QJsonValue::Null);
            if (i == 0) {
                for (const QString &f : fields)
                    row.insert(f, text);
                if (row.contains(QLatin1String("user_id")))
                    row.insert(QStringLiteral("user_id"), owner);
            }
            rows.replace(i, row);
        }
        return rows;
    }
    // Spoils the first of the rows that `get` gives and `set` takes; `id` is the first row's id.
    template<typename Get, typename Set>
    QString spoilRows(Get get, Set set, const QStringList &fields, const QString &text)
    {
        const QJsonArray before = get();
        m_restore = [set, before] { set(before); };
        set(spoiled(before, fields, text, m_memberId));
        const QJsonValue id = before.first().toObject().value(QStringLiteral("id"));
        return id.isString() ? id.toString() : QString::number(id.toInteger());
    }
    // "directus:<collection>", "shop:<rental|special_offers|flea>" and "feedback" spoil their first
    // row, "table:<table>:<id>" the row `id`. Gives the id of the row spoiled.
    QString spoil(const QString &source, const QStringList &fields, const QString &text)
    {
        const QStringList where = source.split(QLatin1Char(':'));
        standin::StandinServer *server = m_app.server();
        if (where.first() == QLatin1String("directus")) {
            const QString name = where.at(1);
            return spoilRows([server, name] { return server->collection(name); },
                             [server, name](const QJsonArray &rows) { server->setCollection(name, rows); }, fields,
                             text);
        }
        if (where.first() == QLatin1String("shop")) {
            standin::ShopModule *shop = standin::ShopModule::of(*server);
            if (where.at(1) == QLatin1String("rental"))
                return spoilRows([shop] { return shop->rental(); },
                                 [shop](const QJsonArray &rows) { shop->setRental(rows); }, fields, text);
            if (where.at(1) == QLatin1String("flea"))
                return spoilRows([shop] { return shop->flea(); },
                                 [shop](const QJsonArray &rows) { shop->setFlea(rows); }, fields, text);
            return spoilRows([shop] { return shop->specialOffers(); },
                             [shop](const QJsonArray &rows) { shop->setSpecialOffers(rows); }, fields, text);
        }
        if (where.first() == QLatin1String("feedback")) {
            standin::FeedbackModule *feedback = standin::FeedbackModule::of(*server);
            return spoilRows([feedback] { return feedback->items(); },
                             [feedback](const QJsonArray &rows) { feedback->setItems(rows); }, fields, text);
        }
        const QString table = where.at(1), id = where.at(2);
        standin::RestModule *rows = rest();
        const QJsonArray before = rows->rows(table);
        m_restore = [rows, table, before] { rows->setRows(table, before); };
        QJsonObject change;
        for (const QString &f : fields)
            change.insert(f, text);
        const qsizetype changed = rows->updateRows(
            table, [&](const QJsonObject &r) { return r.value(QStringLiteral("id")).toString() == id; }, change);
        return changed > 0 ? id : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.start(QStringLiteral("ru")), qPrintable(m_app.error()));
        QVERIFY(m_app.signIn(kMariaEmail));
        m_member = kMariaEmail;
        m_memberId = kMaria;
    }

    void cleanupTestCase() { m_app.stop(); }

    void init()
    {
        m_app.router()->go(QStringLiteral("/home"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("homeScreen")), qPrintable(m_app.error()));
    }

    void cleanup()
    {
        m_app.router()->go(QStringLiteral("/home"));
        m_app.settledScreen(QStringLiteral("homeScreen"));
        if (m_restore)
            m_restore();
        m_restore = nullptr;
    }

    void aMegabyteFieldCostsNoPause_data()
    {
        QTest::addColumn<QString>("member"); // who is signed in
        QTest::addColumn<QString>("source"); // as spoil() reads it
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("route"); // "<id>" stands for the first row's id
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("tap"); // what is clicked on it, if anything
        QTest::newRow("event page") << kMariaEmail << "directus:events"
                                    << QStringList{"title", "description", "location"} << "/events/<id>"
                                    << "eventDetailScreen"
                                    << "";
        QTest::newRow("news item") << kMariaEmail << "directus:news" << QStringList{"title", "excerpt", "content"}
                                   << "/news/<id>"
                                   << "newsDetailScreen"
                                   << "";
        QTest::newRow("cabinet") << kMariaEmail << "table:profiles:" + kMaria
                                 << QStringList{"first_name", "last_name", "email", "city", "nickname"} << "/cabinet"
                                 << "cabinetScreen"
                                 << "";
        QTest::newRow("messenger hub") << kMariaEmail << "table:chat_channels:" + kStaffGroup << QStringList{"title"}
                                       << "/chat"
                                       << "chatHubScreen"
                                       << "";
        const QStringList item{"title", "description"};
        QTest::newRow("special offers") << kMariaEmail << "shop:special_offers" << item << "/shop/offers"
                                        << "shopCatalogScreen"
                                        << "";
        QTest::newRow("rental item") << kMariaEmail << "shop:rental" << item << "/shop/rental"
                                     << "shopCatalogScreen"
                                     << "shopCard_0";
        QTest::newRow("flea market") << kMariaEmail << "shop:flea" << item << "/shop/flea"
                                     << "shopFleaScreen"
                                     << "";
        QTest::newRow("my registrations") << kMariaEmail << "table:portal_registrations:" + kMariaRegistration
                                          << QStringList{"email", "event_title"} << "/my-registrations"
                                          << "myRegistrationsScreen"
                                          << "";
        QTest::newRow("feedback history")
            << kMariaEmail << "feedback" << QStringList{"message", "admin_reply"} << "/feedback"
            << "feedbackScreen"
            << "";
        QTest::newRow("content list") << kAlexeyEmail << "directus:news" << QStringList{"title"}
                                      << "/admin/content/news"
                                      << "adminContentListScreen"
                                      << "";
        QTest::newRow("author requests") << kAlexeyEmail << "table:author_requests:" + kDmitryAuthorRequest
                                         << QStringList{"first_name", "last_name"} << "/admin/author-requests"
                                         << "adminAuthorRequestsScreen"
                                         << "";
        QTest::newRow("user roles") << kAlexeyEmail << "table:profiles:" + kAlexey
                                    << QStringList{"first_name", "last_name"} << "/admin/user-roles"
                                    << "adminUserRolesScreen"
                                    << "adminRolesTab_2";
        QTest::newRow("organisers' feedback")
            << kAlexeyEmail << "feedback" << QStringList{"message"} << "/admin/feedback"
            << "adminFeedbackScreen"
            << "";
    }

    void aMegabyteFieldCostsNoPause()
    {
        QFETCH(QString, member);
        if (member != m_member) {
            m_app.signOut();
            QVERIFY2(m_app.signIn(member), qPrintable(m_app.error()));
            m_member = member;
            m_memberId = member == kAlexeyEmail ? kAlexey : kMaria;
            m_app.router()->go(QStringLiteral("/home"));
            QVERIFY2(m_app.settledScreen(QStringLiteral("homeScreen")), qPrintable(m_app.error()));
        }
        QFETCH(QString, source);
        QFETCH(QStringList, fields);
        QFETCH(QString, route);
        QFETCH(QString, screen);
        QFETCH(QString, tap);
        const QString text = megabyteText(QStringLiteral("Бездорожье"));
        const QString id = spoil(source, fields, text);
        QVERIFY(!id.isEmpty());
        route.replace(QStringLiteral("<id>"), id);

        testing::WindowPauseMeter meter;
        m_app.router()->go(route);
        QVERIFY2(m_app.settledScreen(screen), qPrintable(m_app.error()));
        if (!tap.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(m_app.item(tap), 20000);
            QVERIFY2(m_app.click(tap), qPrintable(m_app.error()));
        }
        // The window is watched on purpose for as long as the answer takes to be read and shown
        // on a loaded machine.
        QTest::qWait(2500);
        const qint64 longest = meter.longestMs();
        qInfo("%s: the longest pause of the window was %lld ms", QTest::currentDataTag(), longest);
        m_app.saveScreenshot(QStringLiteral("long_texts_")
                             + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        // Tens of milliseconds on an idle machine, up to about a second on one shared with other
        // test programs: the answer of several megabytes is still read and kept here, and the
        // stand-in answers on this event loop (the offline copies are decoded and encoded on
        // their writer thread); shaping the whole texts took over six seconds on an idle machine.
        QVERIFY2(longest < 2500, qPrintable(QStringLiteral("paused %1 ms").arg(longest)));
    }
};

VERTA_TEST_CLASS(TstLongTexts)
#include "tst_long_texts.moc"
