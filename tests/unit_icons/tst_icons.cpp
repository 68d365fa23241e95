#include <QtTest>

#include "presentation/theme/icon_font.h"

#include "glyph_icon_check.h"
#include "test_registry.h"

#include <QRawFont>
#include <QRegularExpression>

using namespace verta;
using verta::theme::IconFont;

namespace {

// A symbol that only an icon stands for when it leads or ends a label ("✎  Редактировать").
bool isIconSymbol(char32_t c)
{
    const auto category = QChar::category(c);
    return category == QChar::Symbol_Other || category == QChar::Other_PrivateUse
           || (category == QChar::Symbol_Math && c > 0x7f);
}

// A literal that draws an icon with a glyph: nothing but symbols, or a label led or ended by a
// word of symbols. A symbol inside a sentence is text.
bool drawsGlyphIcon(const QString &text)
{
    if (testing::isGlyphIcon(text))
        return true;
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return false;
    const auto symbolsOnly = [](const QString &word) {
        const auto codes = word.toUcs4();
        return std::all_of(codes.cbegin(), codes.cend(), [](char32_t c) { return isIconSymbol(c) || c == 0xfe0f; });
    };
    return symbolsOnly(words.first()) || symbolsOnly(words.last());
}

} // namespace

// The icon set: the font in the resources and its names; what counts as a text glyph standing in
// for an icon.
class TstIcons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fontHasTheNamedIcons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("codePoint");
        QTest::newRow("first name") << "10k" << 0xe951u;
        QTest::newRow("hang-up") << "call_end" << 0xe0b1u;
        QTest::newRow("prefix of another name") << "mic" << 0xe029u;
        QTest::newRow("longer name") << "mic_off" << 0xe02bu;
        QTest::newRow("meeting room") << "meeting_room" << 0xeb4fu;
        QTest::newRow("last name") << "zoom_out_map" << 0xe56bu;
        QTest::newRow("unknown") << "no_such_icon" << 0u;
        QTest::newRow("empty") << "" << 0u;
    }
    void fontHasTheNamedIcons()
    {
        QFETCH(QString, name);
        QFETCH(uint, codePoint);
        QCOMPARE(uint(IconFont::codePoint(name)), codePoint);
        QVERIFY(!IconFont::family().isEmpty());
        if (codePoint == 0)
            return;
        QRawFont raw(QStringLiteral(":/verta/icons/MaterialIcons-Regular.ttf"), 24);
        QVERIFY(raw.isValid());
        QVERIFY2(raw.supportsCharacter(codePoint), qPrintable(name));
    }

    void glyphIcon_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("icon");
        QTest::newRow("arrow") << QStringLiteral("\u2190") << true;
        QTest::newRow("check marks") << QStringLiteral("\u2713\u2713") << true;
        QTest::newRow("emoji with selector") << QStringLiteral("\u2709\uFE0F") << true;
        QTest::newRow("pictograph") << QString::fromUcs4(U"\U0001F4C5") << true;
        QTest::newRow("chevron") << QStringLiteral("\u203A") << true;
        QTest::newRow("spaced glyph") << QStringLiteral(" \u25BE  ") << true;
        QTest::newRow("word") << QStringLiteral("Стоп") << false;
        QTest::newRow("number") << QStringLiteral("12") << false;
        QTest::newRow("plus sign") << QStringLiteral("+7") << false;
        QTest::newRow("currency") << QStringLiteral("\u20BD") << false;
        QTest::newRow("dash") << QStringLiteral("\u2014") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("symbol in a sentence") << QStringLiteral("Удерживайте \u2261 и перетащите") << false;
    }
    void glyphIcon()
    {
        QFETCH(QString, text);
        QFETCH(bool, icon);
        QCOMPARE(testing::isGlyphIcon(text), icon);
    }

    void labelLedByGlyph_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("icon");
        QTest::newRow("led") << QStringLiteral("\u270E  Редактировать") << true;
        QTest::newRow("ended") << QStringLiteral("Далее \u2192") << true;
        QTest::newRow("emoji led") << QString::fromUcs4(U"\U0001F4F9 Видео") << true;
        QTest::newRow("inside") << QStringLiteral("Удерживайте \u2261 и перетащите") << false;
        QTest::newRow("bulleted line") << QStringLiteral("\u2022 Владелец продукта") << false;
        QTest::newRow("price") << QStringLiteral("Цена, \u20BD") << false;
    }
    void labelLedByGlyph()
    {
        QFETCH(QString, text);
        QFETCH(bool, icon);
        QCOMPARE(drawsGlyphIcon(text), icon);
    }
};

VERTA_TEST_CLASS(TstIcons)
#include "tst_icons.moc"
