#pragma once

#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace verta::voice_calls {

class VoiceUserRowModel;

// The call settings sheet: who may call the member (everybody, the members of an allow-list, or
// nobody) and the allow-list, read from and saved to the member's own profile row.
//
// load() (once, when the sheet opens) reads the profile and the candidate members (the user
// search without a query, the member's own row removed; a failed search leaves no candidates).
// A profile read that fails shows supabaseErrorUserMessage of it with a retry (loadError), never
// the form: a save from a form that does not hold the stored choice would overwrite it. save() reads the profile
// again and writes only the four call columns (visibility, allow-list, availability, background
// notifications off) by an update, so what others changed in the row meanwhile stays; then the
// cached cabinet profile is read again and saved() is emitted (the sheet closes and says so). A
// failed save shows userFacingErrorMessage of the failure (saveFailed, and saveError in the sheet
// until the next save, since the sheet covers the window's snack bars) and keeps the choices; no
// profile row at save time ends quietly. Without a sign-in the form shows "all" and save() does
// nothing. The allow-list keeps its order (stored ids first, then ticked ones) and ids that are
// not among the candidates. Reads the container at each action.
class VoiceCallSettingsSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Visibility visibility READ visibility WRITE setVisibility NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(QString saveError READ saveError NOTIFY changed)
    Q_PROPERTY(QStringList allowlist READ allowlist NOTIFY changed)
    Q_PROPERTY(verta::voice_calls::VoiceUserRowModel *candidates READ candidates CONSTANT)
    Q_MOC_INCLUDE("features/voice_calls/ui/controllers/voice_user_search_state.h")

public:
    enum class Visibility { All, Selected, Hidden };
    Q_ENUM(Visibility)

    explicit VoiceCallSettingsSheetState(QObject *parent = nullptr);
    explicit VoiceCallSettingsSheetState(state::ProviderContainer &container, QObject *parent = nullptr);
    ~VoiceCallSettingsSheetState() override;

    Visibility visibility() const { return m_visibility; }
    void setVisibility(Visibility visibility);
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    QString loadError() const { return m_loadError; }
    QString saveError() const { return m_saveError; }
    QStringList allowlist() const { return m_allowlist; }
    VoiceUserRowModel *candidates() const { return m_candidates; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void setAllowed(const QString &userId, bool allowed);
    Q_INVOKABLE void save();

Q_SIGNALS:
    void changed();
    void saved();
    void saveFailed(const QString &text);

private:
    static QCoro::Task<void> loadTask(QPointer<VoiceCallSettingsSheetState> self);
    static QCoro::Task<void> saveTask(QPointer<VoiceCallSettingsSheetState> self);
    void showCandidates();

    state::ProviderContainer &m_container;
    VoiceUserRowModel *m_candidates;
    QList<QJsonObject> m_found;
    Visibility m_visibility = Visibility::All;
    QStringList m_allowlist;
    bool m_loading = true;
    bool m_saving = false;
    QString m_loadError;
    QString m_saveError;
};

} // namespace verta::voice_calls
