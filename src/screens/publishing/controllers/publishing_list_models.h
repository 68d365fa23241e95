#pragma once

#include "platform/models/keyed_list_model.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// One row of the author's own news or events: the title (`title`, else the id), the subtitle
// (`status`, else "id " and the id) and the detail page the row opens.
struct AuthorContentRow {
    QString id;
    QString title;
    QString subtitle;
    QString path; // "/events/<id>" or "/news/<id>"
    bool operator==(const AuthorContentRow &) const = default;

    static AuthorContentRow of(const QJsonObject &row, bool events);
};

// The author's rows in the server's order, keyed by id.
// Roles: itemId, title, subtitle, path.
class AuthorContentModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by AuthorMyContentState")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, PathRole };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<AuthorContentRow> &rows() const { return m_rows; }
    void setRows(const QList<AuthorContentRow> &rows);

Q_SIGNALS:
    void countChanged();

private:
    QList<AuthorContentRow> m_rows;
};

// The state of a social-publishing job, for its accent; the card shows the server's own word.
class SocialJobKind : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("an enumeration")
public:
    enum Kind { Queued, Processing, Done, Failed, Unknown };
    Q_ENUM(Kind)
    // "queued"/"pending", "processing"/"sending"/"running", "done"/"sent"/"published"/"completed",
    // "failed"/"error"; anything else (a state this client does not know) is Unknown.
    static Kind of(const QString &status);
};

// One card of the social queue: "Статус: <status>" (" · срочно" when `urgent` is exactly true),
// "Каналы: <targets>" (a list as "[a, b]"), "Создано: <created_at>" and, when `last_error` is
// present and not empty, "Ошибка: <last_error>".
struct SocialJobCard {
    QString key;
    QString statusLine;
    QString targetsLine;
    QString createdLine;
    QString errorLine; // empty: no error line
    SocialJobKind::Kind kind = SocialJobKind::Unknown;
    bool operator==(const SocialJobCard &) const = default;

    static SocialJobCard of(const QJsonObject &job, int position);
};

// The member's social-publishing jobs in the server's order, keyed by the job's id.
// Roles: jobKey, statusLine, targetsLine, createdLine, errorLine, kind.
class SocialJobModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SocialPublishQueueState")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1, StatusLineRole, TargetsLineRole, CreatedLineRole, ErrorLineRole, KindRole };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<SocialJobCard> &cards() const { return m_cards; }
    void setCards(const QList<SocialJobCard> &cards);

Q_SIGNALS:
    void countChanged();

private:
    QList<SocialJobCard> m_cards;
};

} // namespace verta::presentation
