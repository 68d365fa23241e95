/*
 * Finds text items that draw a symbol where an icon belongs. glyphIconUnder() walks the item tree,
 * asks isGlyphIcon() about the text of each visible text item, and reports the first hit with a
 * path of object names. Text set in the icon font is accepted, since that is how the icon set
 * itself draws.
 */
#include "glyph_icon_check.h"

#include "presentation/theme/icon_font.h"

#include <QFont>
#include <QQuickItem>

namespace verta::testing {

namespace {

// Guillemets and curly quotes count because of their category. Math and modifier signs count only
// beyond ASCII: an arrow such as U+2192 does, while + < = ^ do not.
bool isSymbol(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Symbol_Other:
    case QChar::Other_PrivateUse:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote: return true;
    case QChar::Symbol_Math:
    case QChar::Symbol_Modifier: return c > 0x7f;
    default:
        // A bullet alone marks nothing but a list.
        return c == 0x2022 || c == 0x25cf || c == 0x25cb;
    }
}

// Joiners and variation selectors that ride on an emoji.
bool isEmojiPart(char32_t c)
{
    return c == 0x200d || c == 0x20e3 || (c >= 0xfe00 && c <= 0xfe0f);
}

// Collects up to four names, nearest first, and prepends each, so the outermost comes first, as in
// page/toolbar/back. Unnamed items are passed over without using up a place.
void describeInto(const QQuickItem *item, QString &out)
{
    QStringList names;
    for (const QQuickItem *a = item; a && names.size() < 4; a = a->parentItem()) {
        if (!a->objectName().isEmpty())
            names.prepend(a->objectName());
    }
    out = names.join(QLatin1Char('/'));
}

} // namespace

// One character of ordinary text settles it as false; empty text, or spaces and joiners alone,
// give false as well. U+2764 followed by U+FE0F is true, as the selector is skipped. Working in
// UCS-4 matters because an emoji outside the basic plane would otherwise be seen as two
// surrogates.
bool isGlyphIcon(const QString &text)
{
    bool symbol = false;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isSpace(c) || isEmojiPart(c))
            continue;
        if (!isSymbol(c))
            return false;
        symbol = true;
    }
    return symbol;
}

// The root must not be null. Children go on a stack, so the last child is looked at first.
QString glyphIconUnder(QQuickItem *root)
{
    const QString iconFamily = theme::IconFont::family();
    QList<QQuickItem *> next{root};
    while (!next.isEmpty()) {
        QQuickItem *item = next.takeLast();
        // Skipping here drops the whole subtree, which is needed because opacity() is an item's
        // own value and does not reflect a transparent parent.
        if (!item->isVisible() || item->opacity() <= 0)
            continue;
        next.append(item->childItems());
        if (!item->inherits("QQuickText"))
            continue;
        const QString text = item->property("text").toString();
        if (!isGlyphIcon(text) || item->property("font").value<QFont>().family() == iconFamily)
            continue;
        QString where;
        describeInto(item, where);
        return (where.isEmpty() ? QStringLiteral("a text") : where) + QStringLiteral(" draws the icon \"") + text
               + QStringLiteral("\" as a text glyph: the icon set has it (VIcon)");
    }
    return {};
}

} // namespace verta::testing
