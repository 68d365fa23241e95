/*
 * Puts pictures into a news item: the cover, and images inside the text. A chosen cover is
 * uploaded and remembered by its file id, while picked, pasted and dropped text images all end in
 * runInline, which uploads one and hands its address to insertInline. Paste and drop start
 * detached free coroutines, so they hold a guarded pointer to the state. After an awaited step
 * that pointer is tested before a member is touched, because the screen may have been destroyed
 * meanwhile. Only the cover path sets the busy flag.
 */
#include "screens/composer/controllers/publishing_compose_news_state.h"

#include "screens/composer/controllers/publishing_compose_news_support.h"

#include "core/network/network_providers.h"
#include "features/publishing/data/author_api_client.h"
#include "features/publishing/data/author_file_upload.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/files/file_picker.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace verta::presentation {

using Self = PublishingComposeNewsState;
using namespace compose_news;

namespace {

// The parameters are taken by value so that they live in the coroutine frame: the lambda that
// starts the upload may be gone before it ends.
QCoro::Task<void> uploadInline(QPointer<Self> self, std::optional<QByteArray> content, QString name)
{
    if (!self)
        co_return;
    QCoro::Task<void> upload = self->runInline(std::move(content), std::move(name));
    co_await std::move(upload);
}

// Uploads the files one after another, so the pictures enter the text in the order of `paths`.
// Each file is read only when its turn comes. One that cannot be read or uploaded is reported by
// runInline, and the loop goes on with the next.
QCoro::Task<void> uploadDropped(QPointer<Self> self, QStringList paths)
{
    for (const QString &path : paths) {
        // Tested for every path, since the previous upload may have outlasted the screen.
        if (!self)
            co_return;
        QCoro::Task<void> upload = self->runInline(files::readPicture(path), QFileInfo(path).fileName());
        co_await std::move(upload);
    }
}

} // namespace

// The cover and inline images.

std::optional<QString> PublishingComposeNewsState::directusBase() const
{
    const config::DirectusConfig config = m_container.read(network::directusConfigProvider);
    if (!config.isConfigured())
        return std::nullopt;
    // The dereference relies on the isConfigured() test above.
    QString base = *config.baseUrl();
    // inlineImageAddress appends "/assets/" with its own leading slash, so a base ending in one
    // would give a double slash.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// The address the server gave wins; otherwise one is built from the content server, so base "B"
// and id "7" give "B/assets/7". With neither there is none, and runInline inserts nothing.
std::optional<QString> PublishingComposeNewsState::inlineImageAddress(const std::optional<QString> &publicUrl,
                                                                      const QString &id,
                                                                      const std::optional<QString> &directusBase)
{
    if (publicUrl && !publicUrl->isEmpty())
        return publicUrl;
    if (directusBase)
        return *directusBase + QStringLiteral("/assets/") + id;
    return std::nullopt;
}

void PublishingComposeNewsState::pickHero()
{
    if (m_busy)
        return;
    runIfAlive(this, &Self::runPickHero);
}

QCoro::Task<void> PublishingComposeNewsState::runPickHero()
{
    QPointer<Self> self(this);
    const QString token = accessToken();
    if (token.isEmpty())
        co_return;
    const std::shared_ptr<files::FilePicker> picker = m_container.read(files::filePickerProvider);
    std::optional<files::PickedFile> file;
    try {
        QCoro::Task<std::optional<files::PickedFile>> pick = picker->pickImage(this);
        file = co_await std::move(pick);
    } catch (...) {
        // A picker that throws is treated like a cancelled one: the cover stays as it was and no
        // message appears.
        file.reset();
    }
    if (!self || !file)
        co_return;
    // A file was chosen but its bytes are missing, which is reported, unlike a cancelled choice.
    if (!file->content) {
        Q_EMIT message(QStringLiteral("Не удалось прочитать файл — выберите снимок ещё раз."), kMessageMs);
        co_return;
    }
    // Set only once there is something to upload, so a cancelled or unreadable choice never
    // touches the flag.
    setBusy(true);
    QCoro::Task<publishing::AuthorFileUploads> upload = publishing::uploadAuthorFiles(
        publishing::AuthorApiClient(m_container.read(publishing::authorPortalBaseUrlProvider)), token,
        {{*file->content, publishing::authorFileName(file->name, QStringLiteral("cover.jpg"))}});
    const publishing::AuthorFileUploads done = co_await std::move(upload);
    if (!self)
        co_return;
    if (done.failure) {
        Q_EMIT message(errorText(done.failure), kMessageMs);
    } else {
        // One file was sent, so the first result is the cover. The id and the label change
        // together and only on success; a failed upload keeps the previous cover.
        m_coverFileId = done.uploaded.first().id;
        m_coverLabel = file->name;
        Q_EMIT coverChanged();
    }
    setBusy(false);
}

void PublishingComposeNewsState::pickInlineImage()
{
    runIfAlive(this, &Self::runPickInline);
}

QCoro::Task<void> PublishingComposeNewsState::runPickInline()
{
    QPointer<Self> self(this);
    if (accessToken().isEmpty())
        co_return;
    const std::shared_ptr<files::FilePicker> picker = m_container.read(files::filePickerProvider);
    std::optional<files::PickedFile> file;
    try {
        QCoro::Task<std::optional<files::PickedFile>> pick = picker->pickImage(this);
        file = co_await std::move(pick);
    } catch (...) {
        file.reset();
    }
    if (!self || !file)
        co_return;
    QCoro::Task<void> upload = runInline(file->content, file->name);
    co_await std::move(upload);
}

// The common end of picking, pasting and dropping. Missing content is reported here, so callers
// pass on an empty optional without testing it. It neither tests nor sets the busy flag.
QCoro::Task<void> PublishingComposeNewsState::runInline(std::optional<QByteArray> content, QString name)
{
    QPointer<Self> self(this);
    const QString token = accessToken();
    if (token.isEmpty())
        co_return;
    if (!content) {
        Q_EMIT message(QStringLiteral("Не удалось прочитать файл."), kMessageMs);
        co_return;
    }
    const std::optional<QString> base = directusBase();
    QCoro::Task<publishing::AuthorFileUploads> upload = publishing::uploadAuthorFiles(
        publishing::AuthorApiClient(m_container.read(publishing::authorPortalBaseUrlProvider)), token,
        {{*content, publishing::authorFileName(name, QStringLiteral("inline.jpg"))}});
    const publishing::AuthorFileUploads done = co_await std::move(upload);
    if (!self)
        co_return;
    if (done.failure) {
        Q_EMIT message(errorText(done.failure), kMessageMs);
        co_return;
    }
    const publishing::AuthorUploadResult &uploaded = done.uploaded.first();
    if (const std::optional<QString> address = inlineImageAddress(uploaded.publicUrl, uploaded.id, base))
        insertInline(*address);
}

// In source mode the body is plain Markdown, so the image goes in as Markdown text at the editor's
// base offset; otherwise the editor inserts an image itself.
void PublishingComposeNewsState::insertInline(const QString &address)
{
    if (m_sourceBody)
        m_editor->insertTextAt(m_editor->baseOffset(), QStringLiteral("![](") + address + QLatin1Char(')'));
    else
        m_editor->insertImage(address);
}

// True means that the clipboard held an image or local files and an upload was started, not that
// it succeeded. Image data is tried before file addresses, so a clipboard offering both gives one
// picture.
bool PublishingComposeNewsState::pasteImage()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (image.isNull())
            return false;
        // Encoded before returning, because the mime data belongs to the clipboard and may change
        // later; the upload works on its own bytes.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        async::fireAndForget([self = QPointer<Self>(this), bytes] { return uploadInline(self, bytes, QString()); });
        return true;
    }
    return data->hasUrls() && dropImages(data->urls());
}

// Only local files are taken: two files and a web link give two uploads, a web link alone gives
// false and starts nothing.
bool PublishingComposeNewsState::dropImages(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    if (paths.isEmpty())
        return false;
    async::fireAndForget([self = QPointer<Self>(this), paths] { return uploadDropped(self, paths); });
    return true;
}

} // namespace verta::presentation
