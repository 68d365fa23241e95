#pragma once

#include "features/admin/data/admin_session.h"
#include "features/admin/domain/admin_content_form.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace verta::admin {

// The administration editor of one news item or event ("/admin/content/<entity>/edit/<id>"):
// loads the item from the administration API one turn after the object is made, shows its fields
// and saves them back. Without a token the load stops with "Нет сессии.", a failed load shows its
// text form above the form.
//
// Saving is offered only after the item loaded: a form whose load failed holds no stored values,
// and saving it would write empty fields over the item (`canSave` stays false until a load
// succeeds). An event needs both dates ("Выберите даты"). A successful save reports "Сохранено."
// and emits saved(), upon which the screen closes with the result true; a failed one shows the
// error's message above the form. Messages come through `message`.
class AdminEditContentState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString entity READ entity WRITE setEntity NOTIFY entityChanged)
    Q_PROPERTY(QString itemId READ itemId WRITE setItemId NOTIFY entityChanged)
    Q_PROPERTY(bool isNews READ isNews NOTIFY entityChanged)
    Q_PROPERTY(QString title READ screenTitle NOTIFY entityChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY statusChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY statusChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY statusChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY statusChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    Q_PROPERTY(QString itemTitle READ itemTitle WRITE setItemTitle NOTIFY formChanged)
    Q_PROPERTY(QString excerpt READ excerpt WRITE setExcerpt NOTIFY formChanged)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY formChanged)
    Q_PROPERTY(QString eventIdText READ eventIdText WRITE setEventIdText NOTIFY formChanged)
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY formChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY formChanged)
    Q_PROPERTY(QStringList categoryLabels READ categoryLabels CONSTANT)
    Q_PROPERTY(int categoryIndex READ categoryIndex WRITE setCategoryIndex NOTIFY formChanged)
    Q_PROPERTY(QString categoryLabel READ categoryLabel NOTIFY formChanged)
    Q_PROPERTY(bool marathon READ marathon WRITE setMarathon NOTIFY formChanged)
    Q_PROPERTY(bool featured READ featured WRITE setFeatured NOTIFY formChanged)
    Q_PROPERTY(bool published READ published WRITE setPublished NOTIFY formChanged)
    Q_PROPERTY(QString dateFromText READ dateFromText NOTIFY formChanged)
    Q_PROPERTY(QString dateToText READ dateToText NOTIFY formChanged)
    Q_PROPERTY(QString previewMarkdown READ previewMarkdown NOTIFY formChanged)

public:
    explicit AdminEditContentState(QObject *parent = nullptr);
    explicit AdminEditContentState(AccessTokenSource token, QObject *parent = nullptr);

    QString entity() const { return m_entity; }
    void setEntity(const QString &entity);
    QString itemId() const { return m_id; }
    void setItemId(const QString &id);
    bool isNews() const { return m_entity == QLatin1String("news"); }
    QString screenTitle() const;
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool canSave() const { return m_loaded && !m_saving && !m_loading; }
    bool loaded() const { return m_loaded; }
    QString errorText() const { return m_error; }

    const AdminContentForm &form() const { return m_form; }
    QString itemTitle() const { return m_form.title; }
    void setItemTitle(const QString &v) { setText(m_form.title, v); }
    QString excerpt() const { return m_form.excerpt; }
    void setExcerpt(const QString &v) { setText(m_form.excerpt, v); }
    QString content() const { return m_form.content; }
    void setContent(const QString &v) { setText(m_form.content, v); }
    QString eventIdText() const { return m_form.eventIdText; }
    void setEventIdText(const QString &v) { setText(m_form.eventIdText, v); }
    QString location() const { return m_form.location; }
    void setLocation(const QString &v) { setText(m_form.location, v); }
    QString description() const { return m_form.description; }
    void setDescription(const QString &v) { setText(m_form.description, v); }
    QStringList categoryLabels() const;
    // The entry of the category; -1 for a stored value outside the list (kept unless changed).
    int categoryIndex() const;
    void setCategoryIndex(int index);
    QString categoryLabel() const;
    bool marathon() const { return m_form.marathon; }
    void setMarathon(bool on);
    bool featured() const { return m_form.featured; }
    void setFeatured(bool on);
    bool published() const { return m_form.status == QLatin1String("published"); }
    void setPublished(bool on);
    QString dateFromText() const;
    QString dateToText() const;
    QString previewMarkdown() const;

    // Days as "yyyy-MM-dd". The day a picker opens at: the first date or today; for the end the
    // end, else the first, else today. The picker offers 1 January two years back to 1 January
    // five years ahead.
    Q_INVOKABLE QString pickerStart(bool end) const;
    Q_INVOKABLE QString pickerFirstDay() const;
    Q_INVOKABLE QString pickerLastDay() const;
    // A chosen day replaces the date; an invalid text changes nothing.
    Q_INVOKABLE void setDay(bool end, const QString &isoDay);

    Q_INVOKABLE void reload();
    Q_INVOKABLE void save();
    QCoro::Task<void> load();
    QCoro::Task<void> runSave();

Q_SIGNALS:
    void entityChanged();
    void statusChanged();
    void formChanged();
    void message(const QString &text);
    void saved();

private:
    void setText(QString &field, const QString &value);
    QString token() const { return m_token ? m_token().trimmed() : QString(); }

    AccessTokenSource m_token;
    QString m_entity = QStringLiteral("news");
    QString m_id;
    AdminContentForm m_form;
    bool m_loading = true;
    bool m_loaded = false;
    bool m_saving = false;
    QString m_error;
};

} // namespace verta::admin
