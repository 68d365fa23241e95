/*
 * Builds a document as a flat list of operations and cuts it into lines on demand. insert(),
 * endLine(), insertEmbed() and fromJson() put their operations in through append(), which drops
 * empty text and merges neighbours, so equal content ends up as equal operations. lines() reverses
 * this by splitting at "\n" and handing the attributes of each break to the line it ends.
 * plainText() is built on lines(), while toJson() writes the stored operations as they are.
 */
#include "features/publishing/domain/quill_delta.h"

#include <QJsonObject>

namespace verta::publishing {

namespace {
const QChar kObjectChar(0xFFFC);
}

QString QuillDelta::Line::text() const
{
    QString out;
    for (const DeltaOp &op : segments)
        out += op.isEmbed() ? QString(kObjectChar) : op.insert;
    return out;
}

void QuillDelta::append(DeltaOp op)
{
    if (!op.isEmbed() && op.insert.isEmpty())
        return;
    if (!op.isEmbed() && !m_ops.isEmpty()) {
        DeltaOp &last = m_ops.last();
        // Line breaks with line attributes stay apart from text so that lines() can read them.
        const bool lastIsBreak = last.insert.endsWith(QLatin1Char('\n'));
        const bool opHasBreak = op.insert.contains(QLatin1Char('\n'));
        // Plain text merges across breaks: "a", "\n" and "b" without attributes become one "a\nb".
        // With attributes, text merges only when neither side brings a break, so two bullet lines
        // keep a separate "\n" operation each and bold "a" and "b" still become "ab".
        if (!last.isEmbed() && last.attributes == op.attributes
            && (op.attributes.isEmpty() || (!lastIsBreak && !opHasBreak))) {
            last.insert += op.insert;
            return;
        }
    }
    m_ops.append(std::move(op));
}

QuillDelta &QuillDelta::insert(const QString &text, const QVariantMap &attributes)
{
    const QStringList parts = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            append(DeltaOp{QStringLiteral("\n"), {}, {}, {}});
        // Empty parts, as from a leading, trailing or doubled "\n", are dropped by append(), so
        // bold "a\n" gives only a bold "a" and a plain break.
        append(DeltaOp{parts.at(i), {}, {}, attributes});
    }
    return *this;
}

QuillDelta &QuillDelta::endLine(const QVariantMap &lineAttributes)
{
    append(DeltaOp{QStringLiteral("\n"), {}, {}, lineAttributes});
    return *this;
}

QuillDelta &QuillDelta::insertEmbed(const QString &kind, const QString &url, const QVariantMap &attributes)
{
    append(DeltaOp{{}, kind, url, attributes});
    return *this;
}

QList<QuillDelta::Line> QuillDelta::lines() const
{
    QList<Line> out;
    Line current;
    bool open = false;
    for (const DeltaOp &op : m_ops) {
        if (op.isEmbed()) {
            current.segments.append(op);
            open = true;
            continue;
        }
        const QStringList parts = op.insert.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) {
                current.attributes = op.attributes;
                out.append(current);
                current = Line{};
                open = false;
            }
            // A trailing "\n" leaves an empty last part, which must not open a line: "a\n" is one
            // line and "a\n\n" is two, the second empty.
            if (!parts.at(i).isEmpty()) {
                // Attributes on text that holds a line break are the line's, not the text's.
                DeltaOp piece{parts.at(i), {}, {}, parts.size() > 1 ? QVariantMap() : op.attributes};
                current.segments.append(piece);
                open = true;
            }
        }
    }
    // Text or an embed after the last break still makes a line, with no line attributes.
    if (open)
        out.append(current);
    return out;
}

QString QuillDelta::plainText() const
{
    QString out;
    const QList<Line> all = lines();
    for (const Line &line : all)
        out += line.text() + QLatin1Char('\n');
    return out;
}

QJsonArray QuillDelta::toJson() const
{
    QJsonArray out;
    for (const DeltaOp &op : m_ops) {
        QJsonObject o;
        if (op.isEmbed())
            o.insert(QStringLiteral("insert"), QJsonObject{{op.embedKind, op.embedUrl}});
        else
            o.insert(QStringLiteral("insert"), op.insert);
        if (!op.attributes.isEmpty())
            o.insert(QStringLiteral("attributes"), QJsonObject::fromVariantMap(op.attributes));
        out.append(o);
    }
    return out;
}

QuillDelta QuillDelta::fromJson(const QJsonArray &ops)
{
    QuillDelta out;
    for (const QJsonValue &value : ops) {
        const QJsonObject o = value.toObject();
        const QVariantMap attributes = o.value(QStringLiteral("attributes")).toObject().toVariantMap();
        const QJsonValue insert = o.value(QStringLiteral("insert"));
        if (insert.isObject()) {
            const QJsonObject embed = insert.toObject();
            // Only the first key of an embed object is read, and an empty object adds nothing.
            if (!embed.isEmpty())
                out.insertEmbed(embed.begin().key(), embed.begin().value().toString(), attributes);
        } else if (insert.isString()) {
            // Goes to append() directly because insert() would strip the attributes from a "\n"
            // and so lose headings and lists.
            out.append(DeltaOp{insert.toString(), {}, {}, attributes});
        }
    }
    return out;
}

} // namespace verta::publishing
