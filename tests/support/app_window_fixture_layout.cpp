#include "app_window_fixture.h"

#include "app_window_fixture_items.h"
#include "glyph_icon_check.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <QtTest>

namespace verta::testing {

using namespace window_items;

// --- the text rules of the layout check -------------------------------------------------------
namespace {

bool isShownText(const QQuickItem *item)
{
    return item->inherits("QQuickText") && !item->property("text").toString().trimmed().isEmpty();
}

// A symbol of the icon set: an icon component or a small picture.
bool isIcon(const QQuickItem *item)
{
    if (QString::fromLatin1(item->metaObject()->className()).contains(QLatin1String("Icon")))
        return true;
    return item->inherits("QQuickImage") && item->width() > 0 && item->width() <= 64 && item->height() > 0
           && item->height() <= 64 && !item->property("source").toUrl().isEmpty();
}

// The opacity the item is drawn with, its ancestors' included.
qreal drawnOpacity(const QQuickItem *item)
{
    qreal o = 1;
    for (const QQuickItem *a = item; a; a = a->parentItem())
        o *= a->opacity();
    return o;
}

// Where a text's glyphs lie in the window: its content placed by its alignment and padding (it
// may run past its own bounds), cut to `drawable`.
QRectF glyphSceneRect(const QQuickItem *text, const QRectF &drawable)
{
    const qreal left = text->property("leftPadding").toReal(), right = text->property("rightPadding").toReal();
    const qreal top = text->property("topPadding").toReal(), bottom = text->property("bottomPadding").toReal();
    const qreal cw = text->property("contentWidth").toReal(), ch = text->property("contentHeight").toReal();
    const qreal roomW = text->width() - left - right, roomH = text->height() - top - bottom;
    const int h = text->property("effectiveHorizontalAlignment").toInt();
    const int v = text->property("verticalAlignment").toInt();
    qreal x = left, y = top;
    if (h & Qt::AlignRight)
        x += roomW - cw;
    else if (h & Qt::AlignHCenter)
        x += (roomW - cw) / 2;
    if (v & Qt::AlignBottom)
        y += roomH - ch;
    else if (v & Qt::AlignVCenter)
        y += (roomH - ch) / 2;
    return text->mapRectToScene(QRectF(x, y, cw, ch)) & drawable;
}

// The part of the window an item's drawing can reach: its own bounds when it clips, and those
// of every clipping ancestor.
QRectF drawableSceneRect(const QQuickItem *item, const QRectF &window)
{
    QRectF r = window;
    for (const QQuickItem *a = item; a; a = a->parentItem()) {
        if (a->clip())
            r &= a->mapRectToScene(QRectF(0, 0, a->width(), a->height()));
    }
    return r;
}

// How far apart two items lie in the item tree: the larger of their distances to their nearest
// common ancestor (-1 when one holds the other or they share none).
int treeDistance(const QQuickItem *a, const QQuickItem *b)
{
    QList<const QQuickItem *> chain;
    for (const QQuickItem *x = a; x; x = x->parentItem())
        chain.append(x);
    int up = 0;
    for (const QQuickItem *y = b; y; y = y->parentItem(), ++up) {
        const qsizetype at = chain.indexOf(y);
        if (at < 0)
            continue;
        if (at == 0 || up == 0)
            return -1;
        return int(std::max<qsizetype>(at, up));
    }
    return -1;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_');
}

// A word up to this wide is one a fitting layout shows whole; a longer one (an address, a run of
// letters with no space) is broken wherever it stands.
constexpr qreal kWholeWordWidth = 200;

// The word a text cuts where a person cannot read it, or nothing: a word wider than the text's
// line (broken across lines, elided or clipped) though not wider than kWholeWordWidth, or an
// elided line whose cut falls inside a word with less than two whole words before it on that
// line.
QString cutWord(const QQuickItem *text)
{
    const QString content = text->property("text").toString();
    const QFont font = text->property("font").value<QFont>();
    const QFontMetricsF metrics(font);
    const qreal room = text->width() - text->property("leftPadding").toReal() - text->property("rightPadding").toReal();
    const int wrap = text->property("wrapMode").toInt();
    const int elide = text->property("elide").toInt();
    const bool truncated = text->property("truncated").toBool();
    const bool clipped = text->clip() && text->property("contentWidth").toReal() > text->width() + 1;
    const bool breaksWords = wrap == QTextOption::WrapAnywhere || wrap == QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (room <= 0)
        return {};
    if (truncated || clipped || breaksWords) {
        const QStringList words = content.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (const QString &w : words) {
            const qreal width = metrics.horizontalAdvance(w);
            if (width > room + 1 && width <= kWholeWordWidth
                && (truncated || clipped || text->property("lineCount").toInt() > 1))
                return w;
        }
    }
    if (!truncated || elide != Qt::ElideRight)
        return {};
    // The lines before the elided one, laid out as the text lays them out.
    const int maxLines = text->property("maximumLineCount").toInt();
    const int fitting = std::max(1, int(text->height() / std::max<qreal>(1, metrics.lineSpacing())));
    const int lines =
        wrap == QTextOption::NoWrap ? 1 : std::max(1, std::min(maxLines > 0 ? maxLines : fitting, fitting));
    qsizetype start = 0;
    if (lines > 1) {
        QTextLayout layout(content, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapMode(wrap));
        layout.setTextOption(option);
        layout.beginLayout();
        for (int i = 0; i < lines - 1; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(room);
            start = line.textStart() + line.textLength();
        }
        layout.endLayout();
    }
    const QString rest = content.mid(start).trimmed();
    const QString ellipsis(QChar(0x2026));
    QString shown = metrics.elidedText(rest, Qt::ElideRight, room);
    if (!shown.endsWith(ellipsis))
        return {};
    shown.chop(1);
    const qsizetype cut = shown.size();
    if (cut >= rest.size() || cut == 0 || !isWordChar(rest.at(cut)) || !isWordChar(rest.at(cut - 1)))
        return cut == 0 ? rest.section(QLatin1Char(' '), 0, 0) : QString();
    // Whole words before the cut on that line.
    const QStringList before = shown.left(cut).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (before.size() - 1 >= 2)
        return {};
    const qsizetype wordStart = shown.lastIndexOf(QRegularExpression(QStringLiteral("\\s"))) + 1;
    qsizetype wordEnd = cut;
    while (wordEnd < rest.size() && isWordChar(rest.at(wordEnd)))
        ++wordEnd;
    const QString word = rest.mid(wordStart, wordEnd - wordStart);
    return metrics.horizontalAdvance(word) <= kWholeWordWidth ? word : QString();
}

QString describeText(const QQuickItem *item)
{
    QStringList names;
    for (const QQuickItem *a = item; a && names.size() < 3; a = a->parentItem()) {
        if (!a->objectName().isEmpty())
            names.prepend(a->objectName());
    }
    const QString text = item->property("text").toString();
    return (names.isEmpty() ? QString() : names.join(QLatin1Char('/')) + QLatin1Char(' '))
           + QStringLiteral("«%1»").arg(text.size() > 40 ? text.left(40) + QChar(0x2026) : text);
}

// The text rules over the items under `roots`: no text cuts a word (cutWord) and none is drawn
// over another text or an icon near it in the item tree. The first fault, or nothing.
QString textLayoutFault(const QList<QQuickItem *> &roots, const QRectF &window)
{
    struct Shown {
        QQuickItem *item;
        QRectF glyphs;
        bool text;
    };
    QList<Shown> shown;
    for (QQuickItem *r : roots) {
        QList<QQuickItem *> all = itemsUnder(r);
        all.prepend(r);
        for (QQuickItem *i : std::as_const(all)) {
            if (!i->isVisible() || drawnOpacity(i) < 0.05)
                continue;
            const bool text = isShownText(i);
            if (!text && !isIcon(i))
                continue;
            const QRectF seen = visibleSceneRect(i) & window;
            if (seen.width() < 1 || seen.height() < 1)
                continue; // scrolled out of its list
            if (text) {
                const QString word = cutWord(i);
                if (!word.isEmpty())
                    return describeText(i) + QStringLiteral(" cuts the word «%1»").arg(word);
            }
            const QRectF glyphs = text ? glyphSceneRect(i, drawableSceneRect(i, window)) : seen;
            if (glyphs.width() >= 1 && glyphs.height() >= 1)
                shown.append({i, glyphs, text});
        }
    }
    for (qsizetype a = 0; a < shown.size(); ++a) {
        if (!shown.at(a).text)
            continue;
        for (qsizetype b = 0; b < shown.size(); ++b) {
            if (a == b || (shown.at(b).text && b < a))
                continue;
            const QRectF common = shown.at(a).glyphs & shown.at(b).glyphs;
            if (common.width() <= 1.5 || common.height() <= 1.5)
                continue;
            const int distance = treeDistance(shown.at(a).item, shown.at(b).item);
            if (distance < 0 || distance > 5)
                continue;
            return describeText(shown.at(a).item) + QStringLiteral(" is drawn over ")
                   + (shown.at(b).text ? describeText(shown.at(b).item)
                                       : QStringLiteral("the icon ") + describe(shown.at(b).item));
        }
    }
    return {};
}

} // namespace

QQuickItem *AppWindowFixture::inputItemAt(QPointF scenePoint) const
{
    return m_window ? topmostAt(m_window->contentItem(), scenePoint) : nullptr;
}

bool AppWindowFixture::checkLayout(const QString &screen)
{
    if (!m_window)
        return false;
    // A sheet on its way in or out is looked at once it has come to rest, as a person does, and
    // the scene as it is drawn: items shown just now are placed by their rows and columns only
    // when the next frame is prepared.
    waitSettled(*this);
    // A busy machine may take seconds over a frame: the wait ends as soon as one is drawn.
    (void)waitFrameDrawn(m_window, 10000);
    // What came in meanwhile (a list's rows, a text that wrapped anew) is placed by the layouts'
    // next polish, on a busy machine long after the frame above: the scene is looked at as the
    // next frame draws it, its due polish done now, parents before their children (a list's
    // polish makes its new rows, which are then placed in their turn).
    for (int pass = 0; pass < 4; ++pass) {
        const auto shown = itemsUnder(m_window->contentItem());
        for (QQuickItem *i : shown)
            i->ensurePolished();
    }
    QQuickItem *root = m_window->contentItem();
    // With a modal popup open, only the popups can be reached.
    QList<QQuickItem *> roots{root};
    const auto all = itemsUnder(root);
    for (QQuickItem *i : all) {
        if (isOverlay(i) && i->isVisible()) {
            QList<QQuickItem *> popups;
            bool modal = false;
            const auto kids = i->childItems();
            for (QQuickItem *k : kids) {
                if (isPopupItem(k) && k->isVisible()) {
                    popups.append(k);
                    const QObject *popup = k->parent();
                    modal = modal || (popup && popup->property("modal").toBool());
                }
            }
            if (modal)
                roots = popups;
        }
    }
    QList<QQuickItem *> items;
    for (QQuickItem *r : std::as_const(roots))
        collectInputItems(r, items);
    const QRectF windowRect(0, 0, m_window->width(), m_window->height());
    for (QQuickItem *i : std::as_const(items)) {
        if (i == root)
            continue;
        const QString what = screen + QStringLiteral(": ") + describe(i);
        if (i->width() <= 0 || i->height() <= 0) {
            m_error = what + QStringLiteral(" has no size (%1x%2)").arg(i->width()).arg(i->height());
            return false;
        }
        const QRectF seen = visibleSceneRect(i);
        if (seen.isEmpty())
            continue; // scrolled out of its list
        if (!windowRect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(seen)) {
            m_error = what
                      + QStringLiteral(" lies outside the window (%1,%2 %3x%4 in %5x%6)")
                            .arg(seen.x())
                            .arg(seen.y())
                            .arg(seen.width())
                            .arg(seen.height())
                            .arg(m_window->width())
                            .arg(m_window->height());
            return false;
        }
        QQuickItem *found = inputItemAt(seen.center());
        if (found != i && !i->isAncestorOf(found) && !passingOver(found)) {
            m_error = what + QStringLiteral(" is covered by ")
                      + (found ? describe(found) : QStringLiteral("nothing that takes input"));
            return false;
        }
    }
    const QString textFault = textLayoutFault(roots, windowRect);
    if (!textFault.isEmpty()) {
        m_error = screen + QStringLiteral(": ") + textFault;
        return false;
    }
    return checkIconsDrawn(screen);
}

bool AppWindowFixture::checkIconsDrawn(const QString &screen)
{
    const QString glyph = glyphIconUnder(m_window->contentItem());
    if (glyph.isEmpty())
        return true;
    m_error = screen + QStringLiteral(": ") + glyph;
    return false;
}
} // namespace verta::testing
