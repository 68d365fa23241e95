#pragma once

#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <chrono>

namespace verta::router {

class RouterPage;
class RouterPageStack;

// A dialog shown on the root navigator. Without `screen` it is the standard dialog: the title,
// the text and one button per action (each closes the dialog with its value). With `screen`, the
// named screen component is the dialog's content and receives `arguments`.
struct DialogSpec {
    struct Action {
        QString label;
        QVariant value;
        bool primary = false;
    };
    QString title;
    QString text;
    QList<Action> actions;
    bool dismissible = true; // a tap outside closes it with a null result
    QString screen;
    QVariantMap arguments;
};

// The navigator at the root of the application. The router keeps its route pages here, and code
// outside any screen (an incoming call, a release prompt, a push message) uses it to show pages,
// dialogs and snack bars above everything. It has a context only while a view renders it.
class RootNavigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The root navigator is made by the router")
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(bool hasContext READ hasContext NOTIFY hasContextChanged)
    Q_PROPERTY(verta::router::RouterPageStack *pages READ pages CONSTANT)
    Q_PROPERTY(verta::router::RouterPageStack *dialogs READ dialogs CONSTANT)
    Q_PROPERTY(QString snackBarText READ snackBarText NOTIFY snackBarChanged)
    Q_PROPERTY(bool snackBarVisible READ snackBarVisible NOTIFY snackBarChanged)
    Q_MOC_INCLUDE("platform/router/router_page_stack.h")

public:
    explicit RootNavigator(QString label = QStringLiteral("root"), QObject *parent = nullptr);
    ~RootNavigator() override;

    QString label() const { return m_label; }
    RouterPageStack *pages() const { return m_pages; }
    RouterPageStack *dialogs() const { return m_dialogs; }

    // True while at least one view renders this navigator (the "current context").
    bool hasContext() const { return m_views > 0; }
    Q_INVOKABLE void attachView();
    Q_INVOKABLE void detachView();

    // A full-screen page (the call pages) on top of every route page; completes with the page's
    // result when it is closed or removed.
    QCoro::Task<QVariant> pushPage(const QString &screen, const QVariantMap &arguments = {});
    // A dialog above every page; completes with the value it is closed with.
    QCoro::Task<QVariant> showDialog(const DialogSpec &spec);
    // Closes every open dialog with a null result.
    void closeDialogs();

    // Shows `text` (cut to kShownTextLimit characters) at the bottom for `duration`; a snack bar
    // asked for while another is shown waits for it.
    void showSnackBar(const QString &text, std::chrono::milliseconds duration = std::chrono::milliseconds(4000));
    Q_INVOKABLE void showSnackBarText(const QString &text, int durationMs = 4000);
    // Hides the current snack bar (the next waiting one follows).
    Q_INVOKABLE void hideCurrentSnackBar();
    // Hides the current snack bar and drops the waiting ones.
    Q_INVOKABLE void clearSnackBars();
    QString snackBarText() const { return m_snackText; }
    bool snackBarVisible() const { return m_snackVisible; }

    // QML forms: `spec` holds title, text, actions ([{label, value, primary}]), dismissible,
    // screen and arguments.
    Q_INVOKABLE QCoro::QmlTask showDialogFromQml(const QVariantMap &spec);
    Q_INVOKABLE QCoro::QmlTask pushPageFromQml(const QString &screen, const QVariantMap &arguments = {});

    static DialogSpec dialogSpecFromMap(const QVariantMap &map);

Q_SIGNALS:
    void hasContextChanged();
    void snackBarChanged();

private:
    void showNextSnackBar();

    QString m_label;
    RouterPageStack *m_pages;
    RouterPageStack *m_dialogs;
    int m_views = 0;
    struct Snack {
        QString text;
        std::chrono::milliseconds duration;
    };
    QQueue<Snack> m_snackQueue;
    QString m_snackText;
    bool m_snackVisible = false;
    QTimer m_snackTimer;
};

} // namespace verta::router
