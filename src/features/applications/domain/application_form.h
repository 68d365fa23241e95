#pragma once

#include "features/events/data/directus_event.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace verta::applications {

// One box of an application form, from a descriptor of the event's "form_schema.fields".
struct ApplicationField {
    enum class Kind { Text, Multiline, Number };
    QString id; // trimmed, never blank
    QString label;
    Kind kind = Kind::Text;
    bool operator==(const ApplicationField &) const = default;
};

// The form of one event as the server defines it. fromEvent() keeps the object descriptors of
// "form_schema.fields" whose id (as text) is not blank, in order: the label is "label" as text,
// the id when it is missing; "textarea" is multi-line, "number" numeric, anything else one line.
// With none left the form is the default field alone: "note", "Текст заявки", multi-line.
struct ApplicationForm {
    QString title; // the event's "title" as text; "Событие" when missing
    QList<ApplicationField> fields;
    bool defaultFieldInUse = false;

    static ApplicationForm fromEvent(const QJsonObject &event);
    static ApplicationField defaultField();
    QStringList fieldIds() const;
    // Field id to entered text (both trimmed), one entry per shown field, blank ones included.
    QJsonObject formData(const QHash<QString, QString> &values) const;
};

// Whether the picker offers the event: registration_open is true and the trimmed deadline is
// blank, does not parse as an ISO-8601 date or date-time, or has not passed at `now` (a date alone
// is the beginning of that day; a time without zone is local).
bool isRegistrationOpenForPicker(const events::DirectusEvent &event,
                                 const QDateTime &now = QDateTime::currentDateTime());

// The snack bar after a successful send: "Заявка отправлена." or "Черновик сохранён."; a sent
// application whose "organizer_notification" is an object with "sent" not exactly true gets the
// note that the organiser was not written to, with its detail and reason.
QString applicationSentMessage(const QString &status, const QJsonObject &answer);

// What a participant row of the public list shows.
struct ParticipantEntry {
    QString displayName; // "display_name", else "Участник"
    QString initial;     // first character upper-cased, "?" for an empty name
    QString subtitle;    // "Группа: …" and "Статус: …" joined by " · "
    QString avatarUrl;   // trimmed, may be empty
    static ParticipantEntry fromJson(const QJsonObject &row);
};

// What the participants strip shows: the picture ("photo_url", else "avatar_url") and the name
// ("display_name", else "full_name", else "Участник").
struct PodiumEntry {
    QString name;
    QString pictureUrl;
    static PodiumEntry fromJson(const QJsonObject &row);
};

} // namespace verta::applications
