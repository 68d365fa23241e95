#pragma once

#include "features/profile/domain/profile.h"
#include "platform/state/provider_container.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace verta::presentation {

// The state of the profile edit form (route "/profile/edit").
//
// Loads the signed-in member's row once, on the turn of the event loop after it is made (creating
// a missing row), into the form: `fields` holds the 26 texts by key (fieldKeys()), beside them the
// gender, the experience, the three agreements and the calls switch. `status`: Loading, NoProfile
// (nobody signed in, or no row could be had), LoadError (loadErrorText; retry() loads again) or
// Form. The load is bounded (cabinetProfileReadBoundProvider): one that has not ended by then is a
// LoadError, and its late answer is dropped. Later changes of the row are not followed.
//
// save() validates the required fields (fieldErrors: "Обязательно" under each blank one), the
// coordinates and the name needed for calls, then writes the profile: the columns only
// administration changes are never sent, and an optional field the member emptied is written as
// null, so the row keeps nothing the form no longer shows. On success the profile providers are
// read again, "Сохранено" is reported and finished() asks the page to close; a failure is reported
// as "Ошибка: <text>" and the form stays as typed. The state reports through message(text) (a
// snack bar).
//
// avatarFileChosen(url) reads a picked image (at most kMaxAvatarBytes; an unreadable, empty, too
// large or non-image file gives "Не удалось прочитать файл (попробуйте другой браузер или
// размер)."), uploads it to the `avatars` bucket and puts its address into the avatar field; the
// profile keeps its old avatar until saved. `saving` and `uploading` are true while those run.
class ProfileEditScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString loadErrorText READ loadErrorText NOTIFY statusChanged)
    Q_PROPERTY(QVariantMap fields READ fields NOTIFY fieldsChanged)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY fieldsChanged)
    Q_PROPERTY(QVariantMap fieldErrors READ fieldErrors NOTIFY fieldErrorsChanged)
    Q_PROPERTY(QString gender READ gender WRITE setGender NOTIFY choicesChanged)
    Q_PROPERTY(QString experience READ experience WRITE setExperience NOTIFY choicesChanged)
    Q_PROPERTY(bool agreedToTerms READ agreedToTerms WRITE setAgreedToTerms NOTIFY choicesChanged)
    Q_PROPERTY(bool agreedToSafety READ agreedToSafety WRITE setAgreedToSafety NOTIFY choicesChanged)
    Q_PROPERTY(bool agreedToPhoto READ agreedToPhoto WRITE setAgreedToPhoto NOTIFY choicesChanged)
    Q_PROPERTY(bool callAvailable READ callAvailable WRITE setCallAvailable NOTIFY choicesChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY busyChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY busyChanged)

public:
    enum class Status { Loading, NoProfile, LoadError, Form };
    Q_ENUM(Status)

    static constexpr qint64 kMaxAvatarBytes = 10 * 1024 * 1024;

    explicit ProfileEditScreenState(QObject *parent = nullptr);
    ProfileEditScreenState(state::ProviderContainer &container, QObject *parent = nullptr);

    // The keys of `fields`, in the form's order.
    static const QStringList &fieldKeys();
    // "image/png", "image/webp", "image/gif" after the text behind the last "." of the name
    // (lower-cased); "image/jpeg" for anything else.
    static QString mimeForFileName(const QString &fileName);
    // Whether `bytes` begin like a PNG, JPEG, GIF, WebP or BMP picture, or Qt can read them.
    static bool looksLikeImage(const QByteArray &bytes);

    Status status() const { return m_status; }
    QString loadErrorText() const { return m_loadErrorText; }
    QVariantMap fields() const { return m_fields; }
    QVariantMap fieldErrors() const { return m_fieldErrors; }
    // The avatar field, trimmed.
    QString avatarUrl() const { return field(QStringLiteral("avatarUrl")).trimmed(); }
    QString gender() const { return m_gender.value_or(QString()); }
    void setGender(const QString &gender);
    QString experience() const { return m_experience; }
    void setExperience(const QString &experience);
    bool agreedToTerms() const { return m_agreedToTerms; }
    void setAgreedToTerms(bool on);
    bool agreedToSafety() const { return m_agreedToSafety; }
    void setAgreedToSafety(bool on);
    bool agreedToPhoto() const { return m_agreedToPhoto; }
    void setAgreedToPhoto(bool on);
    bool callAvailable() const { return m_callAvailable; }
    void setCallAvailable(bool on);
    bool saving() const { return m_saving; }
    bool uploading() const { return m_uploading; }
    const std::optional<profile::Profile> &loadedProfile() const { return m_loaded; }

    Q_INVOKABLE QString field(const QString &key) const { return m_fields.value(key).toString(); }
    Q_INVOKABLE void setField(const QString &key, const QString &text);
    // A quick nickname chip: replaces the whole nickname.
    Q_INVOKABLE void chooseNickname(const QString &nickname);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void save();
    Q_INVOKABLE void avatarFileChosen(const QUrl &file);

    // The profile the form would store for the signed-in user (id, e-mail) over the loaded one,
    // and the columns written as null; none (with `problem` set to the message) when the
    // coordinates or the calls name do not pass. Validation of required fields is separate.
    struct Draft {
        profile::Profile profile;
        QStringList clearedColumns;
    };
    std::optional<Draft> buildDraft(const QString &userId, const QString &userEmail, QString *problem) const;
    // Sets "Обязательно" for each blank required field; true when none is blank.
    bool validateRequired();

    QCoro::Task<void> runLoad();
    QCoro::Task<void> runSave();
    QCoro::Task<void> runUpload();

Q_SIGNALS:
    void statusChanged();
    void fieldsChanged();
    void fieldErrorsChanged();
    void choicesChanged();
    void busyChanged();
    void message(const QString &text);
    void finished();

private:
    void fillFrom(const profile::Profile &profile);
    void setStatus(Status status, const QString &errorText = QString());
    void setSaving(bool on);
    void setUploading(bool on);

    state::ProviderContainer &m_container;
    Status m_status = Status::Loading;
    QString m_loadErrorText;
    bool m_loadRunning = false;
    QVariantMap m_fields;
    QVariantMap m_fieldErrors;
    std::optional<QString> m_gender;
    QString m_experience = QStringLiteral("beginner");
    bool m_agreedToTerms = false;
    bool m_agreedToSafety = false;
    bool m_agreedToPhoto = false;
    bool m_callAvailable = false;
    std::optional<profile::Profile> m_loaded;
    bool m_saving = false;
    bool m_uploading = false;
    QUrl m_pendingFile;
};

} // namespace verta::presentation
