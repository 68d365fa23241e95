/*
 * Drives the event composer's state object the way the form does: set a route id, start it, change
 * fields, submit, then compare its properties and signals with what a local HTTP server recorded
 * and stored. init gives each run its own server, token and provider container, and the helpers
 * put rows straight into the server's collections and read them back. The container copies the
 * token and the addresses when it is built, so a test that changes those fields has to call
 * makeContainer again before started. Network and picker work ends later on the event loop, hence
 * the QTRY macros for results and the short waits where nothing may happen.
 */
#include <QtTest>

#include "core/config/directus_config.h"
#include "core/network/network_providers.h"
#include "features/profile/data/profile_providers.h"
#include "screens/composer/controllers/publishing_compose_event_state.h"
#include "features/publishing/data/author_api_client.h"
#include "platform/files/file_picker.h"

#include "stand_in_tokens.h"
#include "standin_server.h"

#include "test_registry.h"
#include "scripted_file_picker.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace verta;
using namespace std::chrono_literals;
using presentation::PublishingComposeEventState;

namespace {
// The access token is issued for this id and the overridden profile carries it too, so the portal
// and the profile provider agree on who is signed in.
const QString kAuthor = QStringLiteral("5e0c1a00-0000-4000-8000-000000000004");

QByteArray png()
{
    // A 1x1 picture.
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
}

// Names run from p0.png to p(count-1).png and the content is the same in each, so photos(3) gives
// p0.png, p1.png and p2.png. A count of zero gives an empty list.
QList<files::PickedFile> photos(int count)
{
    QList<files::PickedFile> out;
    for (int i = 0; i < count; ++i)
        out.append(files::PickedFile{QStringLiteral("p%1.png").arg(i), png()});
    return out;
}
} // namespace

// The event composer's state against the stand-in portal on loopback: the load for an edit (and
// the failed load that must never save), every contact address kept, validation of dates and
// addresses, creating and updating with the contract's fields, the logo and the gallery uploads
// (a choice that fails half way changes nothing), and the contact prefill.
class TstComposeEventState : public QObject {
    Q_OBJECT

    std::unique_ptr<standin::StandinServer> m_server;
    std::unique_ptr<state::ProviderContainer> m_container;
    // Shared with the container, so a choice scripted after the container was built still reaches
    // the state. makeContainer replaces it, and a choice scripted before that call is lost.
    std::shared_ptr<files::ScriptedFilePicker> m_picker;
    // Read only when makeContainer runs. The signed-out cases clear it and then build a new
    // container.
    QString m_token;
    // No value means a profile without an address, which leaves the sign-in address as the other
    // source for the contact prefill.
    std::optional<QString> m_profileEmail = QStringLiteral("profile@example.com");
    QString m_signInEmail = QStringLiteral("ekaterina.popova@example.com");

    // Builds the container from the fields as they are at this moment, replacing the previous
    // container and picker. Call it after changing m_token, m_profileEmail or m_signInEmail, and
    // before the state under test is created.
    void makeContainer()
    {
        m_picker = std::make_shared<files::ScriptedFilePicker>();
        // Local copies are captured by the lambdas below, so a later change of the members does
        // not alter what an existing container answers.
        const QString token = m_token;
        const QString signInEmail = m_signInEmail;
        profile::Profile member;
        member.id = kAuthor;
        member.email = m_profileEmail;
        // The portal and the content server are both the local server, the latter under
        // /directus/. That base ends in a slash on purpose of the gallery check, which expects
        // asset addresses with exactly one slash before "assets".
        m_container = std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
            publishing::authorPortalBaseUrlProvider.overrideWithValue(m_server->baseUrl()),
            publishing::authorAccessTokenProvider.overrideWithValue(
                publishing::AccessTokenSource([token] { return token; })),
            publishing::authorSignInEmailProvider.overrideWithValue(
                publishing::SignInEmailSource([signInEmail] { return signInEmail; })),
            profile::currentUserProfileProvider.overrideWithValue(std::optional<profile::Profile>(member)),
            files::filePickerProvider.overrideWithValue(std::shared_ptr<files::FilePicker>(m_picker)),
            network::directusConfigProvider.overrideWithValue(
                config::DirectusConfig(m_server->baseUrl() + QStringLiteral("/directus/"))),
        });
    }
    // Gives back a state that has finished opening. Without an id it is a new event; with one it
    // is an edit. A failed load also becomes ready, so callers that expect success check editing()
    // or error() themselves.
    std::unique_ptr<PublishingComposeEventState> started(const QString &id = {})
    {
        auto s = std::make_unique<PublishingComposeEventState>(*m_container);
        // The route id has to be set before start, which decides between a blank form and a load.
        s->setRouteId(id);
        s->start();
        // On a timeout QTRY_VERIFY executes a plain return, which does not compile in a function
        // that returns a value, so it sits in a lambda of its own. After a timeout the failure is
        // recorded but the state is still handed back.
        [&] { QTRY_VERIFY(s->ready()); }();
        return s;
    }
    // A complete new event.
    void fill(PublishingComposeEventState &s)
    {
        // The blanks around the title matter: create expects them trimmed in the request, while
        // failedSaveKeepsTheForm expects them still in the field.
        s.setTitle(QStringLiteral(" Степной спринт "));
        s.setLocation(QStringLiteral("Капчагай"));
        s.setDescription(QStringLiteral("Заезд на **40 км**"));
        // The two days are in order, so a test that wants a date error only has to move or clear
        // one of them.
        s.setFromDate(QDate(2026, 3, 5));
        s.setToDate(QDate(2026, 3, 6));
        // The choice is scripted before pickLogo is called, because the picker answers from what
        // was prepared.
        m_picker->choose(files::PickedFile{QStringLiteral("logo.png"), png()});
        s.pickLogo();
        // The upload ends on the event loop, and a submit before the logo id has arrived would not
        // be a submit of a complete form. A timeout here leaves only fill, not the calling test.
        QTRY_VERIFY(s.logoFileId().has_value());
    }
    // Looks in the server's stored collection, not through a request, so reading it adds nothing
    // to the recorded requests. The first row with the id is returned, or an empty object when
    // there is none.
    QJsonObject eventRow(qint64 id) const
    {
        for (const QJsonValue &row : m_server->collection(QStringLiteral("events")))
            if (row.toObject().value(QStringLiteral("id")).toInteger() == id)
                return row.toObject();
        return {};
    }
    // Appends without looking for an equal id. Since eventRow takes the first match, the tests use
    // ids such as 970, 975 and 980 that differ from the rows they rely on.
    void putEvent(const QJsonObject &row)
    {
        QJsonArray rows = m_server->collection(QStringLiteral("events"));
        rows.append(row);
        m_server->setCollection(QStringLiteral("events"), rows);
    }
    // Creating goes out as POST and updating as PUT, so both are added up: zero means that neither
    // a new event nor an overwrite was attempted.
    int writes() const
    {
        return int(m_server->requests("POST", QStringLiteral("/api/author/events")).size()
                   + m_server->requests("PUT", QStringLiteral("/api/author/events")).size());
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so the rows do
    // not see each other's events, faults or recorded requests.
    void init()
    {
        m_server = std::make_unique<standin::StandinServer>();
        // Port 0 lets the system choose a free port. The address is therefore known only after
        // listen, and makeContainer, which reads it, has to come later.
        QVERIFY(m_server->listen(0));
        m_token = standin::issueAccessToken(kAuthor, QStringLiteral("ekaterina.popova@example.com"), 600s);
        // The test object lives through all the functions, and loadedFields, validation and
        // prefill change these two fields, so they are put back here.
        m_profileEmail = QStringLiteral("profile@example.com");
        m_signInEmail = QStringLiteral("ekaterina.popova@example.com");
        makeContainer();
    }
    void cleanup()
    {
        // The container goes first because its providers were given this server's address; the
        // server is taken down once they are gone.
        m_container.reset();
        m_server.reset();
    }

    // A loaded event fills the form with every address; a load that cannot be made or fails shows
    // the error and saves nothing, neither as a new event nor over the old one.
    void loadForEdit_data()
    {
        // The error column also decides the branch: an empty one expects a loaded event, any other
        // text expects a failed load and no writes.
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("error");
        // The blanks belong to the route id, so this row passes only if the id is trimmed before
        // it is read as a number.
        QTest::newRow("two addresses, blanks around the id") << " 1 " << true << "";
        QTest::newRow("letters") << "abc" << true << "Некорректный id мероприятия.";
        QTest::newRow("signed out") << "1" << false << "Сессия истекла. Выйдите и войдите снова.";
        QTest::newRow("missing event") << "999" << true << "Запрос к серверу публикации: HTTP 404 not_found";
    }
    void loadForEdit()
    {
        QFETCH(QString, id);
        QFETCH(bool, signedIn);
        QFETCH(QString, error);
        if (!signedIn) {
            // Signed out is represented by a token source that answers with an empty string.
            m_token.clear();
            makeContainer();
        }
        // The server starts with demo events, so the check compares with the count taken now and
        // not with a fixed number.
        const int eventsBefore = int(m_server->collection(QStringLiteral("events")).size());
        const auto s = started(id);
        QCOMPARE(s->error(), error);
        QCOMPARE(s->loadFailed(), !error.isEmpty());
        QCOMPARE(s->editing(), error.isEmpty());
        if (!error.isEmpty()) {
            // The form is changed first, so that submit is not refused merely because nothing was
            // edited.
            s->setTitle(QStringLiteral("Новое"));
            s->submit();
            QTest::qWait(150); // a while in which nothing may be written
            QCOMPARE(writes(), 0);
            // The stored rows are compared as well as the requests, so a new event would be
            // noticed by either check.
            QCOMPARE(int(m_server->collection(QStringLiteral("events")).size()), eventsBefore);
            return;
        }
        // Demo event 1: two notification addresses, featured, shown on Ulvenar, a gallery of three.
        QCOMPARE(s->emails(),
                 QStringList({QStringLiteral("race@brakmoor.example"), QStringLiteral("kapchagay@brakmoor.example")}));
        QCOMPARE(s->title(), QStringLiteral("Степной марафон «Капчагай-2027»"));
        QVERIFY(s->isFeatured());
        QVERIFY(s->showOnUlvenar());
        QVERIFY(s->showOnBrakmoor());
        // Auto news is off after a load; the update request later leaves its field out altogether.
        QVERIFY(!s->autoNews());
        QCOMPARE(int(s->galleryIds().size()), 3);
        QCOMPARE(s->logoButtonText(), QStringLiteral("Логотип: текущий логотип"));
        QVERIFY(s->fromDate().has_value() && s->toDate().has_value());
        // The demo event's day is not written out here; the shown text is compared with the
        // state's own date put through the formatter.
        QCOMPARE(s->fromText(), PublishingComposeEventState::formatRu(*s->fromDate()));
    }

    // The loaded values the form reads: flags in their forms, gallery entries, logo, dates.
    void loadedFields_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<bool>("brakmoor");
        QTest::addColumn<bool>("dravon");
        QTest::addColumn<QStringList>("gallery");
        QTest::addColumn<QStringList>("emails");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("status");
        // Each data row starts again from this minimal event, so a field set for one row does not
        // leak into the next.
        const QJsonObject base{{"id", 970}, {"title", "t"}};
        QJsonObject r = base;
        // With the flags missing, Brakmoor counts as shown and Dravon as not shown; the missing
        // date gives the "not chosen" text and the missing status gives "published".
        QTest::newRow("nothing given") << r << true << false << QStringList() << QStringList({""}) << "Не выбрано"
                                       << "published";
        r = base;
        // Flags may arrive as text. "0" has to read as false here, although it is a non-empty
        // string, and "1" as true.
        r["show_on_brakmoor"] = "0";
        r["show_on_dravon"] = "1";
        // Five entries become three ids: the object gives its id g-1, the blank text and the null
        // are dropped, "g-2" stays, and the number 5 becomes the text "5".
        r["gallery"] = QJsonArray{QJsonObject{{"id", "g-1"}}, "  ", "g-2", QJsonValue::Null, 5};
        // One text with a comma is split into two addresses, and the blank after the comma is
        // trimmed.
        r["notification_emails"] = "a@x.kz, b@y.kz";
        r["date_from"] = "2026-03-05T12:00:00";
        r["status"] = "draft";
        QTest::newRow("texts and objects") << r << false << true << QStringList({"g-1", "g-2", "5"})
                                           << QStringList({"a@x.kz", "b@y.kz"}) << "05.03.2026"
                                           << "draft";
        r = base;
        // A numeric zero has to turn the default of true off, just as the text "0" does in the row
        // above.
        r["show_on_brakmoor"] = 0;
        // This is the form's display format, not the stored one, so it is not parsed and the date
        // stays unset instead of failing the load.
        r["date_from"] = "05.03.2026";
        r["notification_emails"] = "[\"one@x.kz\",\"\",\"two@x.kz\"]";
        QTest::newRow("unparsable date, JSON list text")
            << r << false << false << QStringList() << QStringList({"one@x.kz", "two@x.kz"}) << "Не выбрано"
            << "published";
    }
    void loadedFields()
    {
        QFETCH(QJsonObject, row);
        QFETCH(bool, brakmoor);
        QFETCH(bool, dravon);
        QFETCH(QStringList, gallery);
        QFETCH(QStringList, emails);
        QFETCH(QString, from);
        QFETCH(QString, status);
        putEvent(row);
        // Both prefill sources are emptied, so the addresses compared below can only come from the
        // row.
        m_profileEmail.reset();
        m_signInEmail.clear();
        makeContainer();
        const auto s = started(QStringLiteral("970"));
        QVERIFY(s->editing());
        QCOMPARE(s->showOnBrakmoor(), brakmoor);
        QCOMPARE(s->showOnDravon(), dravon);
        QCOMPARE(s->galleryIds(), gallery);
        QCOMPARE(s->emails(), emails);
        QCOMPARE(s->fromText(), from);
        QCOMPARE(s->status(), status);
    }

    // Every rejection says what is wrong and sends nothing.
    void validation_data()
    {
        // The key picks one change to an otherwise complete form, so each error has a single
        // cause. The trailing underscore is needed because "case" is a C++ keyword.
        QTest::addColumn<QString>("case_");
        QTest::addColumn<QString>("error");
        QTest::newRow("signed out") << "signedOut"
                                    << "Войдите в приложение под учётной записью с правами публикации.";
        QTest::newRow("no location") << "noLocation"
                                     << "Заполните название, описание и место.";
        QTest::newRow("no end date") << "noTo"
                                     << "Выберите даты начала и окончания.";
        QTest::newRow("end before start") << "reversed"
                                          << "Дата начала не может быть позже даты окончания.";
        QTest::newRow("no logo") << "noLogo"
                                 << "Загрузите логотип мероприятия.";
        QTest::newRow("no address") << "noEmail"
                                    << "Укажите корректный email для заявок и обратной связи по мероприятию.";
        QTest::newRow("no dot after the at") << "noDot"
                                             << "Укажите корректный email для заявок и обратной связи по мероприятию.";
        QTest::newRow("a blank inside") << "blank"
                                        << "Укажите корректный email для заявок и обратной связи по мероприятию.";
        QTest::newRow("one bad among several")
            << "oneBad"
            << "Укажите корректный email для заявок и обратной связи по мероприятию.";
    }
    void validation()
    {
        QFETCH(QString, case_);
        QFETCH(QString, error);
        // Without prefill sources the only address in the form is the one set below, and nothing
        // can fill the entry again in the cases that blank or spoil it.
        m_profileEmail.reset();
        m_signInEmail.clear();
        makeContainer();
        const auto s = started();
        fill(*s);
        s->setEmailAt(0, QStringLiteral("org@example.com"));
        if (case_ == QLatin1String("signedOut")) {
            m_token.clear();
            makeContainer();
            // This second state is left empty, yet the expected error is about signing in: that
            // check has to come before the check for missing fields.
            const auto out = started();
            out->submit();
            QTRY_COMPARE(out->error(), error);
            QCOMPARE(writes(), 0);
            return;
        }
        // Blanks alone count as an empty location, so the value has to be trimmed before it is
        // checked.
        if (case_ == QLatin1String("noLocation"))
            s->setLocation(QStringLiteral("   "));
        if (case_ == QLatin1String("noTo"))
            s->setToDate(std::nullopt);
        // fill set the start to 5 March, so an end on 4 March is one day too early.
        if (case_ == QLatin1String("reversed"))
            s->setToDate(QDate(2026, 3, 4));
        if (case_ == QLatin1String("noEmail"))
            s->setEmailAt(0, QStringLiteral("  "));
        if (case_ == QLatin1String("noDot"))
            s->setEmailAt(0, QStringLiteral("org@example"));
        if (case_ == QLatin1String("blank"))
            s->setEmailAt(0, QStringLiteral("org @example.com"));
        // The address at index 0 stays valid. One bad entry must reject the whole form and not be
        // dropped silently, as a blank extra entry is in create.
        if (case_ == QLatin1String("oneBad")) {
            s->addEmail();
            s->setEmailAt(1, QStringLiteral("второй"));
        }
        // fill always uploads a logo, so this case needs a state of its own. It has no address
        // either, and the expected error shows that the logo is checked before the addresses.
        if (case_ == QLatin1String("noLogo")) {
            const auto bare = started();
            bare->setTitle(QStringLiteral("t"));
            bare->setLocation(QStringLiteral("l"));
            bare->setDescription(QStringLiteral("d"));
            bare->setFromDate(QDate(2026, 3, 5));
            bare->setToDate(QDate(2026, 3, 5));
            bare->submit();
            QTRY_COMPARE(bare->error(), error);
            QCOMPARE(writes(), 0);
            return;
        }
        s->submit();
        QTRY_COMPARE(s->error(), error);
        QTest::qWait(50); // a while in which nothing may be written
        QCOMPARE(writes(), 0);
    }

    // A new event: the contract's fields, all addresses, the dates at noon, the auto news note.
    void create_data()
    {
        // The text is compared as a prefix, since with auto news it ends in an id that the server
        // chooses. The draft row is compared in full as well.
        QTest::addColumn<bool>("autoNews");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("published with auto news") << true << "published"
                                                  << "Мероприятие опубликовано. Создана новость id=";
        QTest::newRow("draft without auto news") << false << "draft"
                                                 << "Черновик мероприятия сохранён.";
    }
    void create()
    {
        QFETCH(bool, autoNews);
        QFETCH(QString, status);
        QFETCH(QString, text);
        const auto s = started();
        // The prefill may arrive after ready. Waiting for it fixes entry 0, so the entries added
        // below land at index 1 and 2.
        QTRY_COMPARE(s->emails().value(0), QStringLiteral("profile@example.com")); // the prefill
        fill(*s);
        s->setToDate(QDate(2026, 3, 5)); // the same day is allowed
        s->addEmail();
        // The form now holds the profile's address, this one with blanks around it and, after the
        // next call, an empty one. Two trimmed addresses are expected in the request.
        s->setEmailAt(1, QStringLiteral("  second@example.com "));
        s->addEmail(); // a blank entry is dropped
        s->setAutoNews(autoNews);
        s->setStatus(status);
        // Both spies are attached before submit so that no signal can be missed.
        QSignalSpy messages(s.get(), &PublishingComposeEventState::message);
        QSignalSpy finished(s.get(), &PublishingComposeEventState::finished);
        s->submit();
        s->submit(); // a second press while saving sends nothing more
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY2(messages.value(0).value(0).toString().startsWith(text),
                 qPrintable(messages.value(0).value(0).toString()));
        // Equality proves that nothing about a news item is appended when auto news is off.
        if (!autoNews)
            QCOMPARE(messages.value(0).value(0).toString(), text);
        QCOMPARE(int(m_server->requests("POST", QStringLiteral("/api/author/events")).size()), 1);
        const QJsonObject sent =
            m_server->requests("POST", QStringLiteral("/api/author/events")).last().json().toObject();
        QCOMPARE(sent.value("title").toString(), QStringLiteral("Степной спринт"));
        // A date goes out as local text at 12:00 without a zone, so 5 March 2026 becomes
        // 2026-03-05T12:00:00.000. Both ends are equal because the same day was chosen twice.
        QCOMPARE(sent.value("date_from").toString(), QStringLiteral("2026-03-05T12:00:00.000"));
        QCOMPARE(sent.value("date_to").toString(), QStringLiteral("2026-03-05T12:00:00.000"));
        QCOMPARE(sent.value("notification_emails").toArray(),
                 QJsonArray({"profile@example.com", "second@example.com"}));
        // The request carries the opposite of the form's switch: auto news on is sent as
        // skip_auto_news false.
        QCOMPARE(sent.value("skip_auto_news").toBool(), !autoNews);
        QCOMPARE(sent.value("is_featured"), QJsonValue(false));
        QCOMPARE(sent.value("show_on_ulvenar"), QJsonValue(false));
        QCOMPARE(sent.value("show_on_brakmoor"), QJsonValue(true));
        QCOMPARE(sent.value("status").toString(), status);
        // No photo was chosen, yet the field has to be sent as a list and not left out or null.
        QVERIFY(sent.value("gallery").isArray());
        QCOMPARE(sent.value("logo").toString(), *s->logoFileId());
    }

    // An edit writes over its own event only, with every address (edited ones too) and the values
    // the form has no control for.
    void updateKeepsEveryAddress()
    {
        // Taken before the save, to show at the end that the update changed a row and did not add
        // one.
        const int eventsBefore = int(m_server->collection(QStringLiteral("events")).size());
        const auto s = started(QStringLiteral("1"));
        QVERIFY(s->editing());
        // Event 1 loads with two addresses. Index 1 is replaced and a third is added, so the
        // result is race, finish, press, in that order.
        s->setEmailAt(1, QStringLiteral("finish@brakmoor.example"));
        s->addEmail();
        s->setEmailAt(2, QStringLiteral("press@brakmoor.example"));
        s->setFromDate(QDate(2027, 6, 1));
        s->setToDate(QDate(2027, 6, 3));
        QSignalSpy messages(s.get(), &PublishingComposeEventState::message);
        s->submit();
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.value(0).value(0).toString(), QStringLiteral("Мероприятие обновлено."));
        QVERIFY(m_server->requests("POST", QStringLiteral("/api/author/events")).isEmpty());
        const auto put = m_server->requests("PUT", QStringLiteral("/api/author/events")).last();
        // The raw bytes are compared because a parsed QJsonObject no longer tells in which order
        // the keys were sent. This also pins the id as a number and not a text.
        QVERIFY(put.body.startsWith("{\"id\":1,"));
        const QJsonObject sent = put.json().toObject();
        QVERIFY(!sent.contains("skip_auto_news"));
        // Neither flag was touched by this test, so their loaded values must come back unchanged
        // and not fall to the defaults of a new event.
        QCOMPARE(sent.value("is_featured"), QJsonValue(true));
        QCOMPARE(sent.value("show_on_ulvenar"), QJsonValue(true));
        const QJsonArray emails{"race@brakmoor.example", "finish@brakmoor.example", "press@brakmoor.example"};
        QCOMPARE(sent.value("notification_emails").toArray(), emails);
        QCOMPARE(eventRow(1).value("notification_emails").toArray(), emails);
        QCOMPARE(eventRow(1).value("date_to").toString(), QStringLiteral("2027-06-03T12:00:00.000"));
        QCOMPARE(int(m_server->collection(QStringLiteral("events")).size()), eventsBefore);
    }

    // Loaded gallery entries go back as the server gave them: numeric ids as numbers, an entry
    // without an id of its own whole (it is not dropped); a removed one goes.
    void galleryGoesBackAsReceived()
    {
        // Event 1 serves as the template because it already has a logo, dates and addresses, so
        // the save passes validation and only the gallery is special.
        QJsonObject row = eventRow(1);
        row["id"] = 975;
        row["gallery"] =
            QJsonArray{12, "uuid-a", QJsonObject{{"id", 7}}, QJsonObject{{"directus_files_id", "uuid-b"}}, "uuid-c"};
        putEvent(row);
        const auto s = started(QStringLiteral("975"));
        QVERIFY(s->editing());
        // All five forms count as entries, including the object that has no id of its own.
        QCOMPARE(int(s->galleryIds().size()), 5);
        // Index 4 is the last entry, "uuid-c". The other four keep their places.
        s->removeGalleryAt(4);
        QSignalSpy finished(s.get(), &PublishingComposeEventState::finished);
        s->submit();
        QTRY_COMPARE(finished.size(), 1);
        const QJsonObject sent =
            m_server->requests("PUT", QStringLiteral("/api/author/events")).last().json().toObject();
        // The number 12 stays a number, the object with id 7 is reduced to 7, and the object
        // without an id is sent whole. The extra parentheses keep the commas in the braces from
        // splitting the macro's arguments.
        QCOMPARE(sent.value("gallery").toArray(),
                 (QJsonArray{12, "uuid-a", 7, QJsonObject{{"directus_files_id", "uuid-b"}}}));
    }

    // A failed save keeps the form and says why.
    void failedSaveKeepsTheForm()
    {
        // The fault covers only POST requests to the events path, so the logo upload inside fill
        // still succeeds and the save is what fails.
        standin::Fault fault;
        fault.method = "POST";
        fault.pathPrefix = QStringLiteral("/api/author/events");
        fault.status = 500;
        m_server->setFault(fault);
        const auto s = started();
        fill(*s);
        s->setEmailAt(0, QStringLiteral("org@example.com"));
        s->submit();
        QTRY_VERIFY(s->error().startsWith(QStringLiteral("Запрос к серверу публикации: HTTP 500")));
        QVERIFY(!s->busy());
        // The title keeps its blanks: trimming applies to the request and does not write back into
        // the field.
        QCOMPARE(s->title(), QStringLiteral(" Степной спринт "));
    }

    // The gallery: at most 12; the photos of one choice join only when all of them uploaded.
    void gallery()
    {
        // Eleven entries leave room for one more. Of the three photos chosen below only one may be
        // taken: 11 + 1 = 12.
        putEvent({{"id", 980},
                  {"title", "t"},
                  {"gallery", QJsonArray{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}}});
        const auto s = started(QStringLiteral("980"));
        QSignalSpy messages(s.get(), &PublishingComposeEventState::message);
        const int uploads = int(m_server->requests("POST", QStringLiteral("/api/author/upload")).size());
        m_picker->chooseSeveral(photos(3));
        s->pickGalleryPhotos();
        QTRY_COMPARE(int(s->galleryIds().size()), 12);
        // One upload for three chosen photos shows that the choice is cut to the free places
        // before anything is sent.
        QCOMPARE(int(m_server->requests("POST", QStringLiteral("/api/author/upload")).size()), uploads + 1);
        QCOMPARE(s->galleryButtonText(), QStringLiteral("Добавить ещё (12/12)"));
        const int picks = m_picker->pickCount();
        s->pickGalleryPhotos();
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.value(0).value(0).toString(), QStringLiteral("В галерее не больше 12 снимков."));
        QCOMPARE(m_picker->pickCount(), picks); // refused before the picker opens
        s->removeGalleryAt(0);
        // The list has eleven entries after the first removal, so index 40 is out of range and
        // must be ignored.
        s->removeGalleryAt(40);
        QCOMPARE(s->galleryIds().first(), QStringLiteral("b"));
        QCOMPARE(s->galleryItems().first().toMap().value("url").toString(),
                 m_server->baseUrl() + QStringLiteral("/directus/assets/b"));
    }

    void galleryUploadFailingHalfWayChangesNothing()
    {
        const auto s = started();
        QSignalSpy messages(s.get(), &PublishingComposeEventState::message);
        // The first upload is answered late; meanwhile the next ones are made to fail.
        standin::Fault slow;
        // The delay applies to one request only. It holds the first upload open long enough for
        // the fault to be exchanged while the state waits.
        slow.method = "POST";
        slow.pathPrefix = QStringLiteral("/api/author/upload");
        slow.delay = 300ms;
        slow.times = 1;
        m_server->setFault(slow);
        m_picker->chooseSeveral(photos(3));
        s->pickGalleryPhotos();
        // The exchange must wait until the first upload has reached the server; otherwise the new
        // fault would hit that one and nothing would fail half way.
        QTRY_COMPARE(int(m_server->requests("POST", QStringLiteral("/api/author/upload")).size()), 1);
        standin::Fault refuse;
        refuse.method = "POST";
        refuse.pathPrefix = QStringLiteral("/api/author/upload");
        refuse.status = 500;
        m_server->setFault(refuse);
        QTRY_COMPARE(messages.size(), 1);
        QVERIFY2(messages.value(0).value(0).toString().startsWith(QStringLiteral("Загрузка файла: HTTP 500")),
                 qPrintable(messages.value(0).value(0).toString()));
        // Two requests for three photos: the uploads go one after another, and the third is not
        // sent once the second has failed.
        QCOMPARE(int(m_server->requests("POST", QStringLiteral("/api/author/upload")).size()), 2);
        // The first photo did upload, but its id is discarded together with the rest of the
        // choice.
        QVERIFY(s->galleryIds().isEmpty());
        QVERIFY(!s->busy());
    }

    // The logo: an unreadable file, a failed upload keeping the previous logo, then one that works.
    void logo()
    {
        const auto s = started();
        QSignalSpy messages(s.get(), &PublishingComposeEventState::message);
        // A picked file without content stands for one that could not be read. It ends in a
        // message, and the button still asks for a logo.
        m_picker->choose(files::PickedFile{QStringLiteral("bad.png"), std::nullopt});
        s->pickLogo();
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.value(0).value(0).toString(), QStringLiteral("Не удалось прочитать файл логотипа."));
        QCOMPARE(s->logoButtonText(), QStringLiteral("Логотип (обязательно)"));
        m_picker->choose(files::PickedFile{QStringLiteral(""), png()});
        s->pickLogo();
        QTRY_VERIFY(s->logoFileId().has_value());
        // The file name travels in the multipart body, so the body is searched as text for it.
        QVERIFY(QString::fromUtf8(m_server->requests("POST", QStringLiteral("/api/author/upload")).last().body)
                    .contains(QStringLiteral("filename=\"logo.jpg\"")));
        const QString first = *s->logoFileId();
        standin::Fault refuse;
        refuse.pathPrefix = QStringLiteral("/api/author/upload");
        refuse.status = 500;
        m_server->setFault(refuse);
        m_picker->choose(files::PickedFile{QStringLiteral("new.png"), png()});
        s->pickLogo();
        QTRY_COMPARE(messages.size(), 2);
        // The id from the earlier upload is still in place, so a refused replacement does not
        // leave the form without its required logo.
        QCOMPARE(*s->logoFileId(), first);
    }

    // The contact prefill: the profile's address, else the sign-in's; never over a loaded one.
    void prefill_data()
    {
        QTest::addColumn<QString>("profileEmail");
        QTest::addColumn<QString>("expected");
        QTest::newRow("from the profile") << " profile@example.com "
                                          << "profile@example.com";
        QTest::newRow("from the sign-in") << ""
                                          << "ekaterina.popova@example.com";
    }
    void prefill()
    {
        QFETCH(QString, profileEmail);
        QFETCH(QString, expected);
        // The column cannot carry a missing value, so an empty text is turned into a profile
        // without an address.
        m_profileEmail = profileEmail.isEmpty() ? std::nullopt : std::optional<QString>(profileEmail);
        makeContainer();
        const auto s = started();
        // The whole list is compared: the prefill fills the one blank entry and adds no second.
        // Blanks around the profile's address are trimmed.
        QTRY_COMPARE(s->emails(), QStringList({expected}));
        // The same container still offers a prefill address, so an edit that keeps its own two
        // addresses shows that loaded ones win.
        const auto edit = started(QStringLiteral("1"));
        QTRY_COMPARE(int(edit->emails().size()), 2);
        QCOMPARE(edit->emails().first(), QStringLiteral("race@brakmoor.example"));
    }

    void wireForms_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("ru");
        // A one-digit day and month check the padding with zeros in both formats; the December row
        // has two digits in each.
        QTest::newRow("5 March 2026") << QDate(2026, 3, 5) << "2026-03-05T12:00:00.000"
                                      << "05.03.2026";
        QTest::newRow("31 December") << QDate(2027, 12, 31) << "2027-12-31T12:00:00.000"
                                     << "31.12.2027";
    }
    void wireForms()
    {
        QFETCH(QDate, day);
        QFETCH(QString, iso);
        QFETCH(QString, ru);
        QCOMPARE(PublishingComposeEventState::isoDate(day), iso);
        QCOMPARE(PublishingComposeEventState::formatRu(day), ru);
        // Reading the stored text back gives the same day, so loading an event and saving it
        // untouched does not shift its date.
        QCOMPARE(PublishingComposeEventState::parseStoredDay(iso), std::optional<QDate>(day));
    }
};

// The class declares Q_OBJECT inside a source file, so the generated .moc has to be included here,
// after the class definition.
VERTA_TEST_CLASS(TstComposeEventState)
#include "tst_compose_event_state.moc"
