/*
 * Demo data is prepared here in two independent ways. JSON files are parsed and their time tokens
 * replaced by moments relative to the present, so the result depends on when they are read.
 * Pictures are computed pixel by pixel from two colours and a seed and packed as PNG by hand, so
 * the same arguments give the same image.
 */
#include "demo_data.h"

#include "directus_query.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtEndian>
#include <array>
#include <cmath>

namespace standin {

// Recurses through arrays and objects, resolving values but never keys. A string that is not a
// complete, understood token is returned unchanged.
QJsonValue resolveDemoValue(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(resolveDemoValue(v));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), resolveDemoValue(it.value()));
        return out;
    }
    if (!value.isString())
        return value;
    // For "$DATETIME(+2 days @ 9:30)" the groups are DATETIME, "+2 days " with its space, 9 and
    // 30. The anchors leave a token inside longer text alone.
    static const QRegularExpression token(
        QStringLiteral("^\\$(NOW|DATE|DATETIME)\\(([^)@]*)(?:@\\s*(\\d{1,2}):(\\d{2}))?\\s*\\)$"));
    const QRegularExpressionMatch m = token.match(value.toString().trimmed());
    if (!m.hasMatch())
        return value;
    const QString adjust = m.captured(2).trimmed();
    // Whatever the kind, the adjustment is evaluated as a $NOW expression; the kind only decides
    // how the moment is written.
    const auto at =
        directus::dynamicNow(adjust.isEmpty() ? QStringLiteral("$NOW") : QStringLiteral("$NOW(%1)").arg(adjust));
    if (!at)
        return value;
    const QString kind = m.captured(1);
    if (kind == QLatin1String("DATE"))
        return at->date().toString(Qt::ISODate);
    if (kind == QLatin1String("DATETIME")) {
        // Without a time part this is midnight; 9:30 is written as T09:30:00, with no zone suffix.
        const QTime clock(m.captured(3).isEmpty() ? 0 : m.captured(3).toInt(),
                          m.captured(4).isEmpty() ? 0 : m.captured(4).toInt());
        return at->date().toString(Qt::ISODate) + QLatin1Char('T') + clock.toString(QStringLiteral("HH:mm:ss"));
    }
    // Seconds and milliseconds are dropped, so equal tokens resolved within one minute give equal
    // texts.
    QDateTime minute = *at;
    minute.setTime(QTime(at->time().hour(), at->time().minute()));
    return minute.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// The error text is optional and is written only on failure.
std::optional<QJsonValue> readDemoJson(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    return resolveDemoValue(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
}

namespace {

quint32 crc32(const QByteArray &data)
{
    // Built once, on the first call, with the reflected polynomial that PNG checksums use.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data)
        c = table[(c ^ quint8(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray be32(quint32 v)
{
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

// The length counts the data alone, while the checksum covers the type and the data.
QByteArray chunk(const char *type, const QByteArray &data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    return be32(quint32(data.size())) + typed + be32(crc32(typed));
}

std::array<int, 3> rgb(const QString &hex)
{
    const QString h = hex.startsWith(QLatin1Char('#')) ? hex.mid(1) : hex;
    bool ok = false;
    const uint v = h.toUInt(&ok, 16);
    // The length is tested as well because "fff" parses as a number. "#ff8000" gives 255, 128, 0;
    // anything malformed gives mid grey.
    if (!ok || h.size() != 6)
        return {128, 128, 128};
    return {int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)};
}

} // namespace

QByteArray makeDemoPicture(int width, int height, const QString &colorA, const QString &colorB, uint seed)
{
    // The lower bound avoids division by zero below, and the upper one limits the raw buffer to
    // 2000 rows of 6001 bytes.
    width = qBound(1, width, 2000);
    height = qBound(1, height, 2000);
    const auto a = rgb(colorA), b = rgb(colorB);
    // Seeds 0 to 999 spread over about one full turn of the sine; seeds that differ by 1000 draw
    // the same picture.
    const double phase = double(seed % 1000) / 159.0;
    QByteArray raw;
    raw.reserve((width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.append('\0'); // no filter
        for (int x = 0; x < width; ++x) {
            const double t = (double(x) / width + double(y) / height) / 2.0;
            // The two waves keep the ridge between 0.45 and 0.79 of the height, and pixels below
            // it are darkened to 55 percent.
            const double ridge = height
                                 * (0.62 + 0.12 * std::sin(x * 6.283 / width * 2.0 + phase)
                                    + 0.05 * std::sin(x * 6.283 / width * 7.0 + phase * 3));
            const double shade = y > ridge ? 0.55 : 1.0;
            for (int c = 0; c < 3; ++c)
                raw.append(char(qBound(0, int((a[c] + (b[c] - a[c]) * t) * shade), 255)));
        }
    }
    // The format fixes this order and a size of 13 bytes: two big-endian sizes of four bytes and
    // five single ones.
    QByteArray header;
    header += be32(quint32(width));
    header += be32(quint32(height));
    header += char(8); // bit depth
    header += char(2); // truecolour
    header += char(0);
    header += char(0);
    header += char(0);
    const QByteArray zlib = qCompress(raw, 6).mid(4); // qCompress puts a length before the zlib stream
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", {});
}

} // namespace standin
