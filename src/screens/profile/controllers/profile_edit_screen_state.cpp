/*
 * Keeps the texts and choices of a profile form, loads them from the member's row and writes them
 * back. A queued load stores the row in m_loaded and copies it into the form; saving checks the
 * required texts, lays the form over a copy of m_loaded and upserts the result. A chosen picture
 * is uploaded separately and its address put into the avatarUrl field, which reaches the row with
 * the next save. Separate flags keep a second load, save or upload from overlapping the first, and
 * the coroutines test a QPointer to this object after waiting.
 */
#include "screens/profile/controllers/profile_edit_screen_state.h"

#include "core/errors/error_texts.h"
#include "features/profile/data/profile_providers.h"
#include "features/profile/data/profile_repository.h"
#include "platform/async/async_utils.h"
#include "platform/errors/errors.h"
#include "platform/json/json_text.h"
#include "platform/state/app_container.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <cmath>

namespace verta::presentation {

Q_LOGGING_CATEGORY(lcProfile, "verta.profile")

using profile::Profile;

namespace {

const QString kRequired = QStringLiteral("Обязательно");
const QString kUnreadableFile = QStringLiteral("Не удалось прочитать файл (попробуйте другой браузер или размер).");

// The vehicle fields of the form and their keys in vehicleDefaults.
const QList<QPair<QString, QString>> &vehicleFields()
{
    // Read in both directions, by fillFrom() and buildDraft(). A key added here must also be in
    // fieldKeys(), or setField() ignores it until a row has been loaded.
    static const QList<QPair<QString, QString>> fields{
        {QStringLiteral("vehicleBrand"), QStringLiteral("vehicle_brand")},
        {QStringLiteral("vehicleModel"), QStringLiteral("vehicle_model")},
        {QStringLiteral("vehicleYear"), QStringLiteral("vehicle_year")},
        {QStringLiteral("vehicleRegistrationNumber"), QStringLiteral("vehicle_registration_number")},
        {QStringLiteral("vehicleVin"), QStringLiteral("vehicle_vin")}};
    return fields;
}

// Texts that validateRequired() insists on; it trims them first, so spaces alone count as missing.
const QStringList &requiredFields()
{
    static const QStringList keys{
        QStringLiteral("lastName"),         QStringLiteral("firstName"),     QStringLiteral("phone"),
        QStringLiteral("birthDate"),        QStringLiteral("city"),          QStringLiteral("nickname"),
        QStringLiteral("emergencyContact"), QStringLiteral("emergencyPhone")};
    return keys;
}

// The optional texts of the form with their column: a blank one is stored as none and its column
// written as null.
struct OptionalField {
    const char *key;
    const char *column;
    // A pointer to the member lets one loop in buildDraft() set or clear any of these texts on a
    // Profile.
    std::optional<QString> Profile::*member;
};

const QList<OptionalField> &optionalFields()
{
    static const QList<OptionalField> fields{{"middleName", "middle_name", &Profile::middleName},
                                             {"passportSeries", "passport_series", &Profile::passportSeries},
                                             {"passportNumber", "passport_number", &Profile::passportNumber},
                                             {"passportDate", "passport_date", &Profile::passportDate},
                                             {"licenseNumber", "license_number", &Profile::licenseNumber},
                                             {"licenseAsn", "license_asn", &Profile::licenseAsn},
                                             {"sportsRank", "sports_rank", &Profile::sportsRank},
                                             {"driverLicense", "driver_license", &Profile::driverLicense},
                                             {"country", "country", &Profile::country},
                                             {"region", "region", &Profile::region},
                                             {"avatarUrl", "avatar_url", &Profile::avatarUrl}};
    return fields;
}

// Gives the fewest digits that read back as the same double, so that saving an untouched
// coordinate does not shift it: 55.75 becomes "55.75", not a long row of digits. No value gives an
// empty text, which coordinate() turns back into none.
QString shortest(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'g', QLocale::FloatingPointShortest) : QString();
}

// A coordinate field: none when blank; a real with "," read as "."; `ok` false when it does not parse.
std::optional<double> coordinate(const QString &text, bool *ok)
{
    *ok = true;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString normalised = trimmed;
    // " 55,75 " is trimmed, becomes "55.75" and gives 55.75. A text with both marks, such as
    // "1,234.5", becomes "1.234.5" and is refused.
    normalised.replace(QLatin1Char(','), QLatin1Char('.'));
    const double value = normalised.toDouble(ok);
    if (!*ok || !std::isfinite(value)) {
        *ok = false;
        return std::nullopt;
    }
    return value;
}

} // namespace

ProfileEditScreenState::ProfileEditScreenState(QObject *parent) : ProfileEditScreenState(app::appContainer(), parent) {}

ProfileEditScreenState::ProfileEditScreenState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container)
{
    // Every key must exist from the start, because setField() ignores keys the map does not hold.
    for (const QString &key : fieldKeys())
        m_fields.insert(key, QString());
    // Loads once the screen is shown (the turn after it is made).
    QTimer::singleShot(0, this, [this] { async::fireAndForgetOn(this, &ProfileEditScreenState::runLoad); });
}

// The keys the form starts with. A new field also needs a place in fillFrom(), which replaces the
// whole map, and in buildDraft(), which carries it to the row.
const QStringList &ProfileEditScreenState::fieldKeys()
{
    static const QStringList keys{QStringLiteral("avatarUrl"),
                                  QStringLiteral("lastName"),
                                  QStringLiteral("firstName"),
                                  QStringLiteral("middleName"),
                                  QStringLiteral("phone"),
                                  QStringLiteral("birthDate"),
                                  QStringLiteral("city"),
                                  QStringLiteral("nickname"),
                                  QStringLiteral("passportSeries"),
                                  QStringLiteral("passportNumber"),
                                  QStringLiteral("passportDate"),
                                  QStringLiteral("licenseNumber"),
                                  QStringLiteral("licenseAsn"),
                                  QStringLiteral("driverLicense"),
                                  QStringLiteral("sportsRank"),
                                  QStringLiteral("country"),
                                  QStringLiteral("region"),
                                  QStringLiteral("vehicleBrand"),
                                  QStringLiteral("vehicleModel"),
                                  QStringLiteral("vehicleYear"),
                                  QStringLiteral("vehicleRegistrationNumber"),
                                  QStringLiteral("vehicleVin"),
                                  QStringLiteral("geoLat"),
                                  QStringLiteral("geoLng"),
                                  QStringLiteral("emergencyContact"),
                                  QStringLiteral("emergencyPhone")};
    return keys;
}

// Goes by the text after the last dot, in any letter case: "me.PNG" gives image/png. A name
// without a dot or with another extension falls back to image/jpeg.
QString ProfileEditScreenState::mimeForFileName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    if (ext == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    return QStringLiteral("image/jpeg");
}

// Tests the content and not the name. Common signatures are compared directly, and the rest is
// left to the image formats Qt has available.
bool ProfileEditScreenState::looksLikeImage(const QByteArray &bytes)
{
    if (bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xff\xd8\xff") || bytes.startsWith("GIF87a")
        || bytes.startsWith("GIF89a") || bytes.startsWith("BM"))
        return true;
    // RIFF is a container shared with other formats such as WAV, so the type at bytes 8 to 11 must
    // match too; hence at least 12 bytes.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return true;
    // Only the format is detected here; the picture is not decoded.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

void ProfileEditScreenState::setStatus(Status status, const QString &errorText)
{
    // The text is compared as well, so a second failure with another reason still reaches the
    // screen.
    if (status == m_status && errorText == m_loadErrorText)
        return;
    m_status = status;
    m_loadErrorText = errorText;
    Q_EMIT statusChanged();
}

// Saving and uploading are separate flags that share one change signal.
void ProfileEditScreenState::setSaving(bool on)
{
    if (on != m_saving) {
        m_saving = on;
        Q_EMIT busyChanged();
    }
}

void ProfileEditScreenState::setUploading(bool on)
{
    if (on != m_uploading) {
        m_uploading = on;
        Q_EMIT busyChanged();
    }
}

void ProfileEditScreenState::setField(const QString &key, const QString &text)
{
    // Ignoring an equal text also stops a two-way binding from echoing the same value back and
    // forth.
    if (!m_fields.contains(key) || m_fields.value(key).toString() == text)
        return;
    m_fields.insert(key, text);
    Q_EMIT fieldsChanged();
}

void ProfileEditScreenState::chooseNickname(const QString &nickname)
{
    setField(QStringLiteral("nickname"), nickname);
}

void ProfileEditScreenState::setGender(const QString &gender)
{
    // An empty choice is kept as none, so the row gets no gender instead of an empty text.
    const std::optional<QString> value = gender.isEmpty() ? std::nullopt : std::optional<QString>(gender);
    if (value != m_gender) {
        m_gender = value;
        Q_EMIT choicesChanged();
    }
}

void ProfileEditScreenState::setExperience(const QString &experience)
{
    if (experience != m_experience) {
        m_experience = experience;
        Q_EMIT choicesChanged();
    }
}

// Each use defines one setter that signals only a real change. The macro is undefined right after
// its last use.
#define VERTA_BOOL_SETTER(Name, member)                                                                                \
    void ProfileEditScreenState::Name(bool on)                                                                         \
    {                                                                                                                  \
        if (on != member) {                                                                                            \
            member = on;                                                                                               \
            Q_EMIT choicesChanged();                                                                                   \
        }                                                                                                              \
    }
VERTA_BOOL_SETTER(setAgreedToTerms, m_agreedToTerms)
VERTA_BOOL_SETTER(setAgreedToSafety, m_agreedToSafety)
VERTA_BOOL_SETTER(setAgreedToPhoto, m_agreedToPhoto)
VERTA_BOOL_SETTER(setCallAvailable, m_callAvailable)
#undef VERTA_BOOL_SETTER

// ---- loading ---------------------------------------------------------------------------------------

void ProfileEditScreenState::retry()
{
    // Loading again is meant for a failed load; in the Form state it would overwrite what the
    // member has typed.
    if (m_status == Status::LoadError)
        async::fireAndForgetOn(this, &ProfileEditScreenState::runLoad);
}

namespace {

// The member's row, created when missing, into `out`.
QCoro::Task<void> readFormRow(profile::ProfileRepository repo, QString userId,
                              std::shared_ptr<std::optional<Profile>> out)
{
    // The result goes into a shared object instead of being returned. The reader holds its own
    // share, so a read that ends after the time limit still writes to live memory.
    auto reading = repo.getByAuthUserId(userId);
    std::optional<Profile> loaded = co_await std::move(reading);
    if (!loaded) {
        auto creating = repo.ensureCurrentUserProfile();
        loaded = co_await std::move(creating);
    }
    *out = std::move(loaded);
}

// Plain helper: a coroutine must not build capturing lambdas from its locals.
std::function<QCoro::Task<void>()> formRowWork(profile::ProfileRepository repo, QString userId,
                                               std::shared_ptr<std::optional<Profile>> out)
{
    // Everything is captured by value, and readFormRow() takes its parameters by value into its
    // own frame, so the running read depends neither on this lambda nor on the caller's locals.
    return [repo, userId, out] { return readFormRow(repo, userId, out); };
}

} // namespace

QCoro::Task<void> ProfileEditScreenState::runLoad()
{
    QPointer<ProfileEditScreenState> self(this);
    // A load already under way carries on alone; a second one would compete with it to fill the
    // form.
    if (m_loadRunning)
        co_return;
    const std::optional<supabase::User> user = profile::signedInUser();
    if (!user) {
        setStatus(Status::NoProfile);
        co_return;
    }
    m_loadRunning = true;
    setStatus(Status::Loading);
    const profile::ProfileRepository repo = m_container.read(profile::profileRepositoryProvider);
    const std::chrono::milliseconds bound = m_container.read(profile::cabinetProfileReadBoundProvider);
    // The read is bounded as a whole: whatever holds it up (an answer that never ends, a token
    // refresh that waits), the form leaves its spinner with "Повторить"; a late answer of that
    // read is dropped.
    auto out = std::make_shared<std::optional<Profile>>();
    std::exception_ptr failure;
    try {
        // A false result means the time ran out. It is turned into an exception so that a timeout
        // and a failed read share the handling below.
        auto waiting = async::awaitWithin(formRowWork(repo, user->id, out), bound);
        if (!co_await std::move(waiting))
            throw TransportError(TransportError::Kind::ReceiveTimeout,
                                 QStringLiteral("Profile read timed out after %1 ms").arg(bound.count()));
    } catch (...) {
        // Kept for later because the object must be found alive before any member is touched, on
        // failure as on success.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared ahead of the branches below, so that retry() can start a new load after a failure.
    self->m_loadRunning = false;
    if (failure) {
        qCWarning(lcProfile).noquote() << QStringLiteral("form not loaded: ") + errorText(failure);
        self->setStatus(Status::LoadError, userFacingErrorMessage(failure));
        co_return;
    }
    const std::optional<Profile> loaded = *out;
    self->m_loaded = loaded;
    if (!loaded) {
        self->setStatus(Status::NoProfile);
        co_return;
    }
    // Filled before the status changes, so the form appears with its values already in place.
    self->fillFrom(*loaded);
    self->setStatus(Status::Form);
}

void ProfileEditScreenState::fillFrom(const Profile &p)
{
    const auto opt = [](const std::optional<QString> &v) { return v.value_or(QString()); };
    // The whole map is replaced, which drops texts typed before the load finished.
    m_fields = QVariantMap{
        {QStringLiteral("avatarUrl"), opt(p.avatarUrl)},
        {QStringLiteral("lastName"), p.lastName},
        {QStringLiteral("firstName"), p.firstName},
        {QStringLiteral("middleName"), opt(p.middleName)},
        {QStringLiteral("phone"), p.phone},
        {QStringLiteral("birthDate"), p.birthDate},
        {QStringLiteral("city"), p.city},
        {QStringLiteral("nickname"), p.nickname},
        {QStringLiteral("passportSeries"), opt(p.passportSeries)},
        {QStringLiteral("passportNumber"), opt(p.passportNumber)},
        {QStringLiteral("passportDate"), opt(p.passportDate)},
        {QStringLiteral("licenseNumber"), opt(p.licenseNumber)},
        {QStringLiteral("licenseAsn"), opt(p.licenseAsn)},
        {QStringLiteral("driverLicense"), opt(p.driverLicense)},
        {QStringLiteral("sportsRank"), opt(p.sportsRank)},
        {QStringLiteral("country"), opt(p.country)},
        {QStringLiteral("region"), opt(p.region)},
        {QStringLiteral("geoLat"), shortest(p.geoLat)},
        {QStringLiteral("geoLng"), shortest(p.geoLng)},
        {QStringLiteral("emergencyContact"), p.emergencyContact},
        {QStringLiteral("emergencyPhone"), p.emergencyPhone},
    };
    for (const auto &[key, vehicleKey] : vehicleFields()) {
        const QJsonValue v = p.vehicleDefaults.value(vehicleKey);
        m_fields.insert(key, utils::jsonValueText(v));
    }
    m_gender = p.gender;
    m_experience = p.experience;
    m_agreedToTerms = p.agreedToTerms;
    m_agreedToSafety = p.agreedToSafety;
    m_agreedToPhoto = p.agreedToPhoto;
    m_callAvailable = p.callAvailable;
    // Marks from an earlier check belong to the old texts.
    m_fieldErrors.clear();
    // Signalled after all members are set, so a handler of one signal does not see a half-filled
    // form.
    Q_EMIT fieldsChanged();
    Q_EMIT choicesChanged();
    Q_EMIT fieldErrorsChanged();
}

// ---- saving ----------------------------------------------------------------------------------------

bool ProfileEditScreenState::validateRequired()
{
    // Built afresh on each check, so a field that has been filled in loses its mark.
    QVariantMap errors;
    for (const QString &key : requiredFields()) {
        if (field(key).trimmed().isEmpty())
            errors.insert(key, kRequired);
    }
    if (errors != m_fieldErrors) {
        m_fieldErrors = errors;
        Q_EMIT fieldErrorsChanged();
    }
    return errors.isEmpty();
}

// Returns none in two ways: with `problem` set when the member has to correct something, and with
// it untouched when no row has been loaded.
std::optional<ProfileEditScreenState::Draft>
ProfileEditScreenState::buildDraft(const QString &userId, const QString &userEmail, QString *problem) const
{
    if (!m_loaded)
        return std::nullopt;
    bool latOk = true;
    bool lngOk = true;
    const std::optional<double> lat = coordinate(field(QStringLiteral("geoLat")), &latOk);
    const std::optional<double> lng = coordinate(field(QStringLiteral("geoLng")), &lngOk);
    if (!latOk || !lngOk) {
        *problem = QStringLiteral("Проверьте формат координат (числа, можно с точкой).");
        return std::nullopt;
    }
    // Half a position is refused: latitude 55.75 with a blank longitude stops the save, while two
    // blanks clear the stored position.
    if (lat.has_value() != lng.has_value()) {
        *problem = QStringLiteral("Укажите и широту, и долготу, или оставьте оба поля пустыми.");
        return std::nullopt;
    }
    const auto trimmed = [this](const char *key) { return field(QString::fromLatin1(key)).trimmed(); };
    // Applies only while calls are switched on; any one of the three names is enough.
    if (m_callAvailable && trimmed("firstName").isEmpty() && trimmed("lastName").isEmpty()
        && trimmed("nickname").isEmpty()) {
        *problem = QStringLiteral("Для звонков укажите имя, фамилию или ник — как у автора в ленте новостей.");
        return std::nullopt;
    }

    Draft draft;
    Profile &p = draft.profile;
    p = *m_loaded; // role, authorship, permissions, language, allow-list, notification setting
    // The id comes from the signed-in user, not from the loaded row. The email does too, unless
    // the account has none, in which case the loaded one stays.
    p.id = userId;
    p.email = userEmail.isEmpty() ? m_loaded->email : std::optional<QString>(userEmail);
    p.firstName = trimmed("firstName");
    p.lastName = trimmed("lastName");
    p.phone = trimmed("phone");
    p.birthDate = trimmed("birthDate");
    p.city = trimmed("city");
    p.nickname = trimmed("nickname");
    p.emergencyContact = trimmed("emergencyContact");
    p.emergencyPhone = trimmed("emergencyPhone");
    // A blank text does two things: it empties the member and names its column for upsert().
    // Clearing the middle name, for example, adds "middle_name" to the list, while " Ivan " is
    // stored as "Ivan".
    for (const OptionalField &f : optionalFields()) {
        const QString text = trimmed(f.key);
        if (text.isEmpty()) {
            p.*(f.member) = std::nullopt;
            draft.clearedColumns.append(QString::fromLatin1(f.column));
        } else {
            p.*(f.member) = text;
        }
    }
    p.gender = m_gender;
    p.experience = m_experience;
    p.agreedToTerms = m_agreedToTerms;
    p.agreedToSafety = m_agreedToSafety;
    p.agreedToPhoto = m_agreedToPhoto;
    p.callAvailable = m_callAvailable;
    p.geoLat = lat;
    p.geoLng = lng;
    // Follows the call switch alone and replaces whatever visibility was loaded.
    p.callVisibility = m_callAvailable ? profile::CallVisibility::All : profile::CallVisibility::Hidden;
    // Starts from the loaded object, so keys the form does not show survive the save. Of the
    // form's own keys a blank one is removed, not stored as an empty text.
    QJsonObject vehicle = m_loaded->vehicleDefaults;
    for (const auto &[key, vehicleKey] : vehicleFields()) {
        const QString text = field(key).trimmed();
        if (text.isEmpty())
            vehicle.remove(vehicleKey);
        else
            vehicle.insert(vehicleKey, text);
    }
    p.vehicleDefaults = vehicle;
    return draft;
}

void ProfileEditScreenState::save()
{
    // The form must have been loaded, since the draft is built on the loaded row; a save in
    // progress blocks another.
    if (m_saving || m_status != Status::Form)
        return;
    async::fireAndForgetOn(this, &ProfileEditScreenState::runSave);
}

QCoro::Task<void> ProfileEditScreenState::runSave()
{
    QPointer<ProfileEditScreenState> self(this);
    // Required texts come first and are marked on their fields; problems found by buildDraft() are
    // shown as a message instead.
    if (!validateRequired())
        co_return;
    const std::optional<supabase::User> user = profile::signedInUser();
    if (!user || !m_loaded)
        co_return;
    QString problem;
    const std::optional<Draft> draft = buildDraft(user->id, user->email, &problem);
    if (!draft) {
        if (!problem.isEmpty())
            Q_EMIT message(problem);
        co_return;
    }
    // Set after the early returns above, so none of them can leave the form busy.
    setSaving(true);
    const profile::ProfileRepository repo = m_container.read(profile::profileRepositoryProvider);
    // Watched apart from this object: if the screen closes during the write, the cached profiles
    // must still be refreshed as long as the container lives.
    QPointer<state::ProviderContainer> container = &m_container;
    std::exception_ptr failure;
    try {
        auto writing = repo.upsert(draft->profile, draft->clearedColumns);
        co_await std::move(writing);
        if (container) {
            // Both providers hold the profile as it was before the write; invalidating them makes
            // their users read it again.
            container->invalidate(profile::currentUserProfileProvider);
            container->invalidate(profile::unifiedCabinetProfileProvider);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Ends the busy state on failure too. The status and the texts stay as they are, so the member
    // can try again.
    self->setSaving(false);
    if (failure) {
        Q_EMIT self->message(QStringLiteral("Ошибка: ") + userFacingErrorMessage(failure));
        co_return;
    }
    Q_EMIT self->message(QStringLiteral("Сохранено"));
    Q_EMIT self->finished();
}

// ---- the avatar ------------------------------------------------------------------------------------

void ProfileEditScreenState::avatarFileChosen(const QUrl &file)
{
    if (m_uploading || file.isEmpty() || !profile::signedInUser())
        return;
    // Handed over through a member because the coroutine is started without arguments; runUpload()
    // copies it before its first wait.
    m_pendingFile = file;
    async::fireAndForgetOn(this, &ProfileEditScreenState::runUpload);
}

QCoro::Task<void> ProfileEditScreenState::runUpload()
{
    QPointer<ProfileEditScreenState> self(this);
    const QUrl file = m_pendingFile;
    const std::optional<supabase::User> user = profile::signedInUser();
    if (!user)
        co_return;
    // An address that is not a local path is passed on as text, since QFile can open some of these
    // itself, such as Android content addresses.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    QFile input(path);
    QByteArray bytes;
    // Read no more than one byte past the limit: a larger file is refused without loading it.
    if (input.open(QIODevice::ReadOnly))
        bytes = input.read(kMaxAvatarBytes + 1);
    // A file that could not be opened leaves `bytes` empty, so this one test covers an unreadable,
    // empty, oversized or non-image file.
    if (bytes.isEmpty() || bytes.size() > kMaxAvatarBytes || !looksLikeImage(bytes)) {
        Q_EMIT message(kUnreadableFile);
        co_return;
    }
    // Set once the file has been accepted, so a refused one does not show the form as busy.
    setUploading(true);
    const profile::ProfileRepository repo = m_container.read(profile::profileRepositoryProvider);
    QString url;
    std::exception_ptr failure;
    try {
        auto uploading = repo.uploadAvatarAndGetPublicUrl(bytes, mimeForFileName(QFileInfo(path).fileName()), user->id);
        url = co_await std::move(uploading);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->setUploading(false);
    if (failure) {
        Q_EMIT self->message(QStringLiteral("Загрузка фото: ") + userFacingErrorMessage(failure));
        co_return;
    }
    // Changes the form only: the row keeps its old picture until the member saves.
    self->setField(QStringLiteral("avatarUrl"), url);
    Q_EMIT self->message(QStringLiteral("Фото загружено"));
}

} // namespace verta::presentation
