#pragma once

#include "features/publishing/data/author_api_client.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <exception>
#include <functional>

namespace verta::publishing {

// One picture for the composers' upload step: its bytes and the name it is sent under.
struct AuthorFile {
    QByteArray content;
    QString name;
};

// What the upload step did: the portal's result for each picture sent, in order, and the first
// failure (the client's own exception), after which nothing more was sent.
struct AuthorFileUploads {
    QList<AuthorUploadResult> uploaded;
    std::exception_ptr failure;
};

// The composers' upload step (a logo, a cover, gallery photos, an inline image): sends `files` one
// after the other to the author portal as the member's (`token`), stopping at the first failure,
// and before each picture after the first when `wanted` answers false (the screen that asked has
// gone). Never throws; the caller shows the failure in its own words. The client is held for the
// whole step.
QCoro::Task<AuthorFileUploads> uploadAuthorFiles(AuthorApiClient client, QString token, QList<AuthorFile> files,
                                                 std::function<bool()> wanted = {});

// `name`, or `fallback` when the picture came without one.
QString authorFileName(const QString &name, const QString &fallback);

} // namespace verta::publishing
