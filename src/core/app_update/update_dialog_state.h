#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace verta::state {
class ProviderContainer;
}

namespace verta::app_update {

class AppWindowsUpdater;

// The state of the update dialog: the release it offers (set from the dialog's arguments), and
// while an update runs its progress, status and error. startUpdate() hands the package to the
// process's installer (appWindowsUpdaterProvider); any failure shows one fixed text and the
// member may try again. The installer's reports change this object only while it exists; when it
// goes (the dialog closed for any reason) the installer's download is cancelled.
class AppUpdateDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int versionCode READ versionCode WRITE setVersionCode NOTIFY releaseChanged)
    Q_PROPERTY(QString versionName READ versionName WRITE setVersionName NOTIFY releaseChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY releaseChanged)
    Q_PROPERTY(QString packageUrl READ packageUrl WRITE setPackageUrl NOTIFY releaseChanged)
    Q_PROPERTY(QString sha256 READ sha256 WRITE setSha256 NOTIFY releaseChanged)
    Q_PROPERTY(bool mandatory READ mandatory WRITE setMandatory NOTIFY releaseChanged)
    Q_PROPERTY(QString versionText READ versionText NOTIFY releaseChanged)
    Q_PROPERTY(QString notesText READ notesText NOTIFY releaseChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY updateChanged)
    Q_PROPERTY(double progress READ progress NOTIFY updateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY updateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY updateChanged)
    Q_PROPERTY(bool laterShown READ laterShown NOTIFY updateChanged)

public:
    static const QString kFailureText;

    explicit AppUpdateDialogState(QObject *parent = nullptr);
    AppUpdateDialogState(state::ProviderContainer &container, QObject *parent = nullptr);
    ~AppUpdateDialogState() override;

    int versionCode() const { return m_versionCode; }
    void setVersionCode(int value);
    QString versionName() const { return m_versionName; }
    void setVersionName(const QString &value);
    QString notes() const { return m_notes; }
    void setNotes(const QString &value);
    QString packageUrl() const { return m_packageUrl; }
    void setPackageUrl(const QString &value);
    QString sha256() const { return m_sha256; }
    void setSha256(const QString &value);
    bool mandatory() const { return m_mandatory; }
    void setMandatory(bool value);

    // "Версия <name> (сборка <code>)".
    QString versionText() const;
    // The notes trimmed.
    QString notesText() const { return m_notes.trimmed(); }
    bool downloading() const { return m_downloading; }
    double progress() const { return m_progress; }
    QString statusText() const { return m_statusText; }
    QString errorText() const { return m_errorText; }
    // "Позже" is offered: not mandatory and no download runs.
    bool laterShown() const { return !m_mandatory && !m_downloading; }

    // "Обновить".
    Q_INVOKABLE void startUpdate();

Q_SIGNALS:
    void releaseChanged();
    void updateChanged();

private:
    state::ProviderContainer &m_container;
    std::shared_ptr<AppWindowsUpdater> m_updater;
    int m_versionCode = 0;
    QString m_versionName;
    QString m_notes;
    QString m_packageUrl;
    QString m_sha256;
    bool m_mandatory = false;
    bool m_downloading = false;
    double m_progress = 0;
    QString m_statusText;
    QString m_errorText;
};

} // namespace verta::app_update
