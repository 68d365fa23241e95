#pragma once

#include <QString>

class QQuickItem;

namespace verta::testing {

// Whether `text` is a symbol standing in for an icon: nothing but symbols (arrows, shapes, marks,
// pictographs, emoji, private-use glyphs) and spaces. Letters, digits, punctuation and currency
// signs are text.
bool isGlyphIcon(const QString &text);

// The first visible text item under `root` that draws an icon as a text glyph (isGlyphIcon) in a
// font other than the icon set's, described by its object names and text; empty when there is none.
QString glyphIconUnder(QQuickItem *root);

} // namespace verta::testing
