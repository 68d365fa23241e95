/*
 * Turns the bytes of a release manifest into release details, or into nothing when a required
 * value is missing or unusable. The checks run from the document to the package address, the
 * version and the digest, and the result is filled only once all have passed. Two helpers settle
 * how loosely typed JSON values are read as text or as integers.
 */
#include "core/app_update/app_release_info.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace verta::app_update {

namespace {

// A manifest value used as text: strings as they are, numbers and booleans in their JSON form,
// anything else (absent, null, arrays, objects) as empty text.
QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers are written without a fraction or exponent, so 42 gives "42" while 1.5
        // takes the line below and gives "1.5". The bound keeps the value well inside the range of
        // qint64 for the cast.
        if (std::floor(d) == d && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

// The integer part of a number; none for a value that is present and not a number.
std::optional<int> integerPart(const QJsonValue &value, int whenAbsent)
{
    if (value.isUndefined() || value.isNull())
        return whenAbsent;
    if (!value.isDouble())
        return std::nullopt;
    // The fraction is dropped towards zero, so 2.9 gives 2. The range is checked while the value
    // is still a double, because converting one that does not fit an int is undefined.
    const double truncated = std::trunc(value.toDouble());
    if (truncated > double(std::numeric_limits<int>::max()) || truncated < double(std::numeric_limits<int>::min()))
        return std::nullopt;
    return int(truncated);
}

} // namespace

std::optional<AppReleaseInfo> parseReleaseManifest(const QByteArray &body, bool windowsManifest)
{
    if (body.trimmed().isEmpty())
        return std::nullopt;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject manifest = document.object();

    QString packageUrl = textOf(manifest.value(QStringLiteral("packageUrl"))).trimmed();
    // A blank "packageUrl" counts as missing, so "apkUrl" is tried in its place.
    if (packageUrl.isEmpty())
        packageUrl = textOf(manifest.value(QStringLiteral("apkUrl"))).trimmed();
    if (packageUrl.isEmpty())
        return std::nullopt;
    // A Windows manifest is refused only if its address contains ".apk"; any other must contain
    // ".zip". An address ending in "setup.exe" therefore passes the first rule and fails the
    // second. The match is case-sensitive.
    if (windowsManifest ? packageUrl.contains(QLatin1String(".apk")) : !packageUrl.contains(QLatin1String(".zip")))
        return std::nullopt;

    // The default of 0 fails the check for at least 1 below, which makes "versionCode" required,
    // while a missing "minSupported" simply counts as 1.
    const std::optional<int> versionCode = integerPart(manifest.value(QStringLiteral("versionCode")), 0);
    const std::optional<int> minSupported = integerPart(manifest.value(QStringLiteral("minSupported")), 1);
    if (!versionCode || !minSupported)
        return std::nullopt;
    const QString versionName = textOf(manifest.value(QStringLiteral("versionName")));
    if (*versionCode < 1 || versionName.isEmpty())
        return std::nullopt;

    QString sha256;
    const QJsonValue digest = manifest.value(QStringLiteral("sha256"));
    // The digest is optional, and absent or null leaves it empty. Once present it must be 64
    // hexadecimal digits after trimming; a value that is not a string becomes empty text, fails
    // the pattern and rejects the whole manifest.
    if (!digest.isUndefined() && !digest.isNull()) {
        static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
        sha256 = digest.isString() ? digest.toString().trimmed() : QString();
        if (!hex.match(sha256).hasMatch())
            return std::nullopt;
        // Stored in lower case, so the same digest has one spelling whatever the manifest used.
        sha256 = sha256.toLower();
    }

    AppReleaseInfo info;
    info.versionCode = *versionCode;
    info.versionName = versionName;
    info.packageUrl = packageUrl;
    info.notes = textOf(manifest.value(QStringLiteral("notes")));
    info.minSupported = *minSupported;
    info.sha256 = sha256;
    return info;
}

} // namespace verta::app_update
