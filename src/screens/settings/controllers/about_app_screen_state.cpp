/*
 * Turns the installed version and one download of the release manifest into the about screen's
 * texts. The constructor only stores its inputs and queues load() on the event loop. That
 * coroutine first publishes the version through m_info, then puts the document in m_manifest or
 * the failure text in m_manifestError, emitting changed() when one of them is set. The getters
 * keep no text of their own: they derive it from these optionals on each call.
 */
#include "screens/settings/controllers/about_app_screen_state.h"

#include "core/errors/error_texts.h"

#include "platform/appinfo/build_settings_provider.h"

#include "config/build_settings.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/http/http_client.h"
#include "platform/state/app_container.h"
#include "platform/json/json_text.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <cmath>

namespace verta::settings {

namespace {

// A free coroutine taking the pointer by value keeps it in its own frame, so the lambda that
// starts it may be gone by the time the task resumes.
QCoro::Task<void> loadIn(QPointer<AboutAppScreenState> self)
{
    if (!self)
        co_return;
    QCoro::Task<void> loading = self->load();
    co_await std::move(loading);
}

} // namespace

// The screen reads this once, at construction, and m_manifestUrl does not change afterwards, which
// is why manifestRowSubtitle can be a CONSTANT property.
const state::Provider<QString> aboutManifestUrlProvider{
    QStringLiteral("aboutManifestUrlProvider"),
    [](state::Ref ref) { return ref.watch(appinfo::buildSettingsProvider).updateManifestUrl; }};

AboutAppScreenState::AboutAppScreenState(QObject *parent)
    : AboutAppScreenState(appinfo::AppVersionInfo::current(), app::appContainer().read(aboutManifestUrlProvider),
                          nullptr, parent)
{
}

// The version goes to m_source, not m_info, so loaded() stays false until load() runs. Trimming
// makes an address of blanks count as not set.
AboutAppScreenState::AboutAppScreenState(appinfo::AppVersionInfo info, QString manifestUrl,
                                         QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent), m_source(std::move(info)), m_manifestUrl(manifestUrl.trimmed()), m_manager(manager)
{
    // With this object as the timer's context, the queued call is dropped if the object is
    // destroyed before the event loop turns.
    QTimer::singleShot(0, this, [this] {
        async::fireAndForget([self = QPointer<AboutAppScreenState>(this)] { return loadIn(self); });
    });
}

QString AboutAppScreenState::jsonPretty(const QJsonObject &object)
{
    // Qt indents by four blanks; each line's leading blanks are halved.
    const QString indented = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented)).trimmed();
    QStringList lines = indented.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        qsizetype blanks = 0;
        // Eight leading blanks become four. Blanks inside values stay, because counting stops at
        // the first other character; line breaks inside strings are escaped in JSON, so the split
        // cannot cut a value.
        while (blanks < line.size() && line.at(blanks) == QLatin1Char(' '))
            ++blanks;
        line = QString(blanks / 2, QLatin1Char(' ')) + line.mid(blanks);
    }
    return lines.join(QLatin1Char('\n'));
}

QString AboutAppScreenState::versionSubtitle() const
{
    if (!m_info)
        return QString();
    return QStringLiteral("Версия (имя релиза): ") + m_info->versionName + QStringLiteral("\nСборка (versionCode): ")
           + m_info->buildNumber + QStringLiteral("\n\nВ системных настройках Android часто показывается только «")
           + m_info->versionName
           + QStringLiteral("» без номера сборки — для проверки свежего APK смотрите строку «Сборка» здесь.");
}

QString AboutAppScreenState::manifestRowSubtitle() const
{
    if (m_manifestUrl.isEmpty())
        return QStringLiteral("Не задан UPDATE_MANIFEST_URL. Для проверки передайте при сборке:\n"
                              "-DUPDATE_MANIFEST_URL=https://example.com/manifest.json");
    return QStringLiteral("Манифест: ") + m_manifestUrl;
}

bool AboutAppScreenState::comparisonShown() const
{
    // A missing key reads as an undefined value, for which isNull() is false, so contains() has to
    // be asked as well. An explicit JSON null counts as no version.
    if (!m_manifest || !m_manifest->contains(QStringLiteral("latest_version")))
        return false;
    return !m_manifest->value(QStringLiteral("latest_version")).isNull();
}

QString AboutAppScreenState::comparisonText() const
{
    if (!comparisonShown() || !m_info)
        return QString();
    const QString latest = utils::jsonValueText(m_manifest->value(QStringLiteral("latest_version")));
    // The versions are compared as text, with no ordering: against an installed "1.2.0", both
    // "1.1.0" and "1.2" are reported as a different version.
    if (latest == m_info->versionName)
        return QStringLiteral("Совпадает с текущей версией приложения.");
    return QStringLiteral("В манифесте указана другая версия: ") + latest + QLatin1Char('.');
}

QCoro::Task<void> AboutAppScreenState::load()
{
    QPointer<AboutAppScreenState> self(this);
    // Published before any network work, so the version is shown even when the manifest is missing
    // or cannot be read.
    m_info = m_source;
    Q_EMIT changed();
    if (m_manifestUrl.isEmpty())
        co_return;

    // Only a successful answer is the manifest: an error status, whatever its body, is a failed load.
    http::ClientOptions options;
    options.statusPolicy = http::StatusPolicy::Success2xx;
    options.timeouts.connect = std::chrono::seconds(10);
    options.timeouts.receive = std::chrono::seconds(10);
    const http::HttpClient client(options, m_manager);
    try {
        QCoro::Task<http::Response> reading = client.get(m_manifestUrl);
        const http::Response response = co_await std::move(reading);
        // The object may have been destroyed during the request; no member may be touched before
        // this check.
        if (!self)
            co_return;
        if (response.body.isEmpty()) {
            m_manifest.reset();
            Q_EMIT changed();
            co_return;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            // A document holding a single value other than an object or array is JSON too.
            QJsonParseError wrappedError;
            // A body of 42 becomes [42], one element, and is accepted. A body of 1,2 also parses
            // once wrapped, but gives two elements and is refused.
            const QJsonDocument wrapped = QJsonDocument::fromJson('[' + response.body + ']', &wrappedError);
            // Caught below, so malformed JSON ends up in m_manifestError just as a failed request
            // does.
            if (wrappedError.error != QJsonParseError::NoError || wrapped.array().size() != 1)
                throw AppException(QStringLiteral("манифест не является документом JSON"));
            co_return;
        }
        if (document.isObject()) {
            m_manifest = document.object();
            m_manifestError.reset();
            Q_EMIT changed();
        }
    } catch (const std::exception &error) {
        // The request can also fail after the object has gone, so the check is repeated here.
        if (!self)
            co_return;
        m_manifestError = userFacingErrorMessage(error);
        Q_EMIT changed();
    }
}

} // namespace verta::settings
