/*
 * Uploads pictures in sequence and returns a failure as data, so results obtained before it are
 * kept.
 */
#include "features/publishing/data/author_file_upload.h"

namespace verta::publishing {

QCoro::Task<AuthorFileUploads> uploadAuthorFiles(AuthorApiClient client, QString token, QList<AuthorFile> files,
                                                 std::function<bool()> wanted)
{
    AuthorFileUploads result;
    for (AuthorFile &file : files) {
        // `wanted` is consulted only after a success, so the first picture is sent regardless.
        if (!result.uploaded.isEmpty() && wanted && !wanted())
            break;
        try {
            QCoro::Task<AuthorUploadResult> upload =
                client.uploadAuthorFile(token, std::move(file.content), std::move(file.name));
            result.uploaded.append(co_await std::move(upload));
        } catch (...) {
            // If the second of three files fails, `uploaded` holds one result.
            result.failure = std::current_exception();
            break;
        }
    }
    co_return result;
}

QString authorFileName(const QString &name, const QString &fallback)
{
    return name.isEmpty() ? fallback : name;
}

} // namespace verta::publishing
