#include <QtTest>

#include "feedback_module.h"
#include "platform/launcher/url_launcher.h"
#include "platform/router/navigation_router.h"
#include "shop_module.h"
#include "standin_server.h"

#include "app_window_fixture.h"
#include "platform_fakes.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>

using namespace verta;
using namespace std::chrono_literals;
using testing::AppWindowFixture;

namespace {
// The account initTestCase signs in with; the tests then run under that one session.
const QString kMember = QStringLiteral("maria.ivanova@example.com");
}

// The shop, the feedback screen and the social links in the running application window against
// the stand-in, driven by mouse and keys: the hub's sections, the catalogues and an item, posting
// a flea-market listing, sending feedback and opening the communities.
class TstShopScreens : public QObject {
    Q_OBJECT

    AppWindowFixture m_app;
    // The application's URL opener: keeps what it is asked to open.
    std::shared_ptr<testing::RecordingUrlOpener> m_links = std::make_shared<testing::RecordingUrlOpener>();

    // Requests are answered and recorded by the fixture's own server, so faults set here and
    // requests read here concern the same running application.
    standin::StandinServer *server() const { return m_app.server(); }
    // A failed QVERIFY2 records the failure and returns from this helper only; the calling test
    // goes on to its next statement. The same holds for settled, openFrom, typeInto and retryIn.
    void click(const QString &name) { QVERIFY2(m_app.click(name), qPrintable(m_app.error())); }
    void settled(const QString &name) { QVERIFY2(m_app.settledScreen(name), qPrintable(m_app.error())); }
    // Looks for the child inside one parent, since names such as shopCardTitle repeat in each
    // card. When either is missing it returns a marker such as "<shopCard_0/shopCardTitle not
    // shown>", which lets QTRY_COMPARE keep polling until the item appears and makes the final
    // failure message say what was absent.
    QString textIn(const QString &parent, const QString &child) const
    {
        QQuickItem *p = m_app.item(parent);
        QQuickItem *c = p ? m_app.findVisible(p, child) : nullptr;
        return c ? c->property("text").toString() : QStringLiteral("<%1/%2 not shown>").arg(parent, child);
    }
    // Counts the recorded POSTs to the path whatever their outcome: a post answered by a fault
    // counts too, so a refused attempt followed by a successful one gives 2.
    int posts(const QString &path) const { return int(server()->requests("POST", path).size()); }
    void openFrom(const QString &location, const QString &screen)
    {
        // A message left by an earlier test could otherwise satisfy, or spoil, a later comparison
        // with snackBar().
        m_app.clearSnackBars();
        // Going home first leaves the page the previous test ended on, so a location that was
        // already open is entered anew. The wait that follows keeps the second navigation from
        // starting before home has settled.
        m_app.router()->go(QStringLiteral("/home"));
        QVERIFY2(m_app.settledScreen(QStringLiteral("routerPage")), qPrintable(m_app.error()));
        m_app.router()->go(location);
        settled(screen);
    }
    void typeInto(const QString &field, const QString &text)
    {
        QVERIFY2(m_app.type(field, text), qPrintable(m_app.error()));
    }

private Q_SLOTS:
    // Runs once before the tests; if it fails, QtTest runs none of them. The language is fixed to
    // "ru" because the expected texts are Russian, and the URL opener is overridden at start so
    // that links land in m_links and not in a browser.
    void initTestCase()
    {
        QVERIFY2(m_app.start(QStringLiteral("ru"), {launcher::urlOpenerProvider.overrideWithValue(m_links)}),
                 qPrintable(m_app.error()));
        QVERIFY2(m_app.signIn(kMember), qPrintable(m_app.error()));
    }
    void cleanupTestCase() { m_app.stop(); }
    // Runs before each test and before each data row. The application keeps holding the same
    // opener object, so its fields are reset in place; replacing m_links would leave the
    // application with the old one. Restoring succeeds matters because socialLinks turns it off.
    void init()
    {
        server()->reset();
        m_links->opened.clear();
        m_links->succeeds = true;
    }

    // From the home tile to the hub, the offers with their cards, one offer's page (handed the
    // row: nothing more is read), back, and the rental catalogue with a card without a picture.
    void shopTabsAndItem()
    {
        openFrom(QStringLiteral("/home"), QStringLiteral("homeTile_shop"));
        click(QStringLiteral("homeTile_shop"));
        settled(QStringLiteral("shopHubScreen"));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Магазин"));
        // The section name doubles as the failure message, so a missing icon is reported as, say,
        // "rental".
        for (const char *section : {"offers", "rental", "flea"})
            QVERIFY2(m_app.findVisible(m_app.item(QStringLiteral("shopSection_") + section), "shopSectionIcon"),
                     section);
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("shop_hub")).isEmpty());

        click(QStringLiteral("shopSection_offers"));
        settled(QStringLiteral("shopCatalogScreen"));
        // Waiting for the third card, index 2, ensures that the rows checked below are present,
        // including the one without a picture.
        QTRY_VERIFY(m_app.item(QStringLiteral("shopCard_2")));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Спецпредложения"));
        // The expected title, description and offer dates are taken from the server's own first
        // row, while the price is written out to pin its formatting.
        const QJsonObject first = standin::ShopModule::of(*server())->specialOffers().first().toObject();
        QCOMPARE(textIn(QStringLiteral("shopCard_0"), QStringLiteral("shopCardTitle")),
                 first.value("title").toString());
        QCOMPARE(textIn(QStringLiteral("shopCard_0"), QStringLiteral("shopCardPrice")), QStringLiteral("6000 ₽"));
        // In Qt Quick, Image.Ready has the value 1. The picture must have loaded before its
        // corners are examined, or the check would look at the placeholder.
        QTRY_COMPARE(m_app.findVisible(m_app.item("shopCard_0"), "shopCardImage")->property("status").toInt(), 1);
        // The loaded pictures keep the rounded corners of their placeholders, here and on the item's page.
        QTRY_VERIFY2(m_app.cornersShowBackground(m_app.findVisible(
                         m_app.findVisible(m_app.item("shopCard_0"), "shopCardImage"), QStringLiteral("image"))),
                     qPrintable(m_app.error()));
        QVERIFY(m_app.findVisible(m_app.item("shopCard_2"), "shopCardImageIcon")); // no picture
        QVERIFY(m_app.checkLayout(QStringLiteral("shopCatalogScreen")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("shop_offers")).isEmpty());

        // Marks the end of the request log before the item is opened. With 12 requests recorded so
        // far, mid(12) further down yields just those made from the click onwards.
        const int readsBefore = int(server()->requests().size());
        click(QStringLiteral("shopCard_0"));
        settled(QStringLiteral("shopItemDetailScreen"));
        // The path carries the section and the id of the row, here o-1.
        QCOMPARE(m_app.router()->location(), QStringLiteral("/shop/offers/o-1"));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), first.value("title").toString());
        QCOMPARE(m_app.textOf(QStringLiteral("shopItemPrice")), QStringLiteral("Цена: 6000 ₽"));
        QCOMPARE(m_app.textOf(QStringLiteral("shopItemDescription")), first.value("description").toString());
        QCOMPARE(m_app.textOf(QStringLiteral("shopItemOffer")),
                 QStringLiteral("Акция: %1 — %2")
                     .arg(first.value("offer_starts_at").toString(), first.value("offer_ends_at").toString()));
        QTRY_COMPARE(m_app.item(QStringLiteral("shopItemImage"))->property("status").toInt(), 1);
        QTRY_VERIFY2(m_app.cornersShowBackground(
                         m_app.findVisible(m_app.item(QStringLiteral("shopItemImage")), QStringLiteral("image"))),
                     qPrintable(m_app.error()));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("shop_offer_item")).isEmpty());
        // Checked last, after the page and its picture have appeared, so that reads made while the
        // page was building are covered. Other requests are allowed; only a path beginning with
        // the special-offers prefix fails the test.
        for (const auto &r : server()->requests().mid(readsBefore))
            QVERIFY2(!r.decodedPath().startsWith(QStringLiteral("/api/shop/v1/special")), qPrintable(r.path));

        // Each press goes up one level: from the item to its catalogue, then from the catalogue to
        // the hub.
        click(QStringLiteral("shopBackArrow"));
        settled(QStringLiteral("shopCatalogScreen"));
        click(QStringLiteral("shopBackArrow"));
        settled(QStringLiteral("shopHubScreen"));
        click(QStringLiteral("shopSection_rental"));
        settled(QStringLiteral("shopCatalogScreen"));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Аренда"));
        QTRY_VERIFY(m_app.item(QStringLiteral("shopCard_3")));
        // A row without a price leaves the number part empty, so what remains is the space and the
        // currency sign.
        QCOMPARE(textIn(QStringLiteral("shopCard_3"), QStringLiteral("shopCardPrice")),
                 QStringLiteral(" ₽")); // no price
    }

    // An item page opened by its path alone shows the dash and nothing else.
    void itemByPathAlone()
    {
        // No catalogue row is handed over on this route, in contrast to a click on a card, so the
        // page has no title, picture or price to show.
        openFrom(QStringLiteral("/shop/rental/r-1"), QStringLiteral("shopItemDetailScreen"));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("—"));
        QVERIFY(!m_app.item(QStringLiteral("shopItemImage")));
        QVERIFY(!m_app.item(QStringLiteral("shopItemPrice")));
        QVERIFY(!m_app.item(QStringLiteral("shopItemOffer")));
    }

    // Presses the "Повторить" of the error view `view`.
    void retryIn(const QString &view)
    {
        // The button is searched for within the given view, because the shop and feedback error
        // views use the same name, retryButton.
        QQuickItem *button = m_app.findVisible(m_app.item(view), QStringLiteral("retryButton"));
        QVERIFY2(button, qPrintable(view));
        QVERIFY2(m_app.clickItem(button, QStringLiteral("retryButton")), qPrintable(m_app.error()));
    }

    // A catalogue that fails shows the error with "Повторить" in place of the list; pulling the
    // list down reads it again.
    void catalogueErrorAndPullToRefresh()
    {
        openFrom(QStringLiteral("/shop/rental"), QStringLiteral("shopCatalogScreen"));
        QTRY_VERIFY(m_app.item(QStringLiteral("shopCard_0")));
        // Replaces the server's whole rental list with one row while the old list is on screen, so
        // the new title can only come from another read.
        standin::ShopModule::of(*server())->setRental(
            QJsonArray{QJsonObject{{"id", "r-new"}, {"title", "Новинка"}, {"price", 1}}});
        QVERIFY2(m_app.pullDown(QStringLiteral("shopCatalogList")), qPrintable(m_app.error()));
        // The title is awaited rather than the card, since a shopCard_0 from the old list is
        // already there. The absence of shopCard_1 then shows that the old rows were replaced and
        // not added to.
        QTRY_COMPARE(textIn(QStringLiteral("shopCard_0"), QStringLiteral("shopCardTitle")), QStringLiteral("Новинка"));
        QVERIFY(!m_app.item(QStringLiteral("shopCard_1")));

        // No times limit is set here, so the test lifts the fault itself before it presses the
        // retry button.
        standin::Fault f;
        f.pathPrefix = QStringLiteral("/api/shop/v1/special-offers");
        f.status = 500;
        server()->setFault(f);
        openFrom(QStringLiteral("/shop/offers"), QStringLiteral("shopCatalogScreen"));
        QTRY_COMPARE(textIn(QStringLiteral("shopCatalogError"), QStringLiteral("errorMessage")),
                     QStringLiteral("Ошибка магазина: HTTP 500"));
        QVERIFY(m_app.checkLayout(QStringLiteral("shopCatalogScreen")));
        server()->clearFaults();
        retryIn(QStringLiteral("shopCatalogError"));
        QTRY_VERIFY(m_app.item(QStringLiteral("shopCard_0")));
        QVERIFY(!m_app.item(QStringLiteral("shopCatalogError")));
    }

    // A cut-off answer of the flea market is a failed read, shown with "Повторить", not the note
    // that there are no listings; a failed refresh over listings keeps them and says so.
    void fleaReadFails()
    {
        // The fault is limited to one GET: the first read gets the damaged answer and the retry
        // gets a normal one without the fault being cleared.
        standin::Fault f;
        f.method = "GET";
        f.pathPrefix = QStringLiteral("/api/shop/v1/flea");
        f.malformedJson = true;
        f.times = 1;
        server()->setFault(f);
        openFrom(QStringLiteral("/shop/flea"), QStringLiteral("shopFleaScreen"));
        QTRY_COMPARE(textIn(QStringLiteral("shopFleaError"), QStringLiteral("errorMessage")),
                     QStringLiteral("Ошибка магазина: не удалось прочитать ответ сервера. Повторите позже."));
        QVERIFY(!m_app.item(QStringLiteral("shopFleaEmpty")));
        QVERIFY(m_app.checkLayout(QStringLiteral("shopFleaScreen")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("shop_flea_failed")).isEmpty());
        retryIn(QStringLiteral("shopFleaError"));
        QTRY_VERIFY(m_app.item(QStringLiteral("shopFleaCard_0")));
        QVERIFY(!m_app.item(QStringLiteral("shopFleaError")));

        // Method, path and the limit of one stay as set above; only the kind of failure changes,
        // from an unreadable body to a plain HTTP 502.
        f.status = 502;
        f.malformedJson = false;
        server()->setFault(f);
        QVERIFY2(m_app.pullDown(QStringLiteral("shopFleaList")), qPrintable(m_app.error()));
        // With listings already on screen the failure goes to the snack bar; the error view is
        // used when there is nothing to show.
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Ошибка магазина: HTTP 502"));
        QVERIFY(m_app.item(QStringLiteral("shopFleaCard_0")));
        QVERIFY(!m_app.item(QStringLiteral("shopFleaError")));
    }

    // An unreadable or failed read of the earlier messages says so with "Повторить"; the form
    // stays usable.
    void feedbackReadFails_data()
    {
        // The column names must match the names given to QFETCH in feedbackReadFails, which runs
        // once per row.
        QTest::addColumn<bool>("cutOff");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cut-off answer") << true << "Не удалось прочитать ответ сервера. Повторите позже.";
        QTest::newRow("refused") << false << "Сервер ответил ошибкой (HTTP 503). Повторите позже.";
    }
    void feedbackReadFails()
    {
        QFETCH(bool, cutOff);
        QFETCH(QString, expected);
        standin::Fault f;
        f.method = "GET";
        f.pathPrefix = QStringLiteral("/api/feedback");
        f.malformedJson = cutOff;
        // Each row causes one kind of failure: the cut-off row gives malformedJson true with
        // status 0, the refused row gives malformedJson false with status 503.
        f.status = cutOff ? 0 : 503;
        f.times = 1;
        server()->setFault(f);
        openFrom(QStringLiteral("/feedback"), QStringLiteral("feedbackScreen"));
        QTRY_COMPARE(textIn(QStringLiteral("feedbackLoadError"), QStringLiteral("errorMessage")), expected);
        QVERIFY(!m_app.item(QStringLiteral("feedbackItem_0")));
        QVERIFY(m_app.checkLayout(QStringLiteral("feedbackScreen")));
        retryIn(QStringLiteral("feedbackLoadError"));
        // Item index 1 means that at least two earlier messages were loaded by the retry, the
        // single fault having been used up by the first read.
        QTRY_VERIFY(m_app.item(QStringLiteral("feedbackItem_1")));
        QVERIFY(!m_app.item(QStringLiteral("feedbackLoadError")));
    }

    // No listings: the note, and the button to write the first.
    void fleaEmpty()
    {
        // Must come before the screen is opened, because the list is read on opening.
        standin::ShopModule::of(*server())->setFlea({});
        openFrom(QStringLiteral("/shop/flea"), QStringLiteral("shopFleaScreen"));
        QTRY_COMPARE(m_app.textOf(QStringLiteral("shopFleaEmpty")), QStringLiteral("Нет объявлений. Создайте первое."));
        QVERIFY(!m_app.item(QStringLiteral("shopFleaCard_0")));
        QCOMPARE(m_app.labelOf(QStringLiteral("shopFleaAdd")), QStringLiteral("Объявление"));
    }

    // Posting a listing: the form is typed and sent by mouse, the member is told and sent back
    // to the flea market, where pulling down shows the new listing. A refused post keeps the
    // form; pressing twice while it runs sends one.
    void postingAListing()
    {
        openFrom(QStringLiteral("/shop/flea"), QStringLiteral("shopFleaScreen"));
        QTRY_VERIFY(m_app.item(QStringLiteral("shopFleaCard_1")));
        // Records which listing is on top before posting; the same title is expected again on
        // return and a different one after the pull.
        QCOMPARE(textIn(QStringLiteral("shopFleaCard_0"), QStringLiteral("shopFleaCardTitle")),
                 QStringLiteral("Шлем для ралли, размер M"));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("shop_flea")).isEmpty());

        click(QStringLiteral("shopFleaAdd"));
        settled(QStringLiteral("shopFleaComposeScreen"));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Новое объявление"));
        typeInto(QStringLiteral("shopComposeTitle"), QStringLiteral("Лебёдка 9500 lbs"));
        typeInto(QStringLiteral("shopComposeDescription"), QStringLiteral("Почти новая\nс тросом"));
        // Typed with a decimal comma. The request must carry the number 1500.5, and the card later
        // shows it with a point as "1500.5 ₽".
        typeInto(QStringLiteral("shopComposePrice"), QStringLiteral("1500,5"));

        // The first attempt is refused slowly: the second press is ignored, the form stays.
        standin::Fault slow;
        slow.method = "POST";
        slow.pathPrefix = QStringLiteral("/api/shop/v1/flea");
        slow.status = 503;
        // The delay holds the answer back long enough to observe the busy form. The progress,
        // disabled-button and screenshot steps below all have to happen within these 600 ms.
        slow.delay = 600ms;
        slow.times = 1;
        server()->setFault(slow);
        click(QStringLiteral("shopComposePublish"));
        QTRY_VERIFY(m_app.item(QStringLiteral("shopComposeProgress")));
        QVERIFY(!m_app.item(QStringLiteral("shopComposePublish"))->isEnabled());
        QVERIFY(!m_app.click(QStringLiteral("shopComposeDraft"))); // disabled while busy
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("shop_flea_compose_busy")).isEmpty());
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Не удалось опубликовать: HTTP 503"));
        // Read after the refusal was shown, so the slow attempt has finished; a second request
        // sent meanwhile would make this 2.
        QCOMPARE(posts(QStringLiteral("/api/shop/v1/flea")), 1);
        settled(QStringLiteral("shopFleaComposeScreen"));
        // Label and content are read separately: the label still names the field while its text
        // property holds what was typed.
        QCOMPARE(m_app.labelOf(QStringLiteral("shopComposeTitle")), QStringLiteral("Заголовок"));
        QCOMPARE(m_app.item(QStringLiteral("shopComposeTitle"))->property("text").toString(),
                 QStringLiteral("Лебёдка 9500 lbs"));
        QCOMPARE(m_app.item(QStringLiteral("shopComposePrice"))->property("text").toString(), QStringLiteral("1500,5"));

        // Removes the message of the refused attempt, so the next comparison waits for the outcome
        // of this press.
        m_app.clearSnackBars();
        click(QStringLiteral("shopComposePublish"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Тестовая публикация создана"));
        settled(QStringLiteral("shopFleaScreen"));
        // Holds both attempts in order, the refused one first, so last() is the accepted one.
        const auto sent = server()->requests("POST", "/api/shop/v1/flea");
        QCOMPARE(sent.size(), 2);
        const QJsonObject body = QJsonDocument::fromJson(sent.last().body).object();
        QCOMPARE(body.value("title").toString(), QStringLiteral("Лебёдка 9500 lbs"));
        QCOMPARE(body.value("description").toString(), QStringLiteral("Почти новая\nс тросом"));
        QCOMPARE(body.value("price").toDouble(), 1500.5);
        QCOMPARE(body.value("status").toString(), QStringLiteral("published"));

        // Coming back does not read the list; pulling it down does.
        QCOMPARE(textIn(QStringLiteral("shopFleaCard_0"), QStringLiteral("shopFleaCardTitle")),
                 QStringLiteral("Шлем для ралли, размер M"));
        QVERIFY2(m_app.pullDown(QStringLiteral("shopFleaList")), qPrintable(m_app.error()));
        // The new listing is expected at index 0, above the one that was on top before.
        QTRY_COMPARE(textIn(QStringLiteral("shopFleaCard_0"), QStringLiteral("shopFleaCardTitle")),
                     QStringLiteral("Лебёдка 9500 lbs"));
        QCOMPARE(textIn(QStringLiteral("shopFleaCard_0"), QStringLiteral("shopFleaCardPrice")),
                 QStringLiteral("1500.5 ₽"));
    }

    // Sending feedback: the earlier messages with the reply, a too short message refused, a
    // message sent, the list read again and the input cleared; a failed send keeps the text.
    void sendingFeedback()
    {
        openFrom(QStringLiteral("/feedback"), QStringLiteral("feedbackScreen"));
        QTRY_VERIFY(m_app.item(QStringLiteral("feedbackItem_1")));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Обратная связь"));
        // The status and the administrators' reply share one text, the reply on a second line; a
        // message without a reply shows the status alone.
        QCOMPARE(textIn(QStringLiteral("feedbackItem_1"), QStringLiteral("feedbackItemStatus")),
                 QStringLiteral("answered\nОтвет: Да, добавим в следующем сезоне. Спасибо за идею!"));
        QCOMPARE(textIn(QStringLiteral("feedbackItem_0"), QStringLiteral("feedbackItemStatus")), QStringLiteral("new"));

        // Six characters as typed but two once the surrounding spaces are dropped, which is below
        // the minimum of 3. The message is turned down before anything is sent, hence no POST.
        typeInto(QStringLiteral("feedbackMessage"), QStringLiteral("  ок  "));
        click(QStringLiteral("feedbackSend"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Введите сообщение (не менее 3 символов)."));
        QCOMPARE(posts(QStringLiteral("/api/feedback")), 0);

        m_app.clearSnackBars();
        standin::Fault f;
        f.method = "POST";
        f.pathPrefix = QStringLiteral("/api/feedback");
        f.status = 502;
        f.times = 1;
        server()->setFault(f);
        // Typing replaces the field's content: the comparison after the failed send finds this
        // text alone, with nothing of the short message before it.
        typeInto(QStringLiteral("feedbackMessage"), QStringLiteral("Добавьте, пожалуйста,\nкарту трассы"));
        click(QStringLiteral("feedbackSend"));
        // Only the beginning is compared, leaving the wording after the prefix open.
        QTRY_VERIFY(m_app.snackBar().startsWith(QStringLiteral("Ошибка: ")));
        QCOMPARE(m_app.item(QStringLiteral("feedbackMessage"))->property("text").toString(),
                 QStringLiteral("Добавьте, пожалуйста,\nкарту трассы"));

        m_app.clearSnackBars();
        // The message can appear before the button is enabled again, and a click on a disabled
        // control fails, so the test waits here. The text is not typed again: the resend relies on
        // the failed send having kept it.
        QTRY_VERIFY(m_app.item(QStringLiteral("feedbackSend"))->isEnabled());
        click(QStringLiteral("feedbackSend"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Сообщение отправлено администраторам."));
        // Two messages were there before, so index 2 appears only once the list has been read
        // again with the new one, which stands first.
        QTRY_VERIFY(m_app.item(QStringLiteral("feedbackItem_2")));
        QCOMPARE(textIn(QStringLiteral("feedbackItem_0"), QStringLiteral("feedbackItemMessage")),
                 QStringLiteral("Добавьте, пожалуйста,\nкарту трассы"));
        QCOMPARE(m_app.item(QStringLiteral("feedbackMessage"))->property("text").toString(), QString());
        // The refused and the accepted send; the short message added none.
        QCOMPARE(posts(QStringLiteral("/api/feedback")), 2);
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("feedback")).isEmpty());
    }

    // The communities open as web addresses; the sheet lists both pages; a refusal of the
    // desktop is reported.
    void socialLinks()
    {
        openFrom(QStringLiteral("/social"), QStringLiteral("socialLinksScreen"));
        QCOMPARE(m_app.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Соцсети"));
        QVERIFY(m_app.item(QStringLiteral("socialVkBadge")));
        QVERIFY(m_app.item(QStringLiteral("socialDzenBadge")));
        QVERIFY(!m_app.saveScreenshot(QStringLiteral("social_links")).isEmpty());
        click(QStringLiteral("socialVk"));
        QTRY_VERIFY(m_app.item(QStringLiteral("socialVkKelvro")));
        QVERIFY(m_app.checkLayout(QStringLiteral("socialVkSheet")));
        QCOMPARE(m_app.item(QStringLiteral("socialVkBrakmoor"))->property("subtitle").toString(),
                 QStringLiteral("vk.com/brakmoor"));
        click(QStringLiteral("socialVkKelvro"));
        // The list was emptied by init, so one entry means that the click opened exactly one
        // address.
        QTRY_COMPARE(m_links->opened.size(), 1);
        QCOMPARE(m_links->opened.first(), QUrl(QStringLiteral("https://vk.com/kelvro")));
        // Choosing a community also closes the sheet, which has to be gone before the screen
        // beneath can be clicked.
        QTRY_VERIFY(!m_app.item(QStringLiteral("socialVkKelvro")));

        // From here the opener reports failure, yet it still records the address, which is what
        // the last comparison relies on.
        m_links->succeeds = false;
        settled(QStringLiteral("socialLinksScreen"));
        // This entry opens its page directly, without a sheet in between.
        click(QStringLiteral("socialDzen"));
        QTRY_COMPARE(m_app.snackBar(), QStringLiteral("Не удалось открыть Дзен"));
        QCOMPARE(m_links->opened.last(), QUrl(QStringLiteral("https://dzen.ru/brakmoor")));
    }
};

// The .moc include below has to follow the class: Q_OBJECT is used in a .cpp file, and the
// generated code needs the complete class definition.
VERTA_TEST_CLASS(TstShopScreens)
#include "tst_shop_screens.moc"
