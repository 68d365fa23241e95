/*
 * Checks two text helpers: one turns bare web addresses in Markdown into links, the other builds a
 * map search address from the name of a place. Both are compared character for character with the
 * expected text, so the tables also fix what must stay untouched, such as fenced code, punctuation
 * and letter case.
 */
#include "core/utils/maps_url.h"
#include "core/utils/markdown_links.h"
#include "test_registry.h"

#include <QtTest>

using namespace verta::utils;

class TextUtilitiesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void linkifiesBareAddresses_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("linked");

        QTest::newRow("www at the end of a sentence") << "Подробности на www.example.kz."
                                                      << "Подробности на [www.example.kz](https://www.example.kz).";
        QTest::newRow("comma after the address, query kept")
            << "См. https://example.kz/a?b=1&c=2, там всё."
            << "См. [https://example.kz/a?b=1&c=2](https://example.kz/a?b=1&c=2), там всё.";
        // All six closing marks are taken off the address and put back behind the link. The ? goes
        // too, as no query follows it; in the row above, the ? inside the address stays.
        QTest::newRow("trailing marks cut one by one") << "Что это: http://example.kz/q?!..."
                                                       << "Что это: [http://example.kz/q](http://example.kz/q)?!...";
        QTest::newRow("capital scheme kept, no second scheme") << "HTTPS://EXAMPLE.KZ/Path"
                                                               << "[HTTPS://EXAMPLE.KZ/Path](HTTPS://EXAMPLE.KZ/Path)";
        QTest::newRow("capital www gets https") << "WWW.Example.kz"
                                                << "[WWW.Example.kz](https://WWW.Example.kz)";
        QTest::newRow("www inside an http address belongs to it") << "http://www.example.kz"
                                                                  << "[http://www.example.kz](http://www.example.kz)";
        QTest::newRow("address ends at brackets and blanks")
            << "(https://example.kz/x) и https://a.kz\tи"
            << "([https://example.kz/x](https://example.kz/x)) и [https://a.kz](https://a.kz)\tи";
        QTest::newRow("automatic link left alone") << "<https://example.kz>"
                                                   << "<https://example.kz>";
        QTest::newRow("link target left alone, its text linked") << "[https://a.kz](https://b.kz)"
                                                                 << "[[https://a.kz](https://a.kz)](https://b.kz)";
        QTest::newRow("two addresses in one line") << "www.a.kz и www.b.kz!"
                                                   << "[www.a.kz](https://www.a.kz) и [www.b.kz](https://www.b.kz)!";
        QTest::newRow("fenced block unchanged")
            << "до https://a.kz\n```\nhttps://b.kz\n```\nпосле www.c.kz"
            << "до [https://a.kz](https://a.kz)\n```\nhttps://b.kz\n```\nпосле [www.c.kz](https://www.c.kz)";
        // A fence without an end runs to the end of the text, so neither later address is linked.
        QTest::newRow("unclosed fence protects the rest")
            << "https://a.kz\n```\nhttps://b.kz\nwww.c.kz"
            << "[https://a.kz](https://a.kz)\n```\nhttps://b.kz\nwww.c.kz";
        QTest::newRow("code span of single backticks is linked") << "`открой https://a.kz сейчас`"
                                                                 << "`открой [https://a.kz](https://a.kz) сейчас`";
        // Looks like an address but is none: ftp stands alone and http:/x has one slash.
        QTest::newRow("no address: unchanged") << "Просто *текст*, без ссылок: ftp или http:/x."
                                               << "Просто *текст*, без ссылок: ftp или http:/x.";
        QTest::newRow("empty") << ""
                               << "";
        // Six backticks are an opening and a closing fence with nothing between them, the shortest
        // fenced block.
        QTest::newRow("fence only") << "``````"
                                    << "``````";
    }
    void linkifiesBareAddresses()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, linked);
        QCOMPARE(linkifyBareUrlsInMarkdown(markdown), linked);
    }

    void buildsMapSearchAddresses_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("url");
        // Letters are encoded as UTF-8 bytes, so А becomes %D0%90, and a blank becomes %20, not a
        // plus sign.
        QTest::newRow("trimmed, comma and blanks encoded")
            << "  Алматы, ул. Абая 10  "
            << "https://yandex.ru/maps/?text=%D0%90%D0%BB%D0%BC%D0%B0%D1%82%D1%8B%2C%20%D1%83%D0%BB.%20%D0%90%D0%B1%D0%B0%D1%8F%2010";
        // The encoded marks have a meaning in an address: a raw & would start another parameter
        // and a raw # would cut the search text off.
        QTest::newRow("URI-component marks kept, others encoded")
            << "a-b_c.d!e~f*g'h(i)j&k=l/m?n#o+p"
            << "https://yandex.ru/maps/?text=a-b_c.d!e~f*g'h(i)j%26k%3Dl%2Fm%3Fn%23o%2Bp";
        // With nothing left after trimming, the text parameter is dropped altogether instead of
        // being sent empty.
        QTest::newRow("blank") << " \t "
                               << "https://yandex.ru/maps/";
        QTest::newRow("empty") << ""
                               << "https://yandex.ru/maps/";
    }
    void buildsMapSearchAddresses()
    {
        QFETCH(QString, place);
        QFETCH(QString, url);
        QCOMPARE(yandexMapsSearchUrl(place), url);
        // Tests the expected literal itself: strict parsing rejects characters that should have
        // been encoded, so a mistyped table entry is caught as well.
        QVERIFY(QUrl(url, QUrl::StrictMode).isValid());
    }
};

VERTA_TEST_CLASS(TextUtilitiesTest)
#include "tst_text_utilities.moc"
