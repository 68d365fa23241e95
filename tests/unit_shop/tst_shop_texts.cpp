/*
 * Table-driven Qt tests that push JSON rows and typed text through the shop and feedback
 * presentation code and compare the resulting strings and numbers exactly as a user would see
 * them. Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once
 * per table row, fetching the columns by name. Shop rows are checked twice: through the
 * ShopRowTexts functions directly, and through the item page state that receives a row as a
 * variant map.
 */
#include <QtTest>

#include "screens/feedback/controllers/feedback_item_model.h"
#include "features/shop/domain/shop_row_texts.h"
#include "screens/shop/controllers/shop_item_detail_state.h"
#include "test_registry.h"

#include <QJsonDocument>

using namespace verta;
using namespace verta::shop;

namespace {

// JSON written with single quotes, for readable tables.
QByteArray js(const char *text)
{
    // Every single quote is replaced, so a text value in these tables cannot contain an
    // apostrophe.
    return QByteArray(text).replace('\'', '"');
}

ShopRow row(const QByteArray &json)
{
    // Malformed JSON gives a null document and so an empty object. A typo in a table would
    // therefore look like a row without keys rather than a parse error.
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// How the shop and feedback screens show server rows: absent keys, numbers, pictures and
// offer dates, the price typed into the listing form, and a feedback item's status line.
class TstShopTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rowTexts_data()
    {
        QTest::addColumn<QByteArray>("json");
        // The eight entries are matched by position with the list built in rowTexts(), so both
        // orders must change together.
        QTest::addColumn<QStringList>("shown"); // title, description, catalogue price, flea price,
                                                // card image, detail image, detail price, offer line
        QTest::newRow("complete") << js(
            "{'title': 'Квадроцикл', 'description': '800 см³', 'price': 7500, 'image_urls': ['http://h/a.png', 'http://h/b.png'], 'offer_starts_at': '2026-01-01', 'offer_ends_at': '2026-02-01'}")
                                  << QStringList{"Квадроцикл",         "800 см³",
                                                 "7500 ₽",           "7500 ₽",
                                                 "http://h/a.png",     "http://h/a.png",
                                                 "Цена: 7500 ₽", "Акция: 2026-01-01 — 2026-02-01"};
        // Without a price the three price texts differ: the catalogue keeps a bare " ₽", the flea
        // market shows "0 ₽", and the detail line is empty.
        QTest::newRow("only an id") << js("{'id': 'r-9'}") << QStringList{"—", "", " ₽", "0 ₽", "", "", "", ""};
        QTest::newRow("nulls count as absent") << js(
            "{'title': null, 'description': null, 'price': null, 'image_urls': null, 'offer_starts_at': null, 'offer_ends_at': null}")
                                               << QStringList{"—", "", " ₽", "0 ₽", "", "", "", ""};
        // An empty title is a present value and stays empty; the dash stands in only for an absent
        // or null one.
        QTest::newRow("a decimal price and a text price")
            << js("{'title': '', 'price': 3200.5}")
            << QStringList{"", "", "3200.5 ₽", "3200.5 ₽", "", "", "Цена: 3200.5 ₽", ""};
        QTest::newRow("price as text") << js("{'price': 'договорная'}")
                                       << QStringList{
                                              "—", "", "договорная ₽",           "договорная ₽",
                                              "",  "", "Цена: договорная ₽", ""};
        QTest::newRow("empty picture list")
            << js("{'image_urls': []}") << QStringList{"—", "", " ₽", "0 ₽", "", "", "", ""};
        // A bare string is not taken as a one-picture list, so both images stay empty.
        QTest::newRow("pictures not a list")
            << js("{'image_urls': 'http://h/a.png'}") << QStringList{"—", "", " ₽", "0 ₽", "", "", "", ""};
        // The card looks only at the first entry, while the detail image skips unusable ones: from
        // '', null, c.png the card gets "" and the detail page gets c.png.
        QTest::newRow("first picture empty") << js("{'image_urls': ['', null, 'http://h/c.png']}")
                                             << QStringList{"—", "", " ₽", "0 ₽", "", "http://h/c.png", "", ""};
        QTest::newRow("first picture null") << js("{'image_urls': [null, 'http://h/c.png']}")
                                            << QStringList{"—", "", " ₽", "0 ₽", "", "http://h/c.png", "", ""};
        // The first dash fills in for the missing start and the second is the separator. One known
        // date is enough to produce the line.
        QTest::newRow("offer ends only") << js("{'offer_ends_at': '2026-03-08'}")
                                         << QStringList{"—", "", " ₽", "0 ₽", "", "", "", "Акция: — — 2026-03-08"};
        // The timestamp is shown verbatim, with no date formatting or time zone conversion.
        QTest::newRow("offer starts only")
            << js("{'offer_starts_at': '2026-03-01T10:00:00Z'}")
            << QStringList{"—", "", " ₽", "0 ₽", "", "", "", "Акция: 2026-03-01T10:00:00Z — —"};
    }
    void rowTexts()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, shown);
        const ShopRow r = QJsonDocument::fromJson(json).object();
        // The extra parentheses keep the commas inside the braces from being read as separate
        // QCOMPARE arguments.
        QCOMPARE((QStringList{ShopRowTexts::title(r), ShopRowTexts::description(r), ShopRowTexts::catalogPrice(r),
                              ShopRowTexts::fleaPrice(r), ShopRowTexts::cardImage(r), ShopRowTexts::detailImage(r),
                              ShopRowTexts::detailPrice(r), ShopRowTexts::offerLine(r)}),
                 shown);
    }

    // The item page shows the row it was handed, the same way.
    void itemPageOfAPathAlone()
    {
        presentation::ShopItemDetailState detail;
        detail.setItem({{"id", "o-5"}});
        QCOMPARE((QStringList{detail.title(), detail.imageUrl(), detail.priceLine(), detail.offerLine()}),
                 (QStringList{"—", "", "", ""}));
        // The same state object is reused, so this also checks that a second setItem replaces the
        // texts of the first.
        detail.setItem(row(js("{'id': 'o-5', 'title': 'Толстовка', 'price': 4500, 'offer_ends_at': '2026-05-01'}"))
                           .toVariantMap());
        QCOMPARE((QStringList{detail.title(), detail.priceLine(), detail.offerLine()}),
                 (QStringList{"Толстовка", "Цена: 4500 ₽", "Акция: — — 2026-05-01"}));
    }

    // Text that does not parse as a finite number is expected to give 0.0, so the result alone
    // cannot tell bad input from a typed zero.
    void listingPrice_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("price");
        QTest::newRow("integer") << "1500" << 1500.0;
        QTest::newRow("decimal comma") << "1500,75" << 1500.75;
        QTest::newRow("decimal point") << "99.9" << 99.9;
        QTest::newRow("blanks around") << " \t42 " << 42.0;
        // Outer blanks are ignored but an inner one is not a digit separator: "1 500" gives 0, not
        // 1500.
        QTest::newRow("space between digits") << "1 500" << 0.0;
        QTest::newRow("words") << "дёшево" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("infinity") << "inf" << 0.0;
        QTest::newRow("not a number") << "nan" << 0.0;
        QTest::newRow("exponent") << "1e3" << 1000.0;
    }
    void listingPrice()
    {
        QFETCH(QString, typed);
        QFETCH(double, price);
        // QCOMPARE compares doubles with a relative tolerance, which suits 99.9; an expected 0.0
        // still matches only zero.
        QCOMPARE(parseListingPrice(typed), price);
    }

    // A feedback item's second line: the status, and with a reply (even an empty one) a line
    // break and "Ответ: ".
    void feedbackStatusLine_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("statusLine");
        // A null reply counts as no reply, so the line ends after the status, with no line break.
        QTest::newRow("no reply") << js("{'id': 1, 'message': 'Вопрос', 'status': 'new', 'admin_reply': null}")
                                  << "Вопрос"
                                  << "new";
        QTest::newRow("reply key absent") << js("{'id': 1, 'message': 'Вопрос', 'status': 'new'}") << "Вопрос"
                                          << "new";
        QTest::newRow("empty reply") << js("{'id': 1, 'message': 'Вопрос', 'status': 'answered', 'admin_reply': ''}")
                                     << "Вопрос"
                                     << "answered\nОтвет: ";
        QTest::newRow("reply") << js("{'id': 2, 'message': 'Вопрос', 'status': 'answered', 'admin_reply': 'Да'}")
                               << "Вопрос"
                               << "answered\nОтвет: Да";
        // Missing fields become empty strings here, without the dash that shop titles use.
        QTest::newRow("nothing") << js("{}") << ""
                                 << "";
    }
    void feedbackStatusLine()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        QFETCH(QString, statusLine);
        const presentation::FeedbackCard card = presentation::FeedbackCard::of(QJsonDocument::fromJson(json).object());
        QCOMPARE(card.message, message);
        QCOMPARE(card.statusLine, statusLine);
    }
};

// The class has Q_OBJECT inside a source file, so the moc output has to be included below, after
// the class definition.
VERTA_TEST_CLASS(TstShopTexts)
#include "tst_shop_texts.moc"
