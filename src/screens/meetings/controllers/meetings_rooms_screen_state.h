#pragma once

#include "features/meetings/domain/meeting_room_card.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace verta::locale {
class AppLocaleController;
}

namespace verta::meetings {

class MeetingRoomCardModel;
class MeetingSeatsWatch;
class MeetingsSession;

// The meeting rooms list ("/meetings"): one card per room of the rooms answer telling the member
// where they stand in it (own booking, invitation, seat, someone else's booking, free) with its one
// fitting action.
//
// start() loads the rooms and watches the member's seats ("meetings-rooms-list:<uid>", every insert
// and update of `meeting_seats` assigned to the member, and every deleted seat while the member
// has a participation: a delete names no member), each change reloading silently. A load that is
// not silent shows its failure in place of the list; a silent one that fails changes nothing; a
// successful load asks the hub counters to refresh. Whether a participation still counts is
// decided by comparing instants (offsets and fractions of any length), at the moment of each load.
// activate() runs a card's action: it opens the booking screen (and reloads once that page is
// closed) or books the free room and opens the new booking; decline() answers the card's
// invitation with "decline" and reloads. Failures of actions are snack bars. Loads may overlap:
// the last to finish wins. Results arriving after this object is gone are dropped; the seat watch
// ends with it.
class MeetingsRoomsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(verta::meetings::MeetingRoomCardModel *cards READ cards CONSTANT)
    Q_PROPERTY(bool watching READ watching NOTIFY changed)
    Q_MOC_INCLUDE("screens/meetings/controllers/meeting_room_card_model.h")

public:
    enum class Status { Loading, Error, Rooms, Empty };
    Q_ENUM(Status)

    explicit MeetingsRoomsScreenState(QObject *parent = nullptr);
    explicit MeetingsRoomsScreenState(state::ProviderContainer &container, QObject *parent = nullptr);
    ~MeetingsRoomsScreenState() override;

    Status status() const { return m_status; }
    QString errorText() const { return m_error; }
    MeetingRoomCardModel *cards() const { return m_cards; }
    bool watching() const { return bool(m_watch); }
    const QJsonObject &data() const { return m_data; }

    // The load after the first frame and the seat watch.
    Q_INVOKABLE void start();
    // A load that shows its failure (pull-to-refresh).
    Q_INVOKABLE void reload();
    // The card's main action (its button or a tap on the card).
    Q_INVOKABLE void activate(int row);
    // The card's "Отклонить".
    Q_INVOKABLE void decline(int row);

    // The error text of a failed load: "HTTP <code>" in the user-facing text becomes the
    // rooms-unavailable sentence of `languageCode`; any other text is kept.
    static QString formatLoadError(const QString &userFacingText, const QString &languageCode);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<void> load(QPointer<MeetingsRoomsScreenState> self, bool silent);
    static QCoro::Task<void> openBooking(QPointer<MeetingsRoomsScreenState> self, QString bookingId);
    static QCoro::Task<void> bookRoom(QPointer<MeetingsRoomsScreenState> self, QJsonObject room);
    static QCoro::Task<void> declineInvite(QPointer<MeetingsRoomsScreenState> self, QJsonObject participation);
    void launchLoad(bool silent);
    void rebuildCards();
    QString languageCode() const;
    QJsonObject roomById(const QString &roomId) const;

    state::ProviderContainer &m_container;
    std::shared_ptr<MeetingsSession> m_session;
    std::shared_ptr<locale::AppLocaleController> m_locale;
    MeetingRoomCardModel *m_cards;
    std::unique_ptr<MeetingSeatsWatch> m_watch;
    QJsonObject m_data;
    bool m_hasData = false;
    Status m_status = Status::Loading;
    QString m_error;
    bool m_started = false;
};

} // namespace verta::meetings
