#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace verta::presentation {

// Pixel sizes of the rendered body: paragraphs, and headings of levels 1, 2 and 3 (deeper levels
// take the paragraph size).
struct NewsMarkdownStyle {
    int bodyPixelSize = 16;
    int heading1PixelSize = 24;
    int heading2PixelSize = 22;
    int heading3PixelSize = 16;
    QColor linkColor; // the document's own when invalid
};

// A news body as rich text for a read-only text view: bare addresses become links first, then
// the Markdown (GitHub dialect, raw HTML shown as text) is laid out with the style's sizes.
QString renderNewsMarkdownHtml(const QString &markdown, const NewsMarkdownStyle &style = {});

// What a tap on a link of a news body does.
struct NewsLinkTap {
    enum class Action {
        Nothing,     // an empty target
        Open,        // an http, https or mailto address: opened by the desktop
        Unsupported, // anything else: a snack bar names it
    };
    Action action = Action::Nothing;
    QString url; // the address to open
};
NewsLinkTap classifyNewsLinkTap(const QString &target);

// A news body for QML: set `markdown` (and the sizes); bind a rich-text view to `html` and call
// activateLink() from its link signal; an allowed link goes to the application container's
// urlOpenerProvider. Snack bars come back through `message`.
class NewsMarkdownRenderer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY htmlChanged)
    Q_PROPERTY(int bodyPixelSize READ bodyPixelSize WRITE setBodyPixelSize NOTIFY htmlChanged)
    Q_PROPERTY(QVariantList headingPixelSizes READ headingPixelSizes WRITE setHeadingPixelSizes NOTIFY htmlChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY htmlChanged)
    Q_PROPERTY(QString html READ html NOTIFY htmlChanged)

public:
    explicit NewsMarkdownRenderer(QObject *parent = nullptr);

    QString markdown() const { return m_markdown; }
    void setMarkdown(const QString &markdown);
    int bodyPixelSize() const { return m_style.bodyPixelSize; }
    void setBodyPixelSize(int size);
    QVariantList headingPixelSizes() const;
    void setHeadingPixelSizes(const QVariantList &sizes);
    QColor linkColor() const { return m_style.linkColor; }
    void setLinkColor(const QColor &color);
    QString html() const;

    // A tapped link: nothing for an empty target; an http, https or mailto address is opened by
    // the desktop ("Не удалось открыть ссылку" when it refuses); anything else gives
    // "Ссылка не поддерживается: " and the target.
    Q_INVOKABLE void activateLink(const QString &target);

Q_SIGNALS:
    void htmlChanged();
    void message(const QString &text, int durationMs);

private:
    void render();

    QString m_markdown;
    NewsMarkdownStyle m_style;
    mutable QString m_html;
    mutable bool m_dirty = true;
};

} // namespace verta::presentation
