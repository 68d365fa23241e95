#pragma once

#include "standin_module.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace standin {

class StandinServer;

// The portal's applications API, mounted at "/api/applications/v1":
//   GET  /event/<id>               member: 200 {"event": {id, title, date_from, date_to,
//                                  form_schema}}; 404 for an event that is not published or whose
//                                  registration is closed; 401 without a token
//   POST /                         member: {"event_id", "form_data", "status": "pending"|"draft",
//                                  "attached_docs"} -> 201 {"application": {...},
//                                  "organizer_notification": {...}} ("pending" only); a member has
//                                  one application per event, which a later send replaces; 400
//                                  for a bad body, 404 for an unknown event. A repeated
//                                  "Idempotency-Key" of the same member gets the first answer and
//                                  changes nothing.
//   GET  /event/<id>/participants  public: 200 {"participants": [...]}: the seeded ones and every
//                                  sent (not draft) application, in that order
// The events are the content server's; the forms and seeded participants come from
// <dir>/applications.json: {"forms": {"<event id>": {"fields": [...]}}, "participants": {...}}.
class ApplicationsModule : public Module {
public:
    explicit ApplicationsModule(QString dataDir);

    static ApplicationsModule *of(const StandinServer &server);

    QString mountPath() const override { return QStringLiteral("/api/applications/v1"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
    void reset() override;

    // Every stored application (drafts included), in the order first sent, each with "user_id".
    QJsonArray applications() const;
    // The form of an event; a test sets any JSON here (also one that is not an object).
    void setForm(const QString &eventId, const QJsonValue &form) { m_forms.insert(eventId, form); }

private:
    std::optional<QJsonObject> publishedEvent(const QString &id) const;
    Answer eventForApplication(const IncomingRequest &request, const QString &eventId);
    Answer createApplication(const IncomingRequest &request);
    Answer participants(const QString &eventId) const;

    QString m_dir;
    QHash<QString, QJsonValue> m_forms;
    QHash<QString, QJsonArray> m_seeded;
    QList<QJsonObject> m_applications;
    QHash<QString, Answer> m_byKey; // member + idempotency key -> the first answer
    int m_nextId = 1;
};

} // namespace standin
