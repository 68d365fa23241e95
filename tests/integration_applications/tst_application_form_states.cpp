/*
 * Drives the application form and the participants list against a local server, reading what the
 * screen shows as well as what was posted. init() issues a member's token and builds a container
 * whose overrides point the API at the server and fix the profile; open() then creates a form,
 * sets its event and waits until loading ends. The draft tests use containers of their own on a
 * preference file, where building a new container over the same file plays a restart. A form works
 * on its container, so the container has to outlive it.
 */
#include <QtTest>

#include "applications_module.h"
#include "features/applications/data/application_draft_store.h"
#include "features/applications/data/applications_providers.h"
#include "screens/applications/controllers/electronic_application_screen_state.h"
#include "features/applications/ui/controllers/event_participants_state.h"
#include "features/profile/data/profile_providers.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/shared_preferences_provider.h"
#include "platform/state/provider_container.h"
#include "stand_in_tokens.h"
#include "standin_server.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace verta;
using namespace verta::presentation;

namespace {
// Tokens are issued for the first id. The second one serves only as the member id of a form, to
// show that drafts are kept apart.
const QString kMaria = QStringLiteral("5e0c1a00-0000-4000-8000-000000000002");
const QString kOther = QStringLiteral("5e0c1a00-0000-4000-8000-000000000003");

// Each call gives a new copy, so a test can change one field, such as the phone, without touching
// the others.
profile::Profile member()
{
    profile::Profile p;
    p.id = kMaria;
    p.firstName = QStringLiteral("Мария");
    p.lastName = QStringLiteral("Иванова");
    p.phone = QStringLiteral("+7 701 000 00 02");
    p.email = QStringLiteral("maria.ivanova@example.com");
    return p;
}

using Fields = QList<QStringList>; // {id, label, kind}
} // namespace

// The application form over the stand-in: the boxes a form definition gives (table), their
// prefill, the form data sent, and the texts of failed loads and sends with the entered texts kept.
class TstApplicationFormStates : public QObject {
    Q_OBJECT

    standin::StandinServer *m_server = nullptr;
    std::unique_ptr<state::ProviderContainer> m_container;
    // Forms read this through a lambda at the time of use, so a test can sign out by clearing it
    // without building a new container.
    QString m_token;

    standin::ApplicationsModule *module() const { return standin::ApplicationsModule::of(*m_server); }

    // Without a container the shared one of init() is used; without a member id the form gets an
    // empty one. The form comes back in whatever state it reached, failed ones included.
    std::unique_ptr<ElectronicApplicationScreenState> open(const QString &eventId, const QString &memberId = {},
                                                           state::ProviderContainer *container = nullptr)
    {
        // The member id is captured by value, because the lambda lives on in the form after the
        // argument is gone.
        auto state = std::make_unique<ElectronicApplicationScreenState>(
            container ? *container : *m_container, [this] { return m_token; }, [memberId] { return memberId; });
        // Setting the event starts the load, so it comes after everything else is in place. A load
        // that hangs gives a warning after ten seconds, and the caller's own status check then
        // fails.
        state->setEventId(eventId);
        if (!QTest::qWaitFor([&] { return state->status() != ElectronicApplicationScreenState::Status::Loading; },
                             10000))
            qWarning("the form did not load");
        return state;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = new standin::StandinServer(this);
        QVERIFY(m_server->listen(0));
    }
    void init()
    {
        m_server->reset();
        // An hour outlasts any test, so no request fails because of an expired token.
        m_token = standin::issueAccessToken(kMaria, QString(), std::chrono::seconds(3600));
        // The profile is given ready-made, so the prefill does not depend on a profile request.
        m_container = std::make_unique<state::ProviderContainer>(
            std::vector<state::Override>{applications::applicationsApiBaseUrlProvider.overrideWithValue(
                                             m_server->baseUrl() + QStringLiteral("/api/applications/v1")),
                                         profile::unifiedCabinetProfileProvider.overrideWithValue(member())});
    }
    void cleanup() { m_container.reset(); }

    void formDefinitions_data()
    {
        QTest::addColumn<QByteArray>("definition");
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<bool>("defaultNote");
        QTest::addColumn<QJsonObject>("sent");
        // The one box used when a definition gives none; kind 1 is also what a textarea gets.
        const Fields note{{"note", "Текст заявки", "1"}};
        QTest::newRow("no form_schema") << QByteArray() << note << true << QJsonObject{{"note", ""}};
        QTest::newRow("form_schema not an object") << QByteArray("[1]") << note << true << QJsonObject{{"note", ""}};
        QTest::newRow("empty fields") << QByteArray(R"({"fields":[]})") << note << true << QJsonObject{{"note", ""}};
        // An id that is missing, blank or null makes a field unusable. With all three dropped, the
        // form falls back to the default note.
        QTest::newRow("no ids") << QByteArray(R"({"fields":[{"label":"A"},{"id":"  "},{"id":null}]})") << note << true
                                << QJsonObject{{"note", ""}};
        // " phone " is trimmed and therefore matches the profile; the entries "x" and 7 are no
        // objects and are skipped. A field without a label shows its id, as crew does, while the
        // empty label of 12 stays empty. Kinds are 2 for number, 1 for textarea and 0 for the
        // rest, select included.
        QTest::newRow("kinds, labels, trimmed ids") << QByteArray(
            R"({"fields":[{"id":" phone ","label":"Телефон"},"x",7,{"id":"crew","type":"number"},)"
            R"({"id":"story","label":"О себе","type":"textarea"},{"id":"size","label":"Размер","type":"select"},)"
            R"({"id":12,"label":""}]})")
                                                    << Fields{{"phone", "Телефон", "0"},
                                                              {"crew", "crew", "2"},
                                                              {"story", "О себе", "1"},
                                                              {"size", "Размер", "0"},
                                                              {"12", "", "0"}}
                                                    << false
                                                    << QJsonObject{{"phone", "+7 701 000 00 02"},
                                                                   {"crew", ""},
                                                                   {"story", ""},
                                                                   {"size", ""},
                                                                   {"12", ""}};
    }
    void formDefinitions()
    {
        QFETCH(QByteArray, definition);
        QFETCH(Fields, fields);
        QFETCH(bool, defaultNote);
        QFETCH(QJsonObject, sent);
        // An empty column removes the schema altogether. Anything else is wrapped in brackets
        // before parsing and taken out again as the first element, so a definition that is not an
        // object, such as [1], reaches the form as it is.
        if (definition.isEmpty())
            module()->setForm(QStringLiteral("1"), QJsonValue::Undefined);
        else
            module()->setForm(QStringLiteral("1"), QJsonDocument::fromJson("[" + definition + "]").array().first());
        auto form = open(QStringLiteral("1"));
        QCOMPARE(form->status(), ElectronicApplicationScreenState::Status::Form);
        QCOMPARE(form->defaultFieldInUse(), defaultNote);
        Fields shown;
        // Each row becomes id, label and kind as text, so one comparison checks content, number
        // and order of the boxes.
        for (const ApplicationFieldRow &f : form->fieldModel()->rows())
            shown.append({f.fieldId, f.label, QString::number(f.kind)});
        QCOMPARE(shown, fields);

        QSignalSpy finished(form.get(), &ElectronicApplicationScreenState::finished);
        // Sent untouched, so the posted data is the prefill plus an empty text for each other box.
        // Empty boxes are not left out.
        form->send();
        QTRY_COMPARE(finished.size(), 1);
        const auto posts = m_server->requests("POST", "/api/applications/v1");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(QJsonDocument::fromJson(posts.first().body).object().value("form_data").toObject(), sent);
    }

    // The prefill fills the profile's values and says how many; what the member types is sent
    // trimmed, and the organiser note follows the answer.
    void prefillAndSend()
    {
        auto form = open(QStringLiteral("1"));
        // Attached after open() has returned, so the notice about the prefill is not counted and
        // the single message is the answer to the send.
        QSignalSpy messages(form.get(), &ElectronicApplicationScreenState::message);
        QCOMPARE(form->status(), ElectronicApplicationScreenState::Status::Form);
        QCOMPARE(form->title(), QStringLiteral("Степной марафон «Капчагай-2027»"));
        // The profile's two names become one text, with the last name first.
        QCOMPARE(form->value("applicant_name"), QStringLiteral("Иванова Мария"));
        QCOMPARE(form->value("email"), QStringLiteral("maria.ivanova@example.com"));
        // The blanks are there to be trimmed: the server has to receive ТР-1 without them.
        form->setValue("scoring_group", QStringLiteral("  ТР-1 "));
        form->send();
        // Has to be true as soon as send() returns, so that a second press finds the form already
        // busy.
        QVERIFY(form->sending());
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), QStringLiteral("Заявка отправлена."));
        QCOMPARE(module()->applications().first().toObject().value("form_data").toObject().value("scoring_group"),
                 QJsonValue(QStringLiteral("ТР-1")));
    }

    void prefillNotice()
    {
        // Built by hand and not with open(), because the notice comes while the form loads and the
        // spy has to be listening before the event is set.
        auto form = std::make_unique<ElectronicApplicationScreenState>(*m_container, [this] { return m_token; });
        QSignalSpy messages(form.get(), &ElectronicApplicationScreenState::message);
        form->setEventId(QStringLiteral("1"));
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(),
                 QStringLiteral(
                     "Подставлены данные из личного кабинета (3 полей). Проверьте и дополните при необходимости."));
        // A form without any field the profile knows says nothing.
        auto plain = std::make_unique<ElectronicApplicationScreenState>(*m_container, [this] { return m_token; });
        QSignalSpy quiet(plain.get(), &ElectronicApplicationScreenState::message);
        plain->setEventId(QStringLiteral("8"));
        QTRY_COMPARE(plain->status(), ElectronicApplicationScreenState::Status::Form);
        QTest::qWait(50); // a while in which nothing may be said
        QCOMPARE(quiet.size(), 0);
    }

    void organizerNotice_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("message");
        // The detail is trimmed and the empty reason left out, so no dash is added: " SMTP down "
        // gives "SMTP down".
        QTest::newRow("detail only")
            << "pending"
            << QByteArray(R"({"organizer_notification":{"sent":false,"detail":" SMTP down ","reason":""}})")
            << "Заявка отправлена. Письмо организатору не отправлено: SMTP down.";
        QTest::newRow("both") << "pending"
                              << QByteArray(R"({"organizer_notification":{"sent":false,"detail":"a","reason":"b"}})")
                              << "Заявка отправлена. Письмо организатору не отправлено: a — b.";
        QTest::newRow("neither") << "pending" << QByteArray(R"({"organizer_notification":{"sent":false}})")
                                 << "Заявка отправлена. Письмо организатору не отправлено.";
        // Only a JSON true counts as sent; the text "true" does not.
        QTest::newRow("sent as text") << "pending" << QByteArray(R"({"organizer_notification":{"sent":"true"}})")
                                      << "Заявка отправлена. Письмо организатору не отправлено.";
        QTest::newRow("sent") << "pending" << QByteArray(R"({"organizer_notification":{"sent":true}})")
                              << "Заявка отправлена.";
        // The answer says that the letter was not sent, but a draft is not meant for the organiser
        // yet, so the message leaves that out.
        QTest::newRow("draft") << "draft" << QByteArray(R"({"organizer_notification":{"sent":false}})")
                               << "Черновик сохранён.";
    }
    void organizerNotice()
    {
        QFETCH(QString, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, message);
        auto form = open(QStringLiteral("8"));
        // Used here as a prepared answer and not as an error: status 201 with the row's body takes
        // the place of the module's own reply for one POST.
        standin::Fault f;
        f.method = "POST";
        f.pathPrefix = QStringLiteral("/api/applications/v1");
        f.status = 201;
        f.body = answer;
        f.times = 1;
        m_server->setFault(f);
        QSignalSpy messages(form.get(), &ElectronicApplicationScreenState::message);
        status == QLatin1String("draft") ? form->saveDraft() : form->send();
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(messages.first().first().toString(), message);
    }

    // A refused send shows its text above the boxes, keeps every text and sends again when asked;
    // the texts sent again carry the first attempt's key.
    void refusedSendKeepsTheTexts()
    {
        auto form = open(QStringLiteral("8"));
        form->setValue("note", QStringLiteral("Прошу допустить экипаж"));
        standin::Fault f;
        f.method = "POST";
        f.pathPrefix = QStringLiteral("/api/applications/v1");
        f.status = 409;
        f.body = QByteArray(R"({"error":"duplicate"})");
        // Only the first POST is refused; the second one reaches the module and succeeds.
        f.times = 1;
        m_server->setFault(f);
        QSignalSpy finished(form.get(), &ElectronicApplicationScreenState::finished);
        form->send();
        QTRY_VERIFY(!form->sending());
        // The text is made of the status and the server's own error word, after a fixed beginning.
        QCOMPARE(form->errorText(), QStringLiteral("Не удалось отправить заявку: HTTP 409 duplicate"));
        QCOMPARE(form->status(), ElectronicApplicationScreenState::Status::Form);
        QCOMPARE(form->value("note"), QStringLiteral("Прошу допустить экипаж"));
        // finished tells that the application has gone through, so a refusal must not emit it.
        QCOMPARE(finished.size(), 0);

        form->send();
        QTRY_COMPARE(finished.size(), 1);
        const auto posts = m_server->requests("POST", "/api/applications/v1");
        QCOMPARE(posts.size(), 2);
        // The same key on both attempts lets the server recognise the second as a repeat of the
        // first and not as a new application.
        QCOMPARE(posts.at(0).header("idempotency-key"), posts.at(1).header("idempotency-key"));
        // Two missing headers would also compare equal, so the key is checked for content as well.
        QVERIFY(!posts.at(0).header("idempotency-key").isEmpty());
    }

    // The texts typed are kept on the device for the member and the event: they come back over
    // the prefill after a restart (a new store on the same file), never for another member, stay
    // after a refused send and go with a sent application. Identity documents never reach the file.
    void draftKeptOnTheDevice()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("prefs.json"));
        // Every call opens a new store on the path, so what a later container knows can only have
        // come from the file.
        const auto containerOn = [this](const QString &path) {
            return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
                applications::applicationsApiBaseUrlProvider.overrideWithValue(
                    m_server->baseUrl() + QStringLiteral("/api/applications/v1")),
                profile::unifiedCabinetProfileProvider.overrideWithValue(member()),
                prefs::preferenceStoreProvider.overrideWithValue(std::make_shared<prefs::PreferenceStore>(path))});
        };
        // One free text, one identity document and one field the profile fills: the three cases
        // that a draft treats differently.
        module()->setForm(QStringLiteral("1"),
                          QJsonDocument::fromJson(R"({"fields":[{"id":"comment","type":"textarea"},)"
                                                  R"({"id":"pilot_passport"},{"id":"phone"}]})")
                              .object());
        auto first = containerOn(file);
        {
            // The inner scope closes the form before its container goes. Closing has to write the
            // texts that are still waiting for the pause after typing.
            auto form = open(QStringLiteral("1"), kMaria, first.get());
            QCOMPARE(form->value("phone"), QStringLiteral("+7 701 000 00 02"));
            form->setValue("comment", QStringLiteral("Экипаж из двух"));
            // Typed over the prefill, so it belongs to the draft and has to win over the profile
            // after the restart.
            form->setValue("phone", QStringLiteral("+7 701 999"));
            form->setValue("pilot_passport", QStringLiteral("4510 123456"));
        } // the screen closes before the pause after typing has passed
        first.reset();
        QFile stored(file);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray onDisk = stored.readAll();
        // Shows that the draft did reach the file; otherwise the missing passport number below
        // would prove nothing.
        QVERIFY(onDisk.contains("comment"));
        QVERIFY(!onDisk.contains("123456"));

        auto restarted = containerOn(file);
        auto again = open(QStringLiteral("1"), kMaria, restarted.get());
        QCOMPARE(again->value("comment"), QStringLiteral("Экипаж из двух"));
        QCOMPARE(again->value("phone"), QStringLiteral("+7 701 999"));
        // The passport box comes back empty and has to be typed again, since its text was never
        // stored.
        QCOMPARE(again->value("pilot_passport"), QString());
        // The box starts from this text, so the draft has to be in it and not only in value().
        QCOMPARE(again->fieldModel()->rows().first().initialText, QStringLiteral("Экипаж из двух"));
        // Same event and same file but another member id: the comment stays away, and the phone is
        // the profile's again.
        auto other = open(QStringLiteral("1"), kOther, restarted.get());
        QCOMPARE(other->value("comment"), QString());
        QCOMPARE(other->value("phone"), QStringLiteral("+7 701 000 00 02"));
        other.reset();
        // The same member on another event gets none of the texts either, because a draft belongs
        // to both together.
        auto otherEvent = open(QStringLiteral("8"), kMaria, restarted.get());
        QCOMPARE(otherEvent->value("note"), QString());
        otherEvent.reset();

        standin::Fault refused;
        refused.method = "POST";
        refused.pathPrefix = QStringLiteral("/api/applications/v1");
        refused.status = 500;
        refused.times = 1;
        m_server->setFault(refused);
        again->setValue("comment", QStringLiteral("Экипаж из трёх"));
        again->send();
        QTRY_VERIFY(!again->errorText().isEmpty());
        // A new form on the same store reads the draft while the first one is still open, so the
        // new text was stored without closing that screen.
        QCOMPARE(open(QStringLiteral("1"), kMaria, restarted.get())->value("comment"),
                 QStringLiteral("Экипаж из трёх"));

        QSignalSpy finished(again.get(), &ElectronicApplicationScreenState::finished);
        again->send();
        QTRY_COMPARE(finished.size(), 1);
        // Closed before the check on purpose: closing a form writes its draft, and after a sent
        // application it must not bring the draft back.
        again.reset();
        QCOMPARE(open(QStringLiteral("1"), kMaria, restarted.get())->value("comment"), QString());
        // The key itself has to be gone, not merely hold an empty draft.
        QVERIFY(!restarted->read(prefs::preferenceStoreProvider)
                     ->containsKey(applications::ApplicationDraftStore::keyFor(kMaria, QStringLiteral("1"))));
    }

    // Only what the member typed is kept: a box left as the profile filled it follows the profile
    // the next time (a new phone number shows, not the old one). A draft under the first form's
    // key, which held the prefill too, is not read and goes.
    void draftKeepsOnlyWhatWasTyped()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("prefs.json"));
        // Here the file stays the same and the profile varies, which plays a member whose data
        // changed between two starts.
        const auto containerOn = [this, &file](const profile::Profile &member) {
            return std::make_unique<state::ProviderContainer>(std::vector<state::Override>{
                applications::applicationsApiBaseUrlProvider.overrideWithValue(
                    m_server->baseUrl() + QStringLiteral("/api/applications/v1")),
                profile::unifiedCabinetProfileProvider.overrideWithValue(member),
                prefs::preferenceStoreProvider.overrideWithValue(std::make_shared<prefs::PreferenceStore>(file))});
        };
        module()->setForm(
            QStringLiteral("1"),
            QJsonDocument::fromJson(R"({"fields":[{"id":"comment","type":"textarea"},{"id":"phone"}]})").object());
        {
            // Locals are destroyed in reverse order, so the form writes its draft before the
            // container and its store go.
            auto first = containerOn(member());
            auto form = open(QStringLiteral("1"), kMaria, first.get());
            QCOMPARE(form->value("phone"), QStringLiteral("+7 701 000 00 02"));
            // Only this box is typed in. The phone keeps its prefilled text and so must stay out
            // of the draft.
            form->setValue("comment", QStringLiteral("Экипаж из двух"));
        }
        profile::Profile moved = member();
        moved.phone = QStringLiteral("+7 702 555 55 55");
        auto second = containerOn(moved);
        {
            auto again = open(QStringLiteral("1"), kMaria, second.get());
            QCOMPARE(again->value("comment"), QStringLiteral("Экипаж из двух"));
            QCOMPARE(again->value("phone"), QStringLiteral("+7 702 555 55 55"));
        }
        const auto store = second->read(prefs::preferenceStoreProvider);
        const QString key = applications::ApplicationDraftStore::keyFor(kMaria, QStringLiteral("1"));
        // The key is spelled out because it is a stored format: another spelling would leave the
        // drafts already on devices unread.
        QCOMPARE(key, QStringLiteral("application_draft_v1_") + kMaria + QStringLiteral("_1"));
        QVERIFY(store->containsKey(key));
        // Both the old and the new number begin with +7 70, so this one search shows that neither
        // was stored.
        QVERIFY(!store->getString(key)->contains(u"+7 70"));

        const QString legacy = QStringLiteral("application_draft.") + kMaria + QStringLiteral(".1");
        // With the current draft removed, any old text in the next form could only have come from
        // the old key.
        store->remove(key);
        // The old draft holds a comment as well as the earlier phone number, so reading it would
        // change both boxes checked below.
        store->setString(legacy, QString::fromUtf8(QJsonDocument(QJsonObject{{"member_id", kMaria},
                                                                             {"event_id", "1"},
                                                                             {"fields",
                                                                              QJsonObject{
                                                                                  {"comment", "старое"},
                                                                                  {"phone", "+7 701 000 00 02"},
                                                                              }}})
                                                       .toJson(QJsonDocument::Compact)));
        auto third = open(QStringLiteral("1"), kMaria, second.get());
        QCOMPARE(third->value("phone"), QStringLiteral("+7 702 555 55 55"));
        QCOMPARE(third->value("comment"), QString());
        // Opening the form is enough to remove the old entry; nothing has to be typed or sent.
        QVERIFY(!store->containsKey(legacy));
    }

    void loadFailures_data()
    {
        QTest::addColumn<QString>("eventId");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("message");
        QTest::newRow("closed registration") << "3" << true << "Мероприятие недоступно для заявки.";
        // Event 1 loads in the other tests, so the missing token is the only reason for this
        // failure.
        QTest::newRow("signed out") << "1" << false << "Войдите в приложение, чтобы подать электронную заявку.";
    }
    void loadFailures()
    {
        QFETCH(QString, eventId);
        QFETCH(bool, signedIn);
        QFETCH(QString, message);
        // Has to happen before open(), since the load started there already needs the token.
        if (!signedIn)
            m_token.clear();
        auto form = open(eventId);
        QCOMPARE(form->status(), ElectronicApplicationScreenState::Status::Failed);
        QCOMPARE(form->errorText(), message);
    }

    void missingBaseUrl()
    {
        // A container of its own with an empty address. The profile is not overridden, because the
        // load has to stop at the missing address.
        state::ProviderContainer container({applications::applicationsApiBaseUrlProvider.overrideWithValue(QString())});
        ElectronicApplicationScreenState form(container, [this] { return m_token; });
        form.setEventId(QStringLiteral("1"));
        QTRY_COMPARE(form.status(), ElectronicApplicationScreenState::Status::Failed);
        QCOMPARE(form.errorText(), QStringLiteral("Не настроен адрес API заявок на сайте."));
        // The card takes its address from the same container, so it reports itself unavailable
        // without any event being set.
        EventParticipantsState card(container);
        QVERIFY(!card.available());
    }

    // The participants card lists every row; the strip shows at most 12 and hides failures.
    void participantsCardAndStrip()
    {
        EventParticipantsState card(*m_container);
        card.setEventId(QStringLiteral("1"));
        QTRY_VERIFY(!card.loading());
        QCOMPARE(card.participants().size(), 3);
        const QVariantMap first = card.participants().first().toMap();
        QCOMPARE(first.value("initial").toString(), QStringLiteral("А"));
        QCOMPARE(first.value("subtitle").toString(), QStringLiteral("Группа: ТР-2 · Статус: Принята"));
        QCOMPARE(card.participants().at(2).toMap().value("subtitle").toString(),
                 QStringLiteral("Группа: Стандарт · Статус: pending"));

        // A successful status with a participant that is no object: the card has to report this as
        // an error and not show an empty list.
        standin::Fault f;
        f.method = "GET";
        f.pathPrefix = QStringLiteral("/api/applications/v1/event");
        f.status = 200;
        f.body = QByteArray(R"({"participants":[1]})");
        f.times = 1;
        m_server->setFault(f);
        // The wait below works only because refresh() sets loading before it returns; otherwise
        // the finished first load would end it at once.
        card.refresh();
        QTRY_VERIFY(!card.loading());
        QVERIFY(!card.errorText().isEmpty());

        // Fourteen rows are two more than the strip shows, and the numbered names tell which ones
        // were kept.
        QJsonArray many;
        for (int i = 0; i < 14; ++i)
            many.append(QJsonObject{{"full_name", QStringLiteral("Пилот %1").arg(i)}, {"photo_url", ""}});
        // The fault was good for one answer and is used up, so the same object gets a new body and
        // is set again.
        f.body = QJsonDocument(QJsonObject{{"participants", many}}).toJson();
        m_server->setFault(f);
        EventParticipantsState strip(*m_container);
        // Chosen before the event, because setting the event starts the load.
        strip.setStrip(true);
        strip.setEventId(QStringLiteral("1"));
        QTRY_VERIFY(!strip.loading());
        QCOMPARE(strip.participants().size(), 12);
        // Together with the count of 12 this shows that the cut is made at the end: the list still
        // begins with number 0.
        QCOMPARE(strip.participants().first().toMap().value("name").toString(), QStringLiteral("Пилот 0"));
    }
};

VERTA_TEST_CLASS(TstApplicationFormStates)
#include "tst_application_form_states.moc"
