#include <QtTest>

#include "app_window_fixture.h"
#include "platform/router/navigation_router.h"
#include "rest_module.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

using namespace verta;
using testing::AppWindowFixture;

namespace {

const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kStaffGroup = QStringLiteral("7a000000-0000-4000-8000-000000000002");

// About a megabyte of text in words, as a spoiled or hostile answer may carry in one field.
QString megabyteText(const QString &word)
{
    QString text;
    text.reserve(1 << 20);
    while (text.size() < (1 << 20))
        text += word + QLatin1Char(' ');
    return text;
}

// The longest time the event loop did not come round while it ran: a precise 10 ms timer notes
// how late each of its turns came.
class PauseMeter : public QObject {
public:
    PauseMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

} // namespace

// Screens that show data from the back end, each read while one field of its answer holds about
// a megabyte of text (a title, a description, a name, an e-mail): the window keeps answering.
// The bound is kept wide for a loaded machine; the pause measured is printed.
class TstLongTexts : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;

    standin::RestModule *rest() const { return standin::RestModule::of(m_app.server()); }
    // What a case spoiled, put back after it: a collection or a table and its rows before.
    QString m_spoiledCollection, m_spoiledTable;
    QJsonArray m_before;

    // Sets `fields` of the first row of Directus collection `name`. The rows' pictures are left
    // out: the stand-in draws each one on this event loop, which would count as a pause of the
    // window.
    void spoilCollection(const QString &name, const QStringList &fields, const QString &text)
    {
        QJsonArray rows = m_app.server()->collection(name);
        m_spoiledCollection = name;
        m_before = rows;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QJsonObject row = rows.at(i).toObject();
            for (const char *picture : {"logo", "image", "gallery"})
                if (row.contains(QLatin1String(picture)))
                    row.insert(QLatin1String(picture), QJsonValue::Null);
            if (i == 0)
                for (const QString &f : fields)
                    row.insert(f, text);
            rows.replace(i, row);
        }
        m_app.server()->setCollection(name, rows);
    }
    void spoilTable(const QString &table, const QString &id, const QStringList &fields, const QString &text)
    {
        m_spoiledTable = table;
        m_before = rest()->rows(table);
        QJsonObject change;
        for (const QString &f : fields)
            change.insert(f, text);
        QVERIFY(rest()->updateRows(
                    table, [&](const QJsonObject &r) { return r.value(QStringLiteral("id")).toString() == id; }, change)
                > 0);
    }
    QString firstId(const QString &collection) const
    {
        const QJsonValue id = m_app.server()->collection(collection).first().toObject().value(QStringLiteral("id"));
        return id.isString() ? id.toString() : QString::number(id.toInteger());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_app.start(QStringLiteral("ru")), qPrintable(m_app.error()));
        QVERIFY(m_app.signIn(QStringLiteral("maria.ivanova@example.com")));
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
        if (!m_spoiledCollection.isEmpty())
            m_app.server()->setCollection(m_spoiledCollection, m_before);
        if (!m_spoiledTable.isEmpty())
            rest()->setRows(m_spoiledTable, m_before);
        m_spoiledCollection.clear();
        m_spoiledTable.clear();
    }

    void aMegabyteFieldCostsNoPause_data()
    {
        QTest::addColumn<QString>("source"); // "directus:<collection>" or "table:<table>:<id>"
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("route"); // "<id>" stands for the first row's id
        QTest::addColumn<QString>("screen");
        QTest::newRow("event page") << "directus:events" << QStringList{"title", "description", "location"}
                                    << "/events/<id>"
                                    << "eventDetailScreen";
        QTest::newRow("news item") << "directus:news" << QStringList{"title", "excerpt", "content"} << "/news/<id>"
                                   << "newsDetailScreen";
        QTest::newRow("cabinet") << "table:profiles:" + kMaria
                                 << QStringList{"first_name", "last_name", "email", "city", "nickname"} << "/cabinet"
                                 << "cabinetScreen";
        QTest::newRow("messenger hub") << "table:chat_channels:" + kStaffGroup << QStringList{"title"} << "/chat"
                                       << "chatHubScreen";
    }

    void aMegabyteFieldCostsNoPause()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, fields);
        QFETCH(QString, route);
        QFETCH(QString, screen);
        const QString text = megabyteText(QStringLiteral("Бездорожье"));
        const QStringList where = source.split(QLatin1Char(':'));
        QString id;
        if (where.first() == QLatin1String("directus")) {
            spoilCollection(where.at(1), fields, text);
            id = firstId(where.at(1));
        } else {
            spoilTable(where.at(1), where.at(2), fields, text);
        }
        route.replace(QStringLiteral("<id>"), id);

        PauseMeter meter;
        m_app.router()->go(route);
        QVERIFY2(m_app.settledScreen(screen), qPrintable(m_app.error()));
        QTest::qWait(2500); // the answer is read and shown
        const qint64 longest = meter.longestMs();
        qInfo("%s: the longest pause of the window was %lld ms", QTest::currentDataTag(), longest);
        m_app.saveScreenshot(QStringLiteral("long_texts_")
                             + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        // Tens of milliseconds on an idle machine, up to a second and a half on one shared with
        // other test programs (the answer of several megabytes is still read, cached and kept
        // here, and the stand-in answers on this event loop); shaping the whole texts took over
        // six seconds on an idle machine.
        QVERIFY2(longest < 2500, qPrintable(QStringLiteral("paused %1 ms").arg(longest)));
    }
};

VERTA_TEST_CLASS(TstLongTexts)
#include "tst_long_texts.moc"
