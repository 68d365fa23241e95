#include <QtTest>

#include "presentation/theme/icon_font.h"

#include "glyph_icon_check.h"
#include "test_registry.h"

#include <QDirIterator>
#include <QFile>
#include <QRawFont>
#include <QRegularExpression>

using namespace verta;
using verta::theme::IconFont;

namespace {

struct Literal {
    QString file;
    int line = 0;
    QString text;
};

// The text of a QML or JavaScript string literal's body: its escapes (\uXXXX, \u{X...}, \xXX and
// the single-character ones) resolved, surrogate pairs joined.
QString unescaped(const QString &body)
{
    QString out;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= body.size()) {
            out.append(c);
            continue;
        }
        const QChar e = body.at(++i);
        if (e == QLatin1Char('u') && i + 1 < body.size() && body.at(i + 1) == QLatin1Char('{')) {
            const qsizetype end = body.indexOf(QLatin1Char('}'), i);
            const char32_t code = body.mid(i + 2, end - i - 2).toUInt(nullptr, 16);
            out.append(QString::fromUcs4(&code, 1));
            i = end;
        } else if (e == QLatin1Char('u')) {
            out.append(QChar(body.mid(i + 1, 4).toUShort(nullptr, 16)));
            i += 4;
        } else if (e == QLatin1Char('x')) {
            out.append(QChar(body.mid(i + 1, 2).toUShort(nullptr, 16)));
            i += 2;
        } else if (e == QLatin1Char('n')) {
            out.append(QLatin1Char('\n'));
        } else {
            out.append(e);
        }
    }
    return out;
}

// Every string literal of the application's QML and JavaScript sources, outside comments.
QList<Literal> sourceLiterals()
{
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\\\n]|\\\\.)*)\"|'((?:[^'\\\\\\n]|\\\\.)*)'"));
    QList<Literal> out;
    QDirIterator it(QStringLiteral(VERTA_SOURCE_DIR), {QStringLiteral("*.qml"), QStringLiteral("*.js")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (int n = 0; n < lines.size(); ++n) {
            QString line = lines.at(n);
            if (line.trimmed().startsWith(QLatin1String("//")) || line.trimmed().startsWith(QLatin1Char('*')))
                continue;
            // A line that compares with or builds a text of the data marks it so.
            if (line.contains(QLatin1String("// text, not an icon")))
                continue;
            auto matches = literal.globalMatch(line);
            while (matches.hasNext()) {
                const auto m = matches.next();
                const QString body = m.captured(1).isNull() ? m.captured(2) : m.captured(1);
                out.append({path.mid(QStringLiteral(VERTA_SOURCE_DIR).size() + 1), n + 1, unescaped(body)});
            }
        }
    }
    return out;
}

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

// The icon set: the font in the resources, its names, and no text glyph standing in for an icon
// in the application's QML.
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

    // Each icon is drawn from the set: no literal of the QML sources is a glyph standing in for one.
    void sourcesDrawNoGlyphIcons()
    {
        const QList<Literal> literals = sourceLiterals();
        QVERIFY(literals.size() > 1000);
        QStringList found;
        for (const Literal &l : literals) {
            if (drawsGlyphIcon(l.text))
                found.append(QStringLiteral("%1:%2 \"%3\"").arg(l.file).arg(l.line).arg(l.text));
        }
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("glyphs instead of icons (VIcon):\n") + found.join(u'\n')));
    }

    // Every icon a document names for the kit's icon (VIcon's `name`, an icon button's `iconName`)
    // is in the set: a name it lacks would draw nothing.
    void sourcesNameKnownIcons()
    {
        static const QRegularExpression named(
            QStringLiteral("(?:\\bVIcon\\s*\\{[^{}]*?\\bname|\\biconName|\\bicon)\\s*:\\s*\"([^\"]*)\""));
        QStringList unknown;
        int names = 0;
        QDirIterator it(QStringLiteral(VERTA_SOURCE_DIR), {QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            auto matches = named.globalMatch(text);
            while (matches.hasNext()) {
                const QString name = matches.next().captured(1);
                ++names;
                if (!name.isEmpty() && IconFont::codePoint(name) == 0)
                    unknown.append(file.fileName() + QStringLiteral(": ") + name);
            }
        }
        QVERIFY(names > 0);
        QVERIFY2(unknown.isEmpty(), qPrintable(QStringLiteral("icons the set lacks:\n") + unknown.join(u'\n')));
    }
};

VERTA_TEST_CLASS(TstIcons)
#include "tst_icons.moc"
