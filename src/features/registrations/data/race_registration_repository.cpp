/*
 * Builds the queries on the registrations table and turns their JSON answers into RaceRegistration
 * values. The public methods only forward their arguments to the free coroutines, which own copies
 * of what they use after a suspension. Lists go through parseRegistrations, a single written row
 * goes straight to fromJson, and the two lists found for a member are merged by dedupeById.
 * Nothing here catches, so an error raised while a query is awaited reaches whoever awaits the
 * method.
 */
#include "features/registrations/data/race_registration_repository.h"

#include "platform/supabase/supabase_client.h"
#include "platform/supabase/supabase_client_provider.h"

#include <QHash>
#include <QJsonArray>

namespace verta::registrations {

const QString RaceRegistrationRepository::kTable = QStringLiteral("portal_registrations");

namespace {

// Builder calls change the query object in place, as the conditional filter in anyRegistration
// relies on, so each request starts from its own query.
supabase::PostgrestQuery table()
{
    return supabase::supabaseClient()->from(RaceRegistrationRepository::kTable);
}

// The coroutines live outside the class: a repository is often a temporary read from the state
// container, and a member coroutine would keep a pointer to it across its suspensions.

QCoro::Task<QList<RaceRegistration>> selectRows(supabase::PostgrestQuery query)
{
    auto task = query.execute();
    const supabase::PostgrestResponse response = co_await std::move(task);
    co_return RaceRegistrationRepository::parseRegistrations(response.data);
}

QCoro::Task<QList<RaceRegistration>> fetchAll()
{
    supabase::OrderOptions newestFirst;
    newestFirst.ascending = false;
    supabase::PostgrestQuery query = table();
    query.select(QStringLiteral("*")).order(QStringLiteral("created_at"), newestFirst);
    auto task = selectRows(query);
    QList<RaceRegistration> rows = co_await std::move(task);
    co_return rows;
}

// Runs two queries one after the other. A row that matches both the user id and the e-mail comes
// back twice, and dedupeById keeps the copy of the second query at the position of the first. The
// result has the user's rows first, then those found only by e-mail; neither query asks for a sort
// order.
QCoro::Task<QList<RaceRegistration>> fetchForUser(QString authUserId, QString email)
{
    supabase::PostgrestQuery byUser = table();
    byUser.select(QStringLiteral("*")).eq(QStringLiteral("auth_user_id"), authUserId);
    auto byUserTask = selectRows(byUser);
    QList<RaceRegistration> combined = co_await std::move(byUserTask);

    supabase::PostgrestQuery byEmail = table();
    byEmail.select(QStringLiteral("*")).eq(QStringLiteral("email"), email);
    auto byEmailTask = selectRows(byEmail);
    const QList<RaceRegistration> byEmailRows = co_await std::move(byEmailTask);
    combined += byEmailRows;
    co_return RaceRegistrationRepository::dedupeById(combined);
}

QCoro::Task<bool> anyRegistration(QString email, QString eventSlug, RaceType raceType)
{
    supabase::PostgrestQuery query = table();
    query.select(QStringLiteral("id"))
        .eq(QStringLiteral("email"), email)
        .eq(QStringLiteral("race_type"), raceType.value());
    // Without a slug the check widens to the whole portal: one row of this e-mail and race type
    // then counts as a match, whatever its event.
    if (!eventSlug.isEmpty())
        query.eq(QStringLiteral("event_slug"), eventSlug);
    // One id settles the question, so no further rows and no other columns are requested.
    query.limit(1);
    auto task = query.execute();
    const supabase::PostgrestResponse response = co_await std::move(task);
    // An answer that is not a list counts as no registration.
    co_return response.data.isArray() && !response.data.toArray().isEmpty();
}

QCoro::Task<RaceRegistration> insertRow(RaceRegistration registration)
{
    supabase::PostgrestQuery query = table();
    // The select after the insert asks for the stored row back, so the caller gets created_at too,
    // which toJson() leaves out.
    query.insert(registration.toJson()).select(QStringLiteral("*"));
    auto task = query.object();
    const QJsonObject stored = co_await std::move(task);
    co_return RaceRegistration::fromJson(stored);
}

QCoro::Task<RaceRegistration> updateStatus(QString id, RegistrationStatus status)
{
    supabase::PostgrestQuery query = table();
    // The id filter must stay on the update: without it the new status would be addressed to the
    // whole table. Only the status column is sent, so the other columns are not overwritten with
    // older values.
    query.update(QJsonObject{{QStringLiteral("status"), status.value()}})
        .eq(QStringLiteral("id"), id)
        .select(QStringLiteral("*"));
    auto task = query.object();
    const QJsonObject stored = co_await std::move(task);
    co_return RaceRegistration::fromJson(stored);
}

} // namespace

QList<RaceRegistration> RaceRegistrationRepository::parseRegistrations(const QJsonValue &answer)
{
    QList<RaceRegistration> registrations;
    if (!answer.isArray())
        return registrations;
    for (const QJsonValue &element : answer.toArray()) {
        if (element.isObject())
            registrations.append(RaceRegistration::fromJson(element.toObject()));
    }
    return registrations;
}

QList<RaceRegistration> RaceRegistrationRepository::dedupeById(const QList<RaceRegistration> &registrations)
{
    QList<RaceRegistration> unique;
    // Maps an id to its index in `unique`. An index stays valid when append() reallocates the
    // list, which a pointer to an element would not.
    QHash<QString, qsizetype> positions;
    for (const RaceRegistration &registration : registrations) {
        // For the ids a, b, a the first two are appended at 0 and 1, and the third replaces the
        // entry at 0, giving the later a, then b. Rows without an id share the empty key, so the
        // last of them stands for all.
        const auto found = positions.constFind(registration.id);
        if (found != positions.cend()) {
            unique[*found] = registration;
        } else {
            positions.insert(registration.id, unique.size());
            unique.append(registration);
        }
    }
    return unique;
}

QCoro::Task<QList<RaceRegistration>> RaceRegistrationRepository::findAllForAdmin() const
{
    return fetchAll();
}

QCoro::Task<QList<RaceRegistration>> RaceRegistrationRepository::findByCurrentUser(QString authUserId,
                                                                                   QString email) const
{
    // The parameters are taken by value and moved on, so the coroutine holds its own strings and
    // does not depend on the repository or the caller's variables.
    return fetchForUser(std::move(authUserId), std::move(email));
}

QCoro::Task<bool> RaceRegistrationRepository::existsForEmailAndEvent(QString email, QString eventSlug,
                                                                     RaceType raceType) const
{
    return anyRegistration(std::move(email), std::move(eventSlug), raceType);
}

QCoro::Task<RaceRegistration> RaceRegistrationRepository::createRegistration(RaceRegistration registration) const
{
    return insertRow(std::move(registration));
}

QCoro::Task<RaceRegistration> RaceRegistrationRepository::updateRegistrationStatus(QString id,
                                                                                   RegistrationStatus status) const
{
    return updateStatus(std::move(id), status);
}

} // namespace verta::registrations
