/*
 * Holds the rules between the applications API's JSON and what the application screens show.
 * fromEvent() turns an event's schema into a list of fields with at least one entry, and
 * formData() later picks the typed texts for those same fields to be sent. The remaining functions
 * decide whether an event is still open for registration, word the message after sending, and turn
 * participant and podium rows into display texts with fallbacks.
 */
#include "features/applications/domain/application_form.h"

#include "platform/json/json_text.h"

#include <QJsonArray>
#include <QTimeZone>

namespace verta::applications {

namespace {

QString textOf(const QJsonValue &value)
{
    return utils::jsonValueText(value);
}

std::optional<QDateTime> parseDeadline(const QString &text)
{
    // Ten characters is the length of a bare date such as "2025-06-14", which becomes the start of
    // that day in local time. Ten characters that form no valid date go on to the attempts below.
    if (text.size() == 10) {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (date.isValid())
            return date.startOfDay();
    }
    QDateTime moment = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(text, Qt::ISODate);
    // Empty means unreadable, which the caller treats differently from a deadline that has passed.
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}

} // namespace

ApplicationField ApplicationForm::defaultField()
{
    return {QStringLiteral("note"), QStringLiteral("Текст заявки"), ApplicationField::Kind::Multiline};
}

ApplicationForm ApplicationForm::fromEvent(const QJsonObject &event)
{
    ApplicationForm form;
    const QJsonValue title = event.value(QStringLiteral("title"));
    form.title = utils::jsonValuePresent(title) ? textOf(title) : QStringLiteral("Событие");
    const QJsonValue schema = event.value(QStringLiteral("form_schema"));
    const QJsonValue fields = schema.isObject() ? schema.toObject().value(QStringLiteral("fields")) : QJsonValue();
    // A missing schema or a "fields" that is no list gives an empty array here, so the loop is
    // skipped and the default field steps in.
    for (const QJsonValue &entry : fields.toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject d = entry.toObject();
        const QString id = textOf(d.value(QStringLiteral("id"))).trimmed();
        // The id is the key of the typed text and of the sent data, so an entry without one cannot
        // be used and is dropped.
        if (id.isEmpty())
            continue;
        const QJsonValue label = d.value(QStringLiteral("label"));
        const QString type = textOf(d.value(QStringLiteral("type")));
        ApplicationField field;
        field.id = id;
        field.label = utils::jsonValuePresent(label) ? textOf(label) : id;
        // Types other than "textarea" and "number", including a missing one, become a single-line
        // text field.
        field.kind = type == QLatin1String("textarea") ? ApplicationField::Kind::Multiline
                     : type == QLatin1String("number") ? ApplicationField::Kind::Number
                                                       : ApplicationField::Kind::Text;
        form.fields.append(field);
    }
    // Also reached when the schema had entries but none was usable. The flag lets callers tell
    // this stand-alone field from one the event defined.
    if (form.fields.isEmpty()) {
        form.fields.append(defaultField());
        form.defaultFieldInUse = true;
    }
    return form;
}

QStringList ApplicationForm::fieldIds() const
{
    QStringList ids;
    for (const ApplicationField &f : fields)
        ids.append(f.id);
    return ids;
}

// Walks the form's fields rather than the given values, so texts for ids the form does not have
// are left out. A field with no entry in values is omitted, but one typed as spaces is sent as "".
QJsonObject ApplicationForm::formData(const QHash<QString, QString> &values) const
{
    QJsonObject data;
    for (const ApplicationField &f : fields) {
        const auto it = values.constFind(f.id);
        if (f.id.isEmpty() || it == values.constEnd())
            continue;
        data.insert(f.id, it->trimmed());
    }
    return data;
}

bool isRegistrationOpenForPicker(const events::DirectusEvent &event, const QDateTime &now)
{
    if (event.registrationOpen != true)
        return false;
    const QString deadline = event.registrationDeadline.value_or(QString()).trimmed();
    if (deadline.isEmpty())
        return true;
    const std::optional<QDateTime> moment = parseDeadline(deadline);
    // A deadline that cannot be read does not close registration, and the exact moment of the
    // deadline still counts as open.
    return !moment || !(now > *moment);
}

QString applicationSentMessage(const QString &status, const QJsonObject &answer)
{
    // Every status other than "pending" is reported as a saved draft, whatever the answer holds.
    if (status != QLatin1String("pending"))
        return QStringLiteral("Черновик сохранён.");
    QString message = QStringLiteral("Заявка отправлена.");
    const QJsonValue note = answer.value(QStringLiteral("organizer_notification"));
    // Without a notification object nothing is known about the organizer's letter, so the message
    // says nothing of it.
    if (!note.isObject())
        return message;
    const QJsonObject n = note.toObject();
    const QJsonValue sent = n.value(QStringLiteral("sent"));
    // Only a real JSON true counts; the text "true" or a missing flag leads to the notice that the
    // letter was not sent.
    if (sent.isBool() && sent.toBool())
        return message;
    QStringList parts;
    // The order fixes the wording: detail "A" and reason "B" end the message with "A — B.", and a
    // blank one is skipped along with its dash.
    for (const QString &key : {QStringLiteral("detail"), QStringLiteral("reason")}) {
        const QString text = textOf(n.value(key)).trimmed();
        if (!text.isEmpty())
            parts.append(text);
    }
    if (parts.isEmpty())
        return message + QStringLiteral(" Письмо организатору не отправлено.");
    return message + QStringLiteral(" Письмо организатору не отправлено: ") + parts.join(QStringLiteral(" — "))
           + QLatin1Char('.');
}

ParticipantEntry ParticipantEntry::fromJson(const QJsonObject &row)
{
    ParticipantEntry e;
    const QJsonValue name = row.value(QStringLiteral("display_name"));
    e.displayName = utils::jsonValuePresent(name) ? textOf(name) : QStringLiteral("Участник");
    // The check keeps the initial from being blank when the name is an empty text.
    e.initial = e.displayName.isEmpty() ? QStringLiteral("?") : e.displayName.left(1).toUpper();
    const QString group = textOf(row.value(QStringLiteral("scoring_group"))).trimmed();
    const QJsonValue label = row.value(QStringLiteral("status_label_ru"));
    // The ready-made label takes precedence over the raw status code.
    const QString statusText =
        utils::jsonValuePresent(label) ? textOf(label) : textOf(row.value(QStringLiteral("status")));
    QStringList parts;
    if (!group.isEmpty())
        parts.append(QStringLiteral("Группа: ") + group);
    if (!statusText.isEmpty())
        parts.append(QStringLiteral("Статус: ") + statusText);
    // With group "M40" and status "OK" this gives "Группа: M40 · Статус: OK"; if only one is
    // there, no separator appears.
    e.subtitle = parts.join(QStringLiteral(" · "));
    e.avatarUrl = textOf(row.value(QStringLiteral("avatar_url"))).trimmed();
    return e;
}

PodiumEntry PodiumEntry::fromJson(const QJsonObject &row)
{
    PodiumEntry e;
    e.pictureUrl = textOf(row.value(QStringLiteral("photo_url")));
    // The fallbacks here test for empty text, not for a missing value, so a photo_url of "" still
    // gives way to the avatar. The name below works the same way, ending in a fixed word.
    if (e.pictureUrl.isEmpty())
        e.pictureUrl = textOf(row.value(QStringLiteral("avatar_url")));
    e.name = textOf(row.value(QStringLiteral("display_name")));
    if (e.name.isEmpty())
        e.name = textOf(row.value(QStringLiteral("full_name")));
    if (e.name.isEmpty())
        e.name = QStringLiteral("Участник");
    return e;
}

} // namespace verta::applications
