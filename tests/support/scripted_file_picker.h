#pragma once

#include "platform/files/file_picker.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace verta::files {

// A picker that answers from a queue the owner fills, for tests: each
// pickImage() takes the next answer (none = cancelled; an empty queue counts as cancelled);
// each pickImages() the next answer of its own queue (empty = cancelled).
class ScriptedFilePicker : public FilePicker {
public:
    QCoro::Task<std::optional<PickedFile>> pickImage(QObject *context) override;
    QCoro::Task<QList<PickedFile>> pickImages(QObject *context) override;
    // Takes the next answer of its own queue (none = cancelled; an empty queue counts as
    // cancelled) and notes the kind asked for.
    QCoro::Task<std::optional<QString>> pickFilePath(QObject *context, FileKind kind) override;

    void choosePath(const QString &path) { m_pathAnswers.append(path); }
    void cancelNextPath() { m_pathAnswers.append(std::nullopt); }
    QList<FileKind> askedKinds() const { return m_askedKinds; }

    // The next answer of pickImages(): the local files at `paths`, each read as the desktop
    // picker reads it.
    void chooseFiles(const QStringList &paths);
    void chooseSeveral(QList<PickedFile> answer) { m_severalAnswers.append(std::move(answer)); }

    // The next answer: the local file at `path` read as the desktop picker reads it.
    void chooseFile(const QString &path);
    void choose(std::optional<PickedFile> answer) { m_answers.append(std::move(answer)); }
    void cancelNext() { m_answers.append(std::nullopt); }
    int pickCount() const { return m_picks; }

private:
    QList<std::optional<PickedFile>> m_answers;
    QList<QList<PickedFile>> m_severalAnswers;
    QList<std::optional<QString>> m_pathAnswers;
    QList<FileKind> m_askedKinds;
    int m_picks = 0;
};

} // namespace verta::files
