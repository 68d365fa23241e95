/*
 * Converts the portal's JSON objects into display-ready rows and cards, and offers them to QML
 * through two flat list models. The of() functions do the conversion, including the fallbacks for
 * empty values, so the models' data() only hands out finished texts. setRows() and setCards()
 * replace the contents by way of assignRows(), with the id or the card's key identifying an entry,
 * and announce a new count only if the size changed.
 */
#include "screens/publishing/controllers/publishing_list_models.h"

#include "platform/json/json_text.h"

#include <QJsonArray>

namespace verta::presentation {

// An empty title or status falls back to the id: id 42 with neither gives title "42" and subtitle
// "id 42". `events` affects only the path, "/events/42" or "/news/42".
AuthorContentRow AuthorContentRow::of(const QJsonObject &row, bool events)
{
    AuthorContentRow r;
    r.id = utils::jsonValueText(row.value(QStringLiteral("id")));
    const QString title = utils::jsonValueText(row.value(QStringLiteral("title")));
    r.title = title.isEmpty() ? r.id : title;
    const QString status = utils::jsonValueText(row.value(QStringLiteral("status")));
    r.subtitle = status.isEmpty() ? QStringLiteral("id ") + r.id : status;
    r.path = (events ? QStringLiteral("/events/") : QStringLiteral("/news/")) + r.id;
    return r;
}

int AuthorContentModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: items have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AuthorContentModel::data(const QModelIndex &index, int role) const
{
    // An invalid index, a row out of range or an unknown role gives an invalid QVariant.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const AuthorContentRow &r = m_rows.at(index.row());
    switch (role) {
    case IdRole: return r.id;
    case TitleRole: return r.title;
    case SubtitleRole: return r.subtitle;
    case PathRole: return r.path;
    default: return {};
    }
}

QHash<int, QByteArray> AuthorContentModel::roleNames() const
{
    // The id is exposed as "itemId", since `id` has a meaning of its own in QML.
    return {{IdRole, "itemId"}, {TitleRole, "title"}, {SubtitleRole, "subtitle"}, {PathRole, "path"}};
}

// The old size is taken before assignRows() changes m_rows. Replacing three rows by three others
// emits no countChanged().
void AuthorContentModel::setRows(const QList<AuthorContentRow> &rows)
{
    const qsizetype before = m_rows.size();
    assignRows(m_rows, rows, &AuthorContentRow::id);
    if (m_rows.size() != before)
        Q_EMIT countChanged();
}

// Groups the server's words for a state, ignoring case and outer spaces: " Sent " becomes "sent"
// and gives Done. An unlisted word, or an empty one, gives Unknown.
SocialJobKind::Kind SocialJobKind::of(const QString &status)
{
    const QString s = status.trimmed().toLower();
    if (s == QLatin1String("queued") || s == QLatin1String("pending"))
        return Queued;
    if (s == QLatin1String("processing") || s == QLatin1String("sending") || s == QLatin1String("running"))
        return Processing;
    if (s == QLatin1String("done") || s == QLatin1String("sent") || s == QLatin1String("published")
        || s == QLatin1String("completed"))
        return Done;
    if (s == QLatin1String("failed") || s == QLatin1String("error"))
        return Failed;
    return Unknown;
}

namespace {

// An array becomes a bracketed list, so ["a", "b"] reads "[a, b]" and an empty array "[]". Any
// other value is shown as its plain text.
QString targetsText(const QJsonValue &targets)
{
    if (!targets.isArray())
        return utils::jsonValueText(targets);
    QStringList items;
    for (const QJsonValue &t : targets.toArray())
        items.append(utils::jsonValueText(t));
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

SocialJobCard SocialJobCard::of(const QJsonObject &job, int position)
{
    SocialJobCard c;
    const QString id = utils::jsonValueText(job.value(QStringLiteral("id")));
    // The key must tell cards apart even without an id: the job at index 3 then gets "#3". Such a
    // key belongs to the place in the list, not to the job, and changes hands when the order does.
    c.key = id.isEmpty() ? QStringLiteral("#") + QString::number(position) : id;
    const QString status = utils::jsonValueText(job.value(QStringLiteral("status")));
    // The line keeps the server's own word, so a status that maps to Unknown can still be read.
    c.statusLine = QStringLiteral("Статус: ") + status;
    const QJsonValue urgent = job.value(QStringLiteral("urgent"));
    // Only a JSON true counts; the number 1 or the text "true" does not mark the job urgent.
    if (urgent.isBool() && urgent.toBool())
        c.statusLine += QStringLiteral(" · срочно");
    c.targetsLine = QStringLiteral("Каналы: ") + targetsText(job.value(QStringLiteral("targets")));
    c.createdLine = QStringLiteral("Создано: ") + utils::jsonValueText(job.value(QStringLiteral("created_at")));
    const QString lastError = utils::jsonValueText(job.value(QStringLiteral("last_error")));
    // Left empty when the job has no error text, without the "Ошибка: " prefix, so emptiness tells
    // that there is nothing to show.
    if (!lastError.isEmpty())
        c.errorLine = QStringLiteral("Ошибка: ") + lastError;
    c.kind = SocialJobKind::of(status);
    return c;
}

int SocialJobModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant SocialJobModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_cards.size())
        return {};
    const SocialJobCard &c = m_cards.at(index.row());
    switch (role) {
    case KeyRole: return c.key;
    case StatusLineRole: return c.statusLine;
    case TargetsLineRole: return c.targetsLine;
    case CreatedLineRole: return c.createdLine;
    case ErrorLineRole: return c.errorLine;
    // Handed over as a plain int, which QML can compare with the values of SocialJobKind.
    case KindRole: return int(c.kind);
    default: return {};
    }
}

QHash<int, QByteArray> SocialJobModel::roleNames() const
{
    return {{KeyRole, "jobKey"},
            {StatusLineRole, "statusLine"},
            {TargetsLineRole, "targetsLine"},
            {CreatedLineRole, "createdLine"},
            {ErrorLineRole, "errorLine"},
            {KindRole, "kind"}};
}

// Works as AuthorContentModel::setRows() does, with the card's key in place of the id; a card
// whose texts alone changed does not emit countChanged().
void SocialJobModel::setCards(const QList<SocialJobCard> &cards)
{
    const qsizetype before = m_cards.size();
    assignRows(m_cards, cards, &SocialJobCard::key);
    if (m_cards.size() != before)
        Q_EMIT countChanged();
}

} // namespace verta::presentation
