#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace verta::publishing {

// One operation of a rich-text document in the Quill Delta model: inserted text, or an embed (an
// image or a video by address), with its attributes. Inline attributes sit on text and embeds:
// "bold", "italic", "underline", "strike", "code" (true), "color", "background" ("#rrggbb"),
// "link" (an address). Line attributes sit on the "\n" that ends a line: "header" (1..6), "list"
// ("ordered", "bullet", "checked", "unchecked"), "blockquote" and "code-block" (true), "indent"
// (1.. for nested list items).
struct DeltaOp {
    QString insert;    // the text; empty for an embed
    QString embedKind; // "image" or "video"; empty for text
    QString embedUrl;
    QVariantMap attributes;

    bool isEmbed() const { return !embedKind.isEmpty(); }
    bool operator==(const DeltaOp &) const = default;
};

// A document in the Quill Delta model, built by inserting in order. Adjacent text with equal
// attributes is merged, so equal documents have equal operations. A document ends with "\n";
// lines() supplies it when the ops do not.
class QuillDelta {
public:
    struct Line {
        QList<DeltaOp> segments; // text without "\n", and embeds
        QVariantMap attributes;  // of the line's "\n"
        QString text() const;    // embeds as U+FFFC
    };

    // Inserts text; each "\n" in it carries `attributes` as line attributes when `lineAttributes`
    // is true, otherwise the text's inline attributes go on the characters and the line breaks
    // carry none.
    QuillDelta &insert(const QString &text, const QVariantMap &attributes = {});
    // Ends the current line with these line attributes.
    QuillDelta &endLine(const QVariantMap &lineAttributes = {});
    QuillDelta &insertEmbed(const QString &kind, const QString &url, const QVariantMap &attributes = {});

    const QList<DeltaOp> &ops() const { return m_ops; }
    bool isEmpty() const { return m_ops.isEmpty(); }
    QList<Line> lines() const;
    // The text of the document, embeds as U+FFFC, lines ended by "\n".
    QString plainText() const;

    // [{"insert": "text", "attributes": {...}}, {"insert": {"image": "https://..."}}, ...]
    QJsonArray toJson() const;
    static QuillDelta fromJson(const QJsonArray &ops);

    bool operator==(const QuillDelta &) const = default;

private:
    void append(DeltaOp op);
    QList<DeltaOp> m_ops;
};

} // namespace verta::publishing
