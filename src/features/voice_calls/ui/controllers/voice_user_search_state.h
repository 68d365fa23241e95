#pragma once

#include "features/lirrel/domain/lirrel_display_name.h"
#include "platform/models/keyed_list_model.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace verta::voice_calls {

// One member found by the user search, as the lists show it.
struct VoiceUserRow {
    QString id;            // the row's `id` as text; empty when absent
    QString name;          // the display name (the formatter falls back to the id, or "")
    bool callable = false; // the row's `callable` is the boolean true
    bool checked = false;  // ticked in a list that picks several members
    bool operator==(const VoiceUserRow &) const = default;
};

// A user row of the calls API as a list row, named in `mode`.
VoiceUserRow voiceUserRow(const QJsonObject &row, lirrel::LirrelDisplayNameMode mode);
// The member list's title of a row: the name trimmed, or "Участник" when that is empty.
QString voiceContactTitle(const QString &name);

// The members of a search, keyed by id; updates change them one by one.
// Roles: userId, name, title (voiceContactTitle of the name), callable, checked.
class VoiceUserRowModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the member search states")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, TitleRole, CallableRole, CheckedRole };

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<VoiceUserRow> &rows() const { return m_rows; }
    void setRows(const QList<VoiceUserRow> &rows);

Q_SIGNALS:
    void countChanged();

private:
    QList<VoiceUserRow> m_rows;
};

// Finding members by name through the calls client's user search, for the member list, the
// call picker and the call settings. search() asks the server with the trimmed query (an empty
// query lists whatever the server lists without one) and keeps the answer's rows in server order
// without the member's own row; each search shows Loading, and the last search to finish decides
// the rows. Without a calls client or an access token a search ends at once, keeping the rows.
// A failed search empties the rows and shows supabaseErrorUserMessage of the failure as the
// error text (and says so by searchFailed). Names follow the display-name mode as it changes.
// The first search starts one turn of the event loop after construction. Reads the calls client
// and the sign-in from the container at each search.
class VoiceUserSearchState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(verta::voice_calls::VoiceUserRowModel *rows READ rows CONSTANT)

public:
    enum class Status { Loading, Error, Empty, List };
    Q_ENUM(Status)

    explicit VoiceUserSearchState(QObject *parent = nullptr);
    explicit VoiceUserSearchState(state::ProviderContainer &container, QObject *parent = nullptr);
    ~VoiceUserSearchState() override;

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    Status status() const;
    bool loading() const { return m_running > 0 || m_pendingStart; }
    QString errorText() const { return m_errorText; }
    VoiceUserRowModel *rows() const { return m_model; }
    // The rows as the server returned them (the member's own row removed).
    const QList<QJsonObject> &found() const { return m_found; }

    Q_INVOKABLE void search();

Q_SIGNALS:
    void queryChanged();
    void changed();
    void searchFailed(const QString &text);

private:
    static QCoro::Task<void> runIfAlive(QPointer<VoiceUserSearchState> self, QString query);
    QCoro::Task<void> run(QString query);
    void relabel();

    state::ProviderContainer &m_container;
    std::vector<state::Subscription> m_subs;
    VoiceUserRowModel *m_model;
    QString m_query;
    QList<QJsonObject> m_found;
    QString m_errorText;
    int m_running = 0;
    bool m_pendingStart = true;
};

} // namespace verta::voice_calls
