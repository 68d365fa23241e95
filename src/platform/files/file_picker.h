#pragma once

#include "platform/state/provider_container.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

class QObject;

namespace verta::files {

// A file the member chose: its name (without folders) and its content; the content is none when
// the file could not be read or did not pass the picker's checks.
struct PickedFile {
    QString name;
    std::optional<QByteArray> content;
};

// The largest picture the pickers hand on (20 MiB).
inline constexpr qint64 kMaxPictureBytes = 20 * 1024 * 1024;

// Reads a local picture for upload: none when it cannot be read, is empty or larger than
// kMaxPictureBytes, or is not a picture in a format this build reads (PNG, JPEG, GIF, WebP, BMP...).
std::optional<QByteArray> readPicture(const QString &localPath);
// The same checks for bytes already in memory (a pasted picture).
bool isPicture(const QByteArray &bytes);

// What a file chosen by its path may be: a picture, or a PDF document (the extension "pdf").
enum class FileKind { Image, Pdf };

// Lets the member choose one picture, or several at once. pickImage() ends with the file chosen,
// or none when the member cancelled; pickImages() with the files chosen, in their order, empty
// when the member cancelled (by default it asks for one picture). `context` is the asking
// screen's object: the desktop picker opens its dialog over that object's window.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    virtual QCoro::Task<std::optional<PickedFile>> pickImage(QObject *context) = 0;
    virtual QCoro::Task<QList<PickedFile>> pickImages(QObject *context);
    // One file of `kind` (the dialog offers only pictures, or only files named "*.pdf"), left on
    // disk: its local path, or none when the member cancelled. The file is not read here.
    virtual QCoro::Task<std::optional<QString>> pickFilePath(QObject *context, FileKind kind) = 0;
};

// The desktop's file dialog (QtQuick.Dialogs, the platform's native dialog where there is one),
// filtered to pictures; the chosen file is read with readPicture().
class DesktopFilePicker : public FilePicker {
public:
    QCoro::Task<std::optional<PickedFile>> pickImage(QObject *context) override;
    QCoro::Task<QList<PickedFile>> pickImages(QObject *context) override;
    QCoro::Task<std::optional<QString>> pickFilePath(QObject *context, FileKind kind) override;

private:
    QCoro::Task<QList<QUrl>> pickUrls(QObject *context, bool several, FileKind kind);
    QCoro::Task<QList<PickedFile>> pick(QObject *context, bool several);
};

// The process's picker: the desktop's file dialog. Kept alive.
extern const state::Provider<std::shared_ptr<FilePicker>> filePickerProvider;

} // namespace verta::files
