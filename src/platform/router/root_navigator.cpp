/*
 * Keeps pages in one stack and dialogs in another, and shows snack bars one at a time. Pages and
 * dialogs take the same path: a spec is built, the new page's completion is taken, the page is
 * pushed, and the caller gets a task waiting on that completion. Snack bars queue up; showing one
 * starts the timer, whose timeout hides it and shows the next. The QML forms convert to the C++
 * ones.
 */
#include "platform/router/root_navigator.h"

#include <QJSValue>

#include "platform/errors/errors.h"
#include "platform/router/router_page.h"
#include "platform/router/router_page_stack.h"

namespace verta::router {

RootNavigator::RootNavigator(QString label, QObject *parent)
    : QObject(parent), m_label(std::move(label)), m_pages(new RouterPageStack(m_label, false, this)),
      m_dialogs(new RouterPageStack(m_label + QStringLiteral("-dialogs"), true, this))
{
    m_snackTimer.setSingleShot(true);
    connect(&m_snackTimer, &QTimer::timeout, this, &RootNavigator::hideCurrentSnackBar);
}

RootNavigator::~RootNavigator() = default;

void RootNavigator::attachView()
{
    // Only the change from 0 to 1 views alters hasContext, so a second view attaching emits
    // nothing.
    if (++m_views == 1)
        Q_EMIT hasContextChanged();
}

void RootNavigator::detachView()
{
    // A detach without a matching attach is ignored; a count of -1 would make the next attach
    // reach 0 and leave hasContext false.
    if (m_views == 0)
        return;
    if (--m_views == 0)
        Q_EMIT hasContextChanged();
}

QCoro::Task<QVariant> RootNavigator::pushPage(const QString &screen, const QVariantMap &arguments)
{
    PageSpec spec;
    spec.screen = screen;
    spec.arguments = arguments;
    auto *page = new RouterPage(RouterPage::Kind::FullScreen, QString(), spec);
    // Taken before the stack receives the page, so the waiting task holds only the completion and
    // needs no page pointer.
    auto completion = page->completion();
    m_pages->push(page);
    return awaitPageResult(std::move(completion));
}

QCoro::Task<QVariant> RootNavigator::showDialog(const DialogSpec &dialog)
{
    PageSpec spec;
    spec.screen = dialog.screen.isEmpty() ? QStringLiteral("RouterDialog") : dialog.screen;
    spec.title = dialog.title;
    QVariantList actions;
    for (const DialogSpec::Action &action : dialog.actions)
        actions.append(QVariantMap{{QStringLiteral("label"), action.label},
                                   {QStringLiteral("value"), action.value},
                                   {QStringLiteral("primary"), action.primary}});
    spec.arguments = dialog.arguments;
    // The standard dialog's title, text and actions replace same-named keys in the caller's
    // arguments. A custom screen gets its own arguments plus `dismissible`, which is set for both
    // kinds.
    if (dialog.screen.isEmpty()) {
        spec.arguments.insert(QStringLiteral("title"), dialog.title);
        spec.arguments.insert(QStringLiteral("text"), dialog.text);
        spec.arguments.insert(QStringLiteral("actions"), actions);
    }
    spec.arguments.insert(QStringLiteral("dismissible"), dialog.dismissible);
    auto *page = new RouterPage(RouterPage::Kind::Dialog, QString(), spec);
    auto completion = page->completion();
    m_dialogs->push(page);
    return awaitPageResult(std::move(completion));
}

void RootNavigator::closeDialogs()
{
    m_dialogs->replaceFrom(0, {});
}

void RootNavigator::showSnackBar(const QString &text, std::chrono::milliseconds duration)
{
    m_snackQueue.enqueue({boundedText(text, kShownTextLimit), duration});
    if (!m_snackVisible)
        showNextSnackBar();
}

void RootNavigator::showSnackBarText(const QString &text, int durationMs)
{
    // Zero or a negative duration becomes 4000 ms; 1500 stays 1500.
    showSnackBar(text, std::chrono::milliseconds(durationMs > 0 ? durationMs : 4000));
}

void RootNavigator::hideCurrentSnackBar()
{
    m_snackTimer.stop();
    if (!m_snackVisible)
        return;
    // Cleared before the signal so that listeners read the bar as hidden; when another is waiting,
    // showNextSnackBar sends a second signal.
    m_snackVisible = false;
    m_snackText.clear();
    Q_EMIT snackBarChanged();
    showNextSnackBar();
}

void RootNavigator::clearSnackBars()
{
    // Emptied first, because hiding the current bar would otherwise bring up the next waiting one.
    m_snackQueue.clear();
    hideCurrentSnackBar();
}

void RootNavigator::showNextSnackBar()
{
    if (m_snackQueue.isEmpty())
        return;
    const Snack next = m_snackQueue.dequeue();
    m_snackText = next.text;
    m_snackVisible = true;
    m_snackTimer.start(next.duration);
    Q_EMIT snackBarChanged();
}

DialogSpec RootNavigator::dialogSpecFromMap(const QVariantMap &map)
{
    DialogSpec spec;
    spec.title = map.value(QStringLiteral("title")).toString();
    spec.text = map.value(QStringLiteral("text")).toString();
    spec.dismissible = map.value(QStringLiteral("dismissible"), true).toBool();
    spec.screen = map.value(QStringLiteral("screen")).toString();
    QVariant arguments = map.value(QStringLiteral("arguments"));
    // A nested value from QML can arrive wrapped in a QJSValue, so it is unwrapped before being
    // read as a map. A value that is no map gives empty arguments.
    if (arguments.metaType() == QMetaType::fromType<QJSValue>())
        arguments = arguments.value<QJSValue>().toVariant();
    spec.arguments = arguments.toMap();
    QVariant actions = map.value(QStringLiteral("actions"));
    if (actions.metaType() == QMetaType::fromType<QJSValue>())
        actions = actions.value<QJSValue>().toVariant();
    for (const QVariant &entry : actions.toList()) {
        const QVariantMap action = entry.toMap();
        spec.actions.append({action.value(QStringLiteral("label")).toString(), action.value(QStringLiteral("value")),
                             action.value(QStringLiteral("primary")).toBool()});
    }
    return spec;
}

QCoro::QmlTask RootNavigator::showDialogFromQml(const QVariantMap &spec)
{
    return showDialog(dialogSpecFromMap(spec));
}

QCoro::QmlTask RootNavigator::pushPageFromQml(const QString &screen, const QVariantMap &arguments)
{
    return pushPage(screen, arguments);
}

} // namespace verta::router
