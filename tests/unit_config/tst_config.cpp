/*
 * Checks how build settings turn into the values the app works with: the required back-end address
 * and key, the portal and site API base addresses, the e-mail redirect, and replacements taken
 * from environment variables. Most tests are tables whose rows fill a BuildSettings, pass it
 * straight to the reader and compare the result. Readers that take no argument use the settings in
 * effect, so those tests first install a SettingsScope or a ContainerScope. The asynchronous load
 * is driven through a small coroutine that turns its outcome into an ordinary return value or
 * exception.
 */
#include <QtTest>

#include "config/build_settings.h"
#include "core/config/app_config.h"
#include "core/config/auth_redirect_config.h"
#include "core/config/brakmoor_portal_config.h"
#include "core/config/site_api_base_url.h"
#include "platform/errors/errors.h"
#include "container_scope.h"
#include "test_registry.h"

#include <QCoro/QCoroTask>
#include <QProcessEnvironment>

using namespace verta;
using config::BuildSettings;

namespace {

const QString kOrigin = QStringLiteral("https://origin.example");

// Fills only the fields that the base address tests vary, plus a fixed origin. Since portalOrigin
// is set in every row, a result that is empty proves the reader does not fall back to it.
BuildSettings settings(const QString &portalBase, const QString &fallback = {})
{
    BuildSettings s;
    s.portalOrigin = kOrigin;
    s.brakmoorWebBaseUrl = portalBase;
    s.siteApiFallbackUrl = fallback;
    return s;
}

// Awaits AppConfig::load() the way the launch does and hands back its result or failure.
QCoro::Task<> awaitLoad(std::optional<config::AppConfig> &result, std::exception_ptr &failure, bool &done)
{
    // The task returned by this coroutine is never awaited, so an exception that left it would
    // reach nobody and done would stay false. It is stored here for the caller to throw again.
    try {
        result.emplace(co_await config::AppConfig::load());
    } catch (...) {
        failure = std::current_exception();
    }
    // Set last on both paths, so a caller that sees done finds either the result or the failure
    // already in place.
    done = true;
}

// Makes the asynchronous load look like a plain call, so it can stand beside the two synchronous
// ways in fromSettings().
config::AppConfig loadAwaited()
{
    std::optional<config::AppConfig> result;
    std::exception_ptr failure;
    bool done = false;
    // A QCoro task starts running at the call and does not need its returned object to continue,
    // so the object can be dropped; completion is reported through done.
    awaitLoad(result, failure, done);
    // qWaitFor keeps processing events, which a load suspended on the event loop needs in order to
    // resume. After 5000 ms the wait gives up, and the error thrown is not an AppException, so it
    // cannot pass for a missing setting.
    if (!QTest::qWaitFor([&done] { return done; }, 5000))
        throw std::runtime_error("AppConfig::load() did not finish");
    // Rethrowing the stored pointer keeps the original exception type, so callers can catch
    // AppException just as they do for a direct call.
    if (failure)
        std::rethrow_exception(failure);
    return *result;
}

// One arg() call replaces both occurrences of %1, so SUPABASE_URL appears as the missing name and
// again in the -DSUPABASE_URL=... hint.
QString missingText(const QString &name)
{
    return QStringLiteral("Не задан %1. Передайте значение через -D%1=...").arg(name);
}

} // namespace

class TstConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requireSetting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected"); // empty: the setting counts as missing
        QTest::newRow("given") << "https://db.example"
                               << "https://db.example";
        // Only surrounding whitespace goes; the final slash stays, unlike in the portal and site
        // API addresses.
        QTest::newRow("trimmed") << " \t https://db.example/ \n"
                                 << "https://db.example/";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blank") << "  \t\n "
                               << "";
    }
    void requireSetting()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const QString name = QStringLiteral("SUPABASE_URL");
        if (!expected.isEmpty()) {
            QCOMPARE(config::AppConfig::requireSetting(name, value), expected);
            return;
        }
        // Reached only for values that count as missing, where returning normally is the failure.
        try {
            config::AppConfig::requireSetting(name, value);
            QFAIL("a blank setting was accepted");
        } catch (const AppException &e) {
            // The message is spelled out in full instead of built with missingText(), so this
            // comparison also holds the helper's wording in place.
            QCOMPARE(e.message(), QStringLiteral("Не задан SUPABASE_URL. Передайте значение через -DSUPABASE_URL=..."));
            QVERIFY(!e.cause());
        }
    }

    void fromSettings_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("error"); // empty: loads
        QTest::newRow("both given, trimmed") << "  https://db.example/supabase "
                                             << " anon-key\n"
                                             << "";
        QTest::newRow("url blank, key given") << "   "
                                              << "anon-key" << missingText("SUPABASE_URL");
        // The address is checked before the key, so with both blank the error names only
        // SUPABASE_URL.
        QTest::newRow("both blank: url first") << ""
                                               << "" << missingText("SUPABASE_URL");
        QTest::newRow("key blank") << "https://db.example"
                                   << " \t" << missingText("SUPABASE_ANON_KEY");
    }
    void fromSettings()
    {
        QFETCH(QString, url);
        QFETCH(QString, key);
        QFETCH(QString, error);
        BuildSettings s;
        s.supabaseUrl = url;
        s.supabaseAnonKey = key;

        // The same settings through every way in: directly, from the settings in effect, and the
        // asynchronous load the launch awaits.
        testing::SettingsScope scope(s);
        // The last two ways take no settings and read those installed by the scope above, so the
        // scope has to exist before they are called. Each is wrapped as the same function type to
        // let one loop apply identical checks.
        const std::function<config::AppConfig()> ways[] = {
            [&] { return config::AppConfig::fromSettings(s); },
            [] { return config::AppConfig::fromEnvironment(); },
            [] { return loadAwaited(); },
        };
        for (const auto &way : ways) {
            try {
                const config::AppConfig c = way();
                // A row that expects an error fails here if loading succeeds. The opposite case is
                // caught in the handler, where a thrown message is compared with an empty expected
                // text.
                QVERIFY2(error.isEmpty(), "blank settings were accepted");
                QCOMPARE(c.supabaseUrl(), url.trimmed());
                QCOMPARE(c.supabaseAnonKey(), key.trimmed());
            } catch (const AppException &e) {
                QCOMPARE(e.message(), error);
            }
        }
    }

    // The portal address is the trimmed setting less one trailing slash, or the built-in origin
    // when the setting is blank.
    void portalBaseUrl_data()
    {
        QTest::addColumn<QString>("portalBase");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        QTest::newRow("as given") << "https://portal.example"
                                  << ""
                                  << "https://portal.example";
        QTest::newRow("trimmed, one slash removed") << "  https://portal.example/  "
                                                    << ""
                                                    << "https://portal.example";
        // Exactly one slash is removed, so "///" becomes "//". The site API address differs here:
        // it loses every trailing slash.
        QTest::newRow("three slashes keep two") << "https://portal.example///"
                                                << ""
                                                << "https://portal.example//";
        QTest::newRow("path kept") << "https://portal.example/site/"
                                   << ""
                                   << "https://portal.example/site";
        QTest::newRow("blank: built-in origin") << "  "
                                                << "" << kOrigin;
        // The fallback address belongs to the site API alone; the portal reader ignores it even
        // when its own setting is blank.
        QTest::newRow("blank with fallback: built-in origin") << ""
                                                              << "http://api.example:8080/base?q=1" << kOrigin;
    }
    void portalBaseUrl()
    {
        QFETCH(QString, portalBase);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(config::BrakmoorPortalConfig::baseUrl(settings(portalBase, fallback)), expected);
    }
    // The built-in origin goes through the same slash removal as a configured address, so callers
    // can append a path to either in the same way.
    void portalBaseUrlBuiltInOriginLosesItsSlash()
    {
        BuildSettings s = settings(QString());
        s.portalOrigin = QStringLiteral("https://origin.example/");
        QCOMPARE(config::BrakmoorPortalConfig::baseUrl(s), kOrigin);
    }

    // The portal base is used first, with its path. If it is blank, the fallback is cut down to
    // scheme, host and any port written in it. If that gives nothing usable, the result is an
    // empty string, not an exception.
    void siteApiBaseUrl_data()
    {
        QTest::addColumn<QString>("portalBase");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("expected");
        QTest::newRow("portal base as given") << "https://portal.example"
                                              << ""
                                              << "https://portal.example";
        QTest::newRow("every trailing slash removed") << "https://portal.example///"
                                                      << ""
                                                      << "https://portal.example";
        QTest::newRow("portal base trimmed, path kept") << "  https://portal.example/site/ "
                                                        << ""
                                                        << "https://portal.example/site";
        QTest::newRow("portal base wins over fallback") << "https://portal.example"
                                                        << "https://other.example"
                                                        << "https://portal.example";
        // settings() still supplies a built-in origin here, yet the result is empty: unlike the
        // portal reader, this one does not use it.
        QTest::newRow("nothing given") << ""
                                       << ""
                                       << "";
        QTest::newRow("only blanks") << "  "
                                     << " \t "
                                     << "";
        QTest::newRow("fallback with port, path, query") << ""
                                                         << "http://api.example:8080/base/path?q=1#top"
                                                         << "http://api.example:8080";
        QTest::newRow("fallback without port") << ""
                                               << "https://api.example/base?q=1"
                                               << "https://api.example";
        QTest::newRow("fallback trimmed") << " "
                                          << "  https://api.example:8443/  "
                                          << "https://api.example:8443";
        // 443 is already the default for https, but a port that was written out is kept, so the
        // result follows the text given and not a shortened equivalent.
        QTest::newRow("explicit default port kept") << ""
                                                    << "https://api.example:443/x"
                                                    << "https://api.example:443";
        QTest::newRow("user info dropped") << ""
                                           << "https://user:pw@api.example/x"
                                           << "https://api.example";
        // QUrl::host() returns an IPv6 address without its brackets. They have to be put back, or
        // the colons of ::1 would run into the one before port 9000.
        QTest::newRow("IPv6 host keeps brackets") << ""
                                                  << "http://[::1]:9000/api"
                                                  << "http://[::1]:9000";
        QTest::newRow("fallback without scheme") << ""
                                                 << "api.example/base"
                                                 << "";
        // A scheme may contain dots, so QUrl reads "api.example" as the scheme and "8080/base" as
        // the path. With no host left, the address is unusable.
        QTest::newRow("host and port without scheme") << ""
                                                      << "api.example:8080/base"
                                                      << "";
        QTest::newRow("scheme without host") << ""
                                             << "https://"
                                             << "";
        // A valid URL that has a scheme but no host, so a check for the scheme alone would not be
        // enough to reject it.
        QTest::newRow("scheme without authority") << ""
                                                  << "mailto:team@api.example"
                                                  << "";
        // The space makes the host invalid, and the whole address is turned down.
        QTest::newRow("does not parse") << ""
                                        << "http://api example.com/"
                                        << "";
    }
    void siteApiBaseUrl()
    {
        QFETCH(QString, portalBase);
        QFETCH(QString, fallback);
        QFETCH(QString, expected);
        QCOMPARE(config::siteApiBaseUrlFrom(settings(portalBase, fallback)), expected);
    }

    // A blank setting gives the app's own callback link. An override is only trimmed: its path and
    // final slash stay, and both web and custom schemes are accepted.
    void emailRedirect_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("expected");
        const QString callback = QStringLiteral("com.example.verta://login-callback/");
        QTest::newRow("not given") << "" << callback;
        QTest::newRow("blank") << " \t " << callback;
        QTest::newRow("override trimmed") << "  https://portal.example/auth/callback  "
                                          << "https://portal.example/auth/callback";
        QTest::newRow("custom-scheme override") << "com.example.verta://other/"
                                                << "com.example.verta://other/";
    }
    void emailRedirect()
    {
        QFETCH(QString, setting);
        QFETCH(QString, expected);
        BuildSettings s;
        s.authEmailRedirectUrl = setting;
        QCOMPARE(config::AuthRedirectConfig::emailRedirectToForPlatform(s), expected);
        // The overload without an argument must give the same answer once these settings are the
        // ones in effect.
        testing::SettingsScope scope(s);
        QCOMPARE(config::AuthRedirectConfig::emailRedirectToForPlatform(), expected);
    }

    // The service addresses and the anonymous key given at run time replace the compiled ones,
    // each alone, trimmed; a blank variable and variables of other settings change nothing.
    void runTimeOverrides_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("setting"); // empty: nothing is replaced
        QTest::newRow("back end") << "VERTA_SUPABASE_URL"
                                  << " http://127.0.0.1:5000/supabase\n"
                                  << "SUPABASE_URL";
        QTest::newRow("anonymous key") << "VERTA_SUPABASE_ANON_KEY"
                                       << "other-key"
                                       << "SUPABASE_ANON_KEY";
        QTest::newRow("content server") << "VERTA_DIRECTUS_URL"
                                        << "http://127.0.0.1:5000/directus"
                                        << "DIRECTUS_URL";
        QTest::newRow("portal") << "VERTA_BRAKMOOR_WEB_BASE_URL"
                                << "http://127.0.0.1:5000"
                                << "BRAKMOOR_WEB_BASE_URL";
        QTest::newRow("administration") << "VERTA_ECOSYSTEM_API_BASE_URL"
                                        << "http://127.0.0.1:5000/ecosystem"
                                        << "ECOSYSTEM_API_BASE_URL";
        // A blank variable counts as not given, so it cannot be used to clear a compiled value.
        QTest::newRow("blank") << "VERTA_SUPABASE_URL"
                               << " \t "
                               << "";
        // The variable has the right prefix and a usable value, but the update manifest address is
        // not among the settings open to replacement.
        QTest::newRow("not overridable") << "VERTA_UPDATE_MANIFEST_URL"
                                         << "http://127.0.0.1:5000/m.json"
                                         << "";
        // The bare setting name is not recognised; only the form with the VERTA_ prefix is.
        QTest::newRow("name without prefix") << "SUPABASE_URL"
                                             << "http://127.0.0.1:5000/supabase"
                                             << "";
    }
    void runTimeOverrides()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, setting);
        BuildSettings base;
        // Every field checked below starts non-empty, so a replacement or a clearing that should
        // not happen shows up as a difference.
        base.supabaseUrl = QStringLiteral("https://built.example/supabase");
        base.supabaseAnonKey = QStringLiteral("built-key");
        base.directusUrl = QStringLiteral("https://built.example");
        base.brakmoorWebBaseUrl = QStringLiteral("https://built.example");
        base.ecosystemApiBaseUrl = QStringLiteral("https://built.example/ecosystem");
        base.updateManifestUrl = QStringLiteral("https://built.example/manifest.json");
        // Starts empty instead of copying the process's environment, so the row's variable is the
        // only one that can have an effect.
        QProcessEnvironment environment;
        environment.insert(variable, value);
        QStringList applied;
        const BuildSettings s = BuildSettings::withRunTimeOverrides(base, environment, &applied);

        // Pairs each setting name with a pointer to its member, so one loop can check the replaced
        // field and also prove that the others kept their values.
        const QList<std::pair<QString, QString BuildSettings::*>> fields{
            {QStringLiteral("SUPABASE_URL"), &BuildSettings::supabaseUrl},
            {QStringLiteral("SUPABASE_ANON_KEY"), &BuildSettings::supabaseAnonKey},
            {QStringLiteral("DIRECTUS_URL"), &BuildSettings::directusUrl},
            {QStringLiteral("BRAKMOOR_WEB_BASE_URL"), &BuildSettings::brakmoorWebBaseUrl},
            {QStringLiteral("ECOSYSTEM_API_BASE_URL"), &BuildSettings::ecosystemApiBaseUrl},
            {QStringLiteral("UPDATE_MANIFEST_URL"), &BuildSettings::updateManifestUrl},
        };
        // For the portal row only brakmoorWebBaseUrl must equal the variable's trimmed value; the
        // other five must still equal base. When setting is empty no name matches, so all six must
        // be unchanged.
        for (const auto &[name, field] : fields)
            QCOMPARE(s.*field, name == setting ? value.trimmed() : base.*field);
        // The list reports setting names without the VERTA_ prefix, and stays empty when nothing
        // was replaced.
        QCOMPARE(applied, setting.isEmpty() ? QStringList() : QStringList{setting});
    }

    // A container without settings of its own runs with the overrides of the process's
    // environment, and what the launch reads there goes through the same checks: a key given
    // only at run time lets the configuration load.
    void settingsInEffectTakeTheEnvironment()
    {
        // Both variables are set before the container scope begins, so they are already there
        // whenever its settings are first worked out. The blanks around the address check that
        // trimming applies on this path too.
        qputenv("VERTA_SUPABASE_URL", " http://127.0.0.1:5000/supabase ");
        qputenv("VERTA_SUPABASE_ANON_KEY", "run-time-key");
        testing::ContainerScope scope;
        const config::AppConfig c = config::AppConfig::fromEnvironment();
        // Removed before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the variables set for the tests that follow.
        qunsetenv("VERTA_SUPABASE_URL");
        qunsetenv("VERTA_SUPABASE_ANON_KEY");
        QCOMPARE(c.supabaseUrl(), QStringLiteral("http://127.0.0.1:5000/supabase"));
        QCOMPARE(c.supabaseAnonKey(), QStringLiteral("run-time-key"));
        // A setting with no variable of its own in this test must still have its compiled value.
        QCOMPARE(appinfo::buildSettings().directusUrl, BuildSettings::compiled().directusUrl);
    }

    // The reader must look up the settings at each call: the same call gives the scope's address
    // first and the one from the compiled settings after reset().
    void readersUseTheSettingsInEffect()
    {
        testing::SettingsScope scope(settings(QStringLiteral("https://portal.example/")));
        QCOMPARE(config::BrakmoorPortalConfig::baseUrl(), QStringLiteral("https://portal.example"));
        scope.reset();
        // The expected value is computed from the compiled settings, since their contents depend
        // on how the build was configured.
        QCOMPARE(config::BrakmoorPortalConfig::baseUrl(),
                 config::BrakmoorPortalConfig::baseUrl(BuildSettings::compiled()));
    }
};

VERTA_TEST_CLASS(TstConfig)
#include "tst_config.moc"
