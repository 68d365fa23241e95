/*
 * Runs the composer of a channel screen: voice recordings and file attachments, from the user's
 * action to the repository's send. Entry points check the state and start detached coroutines,
 * which report progress through three flags changed together in setFlags(). What the user may do
 * is worked out from those flags and the attached screen's status. A send fixes its conversation
 * before its first wait, so switching the screen cannot redirect it. Failures are logged and shown
 * through snack(), which stays silent while the screen is out of view.
 */
#include "screens/chat/controllers/chat_composer_state.h"

#include "core/errors/error_texts.h"
#include "features/chat/chat_logging.h"
#include "features/chat/data/chat_providers.h"
#include "screens/chat/controllers/chat_channel_screen_state.h"
#include "platform/async/async_utils.h"
#include "platform/audio/audio_recorder.h"
#include "platform/errors/errors.h"
#include "platform/speech/speech_recognizer.h"
#include "platform/state/app_container.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace verta::chat {

namespace {

const QString kNoMicrophone = QStringLiteral("Нужен доступ к микрофону для голосовых сообщений.");
const QString kNotSaved = QStringLiteral("Не удалось сохранить запись.");
const QString kUnreadable = QStringLiteral("Не удалось прочитать файл.");
const QString kWrongKind = QStringLiteral("Можно отправить только фото или PDF-документ.");

// Needs both the suffix and the signature. The rewind matters because the image test may have
// moved the position in the same file. A file shorter than five bytes simply does not match.
bool isPdf(const QString &path, QFile &file)
{
    if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        return false;
    file.seek(0);
    return file.read(5) == "%PDF-";
}

// Goes by what the reader finds in the data, without decoding the whole picture.
bool isImage(QFile &file)
{
    file.seek(0);
    QImageReader reader(&file);
    return reader.canRead();
}

} // namespace

ChatComposerState::ChatComposerState(QObject *parent) : ChatComposerState(app::appContainer(), parent) {}

ChatComposerState::ChatComposerState(state::ProviderContainer &container, QObject *parent)
    : QObject(parent), m_container(container), m_repository(container.read(chatRepositoryProvider)),
      m_picker(container.read(files::filePickerProvider))
{
    const std::shared_ptr<audio::AudioRecorderFactory> capture = container.read(audio::audioRecorderFactoryProvider);
    // Without a capture factory the recorder is still made, with a null capture, so m_recorder is
    // always set.
    m_recorder = std::make_unique<ChatVoiceRecorder>(capture ? capture->create() : nullptr,
                                                     container.read(speech::speechRecognizerProvider));
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &ChatComposerState::tick);
}

ChatComposerState::~ChatComposerState()
{
    m_tick.stop();
    // The screen goes: a recording still running, or one stopped and not sent, is deleted.
    std::shared_ptr<ChatVoiceRecorder> recorder(m_recorder.release());
    async::fireAndForget(
        [recorder] { return recorder->dispose(); },
        [](std::exception_ptr e) { qCWarning(lcChatVoice).noquote() << QStringLiteral("dispose: ") + errorText(e); });
}

void ChatComposerState::setScreen(ChatChannelScreenState *screen)
{
    if (screen == m_screen)
        return;
    // The old screen is cut off first, or its status changes would keep signalling here. A null
    // screen is allowed and leaves channelSet() false.
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = screen;
    if (m_screen) {
        // The can... answers depend on the screen's status, so its changes are passed on as
        // changes of the composer.
        connect(m_screen, &ChatChannelScreenState::statusChanged, this, &ChatComposerState::changed);
        connect(m_screen, &ChatChannelScreenState::sendingChanged, this, &ChatComposerState::changed);
    }
    Q_EMIT screenChanged();
    Q_EMIT changed();
}

bool ChatComposerState::channelSet() const
{
    return m_screen && m_screen->status() == ChatChannelScreenState::Status::Ready && !conversationId().isEmpty();
}

bool ChatComposerState::shown() const
{
    return m_screen && m_screen->shown();
}

QString ChatComposerState::conversationId() const
{
    return m_screen ? m_screen->timeline()->conversationId() : QString();
}

bool ChatComposerState::canType() const
{
    return channelSet() && !m_recording && !m_voiceSending && !m_attachmentSending;
}

// A voice message on its way does not block attachments, though it does block typing.
bool ChatComposerState::canAttach() const
{
    return channelSet() && !m_recording && !m_attachmentSending;
}

// Stays true during a recording, since the same toggle has to stop it.
bool ChatComposerState::canRecord() const
{
    return channelSet() && !m_voiceSending;
}

bool ChatComposerState::canSend() const
{
    return canType();
}

// Takes all three flags so that a joint change is one signal. Stopping to send turns recording off
// and voice sending on together, and no listener sees a moment with both off. Callers pass the
// current value of the flags they do not mean to change.
void ChatComposerState::setFlags(bool recording, bool voiceSending, bool attachmentSending)
{
    if (recording == m_recording && voiceSending == m_voiceSending && attachmentSending == m_attachmentSending)
        return;
    m_recording = recording;
    m_voiceSending = voiceSending;
    m_attachmentSending = attachmentSending;
    Q_EMIT changed();
}

void ChatComposerState::snack(const QString &text)
{
    if (shown())
        Q_EMIT snackBarRequested(text, kSnackMs);
}

void ChatComposerState::refreshMarks()
{
    // The timeline logs its own failure: the message is sent all the same.
    if (m_screen)
        m_screen->timeline()->refreshMarks();
}

// Polls the recorder and signals only when the text differs, so silence causes no updates. Nothing
// is read while the screen is hidden.
void ChatComposerState::tick()
{
    if (!m_recording || !shown())
        return;
    const QString text = m_recorder->liveTranscript();
    if (text == m_liveTranscript)
        return;
    m_liveTranscript = text;
    Q_EMIT liveTranscriptChanged();
}

QString ChatComposerState::sendFailureText(const std::exception_ptr &error)
{
    // The upload service's refusals (too large, the daily quota, the hourly rate) carry their own
    // sentence; the messenger's general one would send the member looking for a network fault.
    try {
        // An exception_ptr can be examined by type only by throwing it again. Other types, and an
        // AppException whose message is empty after cleaning, fall through to the general text.
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        const QString message = sanitizeUserFacingMessage(e.message());
        if (!message.isEmpty())
            return message;
    } catch (...) {
    }
    return supabaseErrorUserMessage(error);
}

// Returns the sentence to show, or an empty string when the file is accepted. Without a wanted
// kind, as for a drop, the image test comes first and then the PDF test. With one, only that kind
// passes: a photo picked as a PDF gets kWrongKind.
QString ChatComposerState::checkFile(const QString &path, std::optional<files::FileKind> wanted, files::FileKind *kind)
{
    QFile file(path);
    // isFile() turns folders away, and an empty file counts as unreadable.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return kUnreadable;
    std::optional<files::FileKind> found;
    if ((!wanted || *wanted == files::FileKind::Image) && isImage(file))
        found = files::FileKind::Image;
    else if ((!wanted || *wanted == files::FileKind::Pdf) && isPdf(path, file))
        found = files::FileKind::Pdf;
    if (!found)
        return kWrongKind;
    // Written only on success; after a refusal the caller's value is unchanged.
    if (kind)
        *kind = *found;
    return {};
}

// ---- voice ------------------------------------------------------------------------------------

void ChatComposerState::toggleVoice()
{
    // m_recording turns true only once the recorder has started. A second press before that lands
    // in startVoiceRecording() again, where m_starting stops it.
    if (m_recording)
        async::fireAndForget([self = QPointer<ChatComposerState>(this)]() -> QCoro::Task<void> {
            if (self)
                co_await self->stopVoiceRecording(true);
        });
    else
        async::fireAndForgetOn(this, &ChatComposerState::startVoiceRecording);
}

void ChatComposerState::cancelRecording()
{
    async::fireAndForget([self = QPointer<ChatComposerState>(this)]() -> QCoro::Task<void> {
        // The false discards the recording; when none is running the call returns at once.
        if (self)
            co_await self->stopVoiceRecording(false);
    });
}

QCoro::Task<void> ChatComposerState::startVoiceRecording()
{
    if (m_recording || m_voiceSending || m_starting || !channelSet())
        co_return;
    QPointer<ChatComposerState> self(this);
    ChatVoiceRecorder *recorder = m_recorder.get();
    // Covers the time between the press and m_recording, while permission and start are awaited.
    // Each path on which this object survives must clear it, or no further recording could begin.
    m_starting = true;
    try {
        auto asking = recorder->ensureReady();
        const bool ready = co_await std::move(asking);
        if (!self)
            co_return;
        if (!ready) {
            m_starting = false;
            snack(kNoMicrophone);
            co_return;
        }
        auto starting = recorder->start();
        co_await std::move(starting);
        if (!self)
            co_return;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        qCWarning(lcChatVoice).noquote() << QStringLiteral("start: ") + errorText(failure);
        if (!self)
            co_return;
        m_starting = false;
        snack(supabaseErrorUserMessage(failure));
        co_return;
    }
    m_starting = false;
    if (!shown()) {
        // The screen went out of view while the recording began: nobody is there to stop it.
        auto cancelling = recorder->cancel();
        co_await std::move(cancelling);
        co_return;
    }
    // The old transcript is emptied before the flag turns on, so a new recording does not open
    // with the last one's text.
    m_liveTranscript.clear();
    Q_EMIT liveTranscriptChanged();
    m_tick.start();
    // Reads the other two flags now, after the waits, since an attachment may have started or
    // ended meanwhile.
    setFlags(true, m_voiceSending, m_attachmentSending);
}

QCoro::Task<void> ChatComposerState::stopVoiceRecording(bool send)
{
    if (!m_recording)
        co_return;
    QPointer<ChatComposerState> self(this);
    ChatVoiceRecorder *recorder = m_recorder.get();
    m_tick.stop();
    // Both are taken before the waits, so a screen change while the recorder stops does not alter
    // where the message goes.
    const bool channel = channelSet();
    const QString conversation = conversationId();
    // Clearing m_recording before the first wait makes a second stop return at the top. Voice
    // sending is set only when something will really be sent.
    setFlags(false, send && channel, m_attachmentSending);
    // A recording stopped after the channel was lost is dropped just like a cancelled one.
    if (!send || !channel) {
        auto cancelling = recorder->cancel();
        co_await std::move(cancelling);
        if (self)
            Q_EMIT voiceFinished();
        co_return;
    }
    const ChatRepository repository = m_repository;
    bool sent = false;
    // Kept for later because co_await is not allowed inside a catch block, and the recorder's
    // cancel() must be awaited before the failure is shown.
    std::optional<QString> failure;
    try {
        auto stopping = recorder->stop();
        const std::optional<ChatVoiceRecordingResult> result = co_await std::move(stopping);
        if (!self)
            co_return;
        if (!result) {
            failure = kNotSaved;
        } else {
            auto sending =
                repository.sendVoiceMessage(result->file, conversation, result->durationMs, result->transcript);
            co_await std::move(sending);
            // Reached only when the send did not throw, so marks are refreshed only for a
            // delivered message.
            sent = true;
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcChatVoice).noquote() << QStringLiteral("send: ") + errorText(error);
        failure = sendFailureText(error);
    }
    if (!self)
        co_return;
    if (sent)
        refreshMarks();
    // What was not sent is not kept for a second try; what was sent the sender deleted already.
    auto cancelling = recorder->cancel();
    co_await std::move(cancelling);
    if (!self)
        co_return;
    if (failure)
        snack(*failure);
    // Voice sending stays on until the recorder has been cleared, because startVoiceRecording()
    // refuses while it is set and so cannot reuse the recorder too early.
    setFlags(m_recording, false, m_attachmentSending);
    Q_EMIT voiceFinished();
}

// ---- attachments ------------------------------------------------------------------------------

void ChatComposerState::pickAndSend(const QString &kind)
{
    // A kind other than "image" or "pdf" leaves this empty, and the call is ignored.
    std::optional<files::FileKind> which;
    if (kind == u"image")
        which = files::FileKind::Image;
    else if (kind == u"pdf")
        which = files::FileKind::Pdf;
    if (!which || !canAttach() || m_picking)
        return;
    const files::FileKind chosen = *which;
    async::fireAndForget([self = QPointer<ChatComposerState>(this), chosen]() -> QCoro::Task<void> {
        if (self)
            co_await self->pickAndSendFile(chosen);
    });
}

QCoro::Task<void> ChatComposerState::pickAndSendFile(files::FileKind kind)
{
    if (!m_picker)
        co_return;
    QPointer<ChatComposerState> self(this);
    const std::shared_ptr<files::FilePicker> picker = m_picker;
    // Keeps a second picker, and a drop, from starting while this one is open.
    m_picking = true;
    std::optional<QString> path;
    try {
        auto picking = picker->pickFilePath(this, kind);
        path = co_await std::move(picking);
    } catch (...) {
        qCWarning(lcChat).noquote() << QStringLiteral("pick: ") + errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Also reached after a picker error, which is only logged; the empty path then ends the
    // attempt below.
    m_picking = false;
    // The dialog may have been open for long: the screen can be hidden, or a recording begun, so
    // the conditions are tested again.
    if (!path || path->isEmpty() || !shown() || !canAttach())
        co_return;
    auto sending = sendFiles({Outgoing{*path, kind}});
    co_await std::move(sending);
}

bool ChatComposerState::acceptsDrop(const QList<QUrl> &urls) const
{
    if (!canAttach() || m_picking)
        return false;
    // One local file is enough to accept the drop; dropFiles() skips the rest.
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
}

bool ChatComposerState::dropFiles(const QList<QUrl> &urls)
{
    if (!acceptsDrop(urls))
        return false;
    QList<Outgoing> files;
    for (const QUrl &url : urls)
        if (url.isLocalFile())
            files.append(Outgoing{url.toLocalFile(), std::nullopt});
    // Taken at once: a second drop before this one has started is refused.
    setFlags(m_recording, m_voiceSending, true);
    async::fireAndForget([self = QPointer<ChatComposerState>(this), files]() -> QCoro::Task<void> {
        if (self)
            co_await self->sendFiles(files);
    });
    return true;
}

// Sends the files one after another, in the given order, to one conversation. A refused or failed
// file does not stop the next: of three files refused, sent and failed, two texts are shown, the
// marks are refreshed once and attachmentFinished() comes once. If the composer goes during a
// send, the remaining files are not sent.
QCoro::Task<void> ChatComposerState::sendFiles(QList<Outgoing> files)
{
    QPointer<ChatComposerState> self(this);
    const ChatRepository repository = m_repository;
    const QString conversation = conversationId();
    // Already set for a drop, where this changes nothing; a picked file sets it here.
    setFlags(m_recording, m_voiceSending, true);
    for (const Outgoing &file : std::as_const(files)) {
        // Only a starting value: checkFile() overwrites it for each file it accepts.
        files::FileKind kind = files::FileKind::Image;
        const QString refused = checkFile(file.path, file.wanted, &kind);
        if (!refused.isEmpty()) {
            qCWarning(lcChat).noquote() << QStringLiteral("attachment refused: ") + refused;
            snack(refused);
            continue;
        }
        std::optional<QString> failure;
        try {
            auto sending = kind == files::FileKind::Image ? repository.sendImageMessage(conversation, file.path)
                                                          : repository.sendFileMessage(conversation, file.path);
            co_await std::move(sending);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            qCWarning(lcChat).noquote() << QStringLiteral("attachment: ") + errorText(error);
            failure = sendFailureText(error);
        }
        if (!self)
            co_return;
        if (failure)
            snack(*failure);
        else
            refreshMarks();
    }
    // Cleared once after the last file, so no new attachment can slip in between two files of a
    // batch.
    setFlags(m_recording, m_voiceSending, false);
    Q_EMIT attachmentFinished();
}

} // namespace verta::chat
