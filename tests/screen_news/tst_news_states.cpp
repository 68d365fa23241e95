#include <QtTest>

#include "core/network/network_providers.h"
#include "features/events/data/events_providers.h"
#include "features/news/data/news_providers.h"
#include "presentation/news/news_list_screen_state.h"
#include "presentation/news/news_markdown.h"
#include "presentation/news/news_reminder_banner_state.h"

#include "test_registry.h"

#include <QJsonObject>
#include <QTextDocument>

using namespace verta;
using namespace verta::presentation;

namespace {

news::DirectusNewsItem item(const QString &id, const QString &author = QString())
{
    return news::DirectusNewsItem::fromJson(
        QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("title"), QStringLiteral("Новость ") + id},
                    {QStringLiteral("author"), author}});
}

} // namespace

// The parts of the news screens that need no window: the list's choice of body, the chips
// without their data, the feed signature and the Markdown body's layout and links.
class TstNewsStates : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A list read while the content server's address is missing shows the configuration
    // message with the broken-link mark; an event filter whose events are not loaded shows the
    // raw id and its sheet only "Все мероприятия"; a member id without a label is "Автор".
    void listWithoutConfigurationOrEvents()
    {
        const QString uuid = QStringLiteral("c41e9f2b-83d7-4a05-b6e2-95f1d0c8a3e7");
        state::ProviderContainer container({
            network::directusConfigProvider.overrideWithValue(config::DirectusConfig()),
            network::connectivityListProvider.overrideWithValue(network::ConnectivityReport{network::ConnectionKind::Wifi}),
            news::publishedDirectusNewsProvider.overrideWithValue(QList<news::DirectusNewsItem>{item("1", uuid)}),
            news::newsAuthorLabelsProvider.overrideWithValue(news::NewsAuthorLabels()),
            events::publishedDirectusEventsProvider.overrideWithValue(state::AsyncValue<QList<events::DirectusEvent>>::loading()),
            news::newsListFilterProvider.overrideWithValue(
                news::NewsListFilter{false, QStringLiteral("77"), uuid}),
        });
        NewsListScreenState list(container);
        QCOMPARE(list.status(), QStringLiteral("error"));
        QCOMPARE(list.errorMessage(), QStringLiteral("Не задан DIRECTUS_URL. Запустите с -DDIRECTUS_URL=..."));
        QVERIFY(!list.errorConfigured());
        QCOMPARE(list.eventChipLabel(), QStringLiteral("Мероприятие: 77"));
        QCOMPARE(list.eventOptions().size(), 1);
        QCOMPARE(list.eventOptions().first().toMap().value(QStringLiteral("label")).toString(),
                 QStringLiteral("Все мероприятия"));
        QCOMPARE(list.authorChipLabel(), QStringLiteral("Автор: Автор"));
        QVERIFY(!list.allSelected());

        // A blank choice clears the field; the others stay.
        list.chooseEvent(QStringLiteral("   "));
        QCOMPARE(container.read(news::newsListFilterProvider).eventId, std::optional<QString>());
        QCOMPARE(container.read(news::newsListFilterProvider).author, std::optional<QString>(uuid));
        list.chooseAuthor(QStringLiteral("  Фотослужба "));
        QCOMPARE(container.read(news::newsListFilterProvider).author, std::optional<QString>(QStringLiteral("Фотослужба")));
    }

    void feedSignature_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("signature");
        QTest::newRow("by character codes, not numbers") << QStringList{"9", "10", "2"} << "10,2,9";
        QTest::newRow("order does not matter") << QStringList{"b", "a", "C"} << "C,a,b";
        QTest::newRow("one") << QStringList{"42"} << "42";
        QTest::newRow("none") << QStringList{} << "";
    }
    void feedSignature()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, signature);
        QCOMPARE(NewsReminderBannerState::feedSignature(ids), signature);
    }

    // Headings take the theme's three sizes, paragraphs the body size; bare addresses become
    // links; raw HTML stays text.
    void markdownLayout()
    {
        NewsMarkdownStyle style;
        style.bodyPixelSize = 17;
        style.linkColor = QColor(QStringLiteral("#ffb300"));
        const QString html = renderNewsMarkdownHtml(
            QStringLiteral("# Один\n\n## Два\n\n### Три\n\nАбзац на https://brakmoor.example/a и <b>тег</b>."), style);
        QVERIFY2(html.contains(QStringLiteral("font-size:24px")), qPrintable(html));
        QVERIFY(html.contains(QStringLiteral("font-size:22px")));
        QVERIFY(html.contains(QStringLiteral("font-size:16px")));
        QVERIFY(html.contains(QStringLiteral("font-size:17px")));
        QVERIFY(html.contains(QStringLiteral("href=\"https://brakmoor.example/a\"")));
        QVERIFY(html.contains(QStringLiteral("color:#ffb300")));
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;")));
        QVERIFY(!html.contains(QStringLiteral("<b>")));

        QTextDocument doc;
        doc.setHtml(html);
        const QStringList lines = doc.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), QStringLiteral("Один"));
        QVERIFY(lines.last().contains(QStringLiteral("<b>тег</b>")));
    }
};

VERTA_TEST_CLASS(TstNewsStates)
#include "tst_news_states.moc"
