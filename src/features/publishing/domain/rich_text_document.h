#pragma once

#include "features/publishing/domain/quill_delta.h"

#include <QTextFormat>

class QTextDocument;

namespace verta::publishing {

// The Quill Delta model laid onto a QTextDocument and read back from one. The document carries
// the formats the way Qt's own Markdown reader makes them: heading levels, the block-quote level,
// a code fence on code-block lines, text lists (numbered, bullets, check boxes by marker; nesting
// by the list's indent), and on characters weight, italic, underline, strike-out, fixed pitch,
// colours, anchors and image formats. A video embed is an image format whose picture stands for
// the video and whose kVideoUrlProperty holds its address.
namespace RichTextDocument {

inline constexpr int kVideoUrlProperty = QTextFormat::UserProperty + 1;
// The picture that stands for a video in the editor.
QString videoPlaceholderUrl();

// Replaces the document's content by the Delta. Undo history is cleared.
void write(const QuillDelta &delta, QTextDocument &document);

struct ReadOptions {
    // A document made by Qt's Markdown reader: its "_x_" underline is GitHub's emphasis, and its
    // colours are the reader's own (links in the palette's colour), not the author's.
    bool fromMarkdown = false;
};
QuillDelta read(const QTextDocument &document, ReadOptions options = {});

} // namespace RichTextDocument

} // namespace verta::publishing
