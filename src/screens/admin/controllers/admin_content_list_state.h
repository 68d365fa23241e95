#pragma once

#include "features/admin/data/admin_session.h"
#include "screens/admin/controllers/admin_row_model.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace verta::admin {

// The administration's list of news or events ("/admin/content/news", "/admin/content/events"):
// the rows of the administration API, editing one in the editor and deleting one after the
// screen's confirmation. `entity` "news" gives the news variant, anything else the events one.
//
// The list loads one turn after the object is made (so the route's entity is set), on reload()
// and after an editor that closed with true. Without a token it stops with "Нет сессии."; a
// failure shows its text form with "Повторить". remove() deletes (news with the reason e-mailed to
// the author) and reports "Удалено, автор уведомлён по почте.", "Удалено." (with " Почта: " and
// the mail error) or "Мероприятие удалено.", then reloads; a failure reports "Ошибка: " and the
// error's message, and the list stays. Messages come through `message`.
class AdminContentListState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString entity READ entity WRITE setEntity NOTIFY entityChanged)
    Q_PROPERTY(bool isNews READ isNews NOTIFY entityChanged)
    Q_PROPERTY(QString title READ title NOTIFY entityChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(verta::admin::AdminRowModel *rows READ rows CONSTANT)

public:
    static const QString kDefaultReason; // "Удалено модератором из приложения Verta."

    explicit AdminContentListState(QObject *parent = nullptr);
    explicit AdminContentListState(AccessTokenSource token, QObject *parent = nullptr);

    QString entity() const { return m_entity; }
    void setEntity(const QString &entity);
    bool isNews() const { return m_entity == QLatin1String("news"); }
    QString title() const;
    bool loading() const { return m_loading; }
    QString errorText() const { return m_error; }
    AdminRowModel *rows() const { return m_rows; }

    Q_INVOKABLE void reload();
    // Opens the editor for row `id` and reloads when it closes with true.
    Q_INVOKABLE void edit(const QString &id);
    // Deletes row `id` (confirmed by the screen); `reason` only for news.
    Q_INVOKABLE void remove(const QString &id, const QString &reason);
    Q_INVOKABLE QString deleteTitle(const QString &id) const;

    QCoro::Task<void> load();
    QCoro::Task<void> runRemove(QString id, QString reason);
    QCoro::Task<void> runEdit(QString id);

Q_SIGNALS:
    void entityChanged();
    void changed();
    void message(const QString &text);

private:
    AccessTokenSource m_token;
    QString m_entity = QStringLiteral("news");
    bool m_loading = true;
    QString m_error;
    AdminRowModel *m_rows;
};

} // namespace verta::admin
