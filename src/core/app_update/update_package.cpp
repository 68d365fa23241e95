/*
 * Decides whether a release package may be fetched, hashes the file and unpacks it. Unpacking
 * takes two passes over the archive: the first resolves each entry name through packageEntryTarget
 * and collects the results, the second writes them. Thus a bad name late in the archive is found
 * while the disk is still untouched. Faults of the package go through refuse(), while failures to
 * create or write files throw the same exception type without its prefix.
 */
#include "core/app_update/update_package.h"

#include "platform/errors/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/unzip.h>

namespace verta::app_update {

namespace {

int effectivePort(const QUrl &url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

// Being noreturn, it lets callers go on after a failed check without an else, as extractPackage
// does before it dereferences the target.
[[noreturn]] void refuse(const QString &what)
{
    throw AppException(QStringLiteral("Пакет обновления отклонён: ") + what);
}

} // namespace

bool isAllowedPackageUrl(const QString &packageUrl, const QString &portalBaseUrl)
{
    const QUrl url(packageUrl.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // Plain http passes only for the portal's own origin; a portal configured with https therefore
    // admits no http package at all.
    const QUrl portal(portalBaseUrl.trimmed(), QUrl::StrictMode);
    return portal.isValid() && portal.scheme().toLower() == scheme
           && portal.host().compare(url.host(), Qt::CaseInsensitive) == 0
           && effectivePort(portal) == effectivePort(url);
}

QString sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The file is fed to the hash as a stream, so a large package is not loaded into memory whole.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<QString> packageEntryTarget(const QString &folder, const QString &entryName)
{
    QString name = entryName;
    // Done before the checks below, so "\x" is refused as absolute and "a\..\..\x" is seen to
    // climb.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return std::nullopt;
    // "C:..." names a drive on the system the package is installed on.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return std::nullopt;
    // The path is resolved as text, so nothing has to exist yet. With the root "/tmp/p", "a/../b"
    // gives "/tmp/p/b" and is accepted, while "../x" gives "/tmp/x" and is refused.
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    const QString target = QDir::cleanPath(root + QLatin1Char('/') + name);
    // The slash after the root matters: "../p2/x" gives "/tmp/p2/x", which starts with "/tmp/p"
    // but lies outside it. A name such as "a/.." resolves to the root itself and is refused too.
    if (target == root || !target.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    return target;
}

void extractPackage(const QString &zipPath, const QString &folder)
{
    QuaZip zip(zipPath);
    if (!zip.open(QuaZip::mdUnzip))
        refuse(QStringLiteral("не ZIP-архив"));

    // The stored name is kept to find the entry again and for messages. The folder flag has to
    // come from that name, as the cleaned target has lost its trailing separator.
    struct Entry {
        QString name;
        QString target;
        bool folder = false;
    };
    QList<Entry> entries;
    QuaZipFileInfo64 info;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (!zip.getCurrentFileInfo(&info))
            refuse(QStringLiteral("повреждённый каталог архива"));
        const std::optional<QString> target = packageEntryTarget(folder, info.name);
        if (!target)
            refuse(QStringLiteral("запись вне папки пакета: ") + info.name);
        if (info.isSymbolicLink())
            refuse(QStringLiteral("символическая ссылка: ") + info.name);
        if (info.isEncrypted())
            refuse(QStringLiteral("зашифрованная запись: ") + info.name);
        entries.append(
            {info.name, *target, info.name.endsWith(QLatin1Char('/')) || info.name.endsWith(QLatin1Char('\\'))});
    }
    // The loop ends alike after the last entry and on a read error; only the error code tells them
    // apart.
    if (zip.getZipError() != UNZ_OK)
        refuse(QStringLiteral("повреждённый каталог архива"));
    if (entries.isEmpty())
        refuse(QStringLiteral("пустой архив"));

    if (!QDir().mkpath(folder))
        throw AppException(QStringLiteral("Не удалось создать папку пакета"));
    for (const Entry &entry : std::as_const(entries)) {
        if (entry.folder) {
            if (!QDir().mkpath(entry.target))
                throw AppException(QStringLiteral("Не удалось создать папку ") + entry.name);
            continue;
        }
        if (!zip.setCurrentFile(entry.name, QuaZip::csSensitive))
            refuse(QStringLiteral("запись не найдена: ") + entry.name);
        QuaZipFile source(&zip);
        if (!source.open(QIODevice::ReadOnly))
            refuse(QStringLiteral("запись не читается: ") + entry.name);
        // An archive need not list its folders, so the parent is made here. A failure shows when
        // the file is opened.
        QDir().mkpath(QFileInfo(entry.target).absolutePath());
        QFile target(entry.target);
        if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw AppException(QStringLiteral("Не удалось записать ") + entry.name);
        char buffer[64 * 1024];
        while (true) {
            const qint64 read = source.read(buffer, sizeof buffer);
            if (read < 0)
                refuse(QStringLiteral("запись не читается: ") + entry.name);
            if (read == 0)
                break;
            if (target.write(buffer, read) != read)
                throw AppException(QStringLiteral("Не удалось записать ") + entry.name);
        }
        target.close();
        source.close();
        // Closing checks the entry's CRC-32 against what was read.
        if (source.getZipError() != UNZ_OK)
            refuse(QStringLiteral("контрольная сумма не совпадает: ") + entry.name);
    }
}

} // namespace verta::app_update
