/*
 * Fetches the three public counters and reduces every failure to unset values, so a caller has no
 * error to handle. publicStatsProvider watches the repository provider, which in turn watches the
 * site's base URL; a changed URL therefore leads to a new repository and a new fetch. Each counter
 * is converted on its own, so one unreadable value leaves the other two intact.
 */
#include "features/stats/data/public_stats_repository.h"

#include "core/network/network_providers.h"
#include "platform/json/json_text.h"

#include <QJsonObject>
#include <QVariant>
#include <cmath>

namespace verta::stats {

namespace {

network::SiteApiOptions statsOptions(QString base, const PublicStatsTimeouts &t)
{
    network::SiteApiOptions o;
    o.portalBaseUrl = std::move(base);
    o.connectTimeout = t.connect;
    o.receiveTimeout = t.receive;
    return o;
}

// Reads a whole text as a signed integer or gives none. " -0x1F " is trimmed, loses its sign and
// then its prefix, and "1F" in base 16 gives -31.
std::optional<qint64> integerText(const QString &raw)
{
    QString text = raw.trimmed();
    bool negative = false;
    if (text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        negative = text.startsWith(QLatin1Char('-'));
        // The sign goes before the prefix test so that "-0x1F" is recognised; a second sign, as in
        // "+-5", then fails the digit check.
        text.remove(0, 1);
    }
    int base = 10;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        text.remove(0, 2);
    }
    if (text.isEmpty())
        return std::nullopt;
    // toLongLong alone would be more lenient, accepting inner leading blanks or another sign. The
    // limit of 128 is needed because isDigit is also true for digits of other scripts.
    for (const QChar c : text) {
        const bool digit = c.isDigit() && c.unicode() < 128;
        const bool hexLetter = base == 16 && QStringLiteral("abcdefABCDEF").contains(c);
        if (!digit && !hexLetter)
            return std::nullopt;
    }
    bool ok = false;
    // The magnitude is parsed without its sign, so it is at most 9223372036854775807 and negating
    // it cannot overflow.
    const qint64 magnitude = text.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt; // out of range
    return negative ? -magnitude : magnitude;
}

// Answers whose body is no JSON object read as none; a malformed body never throws here.
QCoro::Task<PublicStats> fetchFrom(network::SiteApiClient client)
{
    http::Request request;
    request.method = "GET";
    request.path = QStringLiteral("/api/public/stats");
    http::Response response;
    // Catches everything, transport errors included; the response is declared outside so that it
    // can be read after the block.
    try {
        QCoro::Task<http::Response> pending = client.publicCall(std::move(request));
        response = co_await std::move(pending);
    } catch (...) {
        co_return PublicStats{};
    }
    if (response.status != 200)
        co_return PublicStats{};
    const QJsonValue body = response.json();
    if (!body.isObject())
        co_return PublicStats{};
    const QJsonObject o = body.toObject();
    co_return PublicStats{PublicStatsRepository::_intOrNull(o.value(QStringLiteral("registered_users"))),
                          PublicStatsRepository::_intOrNull(o.value(QStringLiteral("event_applications"))),
                          PublicStatsRepository::_intOrNull(o.value(QStringLiteral("news_views")))};
}

QCoro::Task<PublicStats> buildStats(state::Ref ref)
{
    const std::shared_ptr<const PublicStatsRepository> repo = ref.watch(publicStatsRepositoryProvider);
    // Null while the base URL is empty; no request is made then.
    if (!repo)
        co_return PublicStats{};
    QCoro::Task<PublicStats> pending = repo->fetch();
    co_return co_await std::move(pending);
}

} // namespace

PublicStatsRepository::PublicStatsRepository(QString siteApiBaseUrl, PublicStatsTimeouts timeouts,
                                             QNetworkAccessManager *manager)
    : m_client(statsOptions(std::move(siteApiBaseUrl), timeouts), manager)
{
}

QCoro::Task<PublicStats> PublicStatsRepository::fetch() const
{
    return fetchFrom(m_client);
}

std::optional<qint64> PublicStatsRepository::_intOrNull(const QJsonValue &value)
{
    if (!utils::jsonValuePresent(value))
        return std::nullopt;
    if (value.isDouble()) {
        // An integer is taken from the variant because a double is exact only up to 2^53:
        // 9007199254740993 would come back as 9007199254740992.
        const QVariant exact = value.toVariant();
        if (exact.typeId() == QMetaType::LongLong)
            return exact.toLongLong();
        const double d = std::trunc(value.toDouble());
        // Converting a double outside the qint64 range is undefined behaviour. The bound lies just
        // below 2^63, about 9.22e18.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    // Text must be a whole number: "1287" gives 1287, but "12.5" gives none although the number
    // 12.5 gives 12.
    return integerText(utils::jsonValueText(value));
}

QString formatPublicStatsCounter(const std::optional<qint64> &value)
{
    return value ? QString::number(*value) : QStringLiteral("—");
}

const state::Provider<std::shared_ptr<const PublicStatsRepository>> publicStatsRepositoryProvider{
    QStringLiteral("publicStatsRepositoryProvider"),
    [](state::Ref ref) -> std::shared_ptr<const PublicStatsRepository> {
        const QString base = ref.watch(network::siteApiBaseUrlProvider);
        if (base.isEmpty())
            return nullptr;
        return std::make_shared<const PublicStatsRepository>(base);
    }};

const state::FutureProvider<PublicStats> publicStatsProvider{QStringLiteral("publicStatsProvider"),
                                                             [](state::Ref ref) { return buildStats(ref); }};

} // namespace verta::stats
