/*
 * Renders news Markdown to HTML with fixed pixel sizes and a link style, and decides what a tapped
 * link does. The setters store a changed value and mark the cached HTML stale; html() renders
 * again through renderNewsMarkdownHtml() when it is next read. A tap goes through
 * classifyNewsLinkTap(), and activateLink() then opens the address, emits a message or does
 * nothing.
 */
#include "screens/news/controllers/news_markdown.h"

#include "core/utils/markdown_links.h"
#include "platform/launcher/url_launcher.h"
#include "platform/state/app_container.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <vector>

namespace verta::presentation {

QString renderNewsMarkdownHtml(const QString &markdown, const NewsMarkdownStyle &style)
{
    QTextDocument doc;
    // Bare addresses are made into Markdown links before parsing, so they become anchors and get
    // the link style below. MarkdownNoHTML keeps HTML tags in the news text from being interpreted
    // as markup.
    doc.setMarkdown(
        utils::linkifyBareUrlsInMarkdown(markdown),
        QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    struct Run {
        int position;
        int length;
        QTextCharFormat format;
    };
    std::vector<Run> runs;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        // The level is 0 for ordinary text. Levels 0 and 4 to 6 match no branch below, so they
        // take the body size and no added weight.
        const int level = block.blockFormat().headingLevel();
        int size = style.bodyPixelSize;
        if (level == 1)
            size = style.heading1PixelSize;
        else if (level == 2)
            size = style.heading2PixelSize;
        else if (level == 3)
            size = style.heading3PixelSize;
        // Every run of the block takes the size (the importer's own relative heading sizes go);
        // headings of the first three levels are semi-bold. Applied after the walk: a format
        // change may merge or split the runs.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            // Starting from the fragment's own format keeps its italics, bold and link target when
            // the edited copy is written back.
            QTextCharFormat format = fragment.charFormat();
            format.clearProperty(QTextFormat::FontSizeAdjustment);
            format.clearProperty(QTextFormat::FontPointSize);
            format.setProperty(QTextFormat::FontPixelSize, size);
            if (level >= 1 && level <= 3)
                format.setFontWeight(QFont::DemiBold);
            // Without a valid link colour, anchors keep the look the importer gave them.
            if (format.isAnchor() && style.linkColor.isValid()) {
                format.setForeground(style.linkColor);
                format.setFontUnderline(true);
            }
            runs.push_back({fragment.position(), fragment.length(), format});
        }
    }
    for (const Run &run : runs) {
        // Changing formats moves no text, so the recorded positions stay right even when fragments
        // merge or split. A run at position 5 with length 3 puts the anchor at 5 and the cursor at
        // 8, selecting characters 5 to 7.
        QTextCursor cursor(&doc);
        cursor.setPosition(run.position);
        cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(run.format);
    }
    return doc.toHtml();
}

NewsLinkTap classifyNewsLinkTap(const QString &target)
{
    if (target.isEmpty())
        return {};
    // Strict parsing makes a malformed address invalid instead of repairing it, so it ends as
    // Unsupported. An accepted one is returned percent-encoded, which lets activateLink() parse it
    // strictly again.
    const QUrl url(target, QUrl::StrictMode);
    // Only the schemes content may open; any other address, or none, is refused with a note.
    if (url.isValid() && launcher::isExternallyOpenableScheme(url.scheme()))
        return {NewsLinkTap::Action::Open, url.toString(QUrl::FullyEncoded)};
    return {NewsLinkTap::Action::Unsupported, QString()};
}

NewsMarkdownRenderer::NewsMarkdownRenderer(QObject *parent) : QObject(parent) {}

void NewsMarkdownRenderer::setMarkdown(const QString &markdown)
{
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    render();
}

void NewsMarkdownRenderer::setBodyPixelSize(int size)
{
    // A size of zero or less is ignored and the previous one stays.
    if (size == m_style.bodyPixelSize || size <= 0)
        return;
    m_style.bodyPixelSize = size;
    render();
}

QVariantList NewsMarkdownRenderer::headingPixelSizes() const
{
    return {m_style.heading1PixelSize, m_style.heading2PixelSize, m_style.heading3PixelSize};
}

void NewsMarkdownRenderer::setHeadingPixelSizes(const QVariantList &sizes)
{
    // Entries are read in the order of levels 1, 2, 3. A missing, non-numeric or non-positive
    // entry keeps its current size: [28, 0] over 24, 20, 18 gives 28, 20, 18. Working on a copy
    // allows one comparison and at most one htmlChanged for all three.
    NewsMarkdownStyle s = m_style;
    if (sizes.size() > 0 && sizes.at(0).toInt() > 0)
        s.heading1PixelSize = sizes.at(0).toInt();
    if (sizes.size() > 1 && sizes.at(1).toInt() > 0)
        s.heading2PixelSize = sizes.at(1).toInt();
    if (sizes.size() > 2 && sizes.at(2).toInt() > 0)
        s.heading3PixelSize = sizes.at(2).toInt();
    if (s.heading1PixelSize == m_style.heading1PixelSize && s.heading2PixelSize == m_style.heading2PixelSize
        && s.heading3PixelSize == m_style.heading3PixelSize)
        return;
    m_style = s;
    render();
}

void NewsMarkdownRenderer::setLinkColor(const QColor &color)
{
    if (color == m_style.linkColor)
        return;
    m_style.linkColor = color;
    render();
}

// Laid out when next read, so that setting several properties lays it out once.
void NewsMarkdownRenderer::render()
{
    m_dirty = true;
    Q_EMIT htmlChanged();
}

QString NewsMarkdownRenderer::html() const
{
    // This const getter fills the cache, so repeated reads between changes return m_html without
    // parsing again.
    if (m_dirty) {
        m_html = renderNewsMarkdownHtml(m_markdown, m_style);
        m_dirty = false;
    }
    return m_html;
}

void NewsMarkdownRenderer::activateLink(const QString &target)
{
    const NewsLinkTap tap = classifyNewsLinkTap(target);
    switch (tap.action) {
    case NewsLinkTap::Action::Nothing: return;
    case NewsLinkTap::Action::Open:
        // The opener reports failure through its result, and only then is the user told.
        if (!app::appContainer().read(launcher::urlOpenerProvider)->open(QUrl(tap.url, QUrl::StrictMode)))
            Q_EMIT message(QStringLiteral("Не удалось открыть ссылку"), 4000);
        return;
    case NewsLinkTap::Action::Unsupported:
        // The message shows the target as written in the text, since an unsupported tap carries an
        // empty url.
        Q_EMIT message(QStringLiteral("Ссылка не поддерживается: ") + target, 4000);
        return;
    }
}

} // namespace verta::presentation
