/*
 * Holds a navigator's pages in order and reports their changes to the views as list model rows.
 * Added pages are reparented to the stack, and their own changed signal is passed on as
 * dataChanged. pop goes through remove, and both remove and replaceFrom take the rows out of the
 * model first and then hand each page to release, which detaches it, completes its result and lets
 * it delete itself once unshown.
 */
#include "platform/router/router_page_stack.h"

#include "platform/router/router_page.h"

namespace verta::router {

RouterPageStack::RouterPageStack(QString label, bool allowEmpty, QObject *parent)
    : QAbstractListModel(parent), m_label(std::move(label)), m_allowEmpty(allowEmpty)
{
}

RouterPageStack::~RouterPageStack()
{
    // Pages still held complete without a result; their awaiting callers resume later.
    const QList<RouterPage *> pages = std::exchange(m_pages, {});
    for (RouterPage *page : pages) {
        // With no stack set, a close() made while the pages are being torn down returns false
        // instead of reaching back into this object.
        page->m_stack = nullptr;
        page->m_completion->finish(QVariant());
        // Deletes at once, without waiting for views as release does. A deleted page also leaves
        // the stack's QObject children, so the base destructor does not delete it a second time.
        delete page;
    }
}

RouterPage *RouterPageStack::pageAt(int index) const
{
    return index >= 0 && index < m_pages.size() ? m_pages.at(index) : nullptr;
}

int RouterPageStack::indexOf(const RouterPage *page) const
{
    return int(m_pages.indexOf(const_cast<RouterPage *>(page)));
}

int RouterPageStack::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant RouterPageStack::data(const QModelIndex &index, int role) const
{
    RouterPage *page = pageAt(index.row());
    if (!page || index.parent().isValid())
        return {};
    switch (role) {
    case PageRole: return QVariant::fromValue(page);
    case KeyRole: return page->key();
    case LocationRole: return page->location();
    case Qt::DisplayRole:
    case ScreenRole: return page->screen();
    case ArgumentsRole: return page->arguments();
    default: return {};
    }
}

QHash<int, QByteArray> RouterPageStack::roleNames() const
{
    return {{PageRole, "page"},
            {KeyRole, "key"},
            {LocationRole, "location"},
            {ScreenRole, "screen"},
            {ArgumentsRole, "arguments"}};
}

void RouterPageStack::push(RouterPage *page)
{
    page->setParent(this);
    page->m_stack = this;
    const int row = count();
    beginInsertRows({}, row, row);
    m_pages.append(page);
    endInsertRows();
    // The row is looked up when the signal arrives, not captured here, because removing a lower
    // page shifts the rows above it.
    connect(page, &RouterPage::changed, this, [this, page] {
        const int i = indexOf(page);
        if (i >= 0)
            Q_EMIT dataChanged(index(i), index(i));
    });
    Q_EMIT changed();
}

bool RouterPageStack::pop(const QVariant &result)
{
    if (m_pages.isEmpty() || (!m_allowEmpty && m_pages.size() == 1))
        return false;
    return remove(m_pages.last(), result);
}

bool RouterPageStack::remove(RouterPage *page, const QVariant &result)
{
    const int row = indexOf(page);
    // A page that is not in the list, such as one already removed, gives row -1 and is refused, so
    // closing twice does nothing.
    if (row < 0 || (!m_allowEmpty && m_pages.size() == 1))
        return false;
    beginRemoveRows({}, row, row);
    m_pages.removeAt(row);
    endRemoveRows();
    release(page, result);
    Q_EMIT changed();
    return true;
}

void RouterPageStack::replaceFrom(int keep, const QList<RouterPage *> &added)
{
    // With three pages, keep 1 removes rows 1 to 2, while keep 5 is clamped to 3 and removes none.
    keep = std::clamp(keep, 0, count());
    if (keep < count()) {
        beginRemoveRows({}, keep, count() - 1);
        const QList<RouterPage *> removed = m_pages.mid(keep);
        m_pages.resize(keep);
        endRemoveRows();
        for (RouterPage *page : removed)
            release(page, QVariant());
    }
    if (!added.isEmpty()) {
        // The last row is inclusive: one kept page and two added ones announce rows 1 to 2. The
        // range is worked out before the appends change count().
        beginInsertRows({}, count(), count() + int(added.size()) - 1);
        for (RouterPage *page : added) {
            page->setParent(this);
            page->m_stack = this;
            m_pages.append(page);
            connect(page, &RouterPage::changed, this, [this, page] {
                const int i = indexOf(page);
                if (i >= 0)
                    Q_EMIT dataChanged(index(i), index(i));
            });
        }
        endInsertRows();
    }
    Q_EMIT changed();
}

void RouterPageStack::release(RouterPage *page, const QVariant &result)
{
    // Clearing the stack first makes a later close() on the page return false while a view still
    // shows it.
    page->m_stack = nullptr;
    disconnect(page, nullptr, this, nullptr);
    // The first value wins in finish, so the result must be set before the page's destructor
    // completes it with a null one.
    page->m_completion->finish(result);
    // A view may still show the page while its item leaves: the page goes after it.
    page->release();
}

} // namespace verta::router
