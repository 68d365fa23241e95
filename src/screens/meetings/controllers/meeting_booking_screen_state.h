#pragma once

#include "features/meetings/domain/meeting_time_window.h"
#include "platform/models/keyed_list_model.h"
#include "platform/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>

namespace verta::locale {
class AppLocaleController;
}

namespace verta::meetings {

class MeetingSeatsWatch;
class MeetingsSession;

// One seat of a booking as the seat grid shows it.
struct MeetingSeatView {
    int seatIndex = 0;
    QString state;     // "empty" when absent
    QString userId;    // `assigned_user_id`, empty when absent
    QString label;     // "Место 3"
    QString stateWord; // "свободно", "приглашён", ...
    bool mine = false;
    bool tappable = false; // the organizer may invite to it now
    bool busy = false;     // the member's own invited seat while an answer is sent
    bool operator==(const MeetingSeatView &) const = default;
};

// The seats of the booking screen, keyed by seat index; rows change in place.
class MeetingSeatModel : public models::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the booking screen's state")

public:
    enum Role {
        SeatIndexRole = Qt::UserRole + 1,
        StateRole,
        LabelRole,
        StateWordRole,
        MineRole,
        TappableRole,
        BusyRole
    };
    using KeyedListModel::KeyedListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setSeats(QList<MeetingSeatView> seats);
    const QList<MeetingSeatView> &seats() const { return m_seats; }

private:
    QList<MeetingSeatView> m_seats;
};

// One booking of a meeting room ("/meetings/booking/<id>"): its time window and whether video is
// open, the member's role, the seats live, and the actions of the organizer (invite to a free or
// declined seat, release the room), of an invited member (accept, decline) and of a seated member
// (video, pushing the meeting call page).
//
// start() watches the booking's seats ("meeting-seats:<id>", every insert and update of
// `meeting_seats` of the booking, and the delete of a seat shown, known by its key; each one
// reloading silently) and loads the booking. A load that is not silent shows
// its failure in place of the booking; a silent one that fails changes nothing; the last load or
// answer to finish wins. The window's rules are evaluated at each change and again by a timer at
// the next moment at which they change (video opening 15 minutes before the beginning, and
// closing and the time ending after the end), so a booking that ends while shown closes its video
// and shows the organizer's notice. Times are compared as instants. A seat index given twice in an
// answer is shown and counted once (the first). Without a client or a token the load shows
// "config", inviting, answering and video do nothing and releasing says the server is not
// configured. Failures of actions are snack bars; every flag returns to false. Results arriving
// after this object is gone are dropped; the seat watch ends with it.
class MeetingBookingScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString bookingId READ bookingId WRITE setBookingId NOTIFY bookingIdChanged)
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString windowText READ windowText NOTIFY changed)
    Q_PROPERTY(bool isOrganizer READ isOrganizer NOTIFY changed)
    Q_PROPERTY(bool hasInvitation READ hasInvitation NOTIFY changed)
    Q_PROPERTY(QString roleText READ roleText NOTIFY changed)
    Q_PROPERTY(QString seatsHeading READ seatsHeading NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
    Q_PROPERTY(bool released READ released NOTIFY changed)
    Q_PROPERTY(bool videoActive READ videoActive NOTIFY changed)
    Q_PROPERTY(bool seatReadyForVideo READ seatReadyForVideo NOTIFY changed)
    Q_PROPERTY(QString videoToolTip READ videoToolTip NOTIFY changed)
    Q_PROPERTY(bool videoBusy READ videoBusy NOTIFY changed)
    Q_PROPERTY(bool cancelling READ cancelling NOTIFY changed)
    Q_PROPERTY(bool responding READ responding NOTIFY changed)
    Q_PROPERTY(verta::meetings::MeetingSeatModel *seats READ seats CONSTANT)

public:
    enum class Status { Loading, Error, Booking };
    Q_ENUM(Status)

    // What the screen reads the current moment from (tests give their own).
    using Clock = std::function<QDateTime()>;

    explicit MeetingBookingScreenState(QObject *parent = nullptr);
    MeetingBookingScreenState(state::ProviderContainer &container, Clock clock, QObject *parent = nullptr);
    ~MeetingBookingScreenState() override;

    QString bookingId() const { return m_bookingId; }
    void setBookingId(const QString &id);
    Status status() const { return m_status; }
    QString errorText() const { return m_error; }
    QString title() const;
    QString windowText() const;
    bool isOrganizer() const;
    bool hasInvitation() const { return !myInvitations().isEmpty(); }
    QString roleText() const;
    QString seatsHeading() const;
    QString noticeText() const;
    bool released() const;
    bool videoActive() const;
    bool seatReadyForVideo() const;
    QString videoToolTip() const;
    bool videoBusy() const { return m_videoBusy; }
    bool cancelling() const { return m_cancelling; }
    bool responding() const { return m_respondingSeat.has_value(); }
    MeetingSeatModel *seats() const { return m_seats; }
    const QJsonObject &data() const { return m_data; }

    // The seat watch and the first load.
    Q_INVOKABLE void start();
    // The error view's "Повторить": the booking is read again, its progress shown.
    Q_INVOKABLE void reload();
    // Whether the organizer may invite to the seat now (an empty or declined seat, no answer sent).
    Q_INVOKABLE bool canInvite(int seatIndex) const;
    // Invites the member to the seat (the picker's choice), then reloads silently.
    Q_INVOKABLE void invite(int seatIndex, const QString &userId);
    // Answers the member's first invitation: "accept" or "decline".
    Q_INVOKABLE void respond(const QString &action);
    // The app bar's camera: video when open and the member's seat is ready, else the reason.
    Q_INVOKABLE void videoRequested();
    // The bottom bar's video button.
    Q_INVOKABLE void openVideo();
    // "Снять бронь": asks, then releases the room ("ended" after its time, else "cancelled").
    Q_INVOKABLE void cancelBooking();

Q_SIGNALS:
    void bookingIdChanged();
    void changed();
    // The room was released: the page closes (back to the page below).
    void closeRequested();

private:
    static QCoro::Task<void> load(QPointer<MeetingBookingScreenState> self, bool silent);
    static QCoro::Task<void> inviteTask(QPointer<MeetingBookingScreenState> self, int seatIndex, QString userId);
    static QCoro::Task<void> respondTask(QPointer<MeetingBookingScreenState> self, int seatIndex, QString action);
    static QCoro::Task<void> videoTask(QPointer<MeetingBookingScreenState> self);
    static QCoro::Task<void> cancelTask(QPointer<MeetingBookingScreenState> self);
    void launchLoad(bool silent);
    void setData(QJsonObject answer);
    void refreshDerived();
    QString languageCode() const;
    MeetingInstant now() const;
    QJsonObject booking() const;
    MeetingBookingWindow window() const;
    QList<QJsonObject> seatObjects() const;
    QList<QJsonObject> myInvitations() const;
    QString myId() const;

    state::ProviderContainer &m_container;
    Clock m_clock;
    std::shared_ptr<MeetingsSession> m_session;
    std::shared_ptr<locale::AppLocaleController> m_locale;
    MeetingSeatModel *m_seats;
    std::unique_ptr<MeetingSeatsWatch> m_watch;
    QTimer m_windowTimer;
    QString m_bookingId;
    QJsonObject m_data;
    bool m_hasData = false;
    Status m_status = Status::Loading;
    QString m_error;
    std::optional<int> m_respondingSeat;
    bool m_videoBusy = false;
    bool m_cancelling = false;
    bool m_started = false;
};

} // namespace verta::meetings
