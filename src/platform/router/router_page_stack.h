#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace verta::router {

class RouterPage;

// The pages of one navigator, bottom first. The views render it; the router changes it. Each
// change ends with `changed()`; removed pages complete with their result and are deleted once
// no view shows them (RouterPage::showIn).
class RouterPageStack : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Navigators are made by the router")
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(verta::router::RouterPage *top READ top NOTIFY changed)
    Q_MOC_INCLUDE("platform/router/router_page.h")

public:
    enum Role { PageRole = Qt::UserRole + 1, KeyRole, LocationRole, ScreenRole, ArgumentsRole };

    // `allowEmpty`: whether the last page may be removed (true for the dialog layer).
    explicit RouterPageStack(QString label, bool allowEmpty = false, QObject *parent = nullptr);
    ~RouterPageStack() override;

    QString label() const { return m_label; }
    int count() const { return int(m_pages.size()); }
    RouterPage *top() const { return m_pages.isEmpty() ? nullptr : m_pages.last(); }
    Q_INVOKABLE verta::router::RouterPage *pageAt(int index) const;
    const QList<RouterPage *> &pages() const { return m_pages; }
    int indexOf(const RouterPage *page) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Takes ownership of `page` and puts it on top.
    void push(RouterPage *page);
    // Removes the top page, completing it with `result`. Refuses to empty a navigator that must
    // keep a page.
    bool pop(const QVariant &result = QVariant());
    // Removes `page` wherever it is, completing it with `result`.
    bool remove(RouterPage *page, const QVariant &result = QVariant());
    // Removes every page above index `keep - 1` (completing each with a null result), then puts
    // `added` on top. Pages kept below stay alive.
    void replaceFrom(int keep, const QList<RouterPage *> &added);

Q_SIGNALS:
    void changed();

private:
    void release(RouterPage *page, const QVariant &result);

    QString m_label;
    bool m_allowEmpty;
    QList<RouterPage *> m_pages;
};

} // namespace verta::router
