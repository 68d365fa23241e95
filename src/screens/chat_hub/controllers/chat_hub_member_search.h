#pragma once

#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace verta::voice_calls {
class VoiceUserRowModel;
}

namespace verta::chat {

// The search of one open picker sheet of the hub: whom to chat with (one member) or whom to put
// into a new group (`multiple`: members ticked across searches). Typing (`text`) restarts a
// 400 ms timer; when it fires the trimmed text becomes the query; submit() applies it at once.
// The empty query, the initial one too, is a search. A new query runs a new search through the
// calls client's user search with the member's token (the same query again does not); while it
// runs the status is Loading, and only the latest query's answer is shown: the rows without the
// member's own, in server order, named in the display-name mode of the moment. A failed search
// shows no rows and the failure's own text (errorText). The chosen ids keep the order they were
// ticked in and survive new queries. Lives as long as its sheet: destroying it stops the timer
// and drops answers still under way. Reads the calls client and the sign-in from the container.
class ChatHubMemberSearch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool multiple READ multiple WRITE setMultiple NOTIFY multipleChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QStringList chosenIds READ chosenIds NOTIFY chosenChanged)
    Q_PROPERTY(int searchCount READ searchCount NOTIFY changed)
    Q_PROPERTY(verta::voice_calls::VoiceUserRowModel *rows READ rows CONSTANT)
    Q_MOC_INCLUDE("features/voice_calls/ui/controllers/voice_user_search_state.h")

public:
    enum class Status { Loading, Error, Empty, List };
    Q_ENUM(Status)

    static constexpr std::chrono::milliseconds kDebounce{400};

    explicit ChatHubMemberSearch(QObject *parent = nullptr);
    explicit ChatHubMemberSearch(state::ProviderContainer &container, QObject *parent = nullptr);
    ~ChatHubMemberSearch() override;

    bool multiple() const { return m_multiple; }
    void setMultiple(bool on);
    QString text() const { return m_text; }
    void setText(const QString &text);
    QString query() const { return m_query.value_or(QString()); }
    Status status() const;
    QString errorText() const { return m_errorText; }
    QStringList chosenIds() const { return m_chosen; }
    // How many searches this picker started (the debounce is seen in it).
    int searchCount() const { return m_searches; }
    voice_calls::VoiceUserRowModel *rows() const { return m_model; }

    // Applies the trimmed text at once.
    Q_INVOKABLE void submit();
    // Ticks or unticks a member (multiple only).
    Q_INVOKABLE void setChosen(const QString &userId, bool chosen);
    // The label shown for a listed member, "" when not listed.
    Q_INVOKABLE QString labelOf(const QString &userId) const;

Q_SIGNALS:
    void multipleChanged();
    void textChanged();
    void changed();
    void chosenChanged();

private:
    void apply(const QString &query);
    QCoro::Task<void> run(quint64 generation, QString query);
    void relabel();

    state::ProviderContainer &m_container;
    voice_calls::VoiceUserRowModel *m_model;
    QTimer m_debounce;
    bool m_multiple = false;
    QString m_text;
    std::optional<QString> m_query;
    quint64 m_generation = 0;
    bool m_loading = true;
    int m_searches = 0;
    QString m_errorText;
    QList<QJsonObject> m_found;
    QStringList m_chosen;
};

} // namespace verta::chat
