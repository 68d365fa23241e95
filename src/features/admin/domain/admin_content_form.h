#pragma once

#include <QByteArray>
#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace verta::admin {

// The editable fields of one news item or event as the administration editor shows them, read
// from the administration API's object and written back as its update body.
struct AdminContentForm {
    QString title;
    QString excerpt;
    QString content;     // the news body (Markdown)
    QString eventIdText; // the linked event id as typed
    QString location;
    QString description;             // the event description (Markdown)
    std::optional<QString> category; // none for "—"; a stored value outside the list is kept
    bool marathon = false;
    bool featured = false;
    QString status = QStringLiteral("draft"); // "draft" or "published"
    QString date;                             // the news date as stored, "" when absent
    std::optional<QDate> dateFrom;
    std::optional<QDate> dateTo;
    QJsonArray gallery;

    static AdminContentForm fromNews(const QJsonObject &item);
    static AdminContentForm fromEvent(const QJsonObject &item);

    // {"title", "excerpt", "content", "category", "events", "is_marathon_news", "is_featured",
    // "status"[, "date"]}: texts trimmed, a blank category and an event id that is no integer null.
    QByteArray newsBody() const;
    // {"title", "description", "location", "date_from", "date_to", "is_featured", "status",
    // "gallery"}: each date as its day at 12:00 ("2025-06-14T12:00:00.000"). Both dates are needed:
    // throws the StateError "Выберите даты" when one is missing.
    QByteArray eventBody() const;

    // The Markdown of the news preview: "# title", "> excerpt", the body; "_(пусто)_" when blank.
    QString newsPreviewMarkdown() const;
    // The description as typed, or "_(пусто)_" when it is blank.
    QString eventPreviewMarkdown() const;

    bool operator==(const AdminContentForm &) const = default;
};

// The category selector's entries: value ("" for none) and label.
struct CategoryEntry {
    QString value;
    QString label;
};
const QList<CategoryEntry> &adminCategoryEntries();

} // namespace verta::admin
