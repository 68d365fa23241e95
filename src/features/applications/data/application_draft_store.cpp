/*
 * Keeps unfinished application forms in the preference store as one compact JSON text per member
 * and event. save() writes both ids beside the field texts, and load() returns the texts only when
 * those ids match the ones asked for. The rule in keptOnDevice() is applied in both directions, so
 * an excluded field is neither written nor handed back. Ids are trimmed throughout, and blank ones
 * make each operation do nothing.
 */
#include "features/applications/data/application_draft_store.h"

#include "platform/prefs/shared_preferences_provider.h"

#include <QJsonDocument>
#include <QUrl>

namespace verta::applications {

namespace {
// These names are part of the stored format: after a change, load() would no longer recognise
// drafts already on the device.
const QString kMember = QStringLiteral("member_id");
const QString kEvent = QStringLiteral("event_id");
const QString kFields = QStringLiteral("fields");
} // namespace

ApplicationDraftStore::ApplicationDraftStore(std::shared_ptr<prefs::PreferenceStore> store) : m_store(std::move(store))
{
}

namespace {
// Ids are encoded ("_" too) so that neither can reach into the other's part of the key.
QString keyPart(const QString &id)
{
    // The third argument forces "_" to be encoded, which Qt otherwise leaves alone. Member "a_b"
    // with event "c" gives "a%5Fb_c", and member "a" with event "b_c" gives "a_b%5Fc", so the two
    // keys stay apart.
    return QString::fromLatin1(QUrl::toPercentEncoding(id.trimmed(), QByteArray(), QByteArrayLiteral("_")));
}
// The key of the first form of the draft, which held the prefilled texts too: never read, removed.
QString legacyKeyFor(const QString &memberId, const QString &eventId)
{
    // Has to keep this exact encoding, with "_" left as it is, or the old entries would not be
    // found for removal.
    return QStringLiteral("application_draft.") + QString::fromLatin1(QUrl::toPercentEncoding(memberId.trimmed()))
           + QLatin1Char('.') + QString::fromLatin1(QUrl::toPercentEncoding(eventId.trimmed()));
}
} // namespace

QString ApplicationDraftStore::keyFor(const QString &memberId, const QString &eventId)
{
    return QStringLiteral("application_draft_v1_") + keyPart(memberId) + QLatin1Char('_') + keyPart(eventId);
}

bool ApplicationDraftStore::keptOnDevice(const QString &fieldId)
{
    // Matches parts of the id in any letter case, so "passportNumber" and "Driver_License" are
    // both held back.
    const QString id = fieldId.toLower();
    return !id.contains(QLatin1String("passport")) && !id.contains(QLatin1String("license"))
           && !id.contains(QLatin1String("licence"));
}

std::optional<QHash<QString, QString>> ApplicationDraftStore::load(const QString &memberId,
                                                                   const QString &eventId) const
{
    if (!m_store || memberId.trimmed().isEmpty() || eventId.trimmed().isEmpty())
        return std::nullopt;
    // Done before the current key is looked up, so the old entry goes even when there is no newer
    // draft.
    if (const QString legacy = legacyKeyFor(memberId, eventId); m_store->containsKey(legacy))
        m_store->remove(legacy);
    const std::optional<QString> text = m_store->getString(keyFor(memberId, eventId));
    if (!text)
        return std::nullopt;
    // Text that is not a JSON object yields an empty object here. Its member id then reads as "",
    // which cannot equal the non-blank id, so damaged data ends as no draft.
    const QJsonObject stored = QJsonDocument::fromJson(text->toUtf8()).object();
    if (stored.value(kMember).toString() != memberId.trimmed() || stored.value(kEvent).toString() != eventId.trimmed())
        return std::nullopt;
    QHash<QString, QString> values;
    const QJsonObject fields = stored.value(kFields).toObject();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        if (keptOnDevice(it.key()))
            values.insert(it.key(), it.value().toString());
    }
    // A matching draft without usable fields returns an empty hash, which is distinct from the
    // nullopt of no draft.
    return values;
}

void ApplicationDraftStore::save(const QString &memberId, const QString &eventId, const QJsonObject &formData)
{
    if (!m_store || memberId.trimmed().isEmpty() || eventId.trimmed().isEmpty())
        return;
    QJsonObject fields;
    for (auto it = formData.constBegin(); it != formData.constEnd(); ++it) {
        // A value that is not a string is stored as "", because toString() does not convert
        // numbers or flags.
        if (keptOnDevice(it.key()))
            fields.insert(it.key(), it.value().toString());
    }
    const QJsonObject stored{{kMember, memberId.trimmed()}, {kEvent, eventId.trimmed()}, {kFields, fields}};
    // Replaces the whole draft, so a field absent from this call's formData is forgotten.
    m_store->setString(keyFor(memberId, eventId),
                       QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
}

void ApplicationDraftStore::clear(const QString &memberId, const QString &eventId)
{
    if (m_store && !memberId.trimmed().isEmpty() && !eventId.trimmed().isEmpty())
        m_store->remove(keyFor(memberId, eventId));
}

const state::Provider<std::shared_ptr<ApplicationDraftStore>> applicationDraftStoreProvider{
    QStringLiteral("applicationDraftStoreProvider"),
    [](state::Ref ref) { return std::make_shared<ApplicationDraftStore>(ref.watch(prefs::preferenceStoreProvider)); }};

} // namespace verta::applications
