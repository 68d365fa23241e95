/*
 * Checks how Directus rows become DirectusEvent values and how the catalogue then labels, filters,
 * orders and prints those events. Many tests come in pairs: a slot ending in _data fills a table,
 * and Qt Test calls the slot of the same name once per row to fetch the columns and compare. JSON
 * cells are kept as text and parsed by json(), while the date rules mostly get events built
 * directly by dated(), without the parser. The class has no fields, so no state passes between
 * tests, and the current day is a fixed argument, so results do not depend on the clock.
 */
#include <QtTest>

#include "features/events/data/directus_event.h"
#include "features/events/data/events_repository.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace verta::events;

namespace {

// Text that does not parse gives an empty array, and at(0) then returns Undefined. Inserting
// Undefined into a QJsonObject adds no key, so a typing mistake in a table cell would act like an
// absent field instead of failing by itself.
QJsonValue json(const char *text)
{
    // Wrapped so that a bare value parses too.
    const QByteArray doc = QByteArray("[") + text + "]";
    return QJsonDocument::fromJson(doc).array().at(0);
}

// Sets the id, both dates and the status and leaves the other fields at their defaults. Dates are
// taken as raw text, so a test can pass blanks, zones or unparsable tails unchanged.
DirectusEvent dated(const QString &id, const QString &from, const QString &to, const QString &status = "published")
{
    DirectusEvent e;
    e.id = id;
    e.dateFrom = from;
    e.dateTo = to;
    e.status = status;
    return e;
}

} // namespace

// Qt Test finds the tests through the private slots. A name passed to addColumn must match the
// variable in QFETCH, and so must its type, otherwise the test aborts when it runs.
class TstDirectusEvent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One row mixes several untidy forms, because trimming differs by field: the status, title and
    // deadline keep their blanks, while the logo id, the organizer kind and the email entries lose
    // them.
    void fromJsonTakesTheRowAsSent()
    {
        const QJsonObject row =
            QJsonDocument::fromJson(
                "{ \"id\": 17, \"status\": \" published \", \"title\": \"  Заезд \", \"date_from\": \"2025-06-20\", \"date_to\": null, \"location\": \"Трасса\", \"description\": \"Текст\", \"date_created\": \"  \", \"logo\": {\"id\": \" f1 \"}, \"is_featured\": \"1\", \"organizer_kind\": \" third_party \", \"registration_open\": 1, \"registration_deadline\": \" 2025-06-01 \", \"notification_emails\": \" a@b.kz , ,c@d.kz\", \"admin_emails\": [\"x@y.kz\", null, \" \"], \"gallery\": [{\"directus_files_id\": \"g1\"}, {\"directus_files_id\": null, \"id\": 5}, \"g3\", null, {\"other\": 1}], \"unknown\": \"dropped\"}")
                .object();
        const DirectusEvent e = DirectusEvent::fromJson(row);
        QCOMPARE(e.id, QStringLiteral("17"));
        QCOMPARE(e.status, QStringLiteral(" published "));
        QCOMPARE(e.title, QStringLiteral("  Заезд "));
        // A JSON null becomes empty text here, not a missing optional. QCOMPARE treats a null and
        // an empty QString as equal, so this line does not tell those two apart.
        QCOMPARE(e.dateTo, QString(""));
        // The optional text field goes the other way: two blanks count as no value at all.
        QCOMPARE(e.dateCreated, std::optional<QString>());
        // The logo arrives as an expanded object, so the id is taken from inside it and trimmed
        // from " f1 " to "f1".
        QCOMPARE(e.logoId, std::optional<QString>("f1"));
        QVERIFY(e.isFeatured);
        QCOMPARE(e.organizerKind, std::optional<QString>("third_party"));
        // The number 1 opens registration, while the text "1" is enough for is_featured above. The
        // flags table below sets out where the two fields differ.
        QCOMPARE(e.registrationOpen, std::optional<bool>(true));
        QCOMPARE(e.registrationDeadline, std::optional<QString>(" 2025-06-01 "));
        QCOMPARE(e.notificationEmails, (QStringList{"a@b.kz", "c@d.kz"}));
        QCOMPARE(e.adminEmails, QStringList{"x@y.kz"});
        // Five gallery elements give three ids: g1 from directus_files_id, 5 from id because
        // directus_files_id is null, and g3 as plain text. The null element and the object with
        // neither key are skipped.
        QCOMPARE(e.galleryIds, (QStringList{"g1", "5", "g3"}));
        // An empty row must equal a default event, so a missing key may not set anything that
        // differs from the default of its field.
        QCOMPARE(DirectusEvent::fromJson({}), DirectusEvent());
    }

    // Both flags are fed the same value, which shows their different rules side by side:
    // is_featured is a plain bool, while registration_open has a third state for "not given".
    void flags_data()
    {
        QTest::addColumn<QString>("value"); // JSON, empty: key absent
        QTest::addColumn<bool>("featured");
        QTest::addColumn<int>("open"); // -1 none, 0 false, 1 true
        QTest::newRow("absent") << "" << false << -1;
        QTest::newRow("null") << "null" << false << -1;
        QTest::newRow("true") << "true" << true << 1;
        QTest::newRow("1") << "1" << true << 1;
        QTest::newRow("1.0") << "1.0" << true << 1;
        // The one row where the two flags disagree on a given value: the text "1" features the
        // event but does not open registration. The text "true" below does neither.
        QTest::newRow("text 1") << "\"1\"" << true << 0;
        QTest::newRow("text true") << "\"true\"" << false << 0;
        QTest::newRow("false") << "false" << false << 0;
        // Only 1 counts as true among the numbers tried, so 2 is false rather than "not zero".
        QTest::newRow("2") << "2" << false << 0;
        QTest::newRow("list") << "[1]" << false << 0;
    }
    void flags()
    {
        QFETCH(QString, value);
        QFETCH(bool, featured);
        QFETCH(int, open);
        QJsonObject row{{"id", "1"}};
        // Leaving both keys out is a different case from sending null, though both must end with
        // registrationOpen empty.
        if (!value.isEmpty()) {
            row.insert("is_featured", json(value.toUtf8()));
            row.insert("registration_open", json(value.toUtf8()));
        }
        const DirectusEvent e = DirectusEvent::fromJson(row);
        QCOMPARE(e.isFeatured, featured);
        // Maps the table's int back to the optional: -1 to no value, 0 to false and 1 to true.
        // Comparing whole optionals makes an unset flag differ from one set to false.
        QCOMPARE(e.registrationOpen, open < 0 ? std::optional<bool>() : std::optional<bool>(open == 1));
    }

    // The field may come as a list, as text with commas, as text that itself holds a JSON list, or
    // as a bare value. Whatever the form, blank entries are dropped and the rest trimmed.
    void stringListField_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("null") << "null" << QStringList{};
        // Elements that are not text are converted, so 5 gives "5", while null and "" leave no
        // entry.
        QTest::newRow("list") << "[\" a \", null, \"\", 5, \"b\"]" << QStringList{"a", "5", "b"};
        QTest::newRow("comma text") << "\" a@b.kz, ,c@d.kz ,\"" << QStringList{"a@b.kz", "c@d.kz"};
        QTest::newRow("one text") << "\"  a@b.kz \"" << QStringList{"a@b.kz"};
        QTest::newRow("blank text") << "\"   \"" << QStringList{};
        QTest::newRow("JSON list text, blank element")
            << "\"[\\\"a@b.kz\\\", \\\" \\\", \\\"c@d.kz\\\"]\"" << QStringList{"a@b.kz", "c@d.kz"};
        // A leading bracket alone does not make a list. When parsing fails the text is handled as
        // ordinary text: kept whole without a comma, split at it in the next row, with the bracket
        // left in place.
        QTest::newRow("[ but no JSON, no comma") << "\"[a@b.kz\"" << QStringList{"[a@b.kz"};
        QTest::newRow("[ but no JSON, comma") << "\"[a, b\"" << QStringList{"[a", "b"};
        // An object inside the parsed list is written back as compact JSON, and the comma between
        // the elements does not cut it.
        QTest::newRow("JSON object text with comma") << "\"[{\\\"a\\\":1}, 2]\"" << QStringList{"{\"a\":1}", "2"};
        QTest::newRow("number") << "42" << QStringList{"42"};
    }
    void stringListField()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, list);
        QCOMPARE(DirectusEvent::_stringListField(json(value.toUtf8())), list);
    }

    // Notification addresses are tried before admin ones, and the first that looks like an address
    // wins. An empty email cell stands for no result.
    void primaryContactEmail_data()
    {
        QTest::addColumn<QStringList>("notification");
        QTest::addColumn<QStringList>("admin");
        QTest::addColumn<QString>("email");
        QTest::newRow("notification first") << QStringList{"race@b.kz"} << QStringList{"adm@b.kz"} << "race@b.kz";
        // All three notification entries fail: the first has no @, the second no dot after it, the
        // third two @ signs. The search then moves to the admin list, skips "bad" and takes the
        // next entry.
        QTest::newRow("invalid notification skipped")
            << QStringList{"организатор", "a@b", "a@@b.kz"} << QStringList{"bad", "adm@b.kz"} << "adm@b.kz";
        QTest::newRow("second notification") << QStringList{"x", "y@z.kz"} << QStringList{} << "y@z.kz";
        // A blank inside the address also disqualifies it, and with no admin entry left the result
        // is empty.
        QTest::newRow("none") << QStringList{"a b@c.kz"} << QStringList{} << "";
    }
    void primaryContactEmail()
    {
        QFETCH(QStringList, notification);
        QFETCH(QStringList, admin);
        QFETCH(QString, email);
        DirectusEvent e;
        e.notificationEmails = notification;
        e.adminEmails = admin;
        QCOMPARE(e.primaryContactEmail(), email.isEmpty() ? std::optional<QString>() : std::optional<QString>(email));
    }

    // Without a logo id there is no URL, whatever the base. Otherwise blanks around the base and
    // one trailing slash are removed before /assets/ and the id are added.
    void assetUrls()
    {
        DirectusEvent e;
        QCOMPARE(e.logoUrl("https://cms.example/"), std::optional<QString>());
        e.logoId = "f1";
        QCOMPARE(e.logoUrl(" https://cms.example/ "), std::optional<QString>("https://cms.example/assets/f1"));
        // Just one slash is cut: a base ending in // keeps the other, so the result has // before
        // assets.
        QCOMPARE(e.logoUrl("https://cms.example//"), std::optional<QString>("https://cms.example//assets/f1"));
        // The id is percent-encoded as a single path segment. Left as it is, the slash in a/b?c
        // would add a path level and the question mark would start a query.
        QCOMPARE(DirectusEvent::galleryAssetUrl("https://cms.example", "a/b?c"),
                 QStringLiteral("https://cms.example/assets/a%2Fb%3Fc"));
    }

    // The ru entry is preferred, otherwise the first object in the list is used. Its title and
    // description replace those of the row only where they hold text.
    void mergeRuTranslations_data()
    {
        QTest::addColumn<QString>("translations"); // JSON, empty: key absent
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::newRow("ru among others")
            << "[{\"languages_code\": \"en\", \"title\": \"EN\"}, {\"languages_code\": \"ru\", \"title\": \" RU \", \"description\": \"Описание\"}]"
            << "RU"
            << "Описание";
        // The en entry has no description, so the title comes from the translation and the
        // description stays that of the row.
        QTest::newRow("only en") << "[{\"languages_code\": \"en\", \"title\": \"EN\"}]"
                                 << "EN"
                                 << "row description";
        // Each field falls back by itself: the blank title keeps the row's title, while the
        // description is still replaced by D.
        QTest::newRow("empty translated title")
            << "[{\"languages_code\": \"ru\", \"title\": \"  \", \"description\": \"D\"}]"
            << "row title"
            << "D";
        // The language may also sit in a nested languages_id object, and its code is trimmed
        // before the comparison, so " ru " is found although en comes first.
        QTest::newRow("languages_id object")
            << "[{\"languages_id\": {\"code\": \"en\"}, \"title\": \"EN\"}, {\"languages_id\": {\"code\": \" ru \"}, \"title\": \"RU\"}]"
            << "RU"
            << "row description";
        QTest::newRow("non-object elements") << "[null, 3, {\"languages_code\": \"de\", \"title\": \"DE\"}]"
                                             << "DE"
                                             << "row description";
        QTest::newRow("empty list") << "[]"
                                    << "row title"
                                    << "row description";
        // A lone object is not accepted in place of a list, even with a ru code; the row's own
        // texts remain.
        QTest::newRow("not a list") << "{\"languages_code\": \"ru\", \"title\": \"X\"}"
                                    << "row title"
                                    << "row description";
        QTest::newRow("absent") << ""
                                << "row title"
                                << "row description";
    }
    void mergeRuTranslations()
    {
        QFETCH(QString, translations);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QJsonObject row{{"id", 1}, {"title", "row title"}, {"description", "row description"}};
        if (!translations.isEmpty())
            row.insert("translations", json(translations.toUtf8()));
        const QJsonObject merged = DirectusEventI18n::mergeRuTranslations(row);
        QCOMPARE(merged.value("title").toString(), title);
        QCOMPARE(merged.value("description").toString(), description);
        // The translations key must be gone in every case, including the empty list and the value
        // of the wrong type, while unrelated keys such as id pass through.
        QVERIFY(!merged.contains("translations"));
        QCOMPARE(merged.value("id").toInt(), 1);
    }

    // The catalogue on 15 June 2025: status label and segments.
    void labelsAndSegments_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("segments"); // beside `all`

        QTest::newRow("upcoming") << "2025-06-20"
                                  << ""
                                  << "published"
                                  << "Предстоит" << QStringList{"upcoming"};
        // An event under way belongs to none of the three segments. It started before today, so it
        // is not upcoming, and it has not ended, so it is not past.
        QTest::newRow("running") << "2025-06-10"
                                 << "2025-06-20"
                                 << "published"
                                 << "Проводится" << QStringList{};
        QTest::newRow("finished this year") << "2025-06-01"
                                            << "2025-06-03"
                                            << "published"
                                            << "Завершено" << QStringList{"pastThisYear"};
        // With no end date a past start never turns into "finished": the event keeps the running
        // label and appears only under all.
        QTest::newRow("from only, past") << "2025-03-01"
                                         << ""
                                         << "published"
                                         << "Проводится" << QStringList{};
        // The start date picks the year. The event ended on 3 January 2025, yet its start in 2024
        // puts it in the archive and not in pastThisYear.
        QTest::newRow("over the new year") << "2024-12-28"
                                           << "2025-01-03"
                                           << "published"
                                           << "Завершено" << QStringList{"archive"};
        // With neither date the label says the dates are still open, even for a published event,
        // and the segment is upcoming.
        QTest::newRow("no dates") << ""
                                  << ""
                                  << "published"
                                  << "Проект · даты уточняются" << QStringList{"upcoming"};
        // With only an end date that is not past, the label comes from the status. These rows
        // cover the known statuses, compared without regard to case or outer blanks, then a blank
        // status shown as a dash and an unknown one shown trimmed.
        QTest::newRow("to only, draft") << ""
                                        << "2025-06-30"
                                        << "draft"
                                        << "Черновик" << QStringList{"upcoming"};
        QTest::newRow("to only, published") << ""
                                            << "2025-06-30"
                                            << " Published "
                                            << "В каталоге" << QStringList{"upcoming"};
        QTest::newRow("to only, archived") << ""
                                           << "2025-06-30"
                                           << "ARCHIVED"
                                           << "Архив" << QStringList{"upcoming"};
        QTest::newRow("to only, no status") << ""
                                            << "2025-06-30"
                                            << " "
                                            << "—" << QStringList{"upcoming"};
        QTest::newRow("to only, other status") << ""
                                               << "2025-06-30"
                                               << " live "
                                               << "live" << QStringList{"upcoming"};
        // A past end date outranks the status in the label, but the segment goes by the start, and
        // without one the event stays under upcoming.
        QTest::newRow("to only, past") << ""
                                       << "2025-06-01"
                                       << "published"
                                       << "Завершено" << QStringList{"upcoming"};
        // The comparison is by day, so an event starting today is labelled as running and is still
        // listed as upcoming.
        QTest::newRow("today") << "2025-06-15T18:00:00"
                               << "2025-06-15T20:00:00"
                               << "published"
                               << "Проводится" << QStringList{"upcoming"};
        QTest::newRow("last year, all of it") << "2024-05-01"
                                              << "2024-05-02"
                                              << "published"
                                              << "Завершено" << QStringList{"archive"};
        // Only the leading date is used. The label proves it, since an unread start would give the
        // text of the row without dates, whereas the segment would be upcoming either way.
        QTest::newRow("unparsable from, tail cut") << "2025-06-20 around noon"
                                                   << ""
                                                   << "published"
                                                   << "Предстоит" << QStringList{"upcoming"};
        // Label and segment read padded dates differently: the label finds the past end date,
        // while the segment treats the event like one without a start.
        QTest::newRow("blanks around the date") << " 2024-05-01 "
                                                << " 2024-05-02 "
                                                << "published"
                                                << "Завершено" << QStringList{"upcoming"};
        QTest::newRow("with zone") << "2025-06-01T08:00:00Z"
                                   << "2025-06-03T08:00:00+05:00"
                                   << "published"
                                   << "Завершено" << QStringList{"pastThisYear"};
    }
    void labelsAndSegments()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(QStringList, segments);
        const QDate today(2025, 6, 15);
        const DirectusEvent e = dated("1", from, to, status);
        QCOMPARE(catalogStatusLabelRu(e, today), label);
        const QList<std::pair<EventCatalogSegment, QString>> all{{EventCatalogSegment::upcoming, "upcoming"},
                                                                 {EventCatalogSegment::pastThisYear, "pastThisYear"},
                                                                 {EventCatalogSegment::archive, "archive"}};
        QStringList in;
        // Asks each segment about a list holding just this event. Names are collected in the order
        // of the list above, so an expected list with several segments must follow that order too.
        for (const auto &[segment, name] : all)
            if (!filterEventsBySegment({e}, segment, today).isEmpty())
                in.append(name);
        QCOMPARE(in, segments);
        QCOMPARE(filterEventsBySegment({e}, EventCatalogSegment::all, today).size(), 1);
    }

    // Filtering must not sort: d starts on 16 June, before a on 1 July, yet stays behind it. The
    // undated c is kept as upcoming, and b has ended and is left out.
    void segmentKeepsOrder()
    {
        const QList<DirectusEvent> events{dated("a", "2025-07-01", ""), dated("b", "2025-01-01", "2025-01-02"),
                                          dated("c", "", ""), dated("d", "2025-06-16", "")};
        QStringList ids;
        for (const DirectusEvent &e : filterEventsBySegment(events, EventCatalogSegment::upcoming, QDate(2025, 6, 15)))
            ids.append(e.id);
        QCOMPARE(ids, (QStringList{"a", "c", "d"}));
        QCOMPARE(filterEventsBySegment(events, EventCatalogSegment::all, QDate(2025, 6, 15)), events);
        QCOMPARE(eventCatalogSegmentText(EventCatalogSegment::pastThisYear),
                 QStringLiteral("EventCatalogSegment.pastThisYear"));
    }

    // Events with a readable start come first, by time. Then come those with only a readable
    // creation date, oldest first, and last those with neither.
    void calendarOrder()
    {
        auto withCreated = [](const QString &id, const QString &from, const std::optional<QString> &created) {
            DirectusEvent e = dated(id, from, "");
            e.dateCreated = created;
            return e;
        };
        // Of the eight rows two have no usable id and are dropped, even the one dated 2020 that
        // would otherwise lead. The start 01.05.2025 cannot be read, so bad-date is placed by its
        // creation date instead.
        const QList<QJsonObject> rows{
            QJsonObject{{"id", "late"}, {"date_from", "2025-08-01"}},
            QJsonObject{{"id", ""}, {"date_from", "2020-01-01"}},
            QJsonObject{{"id", "created-old"}, {"date_created", "2024-01-01T10:00:00Z"}},
            QJsonObject{{"title", "no id"}},
            QJsonObject{{"id", "zone"}, {"date_from", "2025-08-01T00:00:00+05:00"}}, // 31 July, 19:00 UTC
            QJsonObject{{"id", "bad-date"}, {"date_from", "01.05.2025"}, {"date_created", "2023-01-01"}},
            QJsonObject{{"id", "early"}, {"date_from", " 2025-02-01 "}},
            QJsonObject{{"id", "nothing"}},
        };
        QStringList ids;
        for (const DirectusEvent &e : EventsRepository::_mapAndSortEvents(rows))
            ids.append(e.id);
        QCOMPARE(ids.mid(0, 3), (QStringList{"early", "zone", "late"}));
        QCOMPARE(ids.mid(3, 2), (QStringList{"bad-date", "created-old"}));
        // Taking everything from position 5 on also checks the length: a row without an id that
        // slipped through would show up here.
        QCOMPARE(ids.mid(5), QStringList{"nothing"});

        // An unreadable creation date counts the same as none, so the two events tie although
        // their ids differ.
        QCOMPARE(EventsRepository::_compareCalendarOrder(withCreated("a", "", std::nullopt), withCreated("b", "", "x")),
                 0);
        QVERIFY(EventsRepository::_compareCalendarOrder(withCreated("a", "", std::nullopt),
                                                        withCreated("b", "", "2024-01-01"))
                > 0);
        // A start date in 2030 still goes before an event known only by its creation in 2020, so
        // the two kinds of date are not compared with each other.
        QVERIFY(EventsRepository::_compareCalendarOrder(withCreated("a", "2030-01-01", std::nullopt),
                                                        withCreated("b", "", "2020-01-01"))
                < 0);
    }

    void sanitize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("bold and zero width") << QString("**Вн\u200Bимание**\uFEFF: старт") << "Внимание: старт";
        // Lines made only of -, * and _ are dropped, mixed ones included. Bold marks go first, so
        // *** shrinks to a single * and is then too short to be a rule, and * * survives because
        // of the blank inside.
        QTest::newRow("rules dropped") << "a\n---\n * * \n___\n***\n-*_\nb"
                                       << "a\n * *\n*\nb";
        // The marks go with or without a blank after them. A heading with no text leaves an empty
        // line, which keeps the paragraphs apart.
        QTest::newRow("headings") << "  ## Заголовок  \n#Второй\n#   \ntext  "
                                  << "Заголовок\nВторой\n\ntext";
        // Windows line ends are normalised before runs are counted: four line breaks and three
        // both shrink to two, while a single empty line is left alone.
        QTest::newRow("blank runs") << "a\r\n\r\n\r\n\r\nb\n\n\nc\n\nd"
                                    << "a\n\nb\n\nc\n\nd";
        QTest::newRow("trimmed") << "\n\n  text  \n\n"
                                 << "text";
        // Removing ** pairs empties the first line and leaves one * of the five in the second;
        // trimming then removes the empty line.
        QTest::newRow("bold of a rule line") << "****\n*****"
                                             << "*";
    }
    void sanitize()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(sanitizeDirectusEventDescriptionForDisplay(text), shown);
    }
};

// Q_OBJECT sits in a .cpp file, so the moc output has to be included here, after the class it
// refers to.
VERTA_TEST_CLASS(TstDirectusEvent)
#include "tst_directus_event.moc"
