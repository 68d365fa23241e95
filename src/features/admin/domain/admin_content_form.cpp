#include "features/admin/domain/admin_content_form.h"

#include "platform/errors/errors.h"

#include <QDateTime>
#include <QJsonDocument>

namespace verta::admin {

namespace {

QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        return d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return QString();
    }
}

bool flagOf(const QJsonValue &value)
{
    return (value.isBool() && value.toBool()) || (value.isDouble() && value.toDouble() == 1.0);
}

QString statusOf(const QJsonValue &value)
{
    return textOf(value) == QLatin1String("draft") ? QStringLiteral("draft") : QStringLiteral("published");
}

std::optional<QDate> dateOf(const QJsonValue &value)
{
    const QString text = textOf(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
    }
    return at.date();
}

QByteArray json(const QJsonValue &value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QByteArray field(const char *key, const QJsonValue &value, bool first = false)
{
    return (first ? QByteArray() : QByteArray(",")) + '"' + key + "\":" + json(value);
}

QString noonText(const QDate &day)
{
    return QDateTime(day, QTime(12, 0)).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

} // namespace

const QList<CategoryEntry> &adminCategoryEntries()
{
    static const QList<CategoryEntry> entries{
        {QString(), QStringLiteral("—")},
        {QStringLiteral("motorcycles"), QStringLiteral("Мотоциклы")},
        {QStringLiteral("quads"), QStringLiteral("Квадроциклы")},
        {QStringLiteral("buggy"), QStringLiteral("Багги")},
        {QStringLiteral("cars"), QStringLiteral("Автомобили")},
        {QStringLiteral("trucks"), QStringLiteral("Грузовики")},
        {QStringLiteral("serial"), QStringLiteral("Серии")},
        {QStringLiteral("sport"), QStringLiteral("Спорт")},
    };
    return entries;
}

AdminContentForm AdminContentForm::fromNews(const QJsonObject &item)
{
    AdminContentForm form;
    form.title = textOf(item.value(QStringLiteral("title")));
    form.excerpt = textOf(item.value(QStringLiteral("excerpt")));
    form.content = textOf(item.value(QStringLiteral("content")));
    const QJsonValue events = item.value(QStringLiteral("events"));
    if (events.isDouble())
        form.eventIdText = QString::number(qint64(events.toDouble()));
    else if (events.isString() && !events.toString().isEmpty())
        form.eventIdText = events.toString();
    if (item.contains(QStringLiteral("category")) && !item.value(QStringLiteral("category")).isNull())
        form.category = textOf(item.value(QStringLiteral("category")));
    form.marathon = flagOf(item.value(QStringLiteral("is_marathon_news")));
    form.featured = flagOf(item.value(QStringLiteral("is_featured")));
    form.status = statusOf(item.value(QStringLiteral("status")));
    form.date = textOf(item.value(QStringLiteral("date")));
    return form;
}

AdminContentForm AdminContentForm::fromEvent(const QJsonObject &item)
{
    AdminContentForm form;
    form.title = textOf(item.value(QStringLiteral("title")));
    form.location = textOf(item.value(QStringLiteral("location")));
    form.description = textOf(item.value(QStringLiteral("description")));
    form.dateFrom = dateOf(item.value(QStringLiteral("date_from")));
    form.dateTo = dateOf(item.value(QStringLiteral("date_to")));
    form.featured = flagOf(item.value(QStringLiteral("is_featured")));
    form.status = statusOf(item.value(QStringLiteral("status")));
    const QJsonValue gallery = item.value(QStringLiteral("gallery"));
    if (gallery.isArray())
        form.gallery = gallery.toArray();
    return form;
}

QByteArray AdminContentForm::newsBody() const
{
    const QString cat = category ? category->trimmed() : QString();
    bool isInt = false;
    const qlonglong eventId = eventIdText.trimmed().toLongLong(&isInt);
    QByteArray body("{");
    body += field("title", title.trimmed(), true);
    body += field("excerpt", excerpt.trimmed());
    body += field("content", content.trimmed());
    body += field("category", cat.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(cat));
    body += field("events", isInt ? QJsonValue(eventId) : QJsonValue(QJsonValue::Null));
    body += field("is_marathon_news", marathon);
    body += field("is_featured", featured);
    body += field("status", status);
    if (!date.isEmpty())
        body += field("date", date);
    return body + '}';
}

QByteArray AdminContentForm::eventBody() const
{
    if (!dateFrom || !dateTo)
        throw StateError(QStringLiteral("Выберите даты"));
    QByteArray body("{");
    body += field("title", title.trimmed(), true);
    body += field("description", description.trimmed());
    body += field("location", location.trimmed());
    body += field("date_from", noonText(*dateFrom));
    body += field("date_to", noonText(*dateTo));
    body += field("is_featured", featured);
    body += field("status", status);
    body += field("gallery", gallery);
    return body + '}';
}

QString AdminContentForm::newsPreviewMarkdown() const
{
    QString md;
    const QString t = title.trimmed();
    const QString e = excerpt.trimmed();
    if (!t.isEmpty())
        md += QStringLiteral("# ") + t + QStringLiteral("\n\n");
    if (!e.isEmpty())
        md += QStringLiteral("> ") + e + QStringLiteral("\n\n");
    md += content.trimmed();
    return md.trimmed().isEmpty() ? QStringLiteral("_(пусто)_") : md;
}

QString AdminContentForm::eventPreviewMarkdown() const
{
    return description.trimmed().isEmpty() ? QStringLiteral("_(пусто)_") : description;
}

} // namespace verta::admin
