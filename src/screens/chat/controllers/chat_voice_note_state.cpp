/*
 * Drives one media player per voice bubble and mirrors its signals into properties, so playing and
 * position follow what the player reports and not the call to toggle(). The input setters only
 * store a value and notify; the address reaches the player at the next start of playback. The
 * bubble helpers at the end are independent of the player: they turn a body into escaped HTML with
 * anchors and pass an accepted link to the application's opener.
 */
#include "screens/chat/controllers/chat_voice_note_state.h"

#include "features/chat/domain/chat_message.h"
#include "platform/launcher/url_launcher.h"
#include "platform/state/app_container.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace verta::chat {

ChatVoiceNoteState::ChatVoiceNoteState(QObject *parent)
    : QObject(parent), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    // Paused and stopped both count as not playing.
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState s) { setPlaying(s == QMediaPlayer::PlayingState); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (position == m_positionMs)
            return;
        m_positionMs = position;
        Q_EMIT positionChanged();
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &) { setPlaying(false); });
}

ChatVoiceNoteState::~ChatVoiceNoteState()
{
    // Stops while the members still exist, so a state change reported by the player can still pass
    // through setPlaying().
    m_player->stop();
}

void ChatVoiceNoteState::setMediaUrl(const QString &url)
{
    if (url == m_mediaUrl)
        return;
    m_mediaUrl = url;
    Q_EMIT inputsChanged();
}

void ChatVoiceNoteState::setDurationMs(qint64 ms)
{
    if (ms == m_durationMs)
        return;
    m_durationMs = ms;
    Q_EMIT inputsChanged();
    // Progress and time text depend on the duration too, but their bindings listen to
    // positionChanged.
    Q_EMIT positionChanged();
}

void ChatVoiceNoteState::setTranscription(const QString &text)
{
    if (text == m_transcription)
        return;
    m_transcription = text;
    Q_EMIT inputsChanged();
}

void ChatVoiceNoteState::setBody(const QString &text)
{
    if (text == m_body)
        return;
    m_body = text;
    Q_EMIT inputsChanged();
}

void ChatVoiceNoteState::setPlaying(bool on)
{
    if (on == m_playing)
        return;
    m_playing = on;
    Q_EMIT playingChanged();
}

qreal ChatVoiceNoteState::progress() const
{
    const qint64 total = totalMs();
    // Avoids dividing by zero. Otherwise 1500 of 6000 ms gives 0.25, and a position of 6100 ms,
    // past the recorded duration, is clamped to 1.
    if (total == 0)
        return 1.0;
    return std::clamp(qreal(m_positionMs) / qreal(total), 0.0, 1.0);
}

QString ChatVoiceNoteState::formatDuration(qint64 ms)
{
    // Whole seconds, rounded down: 65999 ms gives "01:05". There is no hours part, so 3725000 ms
    // gives "62:05"; a negative value gives "00:00".
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString ChatVoiceNoteState::timeText() const
{
    return formatDuration(m_positionMs) + QStringLiteral(" / ") + formatDuration(totalMs());
}

QString ChatVoiceNoteState::displayText() const
{
    const QString transcript = m_transcription.trimmed();
    if (!transcript.isEmpty())
        return transcript;
    const QString body = m_body.trimmed();
    if (!body.isEmpty() && body != ChatMessageBodies::voice)
        return body;
    return {};
}

void ChatVoiceNoteState::toggle()
{
    if (!canPlay())
        return;
    if (m_playing) {
        m_player->pause();
        return;
    }
    const QUrl url(m_mediaUrl.trimmed());
    // Setting a source starts it from the beginning, so an unchanged one is left alone and a
    // paused note resumes where it stopped.
    if (m_player->source() != url)
        m_player->setSource(url);
    m_player->play();
}

QString ChatBubbleSupport::linkedTextHtml(const QString &text, const QColor &linkColor)
{
    // Only anchors are produced: everything else is escaped, so a body can neither place an
    // image nor make the view fetch anything.
    static const QRegularExpression address(QStringLiteral(R"((?:https?://|mailto:)[^\s<>"']+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString style =
        linkColor.isValid() ? QStringLiteral(" style=\"color:%1;\"").arg(linkColor.name()) : QString();
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap;\">");
    qsizetype from = 0;
    auto it = address.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // An address closing a bracketed sentence is matched together with ")."; both characters
        // are chopped here and come out later as plain text, because `from` advances by the
        // shortened length.
        QString link = match.captured();
        // Closing punctuation right after an address belongs to the sentence.
        while (!link.isEmpty() && QStringLiteral(".,;:!?)]").contains(link.back()))
            link.chop(1);
        const QUrl url(link, QUrl::StrictMode);
        const bool mail = url.scheme().compare(u"mailto", Qt::CaseInsensitive) == 0;
        // A bare "mailto:" left after chopping has no path and is refused. `from` stays put, so
        // the refused text is escaped along with the next plain piece.
        if (!url.isValid() || (mail ? url.path().isEmpty() : url.host().isEmpty()))
            continue;
        html += text.mid(from, match.capturedStart() - from).toHtmlEscaped();
        const QString shown = link.toHtmlEscaped();
        // One arg() call with three values fills the places in a single pass. Chained calls could
        // take a percent code inside the encoded address, such as "%3A", for a placeholder.
        html += QStringLiteral("<a href=\"%1\"%2>%3</a>")
                    .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), style, shown);
        from = match.capturedStart() + link.size();
    }
    html += text.mid(from).toHtmlEscaped();
    // Done after escaping, which would otherwise turn the inserted tags into visible text.
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return html + QStringLiteral("</span>");
}

bool ChatBubbleSupport::openLink(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative() || !launcher::isExternallyOpenableScheme(parsed.scheme()))
        return false;
    // The result is the opener's own answer, so false can also come from an address that passed
    // the checks above.
    return app::appContainer().read(launcher::urlOpenerProvider)->open(parsed);
}

} // namespace verta::chat
