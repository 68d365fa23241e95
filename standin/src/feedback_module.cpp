/*
 * Keeps feedback in memory as a JSON list and answers a member's calls on it. reset() seeds the
 * list and the id counter from a file, handle() filters the list by the token's subject or appends
 * to it, and reply() rewrites one item in place. New items go at the end, and the stored user_id
 * is stripped before a member sees an item.
 */
#include "feedback_module.h"

#include "demo_data.h"
#include "stand_in_tokens.h"
#include "standin_logging.h"
#include "standin_server.h"

namespace standin {

namespace {

Answer errorAnswer(int status, const QString &code, const QString &message)
{
    return Answer::json(QJsonObject{{QStringLiteral("error"), code}, {QStringLiteral("message"), message}}, status);
}

// Takes the item by value, so the stored one keeps the user_id that the GET filter compares.
QJsonObject shown(QJsonObject item)
{
    item.remove(QStringLiteral("user_id"));
    return item;
}

} // namespace

FeedbackModule::FeedbackModule(QString dataDir) : m_dir(std::move(dataDir))
{
    reset();
}

FeedbackModule *FeedbackModule::of(const StandinServer &server)
{
    return dynamic_cast<FeedbackModule *>(server.moduleAt(QStringLiteral("/api/feedback")));
}

// An unreadable file or one that is not a JSON list only logs a warning: the list is then empty
// and ids start at 1.
void FeedbackModule::reset()
{
    m_items = {};
    QString error;
    const auto json = readDemoJson(m_dir + QStringLiteral("/feedback.json"), &error);
    if (json && json->isArray())
        m_items = json->toArray();
    else
        qCWarning(lcStandin).noquote() << QStringLiteral("feedback without demo items: ")
                                              + (error.isEmpty() ? QStringLiteral("not a JSON list") : error);
    // The next id is one above the highest seeded id: ids 3 and 7 move it from 1 to 4 and then to
    // 8.
    m_nextId = 1;
    for (const QJsonValue &v : std::as_const(m_items))
        m_nextId = qMax(m_nextId, v.toObject().value(QStringLiteral("id")).toInt() + 1);
}

std::optional<Answer> FeedbackModule::handle(const IncomingRequest &request, const QStringList &segments)
{
    if (!segments.isEmpty())
        return std::nullopt;
    const auto claims = verifyAccessToken(request.bearerToken());
    if (!claims)
        return errorAnswer(401, QStringLiteral("unauthorized"), QStringLiteral("Sign in to send feedback."));

    if (request.method == "GET") {
        QJsonArray own;
        // Walks backwards because new items are appended, which puts the newest first.
        for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
            const QJsonObject item = m_items.at(i).toObject();
            if (item.value(QStringLiteral("user_id")).toString() == claims->sub)
                own.append(shown(item));
        }
        return Answer::json(QJsonObject{{QStringLiteral("items"), own}});
    }
    if (request.method != "POST")
        return errorAnswer(405, QStringLiteral("method_not_allowed"), QStringLiteral("Use GET or POST."));

    const QJsonValue body = request.json();
    // A body that is no object gives a null value here, so it fails the string check below like a
    // missing message does.
    const QJsonValue message = body.isObject() ? body.toObject().value(QStringLiteral("message")) : QJsonValue();
    // The length is taken after trimming: "  ok " counts as 2 characters and is refused.
    if (!message.isString() || message.toString().trimmed().size() < 3)
        return errorAnswer(400, QStringLiteral("invalid_message"), QStringLiteral("The message needs 3 characters."));
    const QJsonObject item{{QStringLiteral("id"), m_nextId++},
                           {QStringLiteral("user_id"), claims->sub},
                           {QStringLiteral("message"), message.toString().trimmed()},
                           {QStringLiteral("status"), QStringLiteral("new")},
                           {QStringLiteral("admin_reply"), QJsonValue::Null},
                           {QStringLiteral("created_at"), request.receivedAt.toString(Qt::ISODateWithMs)}};
    m_items.append(item);
    return Answer::json(QJsonObject{{QStringLiteral("item"), shown(item)}}, 201);
}

// Compares ids as text, since the caller passes a string while items store a number: "7" finds
// item 7, "07" does not. Returns false when no item matches.
bool FeedbackModule::reply(const QString &id, const QString &text, const QString &status)
{
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        QJsonObject item = m_items.at(i).toObject();
        if (QString::number(item.value(QStringLiteral("id")).toInt()) != id)
            continue;
        item.insert(QStringLiteral("admin_reply"), text);
        item.insert(QStringLiteral("status"), status);
        // toObject() gave a copy, so the changed item has to be written back into the list.
        m_items[i] = item;
        return true;
    }
    return false;
}

} // namespace standin
