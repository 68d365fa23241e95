/*
 * Serves each kind of pick from its own first-in, first-out queue, which a test fills before the
 * code under test asks; an empty queue answers as a cancelled pick, and that pick is still
 * counted.
 */
#include "scripted_file_picker.h"

#include <QFileInfo>

namespace verta::files {

QCoro::Task<std::optional<PickedFile>> ScriptedFilePicker::pickImage(QObject *)
{
    ++m_picks;
    if (m_answers.isEmpty())
        co_return std::nullopt;
    co_return m_answers.takeFirst();
}

QCoro::Task<QList<PickedFile>> ScriptedFilePicker::pickImages(QObject *)
{
    ++m_picks;
    if (m_severalAnswers.isEmpty())
        co_return {};
    co_return m_severalAnswers.takeFirst();
}

QCoro::Task<std::optional<QString>> ScriptedFilePicker::pickFilePath(QObject *, FileKind kind)
{
    ++m_picks;
    m_askedKinds.append(kind);
    if (m_pathAnswers.isEmpty())
        co_return std::nullopt;
    co_return m_pathAnswers.takeFirst();
}

// The files are read when queued, not when picked, so they must exist by this call. Empty `paths`
// queue an empty list, which reads as cancelled.
void ScriptedFilePicker::chooseFiles(const QStringList &paths)
{
    QList<PickedFile> answer;
    for (const QString &path : paths)
        answer.append(PickedFile{QFileInfo(path).fileName(), readPicture(path)});
    m_severalAnswers.append(std::move(answer));
}

void ScriptedFilePicker::chooseFile(const QString &path)
{
    m_answers.append(PickedFile{QFileInfo(path).fileName(), readPicture(path)});
}

} // namespace verta::files
