/*
 * Checks the admin form without a server or a window: JSON text is parsed into an item, the form
 * is filled from it, and the body, preview or field that comes out is compared with a literal. The
 * bodies are compared as bytes, so key order, spacing and the spelling of nulls and dates are part
 * of what is fixed here. Data-driven slots take their rows from the function of the same name
 * ending in _data. The last slot feeds profiles to the user-roles state and reads its two lists
 * back.
 */
#include <QtTest>

#include "features/admin/domain/admin_content_form.h"
#include "screens/admin/controllers/admin_user_roles_state.h"
#include "platform/errors/errors.h"

#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace verta;
using namespace verta::admin;

namespace {
// Text that does not parse, or is not an object, gives an empty object rather than a failure, so a
// typo in a literal shows up as missing fields.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
} // namespace

// The editor's form: how an item of the administration API is read into it, the update bodies it
// writes back (keys, order, nulls, dates), the Markdown previews, and the user-roles grouping.
class TstAdminContentForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newsIsReadAndWrittenBack_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QByteArray>("body");
        // The title loses its outer spaces, a flag of 1 becomes true, and the status "archived" is
        // written back as "published". An item without a date gets no "date" key at all, not a
        // null.
        QTest::newRow("number event, flags as 1, archived")
            << QByteArray(R"({"title":" T ","excerpt":"E","content":"C","events":42,"category":"cars",
                             "is_marathon_news":1,"is_featured":1,"status":"archived"})")
            << QByteArray(R"({"title":"T","excerpt":"E","content":"C","category":"cars","events":42,)"
                          R"("is_marathon_news":true,"is_featured":true,"status":"published"})");
        // The event id is accepted as text and written as the number 42, but flags given as the
        // texts "1" and "true" count as false. A missing excerpt or content becomes an empty
        // string, a missing category null.
        QTest::newRow("text event, flags as texts, draft, date kept")
            << QByteArray(R"({"title":"T","events":"42","is_featured":"1","is_marathon_news":"true",
                             "status":"draft","date":"2025-06-14T10:00:00"})")
            << QByteArray(
                   R"({"title":"T","excerpt":"","content":"","category":null,"events":42,)"
                   R"("is_marathon_news":false,"is_featured":false,"status":"draft","date":"2025-06-14T10:00:00"})");
        // "abc" gives a null event instead of an error, and the comma in the category does not
        // split it. With no status in the item, "published" is written.
        QTest::newRow("event id not a number, category kept as stored")
            << QByteArray(R"({"title":"T","events":"abc","category":"cars,sport"})")
            << QByteArray(R"({"title":"T","excerpt":"","content":"","category":"cars,sport","events":null,)"
                          R"("is_marathon_news":false,"is_featured":false,"status":"published"})");
    }
    void newsIsReadAndWrittenBack()
    {
        QFETCH(QByteArray, item);
        QFETCH(QByteArray, body);
        QCOMPARE(AdminContentForm::fromNews(QJsonDocument::fromJson(item).object()).newsBody(), body);
    }

    void newsEventIdShownAsTyped()
    {
        QCOMPARE(AdminContentForm::fromNews(json(R"({"events":42})")).eventIdText, QStringLiteral("42"));
        QCOMPARE(AdminContentForm::fromNews(json(R"({"events":"42"})")).eventIdText, QStringLiteral("42"));
        // An object in place of an id leaves the text field empty.
        QCOMPARE(AdminContentForm::fromNews(json(R"({"events":{"id":4}})")).eventIdText, QString());
        AdminContentForm blank = AdminContentForm::fromNews(json(R"({"events":42})"));
        // Spaces alone count as no event, so clearing the field unlinks the stored 42.
        blank.eventIdText = QStringLiteral("  ");
        QVERIFY(blank.newsBody().contains("\"events\":null"));
    }

    void eventDatesAreSentAtNoonAndBothAreNeeded()
    {
        // One date has a midnight time and the other no time; both leave as 12:00:00.000 of the
        // same day. The description is written before the location although the item has them the
        // other way round.
        const AdminContentForm form = AdminContentForm::fromEvent(json(
            R"({"title":"Степь","location":"Алматы","description":"D","date_from":"2025-06-14T00:00:00",
                "date_to":"2025-06-16","is_featured":true,"status":"published","gallery":["a","b"]})"));
        QCOMPARE(
            form.eventBody(),
            QByteArray(
                R"({"title":"Степь","description":"D","location":"Алматы","date_from":"2025-06-14T12:00:00.000",)"
                R"("date_to":"2025-06-16T12:00:00.000","is_featured":true,"status":"published","gallery":["a","b"]})"));
        const AdminContentForm onlyFirst = AdminContentForm::fromEvent(json(R"({"date_from":"2025-06-14T00:00:00"})"));
        try {
            // The missing date_to makes this throw; reaching the next line means a body was built
            // from one date.
            onlyFirst.eventBody();
            QFAIL("an event without its last date must not be written");
        } catch (const StateError &e) {
            QCOMPARE(e.text(), QStringLiteral("Выберите даты"));
        }
        // An unreadable date is treated as absent, so it does not throw while reading.
        QVERIFY(AdminContentForm::fromEvent(json(R"({"date_from":"soon"})")).dateFrom == std::nullopt);
    }

    void previews_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("excerpt");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("markdown");
        QTest::newRow("all") << " T "
                             << "E"
                             << "Body"
                             << "# T\n\n> E\n\nBody";
        // Parts left out bring no heading mark, quote mark or blank lines with them.
        QTest::newRow("body only") << ""
                                   << ""
                                   << "Body"
                                   << "Body";
        QTest::newRow("empty") << " "
                               << ""
                               << "  "
                               << "_(пусто)_";
    }
    void previews()
    {
        QFETCH(QString, title);
        QFETCH(QString, excerpt);
        QFETCH(QString, content);
        QFETCH(QString, markdown);
        AdminContentForm form;
        form.title = title;
        form.excerpt = excerpt;
        form.content = content;
        QCOMPARE(form.newsPreviewMarkdown(), markdown);
        // The form still holds the row's title, excerpt and content here, so even in the "all" row
        // a blank description alone makes the event preview show the placeholder.
        form.description = QStringLiteral("  ");
        QCOMPARE(form.eventPreviewMarkdown(), QStringLiteral("_(пусто)_"));
    }

    void userRolesAreGroupedAndTitled()
    {
        AdminUserRolesState roles;
        roles.setProfiles(
            {json(R"({"id":"1","first_name":"Алексей","last_name":"Смирнов","role":"admin","is_author":true})"),
             json(R"({"id":"2","email":"m@example.com","role":"user"})"), json(R"({"id":"3","role":"subadmin"})"),
             json(R"({"id":"4","role":"author"})")});
        // A profile can count in both lists: the first is an admin with is_author set.
        QCOMPARE(roles.authors()->rows().size(), 2);
        QCOMPARE(roles.admins()->rows().size(), 2);
        QCOMPARE(roles.authors()->rows().first().title, QStringLiteral("Смирнов Алексей"));
        // With neither name nor email the id serves as title. The size check above returns on
        // failure, which keeps index 1 valid.
        QCOMPARE(roles.admins()->rows().at(1).title, QStringLiteral("3"));
        // A profile without is_author shows null, distinct from false.
        QCOMPARE(roles.admins()->rows().at(1).subtitle, QStringLiteral("subadmin · author=null"));
    }
};

VERTA_TEST_CLASS(TstAdminContentForm)
#include "tst_admin_content_form.moc"
