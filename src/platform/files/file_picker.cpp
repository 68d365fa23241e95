/*
 * Asks the member for files through a QML file dialog created at run time and returns their paths
 * or their checked picture bytes. The desktop picker's methods come down to pickUrls(), which
 * opens the dialog, waits in a coroutine until DialogOutcome reports its end, and returns the
 * local URLs chosen. Pictures are then read and probed, and one that fails still comes back by
 * name, without content. Cancelling and failing to open the dialog both give an empty result.
 */
#include "platform/files/file_picker.h"

#include "platform/log/platform_logging.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QCoroSignal>

namespace verta::files {

// The format is probed and the dimensions are asked for without decoding the pixels. A format
// whose reader cannot tell the dimensions fails too.
bool isPicture(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxPictureBytes)
        return false;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.canRead() && reader.size().isValid();
}

std::optional<QByteArray> readPicture(const QString &localPath)
{
    QFile file(localPath);
    // The size is tested before reading, so an oversized file is not loaded into memory;
    // isPicture() tests the bytes really read once more.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPictureBytes)
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (!isPicture(bytes))
        return std::nullopt;
    return bytes;
}

namespace {

PickedFile pickedFromPath(const QString &path)
{
    return PickedFile{QFileInfo(path).fileName(), readPicture(path)};
}

// Turns the dialog's accepted() and rejected() into one signal a coroutine can wait for.
class DialogOutcome : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool accepted = false;
public Q_SLOTS:
    void onAccepted()
    {
        // The flag must be set before the signal: the waiting coroutine may resume inside the emit
        // and reads it there.
        accepted = true;
        Q_EMIT finished();
    }
    void onRejected() { Q_EMIT finished(); }
Q_SIGNALS:
    void finished();
};

QQuickWindow *windowOf(QObject *context)
{
    // The nearest item or window up the parent chain decides. An item that is in no window ends
    // the search with null.
    for (QObject *o = context; o; o = o->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(o))
            return item->window();
        if (auto *window = qobject_cast<QQuickWindow *>(o))
            return window;
    }
    return qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
}

} // namespace

QCoro::Task<QList<PickedFile>> FilePicker::pickImages(QObject *context)
{
    std::optional<PickedFile> one = co_await pickImage(context);
    QList<PickedFile> out;
    if (one)
        out.append(std::move(*one));
    co_return out;
}

QCoro::Task<std::optional<PickedFile>> DesktopFilePicker::pickImage(QObject *context)
{
    QList<PickedFile> picked = co_await pick(context, false);
    if (picked.isEmpty())
        co_return std::nullopt;
    co_return picked.takeFirst();
}

QCoro::Task<QList<PickedFile>> DesktopFilePicker::pickImages(QObject *context)
{
    co_return co_await pick(context, true);
}

QCoro::Task<QList<PickedFile>> DesktopFilePicker::pick(QObject *context, bool several)
{
    const QList<QUrl> urls = co_await pickUrls(context, several, FileKind::Image);
    QList<PickedFile> picked;
    for (const QUrl &url : urls)
        picked.append(pickedFromPath(url.toLocalFile()));
    co_return picked;
}

QCoro::Task<std::optional<QString>> DesktopFilePicker::pickFilePath(QObject *context, FileKind kind)
{
    const QList<QUrl> urls = co_await pickUrls(context, false, kind);
    if (urls.isEmpty())
        co_return std::nullopt;
    co_return urls.first().toLocalFile();
}

QCoro::Task<QList<QUrl>> DesktopFilePicker::pickUrls(QObject *context, bool several, FileKind kind)
{
    // An object that QML did not create may have no engine; the caller then gets the same empty
    // list as after a cancel.
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine) {
        qCInfo(lcFiles).noquote() << QStringLiteral("no QML engine to open the file dialog in");
        co_return {};
    }
    QQmlComponent component(engine);
    component.setData(QByteArrayLiteral("import QtQuick.Dialogs\n"
                                        "FileDialog {\n"
                                        "  fileMode: FileDialog.OpenFile\n"
                                        "}\n"),
                      QUrl(QStringLiteral("qrc:/verta/platform/FilePickerDialog.qml")));
    // The dialog can be destroyed while the coroutine waits, so it is held by a QPointer and
    // tested again afterwards.
    QPointer<QObject> dialog = component.create();
    if (!dialog) {
        qCWarning(lcFiles).noquote() << QStringLiteral("the file dialog could not be made: ") + component.errorString();
        co_return {};
    }
    if (kind == FileKind::Pdf) {
        dialog->setProperty("title", QStringLiteral("Выберите PDF-документ"));
        dialog->setProperty("nameFilters", QStringList{QStringLiteral("PDF (*.pdf *.PDF)")});
    } else {
        dialog->setProperty("title", QStringLiteral("Выберите изображение"));
        dialog->setProperty("nameFilters",
                            QStringList{QStringLiteral("Изображения (*.png *.jpg *.jpeg *.gif *.webp *.bmp)")});
    }
    if (several)
        dialog->setProperty("fileMode", 1); // FileDialog.OpenFiles
    if (QQuickWindow *window = windowOf(context))
        dialog->setProperty("parentWindow", QVariant::fromValue(static_cast<QWindow *>(window)));
    DialogOutcome outcome;
    // The dialog's type is known only at run time, so its signals are connected by name, and
    // before open() so that none is missed.
    QObject::connect(dialog, SIGNAL(accepted()), &outcome, SLOT(onAccepted()));
    QObject::connect(dialog, SIGNAL(rejected()), &outcome, SLOT(onRejected()));
    // Destruction counts as a rejection; otherwise the coroutine would wait for a signal that can
    // no longer come.
    QObject::connect(dialog, &QObject::destroyed, &outcome, &DialogOutcome::onRejected);
    QMetaObject::invokeMethod(dialog, "open");
    co_await qCoro(&outcome, &DialogOutcome::finished);
    QList<QUrl> chosen;
    if (dialog && outcome.accepted) {
        const QList<QUrl> urls = several ? dialog->property("selectedFiles").value<QList<QUrl>>()
                                         : QList<QUrl>{dialog->property("selectedFile").toUrl()};
        // URLs that are not local are dropped, since the callers turn the result into paths with
        // toLocalFile().
        for (const QUrl &url : urls)
            if (url.isLocalFile())
                chosen.append(url);
    }
    // Deletion is deferred because this code may be running inside the dialog's own signal.
    if (dialog)
        dialog->deleteLater();
    co_return chosen;
}

const state::Provider<std::shared_ptr<FilePicker>> filePickerProvider{
    QStringLiteral("filePickerProvider"),
    [](state::Ref) -> std::shared_ptr<FilePicker> { return std::make_shared<DesktopFilePicker>(); },
    state::Lifetime::KeepAlive};

} // namespace verta::files

#include "file_picker.moc"
