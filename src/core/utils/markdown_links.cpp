#include "core/utils/markdown_links.h"

#include <QRegularExpression>

namespace verta::utils {

namespace {

const QString kFence = QStringLiteral("```");

const QRegularExpression &bareUrl()
{
    static const QRegularExpression pattern(QStringLiteral("(https?://[^\\s<>\\[\\]()]+)|(www\\.[^\\s<>\\[\\]()]+)"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool skipLinkifyAt(const QString &stretch, qsizetype start)
{
    if (start >= 1 && stretch.at(start - 1) == QLatin1Char('<'))
        return true;
    return start >= 2 && QStringView(stretch).mid(start - 2, 2) == QLatin1String("](");
}

// Splits trailing sentence punctuation off an address; returns the tail that was removed.
QString trimTrailingUrlPunctuation(QString &address)
{
    static const QString marks = QStringLiteral(".,;:!?");
    qsizetype end = address.size();
    while (end > 0 && marks.contains(address.at(end - 1)))
        --end;
    const QString tail = address.mid(end);
    address.truncate(end);
    return tail;
}

QString linkifyOutsideFences(const QString &stretch)
{
    if (stretch.isEmpty())
        return stretch;
    QString out;
    qsizetype copied = 0;
    QRegularExpressionMatchIterator it = bareUrl().globalMatch(stretch);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype start = m.capturedStart();
        if (skipLinkifyAt(stretch, start))
            continue;
        QString address = m.captured();
        const QString tail = trimTrailingUrlPunctuation(address);
        const QString target = address.startsWith(QLatin1String("http"), Qt::CaseInsensitive)
                                   ? address
                                   : QStringLiteral("https://") + address;
        out += QStringView(stretch).mid(copied, start - copied);
        out += QLatin1Char('[') + address + QStringLiteral("](") + target + QLatin1Char(')') + tail;
        copied = m.capturedEnd();
    }
    out += QStringView(stretch).mid(copied);
    return out;
}

} // namespace

QString linkifyBareUrlsInMarkdown(const QString &markdown)
{
    if (markdown.isEmpty())
        return markdown;
    QString out;
    qsizetype pos = 0;
    while (pos < markdown.size()) {
        const qsizetype open = markdown.indexOf(kFence, pos);
        if (open < 0) {
            out += linkifyOutsideFences(markdown.mid(pos));
            break;
        }
        out += linkifyOutsideFences(markdown.mid(pos, open - pos));
        const qsizetype close = markdown.indexOf(kFence, open + kFence.size());
        if (close < 0) {
            out += QStringView(markdown).mid(open);
            break;
        }
        const qsizetype blockEnd = close + kFence.size();
        out += QStringView(markdown).mid(open, blockEnd - open);
        pos = blockEnd;
    }
    return out;
}

} // namespace verta::utils
