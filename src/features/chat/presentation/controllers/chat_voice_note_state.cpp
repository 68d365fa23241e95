/*
 * Plays one voice note and derives what its bubble shows, and also prepares message text and links
 * for display. Inputs arrive through setters that signal only on a real change. toggle() only
 * gives the player orders; the playing flag and the position follow the player's own signals, and
 * progress() and timeText() are computed from them on demand.
 */
#include "features/chat/presentation/controllers/chat_voice_note_state.h"

#include "features/chat/domain/chat_message.h"
#include "platform/launcher/url_launcher.h"
#include "platform/state/app_container.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>

namespace verta::chat {

ChatVoiceNoteState::ChatVoiceNoteState(QObject *parent)
    : QObject(parent), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    // Taking the flag from the player means that reaching the end of the note clears it too,
    // without a call to toggle().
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
    // Stops while the members are still alive, as a state change reported during the stop goes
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
    // Progress and time text depend on the total as well as on the position, so their listeners
    // are told here too.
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

// A zero total shows a full bar and avoids a division by zero. The clamp covers a position beyond
// the stated length: 5200 of 5000 ms gives 1.0.
qreal ChatVoiceNoteState::progress() const
{
    const qint64 total = totalMs();
    if (total == 0)
        return 1.0;
    return std::clamp(qreal(m_positionMs) / qreal(total), 0.0, 1.0);
}

// Whole seconds, rounded down: 65900 ms gives "01:05". Negative input gives "00:00", and minutes
// run on past an hour, so 3600000 ms gives "60:00".
QString ChatVoiceNoteState::formatDuration(qint64 ms)
{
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
    // The fixed voice body is only a placeholder, so it is not shown as if it were a transcript.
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
    // Setting a source resets the player, so it is done only for a different URL; otherwise
    // resuming after a pause would start from the beginning.
    if (m_player->source() != url)
        m_player->setSource(url);
    m_player->play();
}

QString ChatBubbleSupport::markdownHtml(const QString &markdown, const QColor &linkColor)
{
    // A line break typed in a message stays one: each line that another line follows ends with a
    // hard break (outside code fences; at the end of a block it is ignored).
    QStringList lines = markdown.split(QLatin1Char('\n'));
    bool fenced = false;
    // Stops before the last line, which has no follower. "a\nb" becomes "a  \nb", where two
    // trailing spaces are Markdown's hard break; a line next to a blank one is left alone.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines.at(i).trimmed().startsWith(QLatin1String("```"))) {
            fenced = !fenced;
            continue;
        }
        if (!fenced && !lines.at(i).trimmed().isEmpty() && !lines.at(i + 1).trimmed().isEmpty()
            && !lines.at(i).endsWith(QLatin1String("  ")))
            lines[i].append(QLatin1String("  "));
    }
    QTextDocument document;
    document.setMarkdown(
        lines.join(QLatin1Char('\n')),
        QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    // Links take the bubble's link colour, not the document's fixed blue.
    const QString colour = linkColor.isValid() ? QStringLiteral("color:%1;").arg(linkColor.name()) : QString();
    // An invalid colour gives an empty replacement, which removes the colour declaration
    // altogether.
    return document.toHtml().replace(QStringLiteral("color:#0000ff;"), colour);
}

bool ChatBubbleSupport::openLink(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    // A text without a scheme, such as "page.html", is relative and is refused here, before the
    // opener is asked.
    if (!parsed.isValid() || parsed.isRelative() || !launcher::isExternallyOpenableScheme(parsed.scheme()))
        return false;
    return app::appContainer().read(launcher::urlOpenerProvider)->open(parsed);
}

} // namespace verta::chat
