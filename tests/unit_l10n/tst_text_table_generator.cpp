/*
 * Runs the Python generator as a separate process on small JSON tables and judges it by exit code,
 * error output and the files it leaves. writeTable() puts the JSON into a temporary directory, and
 * generate() passes it on with the two templates and an output directory and returns a Run. Faulty
 * tables must end with code 1 and no output directory; a sound one must end with code 0, silent
 * error output and four files, which a second run leaves untouched. Interpreter, script and
 * template paths are macros that the build has to define as string literals.
 */
#include <QtTest>

#include "test_registry.h"

#include <QProcess>
#include <QTemporaryDir>

// The build-time generator of the localised texts: a faulty table stops the build with a message
// naming the key, and writes nothing.

namespace {
// The initial -1 stands for a process that did not start, crashed or ran out of time. It equals
// neither the 0 nor the 1 the tests expect, so such a run fails them without a check of its own.
struct Run {
    int exitCode = -1;
    QString errors;
};

Run generate(const QString &table, const QString &outputDir)
{
    QProcess process;
    // The arguments go to the process as a list and not through a shell, so paths with blanks need
    // no quoting.
    process.start(QStringLiteral(VERTA_PYTHON),
                  {QStringLiteral(VERTA_TEXTS_GENERATOR), QStringLiteral("--table"), table,
                   QStringLiteral("--texts-template"), QStringLiteral(VERTA_TEXTS_TEMPLATE),
                   QStringLiteral("--singleton-template"), QStringLiteral(VERTA_SINGLETON_TEMPLATE),
                   QStringLiteral("--output"), outputDir});
    // waitForFinished() also returns false when the program could not be started. After 60 seconds
    // the run is given up, and the QProcess destructor kills what is still running.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// Returns an empty path if the file cannot be opened or the write is short, which callers can
// test. The file is closed on return, so its content is flushed before the generator reads it. It
// lives as long as dir, which must therefore outlast the run.
QString writeTable(const QTemporaryDir &dir, const QByteArray &json)
{
    const QString path = dir.filePath(QStringLiteral("texts.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size())
        return {};
    return path;
}

const char *const kOutputs[] = {"app_localizations.h", "app_localizations_texts.cpp", "l10n_singleton.h",
                                "l10n_singleton_texts.cpp"};
} // namespace

class TstTextTableGenerator : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusesFaultyTables_data()
    {
        QTest::addColumn<QByteArray>("table");
        // Each fault is the message from the key onwards; refusesFaultyTables() puts the path of
        // the table in front. It is searched for within the error output, so the message may go on
        // after it.
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("language missing") << QByteArray(R"({"homeTitle": {"ru": "Главная", "en": "Home"}})")
                                          << QStringList{QStringLiteral("homeTitle: no \"kk\" text")};
        QTest::newRow("language empty") << QByteArray(R"({"homeTitle": {"ru": "Главная", "kk": "", "en": "Home"}})")
                                        << QStringList{
                                               QStringLiteral("homeTitle: the \"kk\" text must be a non-empty string")};
        // The three required languages are present and "kz" comes on top, so the fault is the
        // unknown field and not a missing text.
        QTest::newRow("language misspelt")
            << QByteArray(R"({"homeTitle": {"ru": "Главная", "kk": "Басты бет", "en": "Home", "kz": "Басты"}})")
            << QStringList{QStringLiteral("homeTitle: unknown field(s) kz")};
        // A name in braces has to be declared under "params", and this entry has none. The
        // generator must refuse it and not print the braces as plain text.
        QTest::newRow("value not declared")
            << QByteArray(R"({"signOutError": {"ru": "Ошибка: {errorText}", "kk": "Қате", "en": "Error"}})")
            << QStringList{QStringLiteral("signOutError: \"ru\": \"{errorText}\" is not one of its params")};
        // A declared value has to appear exactly once in each language. Here Kazakh has it 0
        // times, and in the next row English has it twice.
        QTest::newRow("value left out in one language")
            << QByteArray(
                   R"({"capacity": {"params": {"seatCount": "int"},)"
                   R"( "ru": "До {seatCount} человек", "kk": "адамға дейін", "en": "Up to {seatCount} people"}})")
            << QStringList{QStringLiteral("capacity: \"kk\": \"{seatCount}\" must appear once, appears 0 times")};
        QTest::newRow("value twice") << QByteArray(
            R"({"capacity": {"params": {"seatCount": "int"},)"
            R"( "ru": "До {seatCount} человек", "kk": "{seatCount} адамға дейін", "en": "{seatCount} up to {seatCount}"}})")
                                     << QStringList{QStringLiteral(
                                            "capacity: \"en\": \"{seatCount}\" must appear once, appears 2 times")};
        // Names are matched with their case: {seatcount} is not the declared seatCount and is
        // reported as an undeclared name.
        QTest::newRow("value misspelt in one language")
            << QByteArray(
                   R"({"capacity": {"params": {"seatCount": "int"},)"
                   R"( "ru": "До {seatcount} человек", "kk": "{seatCount} адамға дейін", "en": "Up to {seatCount} people"}})")
            << QStringList{QStringLiteral("capacity: \"ru\": \"{seatcount}\" is not one of its params")};
        // A single brace opens a value and has to be closed. A brace meant as text is doubled, as
        // in the sound table of writesSoundTables().
        QTest::newRow("unmatched brace")
            // (moc miscounts an unmatched brace in a raw string literal)
            << QByteArray("{\"capacity\": {\"params\": {\"seatCount\": \"int\"},"
                          " \"ru\": \"До {seatCount человек\", \"kk\": \"{seatCount} адамға дейін\","
                          " \"en\": \"Up to {seatCount} people\"}}")
            << QStringList{QStringLiteral("capacity: \"ru\": unmatched \"{\"")};
        QTest::newRow("unknown value type")
            << QByteArray(R"({"capacity": {"params": {"seatCount": "double"},)"
                          R"( "ru": "До {seatCount}", "kk": "{seatCount} дейін", "en": "Up to {seatCount}"}})")
            << QStringList{QStringLiteral("capacity: param \"seatCount\" has type \"double\"")};
        // Many JSON parsers accept a repeated key and keep the last value, so "Home page" would
        // silently replace "Home". The repetition has to be reported instead.
        QTest::newRow("key twice") << QByteArray(
            R"({"homeTitle": {"ru": "Главная", "kk": "Басты бет", "en": "Home"},)"
            R"( "homeTitle": {"ru": "Главная", "kk": "Басты бет", "en": "Home page"}})")
                                   << QStringList{QStringLiteral("\"homeTitle\" is written twice")};
        // QML does not accept property names that begin with a capital letter, so such a key could
        // not become a property.
        QTest::newRow("key not a QML property name")
            << QByteArray(R"({"HomeTitle": {"ru": "Главная", "kk": "Басты бет", "en": "Home"}})")
            << QStringList{QStringLiteral("HomeTitle: a key must be a lowerCamelCase identifier")};
        // localeName is a property the QML object has besides the texts, so a text of that name
        // would clash with it.
        QTest::newRow("key taken by the QML object")
            << QByteArray(R"({"localeName": {"ru": "ru", "kk": "kk", "en": "en"}})")
            << QStringList{QStringLiteral("localeName: the name is taken")};
        // The comma after the last member is what makes this invalid JSON.
        QTest::newRow("not JSON") << QByteArray(R"({"homeTitle": {"ru": "Главная", "kk": "Басты бет", "en": "Home",}})")
                                  << QStringList{QStringLiteral("not valid JSON")};
        // Two faulty entries surround a sound one. One run must name both faults, so that they can
        // be corrected together, and must not mention homeSignOut.
        QTest::newRow("every fault at once")
            << QByteArray(R"({"homeTitle": {"ru": "Главная", "en": "Home"},)"
                          R"( "homeSignOut": {"ru": "Выйти", "kk": "Шығу", "en": "Sign out"},)"
                          R"( "homeChooseSection": {"ru": "Выберите раздел", "kk": "Бөлімді таңдаңыз"}})")
            << QStringList{QStringLiteral("homeTitle: no \"kk\" text"),
                           QStringLiteral("homeChooseSection: no \"en\" text")};
    }

    void refusesFaultyTables()
    {
        QFETCH(QByteArray, table);
        QFETCH(QStringList, faults);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString tablePath = writeTable(dir, table);
        QVERIFY(!tablePath.isEmpty());
        const QString output = dir.filePath(QStringLiteral("out"));

        const Run run = generate(tablePath, output);
        // The code is compared with 1 and not merely with "not 0", so a run that ended in -1 does
        // not pass for a refusal.
        QCOMPARE(run.exitCode, 1);
        for (const QString &fault : faults)
            QVERIFY2(run.errors.contains(tablePath + QStringLiteral(": ") + fault), qPrintable(run.errors));
        QVERIFY2(!run.errors.contains(QStringLiteral("homeSignOut")), qPrintable(run.errors));
        // The output directory did not exist before the run and must not exist after it, so the
        // table has to be checked as a whole before anything is created.
        QVERIFY(!QFileInfo::exists(output));
    }

    // A sound table gives the four files; the texts come out as C++ literals, inserted values as
    // arguments; an unchanged table rewrites nothing, so nothing is recompiled.
    void writesSoundTables()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // In JSON: a text with quotes, a backslash and literal braces, and one with a line break.
        const QString tablePath = writeTable(
            dir, QByteArray(
                     "{\"homeTitle\": {\"ru\": \"Главная\", \"kk\": \"Басты бет\", \"en\": \"Home\"},\n"
                     " \"quoted\": {\"ru\": \"«Войти» \\\"x\\\" \\\\ {{y}}\", \"kk\": \"a\\nb\", \"en\": \"c\"},\n"
                     " \"capacity\": {\"params\": {\"seatCount\": \"int\"}, \"ru\": \"До {seatCount} человек\",\n"
                     "   \"kk\": \"{seatCount} адамға дейін\", \"en\": \"Up to {seatCount}\"},\n"
                     " \"signOutError\": {\"params\": {\"errorText\": \"QString\"}, \"ru\": \"Ошибка: {errorText}\",\n"
                     "   \"kk\": \"Қате: {errorText}\", \"en\": \"{errorText}\"}}\n"));
        const QString output = dir.filePath(QStringLiteral("out"));

        const Run first = generate(tablePath, output);
        // Besides the exit code, the error output has to be empty, so even a warning on a sound
        // table fails the test.
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.errors, QString());

        QFile texts(output + QStringLiteral("/app_localizations_texts.cpp"));
        QVERIFY(texts.open(QIODevice::ReadOnly));
        const QString code = QString::fromUtf8(texts.readAll());
        // The text passes through two kinds of escaping: the JSON one is undone, the C++ one is
        // applied. Quotes and backslash come out escaped again, {{y}} becomes {y}, and the
        // Cyrillic letters stay as they are.
        QVERIFY2(code.contains(QStringLiteral("return QStringLiteral(\"«Войти» \\\"x\\\" \\\\ {y}\");")),
                 qPrintable(code));
        // The line break has to come out as a backslash and an n, because a real one inside the
        // literal would not compile.
        QVERIFY2(code.contains(QStringLiteral("return QStringLiteral(\"a\\nb\");")), qPrintable(code));
        // An int parameter is passed by value, a QString parameter by const reference.
        QVERIFY(code.contains(QStringLiteral("QString AppLocalizations::capacity(int seatCount) const")));
        // Kazakh has nothing before the value, so the expression starts with the number and has no
        // empty literal in front.
        QVERIFY(
            code.contains(QStringLiteral("return QString::number(seatCount) + QStringLiteral(\" адамға дейін\");")));
        QVERIFY(
            code.contains(QStringLiteral("QString AppLocalizations::signOutError(const QString &errorText) const")));
        // The English text consists of the value alone, so the argument is returned with nothing
        // joined to it.
        QVERIFY(code.contains(QStringLiteral("return errorText;")));

        QFile singleton(output + QStringLiteral("/l10n_singleton.h"));
        QVERIFY(singleton.open(QIODevice::ReadOnly));
        const QString header = QString::fromUtf8(singleton.readAll());
        // A text without values becomes a property with a notify signal, so QML bindings can
        // follow a change of language. A text with values needs an argument, so it becomes an
        // invokable method and must not appear as a property too.
        QVERIFY(header.contains(QStringLiteral("Q_PROPERTY(QString homeTitle READ homeTitle NOTIFY changed)")));
        QVERIFY(header.contains(QStringLiteral("Q_INVOKABLE QString capacity(int seatCount) const;")));
        QVERIFY(!header.contains(QStringLiteral("Q_PROPERTY(QString capacity")));
        QVERIFY(!header.contains(QLatin1Char('@')));

        // The times are noted before the second run, under the bare file names used for the lookup
        // afterwards.
        QHash<QString, QDateTime> written;
        for (const char *name : kOutputs) {
            const QFileInfo info(output + QLatin1Char('/') + QLatin1String(name));
            QVERIFY2(info.exists(), name);
            written.insert(info.fileName(), info.lastModified());
        }
        const Run second = generate(tablePath, output);
        QCOMPARE(second.exitCode, 0);
        // A new QFileInfo is made for each file, because an existing one may answer from its cache
        // and hide a rewrite.
        for (const char *name : kOutputs)
            QCOMPARE(QFileInfo(output + QLatin1Char('/') + QLatin1String(name)).lastModified(),
                     written.value(QLatin1String(name)));
    }
};

VERTA_TEST_CLASS(TstTextTableGenerator)
#include "tst_text_table_generator.moc"
