#pragma once

#include "features/chat/data/chat_repository.h"
#include "features/chat/data/chat_voice_recorder.h"
#include "platform/files/file_picker.h"
#include "platform/state/provider_container.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace verta::chat {

class ChatChannelScreenState;

// The input row of a channel screen beyond its text: voice notes and attachments. Set `screen`
// to the screen's state; the channel counts as set once that state is ready with a conversation.
//
// Voice: toggleVoice() begins a recording (the microphone must be usable, else "Нужен доступ к
// микрофону для голосовых сообщений."; a recording that cannot begin shows its failure) or, while
// recording, stops and sends it; cancelRecording() discards it. While recording, the recorder's
// live transcript is read every 350 ms (`liveTranscript`). A stop that gives no usable recording
// (the microphone went away meanwhile) shows "Не удалось сохранить запись."; a voice note that was
// not sent is deleted, never kept for a second try, and one that was sent is deleted by the
// sender: no recording stays in the temporary folder. Closing the screen discards a recording.
//
// Attachments: pickAndSend("image" or "pdf") asks the file picker for one picture or one PDF;
// dropFiles() takes files dropped onto the window, pictures and PDF documents alike. Each file
// is checked before it is sent: a file that cannot be read gives "Не удалось прочитать файл.", one
// of another kind "Можно отправить только фото или PDF-документ."; then it is uploaded and the
// message inserted. Only one attachment is sent at a time: a pick or a drop meanwhile is refused,
// so nothing is sent twice.
//
// Failures of a send show their text (snackBarRequested): a refusal of the upload service (too
// large, the daily quota, the hourly rate) its own sentence, any other failure the messenger's
// sentence. After a send the delivery marks are read again; a failure there is the timeline's to
// log and the send stays done. The flags say what runs; `canType`, `canAttach`, `canRecord` and
// `canSend` say which controls of the row are enabled.
class ChatComposerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(verta::chat::ChatChannelScreenState *screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(bool voiceSending READ voiceSending NOTIFY changed)
    Q_PROPERTY(bool attachmentSending READ attachmentSending NOTIFY changed)
    Q_PROPERTY(QString liveTranscript READ liveTranscript NOTIFY liveTranscriptChanged)
    Q_PROPERTY(bool canType READ canType NOTIFY changed)
    Q_PROPERTY(bool canAttach READ canAttach NOTIFY changed)
    Q_PROPERTY(bool canRecord READ canRecord NOTIFY changed)
    Q_PROPERTY(bool canSend READ canSend NOTIFY changed)

public:
    static constexpr int kTickMs = 350;
    static constexpr int kSnackMs = 4000;

    explicit ChatComposerState(QObject *parent = nullptr);
    explicit ChatComposerState(state::ProviderContainer &container, QObject *parent = nullptr);
    ~ChatComposerState() override;

    ChatChannelScreenState *screen() const { return m_screen; }
    void setScreen(ChatChannelScreenState *screen);

    bool recording() const { return m_recording; }
    bool voiceSending() const { return m_voiceSending; }
    bool attachmentSending() const { return m_attachmentSending; }
    QString liveTranscript() const { return m_liveTranscript; }
    bool canType() const;
    bool canAttach() const;
    bool canRecord() const;
    bool canSend() const;

    // The voice button: stops and sends while recording, else begins a recording.
    Q_INVOKABLE void toggleVoice();
    // The recording panel's "Отмена".
    Q_INVOKABLE void cancelRecording();
    // The attachment sheet's answer: "image" or "pdf"; anything else does nothing.
    Q_INVOKABLE void pickAndSend(const QString &kind);
    // Whether a drop of `urls` would be taken now (an attachment may be sent and one is a file).
    Q_INVOKABLE bool acceptsDrop(const QList<QUrl> &urls) const;
    // Sends the dropped local files one after another; false (nothing done) when not accepted.
    Q_INVOKABLE bool dropFiles(const QList<QUrl> &urls);

    // The sentence shown for a failed send of a voice note or an attachment.
    static QString sendFailureText(const std::exception_ptr &error);
    // What the local file is, as far as the messenger sends it: the text shown when it cannot be
    // sent as `wanted` (any of the two kinds when none), else "" with `kind` set.
    static QString checkFile(const QString &path, std::optional<files::FileKind> wanted, files::FileKind *kind);

Q_SIGNALS:
    void screenChanged();
    void changed();
    void liveTranscriptChanged();
    void snackBarRequested(const QString &text, int durationMs);
    // Each voice stop and each attachment run that ended, sent or not (tests wait for them).
    void voiceFinished();
    void attachmentFinished();

private:
    struct Outgoing {
        QString path;
        std::optional<files::FileKind> wanted;
    };

    QCoro::Task<void> startVoiceRecording();
    QCoro::Task<void> stopVoiceRecording(bool send);
    QCoro::Task<void> pickAndSendFile(files::FileKind kind);
    QCoro::Task<void> sendFiles(QList<Outgoing> files);
    bool channelSet() const;
    bool shown() const;
    QString conversationId() const;
    void refreshMarks();
    void tick();
    void setFlags(bool recording, bool voiceSending, bool attachmentSending);
    void snack(const QString &text);

    state::ProviderContainer &m_container;
    ChatRepository m_repository;
    std::shared_ptr<files::FilePicker> m_picker;
    std::unique_ptr<ChatVoiceRecorder> m_recorder;
    QPointer<ChatChannelScreenState> m_screen;
    QTimer m_tick;
    bool m_recording = false;
    bool m_voiceSending = false;
    bool m_attachmentSending = false;
    bool m_starting = false;
    bool m_picking = false;
    QString m_liveTranscript;
};

} // namespace verta::chat
