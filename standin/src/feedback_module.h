#pragma once

#include "standin_module.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace standin {

class StandinServer;

// The members' feedback of the portal's site API, mounted at "/api/feedback". Both calls need a
// member's bearer token (401 otherwise):
//   GET  /api/feedback   200 {"items": [...]}: the member's own items, newest first: id, message,
//                        status ("new", or "answered" once replied), admin_reply (null until
//                        then), created_at
//   POST /api/feedback   {"message": text} -> 201 {"item": item}; 400 when the trimmed message
//                        has fewer than 3 characters
// The organisers' replies come from the administration side ("/api/admin/feedback", reply() here). Seeded from
// <dir>/feedback.json, a list of items each with its "user_id".
class FeedbackModule : public Module {
public:
    explicit FeedbackModule(QString dataDir);

    static FeedbackModule *of(const StandinServer &server);

    QString mountPath() const override { return QStringLiteral("/api/feedback"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
    void reset() override;

    // Every item, oldest first, with its "user_id".
    QJsonArray items() const { return m_items; }
    // Replaces every item, as a test sets its own data.
    void setItems(const QJsonArray &items) { m_items = items; }
    // The organisers answer item `id`: its reply is set and its status becomes `status`.
    bool reply(const QString &id, const QString &text, const QString &status = QStringLiteral("answered"));

private:
    QString m_dir;
    QJsonArray m_items;
    int m_nextId = 1;
};

} // namespace standin
