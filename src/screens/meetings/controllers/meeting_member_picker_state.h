#pragma once

#include "platform/state/provider_container.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace verta::meetings {

class MeetingsSession;

// The members found by the meeting picker: each member's id and shown name.
class MeetingMemberListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the member picker's state")

public:
    enum Role { UserIdRole = Qt::UserRole + 1, NameRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setMembers(QList<QPair<QString, QString>> members);
    int count() const { return int(m_members.size()); }

private:
    QList<QPair<QString, QString>> m_members;
};

// The member picker of the booking screen ("Кого пригласить"): search() reads the meetings API's
// member search with the trimmed query (an empty one sends none) and lists what it found; while it
// runs `loading` is true. Without a client or a token the list stays as it was. A failed search
// (a transport failure) ends the progress and leaves the list as it was. A result arriving after
// this object is gone is dropped.
class MeetingMemberPickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(verta::meetings::MeetingMemberListModel *members READ members CONSTANT)

public:
    explicit MeetingMemberPickerState(QObject *parent = nullptr);
    explicit MeetingMemberPickerState(state::ProviderContainer &container, QObject *parent = nullptr);
    ~MeetingMemberPickerState() override;

    bool loading() const { return m_loading; }
    MeetingMemberListModel *members() const { return m_members; }

    Q_INVOKABLE void search(const QString &query);

    // A member's shown name: the texts among `first_name`, `last_name` and `nickname` that are not
    // blank, trimmed and joined by a blank; else the member's `id` (empty when absent).
    static QString shownName(const QJsonObject &member);

Q_SIGNALS:
    void loadingChanged();

private:
    static QCoro::Task<void> run(QPointer<MeetingMemberPickerState> self, QString query, quint64 ticket);

    state::ProviderContainer &m_container;
    std::shared_ptr<MeetingsSession> m_session;
    MeetingMemberListModel *m_members;
    bool m_loading = true;
    quint64 m_ticket = 0;
};

} // namespace verta::meetings
