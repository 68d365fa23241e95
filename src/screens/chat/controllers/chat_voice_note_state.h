#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QMediaPlayer;
class QAudioOutput;

namespace verta::chat {

// The state of one voice-note bubble: its own audio player (made with the state, gone with it,
// so a bubble dropped from the list stops its audio), playing and position from the player, the
// progress against the recorded duration, the time text and the transcript to show. toggle()
// pauses while playing, else plays `mediaUrl`; without an address it does nothing. A player
// error ends playing; nothing is raised.
class ChatVoiceNoteState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mediaUrl READ mediaUrl WRITE setMediaUrl NOTIFY inputsChanged)
    Q_PROPERTY(int durationMs READ durationMsInt WRITE setDurationMsInt NOTIFY inputsChanged)
    Q_PROPERTY(QString transcription READ transcription WRITE setTranscription NOTIFY inputsChanged)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY inputsChanged)
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY inputsChanged)
    Q_PROPERTY(QString displayText READ displayText NOTIFY inputsChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(int positionMs READ positionMsInt NOTIFY positionChanged)
    Q_PROPERTY(qreal progress READ progress NOTIFY positionChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY positionChanged)

public:
    explicit ChatVoiceNoteState(QObject *parent = nullptr);
    ~ChatVoiceNoteState() override;

    QString mediaUrl() const { return m_mediaUrl; }
    void setMediaUrl(const QString &url);
    qint64 durationMs() const { return m_durationMs; }
    void setDurationMs(qint64 ms);
    int durationMsInt() const { return int(m_durationMs); }
    void setDurationMsInt(int ms) { setDurationMs(ms); }
    QString transcription() const { return m_transcription; }
    void setTranscription(const QString &text);
    QString body() const { return m_body; }
    void setBody(const QString &text);

    bool canPlay() const { return !m_mediaUrl.trimmed().isEmpty(); }
    bool playing() const { return m_playing; }
    qint64 positionMs() const { return m_positionMs; }
    int positionMsInt() const { return int(m_positionMs); }
    // The recorded duration when above 0, else 0.
    qint64 totalMs() const { return m_durationMs > 0 ? m_durationMs : 0; }
    // position / total clamped to 0..1 (1 when the total is 0).
    qreal progress() const;
    // "<position> / <total>", each "mm:ss".
    QString timeText() const;
    // The trimmed transcript, else the trimmed body unless it is the fixed voice body, else "".
    QString displayText() const;

    Q_INVOKABLE void toggle();

    // "mm:ss" with at least two digits of minutes: 65 s -> "01:05", 600 s -> "10:00".
    static QString formatDuration(qint64 ms);

Q_SIGNALS:
    void inputsChanged();
    void playingChanged();
    void positionChanged();

private:
    void setPlaying(bool on);

    QMediaPlayer *m_player;
    QAudioOutput *m_output;
    QString m_mediaUrl;
    qint64 m_durationMs = 0;
    QString m_transcription;
    QString m_body;
    bool m_playing = false;
    qint64 m_positionMs = 0;
};

// What a bubble needs besides its message: a body as text whose http, https and mailto
// addresses are links (nothing else is markup, nothing is fetched), and opening links and
// documents, which only those addresses may be (others are ignored).
class ChatBubbleSupport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The body as rich text that shows it unchanged (spaces and line breaks kept) with its
    // addresses as anchors in `linkColor` (rich text does not take a Text's link colour).
    Q_INVOKABLE static QString linkedTextHtml(const QString &text, const QColor &linkColor = QColor());
    // Opens the address when its scheme may be opened; false when refused or not parseable.
    Q_INVOKABLE static bool openLink(const QString &url);
};

} // namespace verta::chat
