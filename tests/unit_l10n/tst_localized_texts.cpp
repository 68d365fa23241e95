/*
 * Checks the Russian, Kazakh and English texts against the expected tables of text_table, both
 * straight from lookupAppLocalizations() and through the QML object that LocaleFixture exposes. A
 * slot ending in _data lays out rows, and the slot of the same name runs once for each row and
 * fetches its columns by name. In the tests that compare the QML object's texts,
 * completeOnboardingWithLocale() has to come before the reading, because it sets the language the
 * object shows. Further tests compare the names in the tables with the object's members, and cover
 * the matching of locale codes and the texts of the theme choices.
 */
#include <QtTest>

#include "core/locale/l10n_singleton.h"
#include "l10n/app_localizations.h"
#include "locale_fixture.h"
#include "localized_text_table.h"
#include "presentation/theme/app_theme_manager.h"
#include "presentation/theme/theme_choice_l10n.h"
#include "test_registry.h"

#include <QMetaMethod>
#include <stdexcept>

using namespace verta;
using namespace verta::l10n;

namespace {
// Anything but "ru" and "kk" falls through to the English text, so a mistyped language code gives
// English, not an error. The result is one of the three pointers passed in, without a copy.
const char *pick(const char *ru, const char *kk, const char *en, const QString &lang)
{
    return lang == QLatin1String("ru") ? ru : lang == QLatin1String("kk") ? kk : en;
}

// Calls a parameterised text of the QML object by name with one argument.
QString invokeText(QObject *object, const char *name, const QVariant &argument)
{
    const QMetaObject *meta = object->metaObject();
    // Starting at methodOffset() limits the search to methods declared by the object's own class;
    // inherited ones, such as QObject's deleteLater(), are passed over.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // name() returns a QByteArray, so this compares the characters and not the pointers. The
        // parameter count also has to match, so an overload with no or two parameters is skipped.
        if (method.name() != name || method.parameterCount() != 1)
            continue;
        // The argument is converted to what the method declares: int for an int parameter, QString
        // for anything else. The direct connection runs the method at once, so result is filled
        // when invoke() returns; a queued call could not deliver a return value.
        QString result;
        bool ok = false;
        if (method.parameterType(0) == QMetaType::Int)
            ok = method.invoke(object, Qt::DirectConnection, Q_RETURN_ARG(QString, result),
                               Q_ARG(int, argument.toInt()));
        else
            ok = method.invoke(object, Qt::DirectConnection, Q_RETURN_ARG(QString, result),
                               Q_ARG(QString, argument.toString()));
        // A failed call and a missing method give two different markers. insertedTexts() fails on
        // either, as neither equals the expected text, while qmlObjectCoversEveryText() looks for
        // the missing method alone.
        return ok ? result : QStringLiteral("<invoke failed>");
    }
    return QStringLiteral("<no such method>");
}
} // namespace

class TstLocalizedTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plainTexts_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("lang");
        // A row carries the index of the table entry instead of its texts. plainTexts() can then
        // use the whole entry, member pointer included, without registering a type for test data.
        // The test name joins getter and language, so a failure says which text is wrong.
        for (int i = 0; i < int(std::size(text_table::kPlainTexts)); ++i)
            for (const char *lang : {"ru", "kk", "en"})
                QTest::addRow("%s/%s", text_table::kPlainTexts[i].getter, lang) << i << QString::fromLatin1(lang);
    }

    // Each text in each language, from the localisation and from the QML object showing it.
    void plainTexts()
    {
        QFETCH(int, row);
        QFETCH(QString, lang);
        const text_table::PlainTextRow &r = text_table::kPlainTexts[row];
        const QString expected = QString::fromUtf8(pick(r.ru, r.kk, r.en, lang));

        // r.read points to a const member function of AppLocalizations. The outer brackets are
        // needed because a call binds tighter than .* does.
        QCOMPARE((lookupAppLocalizations(lang).*r.read)(), expected);

        verta::testing::LocaleFixture fixture;
        fixture.controller().completeOnboardingWithLocale(lang);
        // The language is compared before the text, so a fixture left in another language fails
        // here and is not mistaken for a wrong translation.
        QCOMPARE(fixture.texts()->localeName(), lang);
        // The property is read by name, as QML would do it. An unknown name gives an invalid
        // QVariant, which becomes an empty string and so differs from any non-empty expected text.
        QCOMPARE(fixture.texts()->property(r.getter).toString(), expected);
    }

    void insertedTexts_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("lang");
        for (int i = 0; i < int(std::size(text_table::kInsertedTexts)); ++i)
            for (const char *lang : {"ru", "kk", "en"})
                QTest::addRow("%s/%s", text_table::kInsertedTexts[i].getter, lang) << i << QString::fromLatin1(lang);
    }

    // The value is inserted unchanged, at its place in each language.
    void insertedTexts()
    {
        QFETCH(int, row);
        QFETCH(QString, lang);
        const text_table::InsertedTextRow &r = text_table::kInsertedTexts[row];
        // The type name in the table picks the value: 503 for "int", otherwise a string with
        // markup, Cyrillic and guillemets. Escaping, stripping or re-encoding that string on the
        // way would make the comparison fail.
        const bool numeric = qstrcmp(r.argumentType, "int") == 0;
        const QVariant value = numeric ? QVariant(503) : QVariant(QStringLiteral("<b>Сбой «42»</b>"));
        // The expected text is the part before, the value, and the part after. With "До " and "
        // человек" the value 503 gives "До 503 человек"; a language that starts with the value has
        // an empty part before it.
        const QString expected = QString::fromUtf8(pick(r.ruBefore, r.kkBefore, r.enBefore, lang)) + value.toString()
                                 + QString::fromUtf8(pick(r.ruAfter, r.kkAfter, r.enAfter, lang));

        verta::testing::LocaleFixture fixture;
        fixture.controller().completeOnboardingWithLocale(lang);
        QCOMPARE(invokeText(fixture.texts(), r.getter, value), expected);
    }

    // The QML object offers exactly the texts of the table: nothing missing, nothing extra.
    void qmlObjectCoversEveryText()
    {
        // No language is chosen here, since the names come from the meta-object and do not depend
        // on it.
        verta::testing::LocaleFixture fixture;
        QStringList expected;
        for (const auto &r : text_table::kPlainTexts)
            expected << QString::fromLatin1(r.getter);
        QStringList properties;
        const QMetaObject *meta = fixture.texts()->metaObject();
        // Properties inherited from QObject, such as objectName, lie below propertyOffset(). The
        // two names skipped in the loop belong to the object but are not texts of the table, so
        // another property of that kind has to be added to the condition.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QString name = QString::fromLatin1(meta->property(i).name());
            if (name != QLatin1String("localeName") && name != QLatin1String("texts"))
                properties << name;
        }
        // Declaration order does not count, hence the sorting. Lists are compared and not sets, so
        // a getter entered twice in the table also shows as a difference.
        properties.sort();
        expected.sort();
        QCOMPARE(properties, expected);

        // The argument 1 suits both kinds of parameter, as 1 or as "1". What the call returns is
        // left to insertedTexts(); here the method just has to be found.
        for (const auto &r : text_table::kInsertedTexts)
            QVERIFY2(invokeText(fixture.texts(), r.getter, 1) != QLatin1String("<no such method>"), r.getter);
    }

    // Outside the localised getters every text is the Russian one in all three languages, in the
    // table and as the localisations deliver it; the list names only getters that exist.
    void unlistedTextsAreRussianInEveryLanguage()
    {
        QSet<QString> localised;
        for (const char *getter : text_table::kLocalisedGetters)
            localised.insert(QString::fromLatin1(getter));
        QSet<QString> known;
        // The three references are used side by side below, so a later lookup must leave the
        // result of an earlier one valid.
        const AppLocalizations &ru = lookupAppLocalizations(QStringLiteral("ru"));
        const AppLocalizations &kk = lookupAppLocalizations(QStringLiteral("kk"));
        const AppLocalizations &en = lookupAppLocalizations(QStringLiteral("en"));
        QStringList differing;
        for (const auto &r : text_table::kPlainTexts) {
            const QString getter = QString::fromLatin1(r.getter);
            // The name is recorded before localised getters are skipped. After the skip, each of
            // them would be missing from known and be reported as unknown at the end.
            known.insert(getter);
            if (localised.contains(getter))
                continue;
            const QString russian = (ru.*r.read)();
            if (qstrcmp(r.kk, r.ru) != 0 || qstrcmp(r.en, r.ru) != 0 || (kk.*r.read)() != russian
                || (en.*r.read)() != russian)
                differing << getter;
        }
        // The parts before and after the value are compared separately. A value that moves
        // therefore counts as a difference, even if the remaining words are the same.
        for (const auto &r : text_table::kInsertedTexts) {
            const QString getter = QString::fromLatin1(r.getter);
            known.insert(getter);
            if (localised.contains(getter))
                continue;
            if (qstrcmp(r.kkBefore, r.ruBefore) != 0 || qstrcmp(r.enBefore, r.ruBefore) != 0
                || qstrcmp(r.kkAfter, r.ruAfter) != 0 || qstrcmp(r.enAfter, r.ruAfter) != 0)
                differing << getter;
        }
        QVERIFY2(differing.isEmpty(), qPrintable(differing.join(QStringLiteral(", "))));
        // What is left after the subtraction are names in kLocalisedGetters without a row in
        // either table, for example after a getter was renamed in one place.
        const QSet<QString> unknown = localised - known;
        QVERIFY2(unknown.isEmpty(), qPrintable(QStringList(unknown.cbegin(), unknown.cend()).join(u", ")));
    }

    void kazakhCapacityPutsTheCountFirst()
    {
        QCOMPARE(lookupAppLocalizations(QStringLiteral("kk")).meetingRoomCapacity(QStringLiteral("8")),
                 QStringLiteral("8 адамға дейін"));
        QCOMPARE(lookupAppLocalizations(QStringLiteral("ru")).meetingRoomCapacity(QStringLiteral("8")),
                 QStringLiteral("До 8 человек"));
        QCOMPARE(lookupAppLocalizations(QStringLiteral("en")).meetingRoomCapacity(QStringLiteral("8")),
                 QStringLiteral("Up to 8 people"));
    }

    // The chat tile ends in Cyrillic "М" in Russian and Kazakh, in Latin "M" in English.
    void chatTileLastLetter()
    {
        // The two letters look alike on screen, so they are compared by code point. back() needs a
        // non-empty text.
        QCOMPARE(lookupAppLocalizations(QStringLiteral("ru")).homeTileChat().back(), QChar(0x041C));
        QCOMPARE(lookupAppLocalizations(QStringLiteral("kk")).homeTileChat().back(), QChar(0x041C));
        QCOMPARE(lookupAppLocalizations(QStringLiteral("en")).homeTileChat().back(), QChar(u'M'));
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("localeName");
        QTest::newRow("ru") << "ru"
                            << "ru";
        QTest::newRow("kk") << "kk"
                            << "kk";
        QTest::newRow("en") << "en"
                            << "en";
        // A region after "_" or "-" is ignored, and so is letter case: "kk_KZ" finds "kk" and "EN"
        // finds "en".
        QTest::newRow("region underscore") << "kk_KZ"
                                           << "kk";
        QTest::newRow("region dash") << "ru-RU"
                                     << "ru";
        QTest::newRow("upper case") << "EN"
                                    << "en";
    }

    void lookup()
    {
        QFETCH(QString, locale);
        QFETCH(QString, localeName);
        QCOMPARE(lookupAppLocalizations(locale).localeName(), localeName);
    }

    void lookupRefusesOtherLocales_data()
    {
        // These codes must raise an error and not fall back to one of the three languages, so
        // callers have to choose a fallback themselves.
        QTest::addColumn<QString>("locale");
        QTest::newRow("German") << "de";
        QTest::newRow("Hebrew (deprecated code)") << "iw";
        QTest::newRow("empty") << "";
        QTest::newRow("unknown") << "xx_YY";
    }

    void lookupRefusesOtherLocales()
    {
        QFETCH(QString, locale);
        try {
            lookupAppLocalizations(locale);
            QFAIL("no error for an unsupported locale");
        } catch (const std::invalid_argument &error) {
            // The message has to quote the refused code, so for "de" it contains "de" with its
            // quotation marks. An exception of another type is not caught here.
            QVERIFY2(QString::fromUtf8(error.what()).contains(QLatin1Char('"') + locale + QLatin1Char('"')),
                     error.what());
        }
    }

    void themeChoiceTexts_data()
    {
        QTest::addColumn<QString>("themeId");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        // The title is the same in the three languages; the subtitle has a text for each.
        struct Row {
            const char *id, *title, *ru, *kk, *en;
        };
        const Row rows[] = {
            {"brakmoor", "Brakmoor", "Тёмная витрина и золотой акцент", "Қараңғы витрина және алтын",
             "Dark showcase and gold accent"},
            {"ostrevan", "Ostrevan", "Тёплый оранжевый и песочный фон", "Жылы сары және құм", "Warm orange and sand"},
            {"pallumet", "Pallumet", "Зелень степи и земляные тона", "Дала жасылы және жер",
             "Steppe green and earth tones"},
            {"ulvenar", "Ulvenar", "Бирюза и морской свет", "Көгілдір және теңіз", "Teal and sea light"},
            {"nerrowin", "Nerrowin", "Бордо, золото, тёмный фон", "Бордо, алтын, қараңғы", "Burgundy, gold, dark base"},
            {"essardin", "Essardin", "Индустриальный синий", "Көк индустриялық", "Industrial blue"},
            {"zobrenna", "Zobrenna", "Хвойный зелёный и холмистый свет", "Жасыл және жұмсақ фон",
             "Pine green and soft hills"},
            {"ildrasse", "Ildrasse", "Холодный синий, тёмная база", "Суық көк, қараңғы", "Cold blue, dark base"},
        };
        // Eight themes in three languages make 24 rows; the ids outside the catalogue follow
        // separately.
        for (const Row &r : rows)
            for (const char *lang : {"ru", "kk", "en"})
                QTest::addRow("%s/%s", r.id, lang)
                    << r.id << lang << QString::fromUtf8(r.title)
                    << QString::fromUtf8(pick(r.ru, r.kk, r.en, QString::fromLatin1(lang)));
        // An id outside the catalogue still gets texts: unknown ones those of Brakmoor, and the
        // older "dark" those of Nerrowin. The titles thus agree with the theme that
        // normalizeAppThemeId() picks for the same id.
        QTest::newRow("unknown id/ru") << "carbon"
                                       << "ru"
                                       << "Brakmoor"
                                       << "Тёмная витрина и золотой акцент";
        QTest::newRow("empty id/en") << ""
                                     << "en"
                                     << "Brakmoor"
                                     << "Dark showcase and gold accent";
        QTest::newRow("older id/kk") << "dark"
                                     << "kk"
                                     << "Nerrowin"
                                     << "Бордо, алтын, қараңғы";
    }

    void themeChoiceTexts()
    {
        QFETCH(QString, themeId);
        QFETCH(QString, lang);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        const AppLocalizations &l10n = lookupAppLocalizations(lang);
        QCOMPARE(theme::ThemeChoiceL10n::themeChoiceTitle(l10n, themeId), title);
        QCOMPARE(theme::ThemeChoiceL10n::themeChoiceSubtitle(l10n, themeId), subtitle);

        // The static functions above receive the localisation from the caller, while the QML
        // object takes the id alone and uses the language set through the fixture. Both ways must
        // give the same pair of texts.
        verta::testing::LocaleFixture fixture;
        fixture.controller().completeOnboardingWithLocale(lang);
        QCOMPARE(fixture.texts()->themeChoiceTitle(themeId), title);
        QCOMPARE(fixture.texts()->themeChoiceSubtitle(themeId), subtitle);
    }
};

VERTA_TEST_CLASS(TstLocalizedTexts)
#include "tst_localized_texts.moc"
