/*
 * Answers the applications API from memory: an event's form, a member's application, and the
 * public participant list. handle() picks the route; the two member routes first verify the bearer
 * token. Events are looked up in the content server's module at each request, while forms and
 * seeded participants come from the demo file that reset() loads. createApplication() is the route
 * that writes: it keeps one record per member and event in m_applications, from which
 * participants() extends its list, and remembers answers by idempotency key in m_byKey.
 */
#include "applications_module.h"

#include "demo_data.h"
#include "directus_module.h"
#include "rest_module.h"
#include "stand_in_tokens.h"
#include "standin_logging.h"
#include "standin_server.h"

namespace standin {

namespace {

Answer errorAnswer(int status, const QString &code)
{
    return Answer::json(QJsonObject{{QStringLiteral("error"), code}}, status);
}

// Lets ids be compared as text whether a row holds 12 or "12". Booleans, null, arrays and objects
// give an empty string.
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return QString();
}

// registration_open as the content server's rows carry it: true, 1 or "true".
bool registrationOpen(const QJsonObject &event)
{
    // Each conversion falls back to false, 0 or an empty string for a foreign type, so at most one
    // test succeeds for a value; "1" or "yes" therefore counts as closed.
    const QJsonValue v = event.value(QStringLiteral("registration_open"));
    return v.toBool() || v.toInt() == 1 || v.toString() == QLatin1String("true");
}

QString statusLabelRu(const QString &status)
{
    if (status == QLatin1String("pending"))
        return QStringLiteral("На рассмотрении");
    if (status == QLatin1String("accepted"))
        return QStringLiteral("Принята");
    // A status without a label is passed through as it is.
    return status;
}

} // namespace

ApplicationsModule::ApplicationsModule(QString dataDir) : m_dir(std::move(dataDir))
{
    reset();
}

ApplicationsModule *ApplicationsModule::of(const StandinServer &server)
{
    return dynamic_cast<ApplicationsModule *>(server.moduleAt(QStringLiteral("/api/applications/v1")));
}

// Also drops forms set through setForm() and restarts ids at 1. A missing or malformed file leaves
// a warning and a working API without forms or seeded participants, because the old data is
// cleared before the file is read.
void ApplicationsModule::reset()
{
    m_forms.clear();
    m_seeded.clear();
    m_applications.clear();
    m_byKey.clear();
    m_nextId = 1;
    QString error;
    const auto json = readDemoJson(m_dir + QStringLiteral("/applications.json"), &error);
    if (!json || !json->isObject()) {
        qCWarning(lcStandin).noquote() << QStringLiteral("applications without demo data: ")
                                              + (error.isEmpty() ? QStringLiteral("not a JSON object") : error);
        return;
    }
    const QJsonObject forms = json->toObject().value(QStringLiteral("forms")).toObject();
    for (auto it = forms.begin(); it != forms.end(); ++it)
        m_forms.insert(it.key(), it.value());
    const QJsonObject seeded = json->toObject().value(QStringLiteral("participants")).toObject();
    for (auto it = seeded.begin(); it != seeded.end(); ++it)
        m_seeded.insert(it.key(), it.value().toArray());
}

QJsonArray ApplicationsModule::applications() const
{
    QJsonArray list;
    for (const QJsonObject &a : m_applications)
        list.append(a);
    return list;
}

std::optional<QJsonObject> ApplicationsModule::publishedEvent(const QString &id) const
{
    const auto *directus =
        server() ? dynamic_cast<DirectusModule *>(server()->moduleAt(QStringLiteral("/directus"))) : nullptr;
    // With no server or no content module no event can be found, which the routes report as 404,
    // just like an unknown event.
    if (!directus)
        return std::nullopt;
    for (const QJsonValue &row : directus->collection(QStringLiteral("events"))) {
        const QJsonObject event = row.toObject();
        if (textOf(event.value(QStringLiteral("id"))) == id
            && event.value(QStringLiteral("status")).toString() == QLatin1String("published"))
            return event;
    }
    return std::nullopt;
}

// No segments means the mount path itself. A request that fits no route returns nullopt, which
// leaves the answer to the caller.
std::optional<Answer> ApplicationsModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    if (segments.isEmpty() && request.method == "POST")
        return createApplication(request);
    if (segments.size() == 2 && segments.at(0) == QLatin1String("event") && request.method == "GET")
        return eventForApplication(request, segments.at(1));
    if (segments.size() == 3 && segments.at(0) == QLatin1String("event")
        && segments.at(2) == QLatin1String("participants") && request.method == "GET")
        return participants(segments.at(1));
    return std::nullopt;
}

Answer ApplicationsModule::eventForApplication(const IncomingRequest &request, const QString &eventId)
{
    if (!verifyAccessToken(request.bearerToken()))
        return errorAnswer(401, QStringLiteral("unauthorized"));
    const std::optional<QJsonObject> event = publishedEvent(eventId);
    // An unknown, an unpublished and a closed event get the same 404, so the answer does not tell
    // which it was.
    if (!event || !registrationOpen(*event))
        return errorAnswer(404, QStringLiteral("event_not_available"));
    QJsonObject shown{{QStringLiteral("id"), event->value(QStringLiteral("id"))},
                      {QStringLiteral("title"), event->value(QStringLiteral("title"))},
                      {QStringLiteral("date_from"), event->value(QStringLiteral("date_from"))},
                      {QStringLiteral("date_to"), event->value(QStringLiteral("date_to"))}};
    if (m_forms.contains(eventId))
        shown.insert(QStringLiteral("form_schema"), m_forms.value(eventId));
    return Answer::json(QJsonObject{{QStringLiteral("event"), shown}});
}

Answer ApplicationsModule::createApplication(const IncomingRequest &request)
{
    const auto claims = verifyAccessToken(request.bearerToken());
    if (!claims)
        return errorAnswer(401, QStringLiteral("unauthorized"));
    const QString key = QString::fromUtf8(request.header("Idempotency-Key")).trimmed();
    // The member's id is part of the key, so two members who send the same key do not receive each
    // other's answer.
    const QString keyed = claims->sub + QLatin1Char('|') + key;
    // Looked up before the body is read: a repeat gets the stored answer even if its body differs.
    if (!key.isEmpty() && m_byKey.contains(keyed))
        return m_byKey.value(keyed);

    const QJsonValue body = request.json();
    if (!body.isObject())
        return errorAnswer(400, QStringLiteral("invalid_body"));
    const QJsonObject b = body.toObject();
    const QString eventId = textOf(b.value(QStringLiteral("event_id")));
    const QString status = b.value(QStringLiteral("status")).toString();
    if (status != QLatin1String("pending") && status != QLatin1String("draft"))
        return errorAnswer(400, QStringLiteral("invalid_status"));
    if (!b.value(QStringLiteral("form_data")).isObject())
        return errorAnswer(400, QStringLiteral("invalid_form_data"));
    const std::optional<QJsonObject> event = publishedEvent(eventId);
    if (!event)
        return errorAnswer(404, QStringLiteral("event_not_found"));

    QString name;
    if (RestModule *rest = RestModule::of(server())) {
        for (const QJsonValue &row : rest->rows(QStringLiteral("profiles"))) {
            const QJsonObject p = row.toObject();
            if (p.value(QStringLiteral("id")).toString() != claims->sub)
                continue;
            // Trimming covers a profile with just one of the two names. If both are empty, the
            // part of the e-mail before the @ is used below.
            name = (p.value(QStringLiteral("first_name")).toString() + QLatin1Char(' ')
                    + p.value(QStringLiteral("last_name")).toString())
                       .trimmed();
        }
    }
    if (name.isEmpty())
        name = claims->email.section(QLatin1Char('@'), 0, 0);

    // Built from this request alone, so a replacement carries over nothing from the earlier send
    // except the id set below.
    QJsonObject application{{QStringLiteral("event_id"), eventId},
                            {QStringLiteral("user_id"), claims->sub},
                            {QStringLiteral("display_name"), name},
                            {QStringLiteral("form_data"), b.value(QStringLiteral("form_data"))},
                            {QStringLiteral("status"), status},
                            {QStringLiteral("attached_docs"), b.value(QStringLiteral("attached_docs"))},
                            {QStringLiteral("updated_at"), request.receivedAt.toString(Qt::ISODateWithMs)}};
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_applications.size(); ++i) {
        if (m_applications.at(i).value(QStringLiteral("event_id")) == eventId
            && m_applications.at(i).value(QStringLiteral("user_id")) == claims->sub)
            at = i;
    }
    // Replacing in place keeps id and position: a draft stored as 1 and then sent as pending stays
    // 1, and the next new application gets 2.
    if (at >= 0) {
        application.insert(QStringLiteral("id"), m_applications.at(at).value(QStringLiteral("id")));
        m_applications[at] = application;
    } else {
        application.insert(QStringLiteral("id"), m_nextId++);
        m_applications.append(application);
    }

    // user_id stays in the stored record, where the search above needs it, and is left out of the
    // answer.
    QJsonObject shown = application;
    shown.remove(QStringLiteral("user_id"));
    QJsonObject answer{{QStringLiteral("application"), shown}};
    if (status == QLatin1String("pending")) {
        // The field may be a list or a single text; toArray() is empty for text and textOf() is
        // empty for a list, so both forms are covered. The outcome is only reported: no mail is
        // sent here.
        const bool hasContact = !event->value(QStringLiteral("notification_emails")).toArray().isEmpty()
                                || !textOf(event->value(QStringLiteral("notification_emails"))).isEmpty();
        answer.insert(
            QStringLiteral("organizer_notification"),
            hasContact ? QJsonObject{{QStringLiteral("sent"), true}}
                       : QJsonObject{{QStringLiteral("sent"), false},
                                     {QStringLiteral("detail"), QStringLiteral("у мероприятия нет адреса для заявок")},
                                     {QStringLiteral("reason"), QStringLiteral("no_recipient")}});
    }
    const Answer result = Answer::json(answer, 201);
    // Only successful sends reach this point, so after a 400 or 404 the same key can be sent again
    // and is evaluated afresh.
    if (!key.isEmpty())
        m_byKey.insert(keyed, result);
    return result;
}

Answer ApplicationsModule::participants(const QString &eventId) const
{
    // A copy, so the applications appended below do not pile up in m_seeded from one request to
    // the next.
    QJsonArray list = m_seeded.value(eventId);
    for (const QJsonObject &a : m_applications) {
        if (a.value(QStringLiteral("event_id")).toString() != eventId
            || a.value(QStringLiteral("status")).toString() == QLatin1String("draft"))
            continue;
        const QJsonObject form = a.value(QStringLiteral("form_data")).toObject();
        const QString status = a.value(QStringLiteral("status")).toString();
        list.append(QJsonObject{{QStringLiteral("display_name"), a.value(QStringLiteral("display_name"))},
                                {QStringLiteral("scoring_group"), form.value(QStringLiteral("scoring_group"))},
                                {QStringLiteral("status"), status},
                                {QStringLiteral("status_label_ru"), statusLabelRu(status)}});
    }
    return Answer::json(QJsonObject{{QStringLiteral("participants"), list}});
}

} // namespace standin
