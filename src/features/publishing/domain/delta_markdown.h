#pragma once

#include "features/publishing/domain/quill_delta.h"

#include <QString>
#include <stdexcept>

namespace verta::publishing {

// A Markdown text that holds what the rich-text model cannot carry: tables, raw HTML, rules,
// quotes inside quotes or lists nested deeper than kMaxListDepth. Its what() names the reason.
class MarkdownConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int kMaxListDepth = 6;

// A Delta as GitHub-flavoured Markdown. Headings "#".."######", quotes "> " (each line its own
// paragraph), fenced code blocks, lists ("1.", "-", "- [ ]", "- [x]") nested by four blanks per
// level, "**bold**", "*italic*", "~~strike~~", "`code`", links "[text](address)", images
// "![](address)" and videos as a link line "[▶ Видео](address)". Underline and the two colours
// have no Markdown form and are left out (their text stays). Text is escaped so that it reads
// back as the same text; blank lines between paragraphs are not kept.
QString deltaToMarkdown(const QuillDelta &delta);

// GitHub-flavoured Markdown as a Delta, through Qt's Markdown reader (raw HTML is never
// interpreted). "_x_" reads as emphasis. Throws MarkdownConversionError for what the model cannot
// carry (see there).
QuillDelta markdownToDelta(const QString &markdown);

} // namespace verta::publishing
