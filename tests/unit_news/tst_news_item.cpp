/*
 * Checks how a news row from the backend becomes what a reader sees: item fields, visibility, the
 * offline filter and order, category slugs, author names and the meta lines under a title. Each
 * slot ending in _data fills a table, and the slot of the same name without the ending runs once
 * per table row, fetching the columns by name and type, so both must change together. Rows are
 * written as JSON literals and pass through row() into the parsers under test. The slots share no
 * state and can run in any order.
 */
#include <QtTest>

#include "features/news/data/directus_news_item.h"
#include "features/news/data/news_category_tags.h"
#include "features/news/data/news_author_labels.h"
#include "test_registry.h"

#include <QJsonDocument>

using namespace verta::news;

namespace {

// A literal that isn't valid JSON gives an empty object and no error, so a typo here looks like a
// row without fields. Cases that expect "absent" or "none" would then still pass.
QJsonObject row(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

using OptText = std::optional<QString>;

// Keeps the order and any repeats of the list, so comparing the result checks the sequence as well
// as the members.
QStringList idsOf(const QList<DirectusNewsItem> &items)
{
    QStringList ids;
    for (const DirectusNewsItem &i : items)
        ids.append(i.id());
    return ids;
}

} // namespace

// Registers the optional text for QVariant, which carries test columns from addColumn to QFETCH.
// The macro specializes a global template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(OptText)

class TstNewsItem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The linked event of a row: `events` first, `event` only when `events` is absent or null.
    void eventId_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<OptText>("eventId");
        QTest::newRow("number") << QByteArray(R"({"events":7})") << OptText("7");
        QTest::newRow("text padded") << QByteArray(R"({"events":" 12 "})") << OptText("12");
        QTest::newRow("map with padded id") << QByteArray(R"({"events":{"id":" 5 "}})") << OptText("5");
        QTest::newRow("map with numeric id") << QByteArray(R"({"events":{"id":9}})") << OptText("9");
        // An id that is blank after trimming counts as no event at all, not as an event with an
        // empty id.
        QTest::newRow("map with blank id") << QByteArray(R"({"events":{"id":"  "}})") << OptText();
        // A list is refused as a whole; its first element is not taken as the event.
        QTest::newRow("list") << QByteArray(R"({"events":[1,2]})") << OptText();
        QTest::newRow("boolean") << QByteArray(R"({"events":true})") << OptText();
        // An empty text is present and not null, so it stops the fallback: the result is none
        // although `event` holds 3.
        QTest::newRow("empty text shadows event") << QByteArray(R"({"events":"","event":3})") << OptText();
        QTest::newRow("null falls to event") << QByteArray(R"({"events":null,"event":3})") << OptText("3");
        QTest::newRow("absent falls to event map") << QByteArray(R"({"event":{"id":"4"}})") << OptText("4");
        QTest::newRow("neither") << QByteArray(R"({"id":1})") << OptText();
    }
    void eventId()
    {
        QFETCH(QByteArray, json);
        QFETCH(OptText, eventId);
        // The comparison is between optionals, so "no event" and "event with empty text" are
        // different results and a parser that mixed them up would fail here.
        QCOMPARE(DirectusNewsItem::fromJson(row(json)).eventId(), eventId);
    }

    // The flag is not read by general truthiness. Of the values tried, the boolean true, the
    // number 1 and the text "1" count, while 2 and the text "true" do not.
    void featured_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("featured");
        QTest::newRow("true") << QByteArray(R"({"is_featured":true})") << true;
        QTest::newRow("number 1") << QByteArray(R"({"is_featured":1})") << true;
        QTest::newRow("text 1") << QByteArray(R"({"is_featured":"1"})") << true;
        QTest::newRow("text true") << QByteArray(R"({"is_featured":"true"})") << false;
        QTest::newRow("number 2") << QByteArray(R"({"is_featured":2})") << false;
        QTest::newRow("false") << QByteArray(R"({"is_featured":false})") << false;
        QTest::newRow("absent") << QByteArray(R"({})") << false;
    }
    void featured()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, featured);
        QCOMPARE(DirectusNewsItem::fromJson(row(json)).isFeatured(), featured);
    }

    // The base is trimmed and its closing slash is not doubled, so the padded base with a slash
    // and the plain base lead to the same url.
    void imageUrl_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("base");
        QTest::addColumn<OptText>("url");
        QTest::newRow("map id, base with slash") << QByteArray(R"({"image":{"id":"abc"}})") << " https://cms.example/ "
                                                 << OptText("https://cms.example/assets/abc");
        QTest::newRow("text id padded") << QByteArray(R"({"image":" abc "})") << "https://cms.example"
                                        << OptText("https://cms.example/assets/abc");
        // Without a usable image id the result is none, so a view never gets a url that stops
        // after the assets folder.
        QTest::newRow("blank") << QByteArray(R"({"image":"  "})") << "https://cms.example" << OptText();
        QTest::newRow("null") << QByteArray(R"({"image":null})") << "https://cms.example" << OptText();
        QTest::newRow("map without id") << QByteArray(R"({"image":{"title":"x"}})") << "https://cms.example"
                                        << OptText();
    }
    void imageUrl()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, base);
        QFETCH(OptText, url);
        QCOMPARE(DirectusNewsItem::fromJson(row(json)).imageUrl(base), url);
    }

    // Texts keep their spaces; numbers give their digits; wrong types give their text form.
    void textsOfARow()
    {
        // The two raw literals are joined into one string; the first ends just after a comma, so
        // together they form a single object.
        const DirectusNewsItem item = DirectusNewsItem::fromJson(row(
            R"({"id":42,"title":" Заголовок ","excerpt":null,"content":"# md","author":" Пресс-служба ",)"
            R"("published_at":"  ","date_created":" 2026-03-01T10:00:00Z ","date_updated":"2026-03-02","status":"draft"})"));
        QCOMPARE(item.id(), QStringLiteral("42"));
        QCOMPARE(item.title(), QStringLiteral(" Заголовок "));
        // QCOMPARE takes a null and an empty QString as equal, so this says only that a JSON null
        // leaves no text, not which of the two is returned.
        QCOMPARE(item.excerpt(), QString());
        QCOMPARE(item.content(), QStringLiteral("# md"));
        QCOMPARE(item.author(), QStringLiteral(" Пресс-служба "));
        // published_at is blank here, so the date comes from date_created. Unlike the title and
        // the author, it loses its outer spaces.
        QCOMPARE(item.chronologyRaw(), QStringLiteral("2026-03-01T10:00:00Z"));
        QCOMPARE(item.dateUpdated(), QStringLiteral("2026-03-02"));
        QCOMPARE(DirectusNewsItem::fromJson(row(R"({"title":17.5})")).title(), QStringLiteral("17.5"));
    }

    // A row is hidden only by a status known to hide it, compared after trimming and without
    // regard to case. A missing, blank or unfamiliar status leaves it visible.
    void visibility_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("visible");
        QTest::newRow("no status") << QByteArray(R"({"id":1})") << true;
        QTest::newRow("null status") << QByteArray(R"({"status":null})") << true;
        QTest::newRow("blank status") << QByteArray(R"({"status":"  "})") << true;
        QTest::newRow("published") << QByteArray(R"({"status":"published"})") << true;
        QTest::newRow("russian published") << QByteArray(R"({"status":"Опубликовано"})") << true;
        QTest::newRow("DRAFT padded") << QByteArray(R"({"status":" DRAFT "})") << false;
        QTest::newRow("Archived") << QByteArray(R"({"status":"Archived"})") << false;
        // The whole word has to match: "drafts" merely begins with a hiding status and stays
        // visible.
        QTest::newRow("draft-ish") << QByteArray(R"({"status":"drafts"})") << true;
    }
    void visibility()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, visible);
        QCOMPARE(newsRowVisibleToReader(row(json)), visible);
    }

    void defaultFilter()
    {
        QVERIFY(NewsListFilter{}.isDefault());
        // A filter text of blanks counts as unset, the same as an absent one. The extra
        // parentheses keep the macro from splitting its argument at the commas inside the braces.
        QVERIFY((NewsListFilter{false, QStringLiteral("  "), QString()}).isDefault());
        QVERIFY(!(NewsListFilter{true, {}, {}}).isDefault());
        QVERIFY(!(NewsListFilter{false, QStringLiteral("3"), {}}).isDefault());
        QVERIFY(!(NewsListFilter{false, {}, QStringLiteral("Фотослужба")}).isDefault());
    }

    void offlineFilter_data()
    {
        QTest::addColumn<bool>("featured");
        QTest::addColumn<OptText>("event");
        QTest::addColumn<OptText>("author");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("default drops empty ids") << false << OptText() << OptText() << QStringList{"1", "2", "3", "4"};
        QTest::newRow("featured") << true << OptText() << OptText() << QStringList{"1", "3"};
        // " 5 " is trimmed to "5" and finds the number 5 of item 1 and the map id of item 2. It
        // must not find 55 in item 3 or "5 1" in item 4.
        QTest::newRow("event trimmed, exact") << false << OptText(" 5 ") << OptText() << QStringList{"1", "2"};
        // The filter's text and the item's author are both trimmed: "Пресс " in item 2 and "
        // Пресс" in item 3 match.
        QTest::newRow("author trimmed both sides") << false << OptText() << OptText(" Пресс ") << QStringList{"2", "3"};
        // Item 1 has another author, item 2 is not featured and item 3 has event 55. Only the item
        // with the empty id meets all three conditions, and it is dropped for its id.
        QTest::newRow("all three") << true << OptText("5") << OptText("Пресс") << QStringList{};
        QTest::newRow("featured and event") << true << OptText("5") << OptText() << QStringList{"1"};
    }
    void offlineFilter()
    {
        QFETCH(bool, featured);
        QFETCH(OptText, event);
        QFETCH(OptText, author);
        QFETCH(QStringList, ids);
        // The third item is featured, has event 5 and the author "Пресс", so it would turn up in
        // every case of the table if items with empty ids were let through.
        const QList<DirectusNewsItem> items{
            DirectusNewsItem::fromJson(row(R"({"id":1,"is_featured":true,"events":5,"author":"Иван"})")),
            DirectusNewsItem::fromJson(row(R"({"id":2,"events":{"id":"5"},"author":"Пресс "})")),
            DirectusNewsItem::fromJson(row(R"({"id":"",  "is_featured":true,"events":5,"author":"Пресс"})")),
            DirectusNewsItem::fromJson(row(R"({"id":3,"is_featured":1,"events":55,"author":" Пресс"})")),
            DirectusNewsItem::fromJson(row(R"({"id":4,"events":"5 1"})")),
        };
        QCOMPARE(idsOf(NewsOfflineFilter::apply(items, NewsListFilter{featured, event, author})), ids);
    }

    void itemOrder()
    {
        const QList<DirectusNewsItem> items{
            DirectusNewsItem::fromJson(row(R"({"id":"garbage","published_at":"вчера"})")),
            DirectusNewsItem::fromJson(row(R"({"id":"old","published_at":"2020-01-01"})")),
            DirectusNewsItem::fromJson(row(R"({"id":"new","date_created":"2026-01-01T00:00:00Z"})")),
            DirectusNewsItem::fromJson(row(R"({"id":"undated"})")),
            DirectusNewsItem::fromJson(row(R"({"id":"integer","published_at":"1700000000000"})")),
        };
        // The item "new" has no published_at and is placed by date_created. The text of digits
        // lands between 2020 and 2026, as it does when read as milliseconds since 1970, which
        // gives a day in 2023.
        const QList<DirectusNewsItem> sorted = sortNewsNewestFirst(items);
        QCOMPARE(idsOf(sorted).mid(0, 3), (QStringList{"new", "integer", "old"}));
        // The list is kept in a variable because the set below takes two iterators, and both must
        // come from the same container.
        const QStringList order = idsOf(sorted);
        // Items whose date is missing or unreadable come after the dated ones. Their order among
        // themselves is not fixed, so they are compared as a set.
        QCOMPARE(QSet<QString>(order.begin() + 3, order.end()), (QSet<QString>{"garbage", "undated"}));
        QCOMPARE(idsOf(items).first(), QStringLiteral("garbage")); // the argument is left as it was
    }

    void parseSlugs_data()
    {
        QTest::addColumn<OptText>("raw");
        QTest::addColumn<QStringList>("slugs");
        // Known slugs are trimmed and kept with their repeats, so "cars" comes twice; the unknown
        // "boats" is dropped.
        QTest::newRow("JSON list with repeat and unknown")
            << OptText(R"(["cars","boats"," cars "])") << QStringList{"cars", "cars"};
        // The closing comma leaves an empty last piece, which yields no slug.
        QTest::newRow("comma form") << OptText(" cars  , quads,") << QStringList{"cars", "quads"};
        QTest::newRow("empty JSON list") << OptText("[]") << QStringList{};
        // The text fails as JSON and is split at the comma into "[cars" and "quads". The first
        // piece still has its bracket and is no known slug, so only "quads" remains.
        QTest::newRow("bracket but not JSON") << OptText("[cars, quads") << QStringList{"quads"};
        QTest::newRow("JSON object falls to comma form") << OptText(R"({"a":1})") << QStringList{};
        QTest::newRow("blank") << OptText("   ") << QStringList{};
        QTest::newRow("absent") << OptText() << QStringList{};
    }
    void parseSlugs()
    {
        QFETCH(OptText, raw);
        QFETCH(QStringList, slugs);
        QCOMPARE(NewsCategoryTags::parseSlugs(raw), slugs);
    }

    // Writing applies the same trimming and drops unknown slugs. "sport" is given first but comes
    // out after "cars", so the output does not follow the order of the argument.
    void serializeSlugs()
    {
        QCOMPARE(
            NewsCategoryTags::serialize({QStringLiteral(" sport"), QStringLiteral("cars"), QStringLiteral("boats")}),
            QStringLiteral("cars,sport"));
        QCOMPARE(NewsCategoryTags::serialize({}), QString());
        // The size of the catalogue and its first entry are pinned, so adding a category or moving
        // the first one means changing these two lines.
        QCOMPARE(NewsCategoryTags::allSlugs().size(), 7);
        QCOMPARE(NewsCategoryTags::all().first().labelRu, QStringLiteral("Мотоциклы"));
    }

    // The author field holds either a name, shown trimmed, or a member id, which is never shown
    // itself: it is replaced by its label or by the general word "Автор".
    void authorLine_data()
    {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain name trimmed") << " Пресс-служба "
                                            << "Пресс-служба";
        QTest::newRow("empty") << "   "
                               << "";
        QTest::newRow("member id with label") << "5e0c1a00-0000-4000-8000-000000000001"
                                              << "Иван Петров";
        // This id is not among the labels, so the case shows that an upper-case, padded id is
        // recognized as an id, not that its label is found.
        QTest::newRow("member id upper case, padded") << " 5E0C1A00-0000-4000-8000-000000000002 "
                                                      << "Автор";
        QTest::newRow("member id without profile") << "c41e9f2b-83d7-4a05-b6e2-95f1d0c8a3e7"
                                                   << "Автор";
        QTest::newRow("blank label") << "5e0c1a00-0000-4000-8000-000000000003"
                                     << "Автор";
        // The third group begins with 6 here and with 4 in the ids above. That is enough for the
        // text to be taken as a name and shown unchanged.
        QTest::newRow("version 6 is a name") << "5e0c1a00-0000-6000-8000-000000000001"
                                             << "5e0c1a00-0000-6000-8000-000000000001";
    }
    void authorLine()
    {
        QFETCH(QString, author);
        QFETCH(QString, line);
        // The first label is padded and expected without its spaces. The second is blank after
        // trimming and so counts as missing.
        const NewsAuthorLabels labels{
            {QStringLiteral("5e0c1a00-0000-4000-8000-000000000001"), QStringLiteral(" Иван Петров ")},
            {QStringLiteral("5e0c1a00-0000-4000-8000-000000000003"), QStringLiteral("  ")}};
        QCOMPARE(resolveNewsAuthorLine(author, labels), line);
    }

    // The label falls through in steps: first and last name, then nickname, then id, then empty
    // text. Each name is trimmed before they are joined.
    void profileLabel_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("label");
        QTest::newRow("both names") << QByteArray(R"({"id":"u","first_name":" Иван ","last_name":"Петров"})")
                                    << "Иван Петров";
        // One name is enough to win over the nickname, and the empty first name leaves no space
        // before "Петров".
        QTest::newRow("empty first name")
            << QByteArray(R"({"id":"u","first_name":"","last_name":"Петров","nickname":"p4x4"})") << "Петров";
        QTest::newRow("nickname only") << QByteArray(R"({"id":"u","first_name":null,"nickname":" p4x4 "})") << "p4x4";
        // Names of other types are skipped, not converted to text as a numeric title is.
        QTest::newRow("names not texts") << QByteArray(R"({"id":"u","first_name":5,"last_name":["x"]})") << "u";
        QTest::newRow("nothing") << QByteArray(R"({"id":"u"})") << "u";
        QTest::newRow("no id") << QByteArray(R"({})") << "";
    }
    void profileLabel()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, label);
        QCOMPARE(profileDisplayLabel(row(json)), label);
    }

    void metaLines()
    {
        const NewsAuthorLabels none;
        // With neither author nor date the result is none, so a caller can leave the line out
        // instead of showing an empty one.
        QCOMPARE(newsPublicationMetaLine(DirectusNewsItem::fromJson(row(R"({"id":1})")), none), std::nullopt);
        const auto dateOnly =
            newsPublicationMetaLine(DirectusNewsItem::fromJson(row(R"({"published_at":"2024-05-01"})")), none);
        QCOMPARE(dateOnly, OptText(QStringLiteral("1 мая 2024")));
        const auto authorOnly =
            newsPublicationMetaLine(DirectusNewsItem::fromJson(row(R"({"author":"Фотослужба"})")), none);
        QCOMPARE(authorOnly, OptText(QStringLiteral("Фотослужба")));
        // The separator appears only when both parts exist; the two cases above show each part
        // alone without it.
        const auto both = newsPublicationMetaLine(
            DirectusNewsItem::fromJson(row(R"({"author":"Фотослужба","published_at":"2024-05-01"})")), none);
        QCOMPARE(both, OptText(QStringLiteral("Фотослужба · 1 мая 2024")));

        // A blank revision date counts as no revision, so the prefix never stands alone.
        QCOMPARE(newsRevisionMetaLine(DirectusNewsItem::fromJson(row(R"({"date_updated":"  "})"))), std::nullopt);
        QCOMPARE(newsRevisionMetaLine(DirectusNewsItem::fromJson(row(R"({"date_updated":"2024-05-01"})"))),
                 OptText(QStringLiteral("ред.: 1 мая 2024")));
    }
};

VERTA_TEST_CLASS(TstNewsItem)
#include "tst_news_item.moc"
