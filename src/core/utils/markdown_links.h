#pragma once

#include <QString>

namespace verta::utils {

// Turns the bare web addresses of a Markdown text ("http://…", "https://…", "www.…") into
// Markdown links, outside fenced code blocks only. Trailing sentence punctuation stays after the
// link; an address already written as an automatic link ("<…>") or as a link target ("](…") is
// left alone; "www." addresses get "https://" in their target. A text without addresses comes
// back unchanged.
QString linkifyBareUrlsInMarkdown(const QString &markdown);

} // namespace verta::utils
