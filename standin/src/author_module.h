#pragma once

#include "standin_module.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace standin {

// The portal's author endpoints, mounted at "/api/author". Every request needs a member's bearer
// token (401 "unauthorized" otherwise) whose `profiles` row is an author (`is_author`) or a portal
// administrator (`role` "admin" or "super_admin"); anyone else gets 403 "forbidden".
//   GET  /news[?id=]        {"news": [...]} the member's own rows of the content server's `news`
//                           (`user_created` the member; every row for an administrator), newest
//                           first; with id {"news": {...}} of any row, or 404 "not_found"
//   POST /news              creates a `news` row from the body (title, excerpt and content
//                           required: 400 "invalid_request"), `author` the member, `date` and
//                           `published_at` now, `events` from "event", `user_created` the
//                           member; 201 {"news": row}
//   PUT  /news              updates the row of the body's `id` with the body's keys ("events");
//                           404 when there is none; 200 {"news": row}
//   GET  /events[?id=]      {"events": [...]} / {"event": {...}} of the `events` collection, the
//                           list again the member's own (every event for an administrator)
//   POST /events, PUT /events   likewise; a creation without skip_auto_news also makes a short
//                           draft news item and answers {"event": row, "auto_news": {"id"}}
//   POST /upload            multipart, one file field "file": stored as a content-server asset
//                           under a new id; 201 {"id", "public_url": <origin>/directus/assets/<id>};
//                           400 "no_file" without it
//   GET  /social-queue      {"jobs": [...]} the member's jobs, newest first: those queued since
//                           the last reset, then the demo jobs of social_queue.json in the data
//                           folder (one in every state, and one in a state the app does not know)
//   POST /social-queue      {"targets": [text], "payload": object, "urgent": bool}: a job with
//                           status "queued"; 201 {"job": job}; 400 for an empty target list
// The news rows written here are the ones the content server then serves, so a published item
// appears in the feed.
class AuthorModule : public Module {
public:
    // `dataDir` holds social_queue.json, the demo jobs; none when empty.
    explicit AuthorModule(QString dataDir = {});

    QString mountPath() const override { return QStringLiteral("/api/author"); }
    std::optional<Answer> handle(const IncomingRequest &request, const QStringList &segments) override;
    void reset() override;

    static AuthorModule *of(class StandinServer *server);

    // The jobs queued since the last reset, oldest first (the demo jobs not among them).
    QJsonArray socialJobs() const { return m_jobs; }

private:
    Answer news(const IncomingRequest &request, const QString &userId, bool administrator);
    Answer events(const IncomingRequest &request, const QString &userId, bool administrator);
    Answer upload(const IncomingRequest &request);
    Answer socialQueue(const IncomingRequest &request, const QString &userId);

    QString m_dir;
    QJsonArray m_seededJobs;
    QJsonArray m_jobs;
    int m_nextUpload = 1;
    int m_nextJob = 1;
};

} // namespace standin
