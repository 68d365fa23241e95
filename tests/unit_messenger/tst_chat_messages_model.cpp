/*
 * Table-driven checks of how chat messages are read and shown: receipts become a delivery status,
 * a server row becomes a message or an error code, and a body becomes link-only HTML. A slot whose
 * name ends in _data fills a table, and Qt Test then runs the slot of the same name once for each
 * row of it, with QFETCH reading columns by name. The slots share no state, only the two JSON
 * builders at the top, so they can run in any order. Changing a builder's defaults changes the
 * input of the tables that use it.
 */
#include <QtTest>
#include <QTextBlock>
#include <QTextDocument>

#include "features/chat/data/chat_channel_timeline.h"
#include "features/chat/domain/chat_message.h"
#include "screens/chat/controllers/chat_voice_note_state.h"
#include "platform/errors/errors.h"
#include "test_registry.h"

using namespace verta;
using namespace verta::chat;

// Lets the enum travel through QVariant as a table column. The macro specialises a Qt template, so
// it has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(verta::chat::ChatMessageDeliveryStatus)

namespace {
// Builds one receipt row. A time that is not set is an explicit JSON null under its key, not a
// missing key. The ids are fixed, so two rows from here name the same user, and the table below
// still expects them to count as two recipients.
QJsonObject receipt(bool delivered, bool read)
{
    QJsonObject r{{"message_id", "m1"}, {"user_id", "u"}};
    r.insert("delivered_at", delivered ? QJsonValue("2024-01-01T10:00:00Z") : QJsonValue());
    r.insert("read_at", read ? QJsonValue("2024-01-01T10:01:00Z") : QJsonValue());
    return r;
}
// A row that parses as it stands. Each table entry overrides just the field it is about, so a
// failure can be traced to that field.
QJsonObject messageRow(const QJsonObject &extra = {})
{
    QJsonObject r{
        {"id", "m1"}, {"channel_id", "c"}, {"user_id", "u"}, {"body", "b"}, {"created_at", "2024-05-01T08:00:00.000Z"}};
    // insert() replaces the value of a key that is already there, which is how {"id", 5} turns the
    // valid text id into a number.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}
} // namespace

// The message model: rows, the delivery status over receipts, the timeline's labels and the
// voice note's time texts.
class TstChatMessagesModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void deliveryStatus_data()
    {
        QTest::addColumn<int>("recipients");
        QTest::addColumn<QJsonArray>("rows");
        QTest::addColumn<ChatMessageDeliveryStatus>("status");
        QTest::newRow("one peer read") << 1 << QJsonArray{receipt(true, true)} << ChatMessageDeliveryStatus::read;
        QTest::newRow("one peer delivered")
            << 1 << QJsonArray{receipt(true, false)} << ChatMessageDeliveryStatus::delivered;
        QTest::newRow("no receipt") << 1 << QJsonArray{} << ChatMessageDeliveryStatus::sent;
        // The rows are counted against the number of recipients: two read rows for two recipients
        // give read.
        QTest::newRow("two of two read") << 2 << QJsonArray{receipt(true, true), receipt(true, true)}
                                         << ChatMessageDeliveryStatus::read;
        // The single row is read, but 1 row for 2 recipients leaves one peer without a receipt, so
        // the status falls back to sent.
        QTest::newRow("one of two") << 2 << QJsonArray{receipt(true, true)} << ChatMessageDeliveryStatus::sent;
        // The weakest row decides: both are delivered but one is not read, so the result is
        // delivered.
        QTest::newRow("read and delivered")
            << 2 << QJsonArray{receipt(true, true), receipt(true, false)} << ChatMessageDeliveryStatus::delivered;
        QTest::newRow("an empty row counts")
            << 1 << QJsonArray{receipt(false, false)} << ChatMessageDeliveryStatus::sent;
        // A read time is enough by itself; a missing delivered time does not hold the status back.
        QTest::newRow("read without delivered")
            << 1 << QJsonArray{receipt(false, true)} << ChatMessageDeliveryStatus::read;
        // With 0 recipients nobody can have read the message, so a stray read receipt must not
        // raise the status.
        QTest::newRow("no recipients") << 0 << QJsonArray{receipt(true, true)} << ChatMessageDeliveryStatus::sent;
    }
    void deliveryStatus()
    {
        QFETCH(int, recipients);
        QFETCH(QJsonArray, rows);
        QFETCH(ChatMessageDeliveryStatus, status);
        QCOMPARE(chatStatusFromReceiptRows(recipients, rows), status);
    }

    void rows_data()
    {
        QTest::addColumn<QJsonObject>("row");
        // An empty failure means the row must parse. Otherwise it is the exact error code, which
        // ends in the name of the offending field.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("type");
        QTest::newRow("text without type") << messageRow() << "" << int(ChatMessageType::text);
        QTest::newRow("unknown type") << messageRow({{"message_type", "sticker"}}) << "" << int(ChatMessageType::text);
        // The duration arrives as a fraction and is cut, not rounded: 1500.7 becomes 1500, where
        // rounding would give 1501.
        QTest::newRow("voice") << messageRow({{"message_type", "voice"}, {"voice_duration_ms", 1500.7}}) << ""
                               << int(ChatMessageType::voice);
        // The type column of the failing rows is never compared, because fromMap() throws before
        // that line is reached.
        QTest::newRow("missing body") << messageRow({{"body", QJsonValue::Null}}) << "invalid_message_row:body" << 0;
        QTest::newRow("numeric id") << messageRow({{"id", 5}}) << "invalid_message_row:id" << 0;
        QTest::newRow("bad time") << messageRow({{"created_at", "yesterday"}}) << "invalid_message_row:created_at" << 0;
    }
    void rows()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, failure);
        QFETCH(int, type);
        try {
            const ChatMessage m = ChatMessage::fromMap(row);
            // Reached only if parsing succeeded, so this catches a bad row that was accepted. The
            // opposite case, a good row that throws, fails in the handler, where its code is
            // compared with an empty text.
            QVERIFY2(failure.isEmpty(), "expected a failure");
            QCOMPARE(int(m.messageType), type);
            // Parsing leaves the status unset; these rows carry no receipts to derive it from.
            QVERIFY(!m.deliveryStatus);
            if (m.messageType == ChatMessageType::voice)
                QCOMPARE(m.voiceDurationMs, std::optional<qint64>(1500));
        } catch (const StateError &e) {
            QCOMPARE(e.code(), failure);
        }
    }

    void deletePendingLabels()
    {
        // m1 has a request from each side, m2 only one from the peer, and m3 none.
        const QList<ChatDeleteRequest> requests{{"r1", "m1", "me"}, {"r2", "m2", "peer"}, {"r3", "m1", "peer"}};
        // The user's own request decides the label here, although the peer has asked for m1 too.
        // It is also the earlier of the two in the list.
        QCOMPARE(ChatChannelTimeline::deletePendingLabel(requests, "m1", "me"),
                 QStringLiteral("Ожидает подтверждения удаления"));
        QCOMPARE(ChatChannelTimeline::deletePendingLabel(requests, "m2", "me"),
                 QStringLiteral("Собеседник просит удалить это сообщение"));
        QCOMPARE(ChatChannelTimeline::deletePendingLabel(requests, "m3", "me"), QString());
        // Without an own id the two sides cannot be told apart, so there is no label even though
        // m1 has requests.
        QCOMPARE(ChatChannelTimeline::deletePendingLabel(requests, "m1", ""), QString());
    }

    void voiceNote_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("canPlay");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("display");
        // 65000 ms is 65 s, shown as 01:05. The length is shown even when there is nothing to
        // play, and a transcript wins over the body.
        QTest::newRow("no address") << "" << qint64(65000) << "Привет"
                                    << "x" << false << "00:00 / 01:05"
                                    << "Привет";
        // Spaces around the address do not stop playback, and an empty transcript falls back to
        // the body.
        QTest::newRow("no duration") << " http://a/v.m4a " << qint64(0) << ""
                                     << "Текст" << true << "00:00 / 00:00"
                                     << "Текст";
        // 600000 ms is 600 s, shown as 10:00. This body is only the generic label of a voice
        // message, so it is not repeated as display text.
        QTest::newRow("ten minutes") << "http://a/v.m4a" << qint64(600000) << ""
                                     << "🎤 Голосовое сообщение" << true << "00:00 / 10:00"
                                     << "";
    }
    void voiceNote()
    {
        QFETCH(QString, url);
        QFETCH(qint64, duration);
        QFETCH(QString, transcript);
        QFETCH(QString, body);
        ChatVoiceNoteState note;
        note.setMediaUrl(url);
        note.setDurationMs(duration);
        note.setTranscription(transcript);
        note.setBody(body);
        QTEST(note.canPlay(), "canPlay");
        QTEST(note.timeText(), "time");
        QTEST(note.displayText(), "display");
        // A zero duration has to give a defined progress of 1.0 instead of a division by zero.
        if (duration == 0)
            QCOMPARE(note.progress(), 1.0);
        note.toggle(); // without an address nothing happens; with one the player starts
        // Only the case without an address is strict: it must not be playing. With an address the
        // result depends on the player, so it is left open.
        QVERIFY(note.canPlay() || !note.playing());
    }

    // A body is shown as typed: Markdown and HTML marks stay text, nothing becomes an image (so
    // no reader fetches an address), line breaks stay, and only http, https and mailto
    // addresses become links, in the bubble's colour.
    void bodyIsTextWithLinks_data()
    {
        QTest::addColumn<QString>("body");
        // The expected addresses, in the order they occur in the body.
        QTest::addColumn<QStringList>("links");
        QTest::newRow("image mark") << "![](https://any.host/x.png)" << QStringList{"https://any.host/x.png"};
        QTest::newRow("raw img") << "<img src=\"http://h/p.png\">" << QStringList{"http://h/p.png"};
        QTest::newRow("emphasis") << "**жирный** _и_ # нет" << QStringList{};
        QTest::newRow("lines") << "Кто берёт лебёдку?\n  Вторая строка" << QStringList{};
        // The full stop that ends the sentence stays outside the link, while the & inside the
        // query must survive the escaping to HTML and back.
        QTest::newRow("sentence end") << "См. https://example.com/a?b=1&c=2."
                                      << QStringList{"https://example.com/a?b=1&c=2"};
        QTest::newRow("mail and web") << "mailto:org@example.com или (HTTP://Example.com/x)"
                                      << QStringList{"mailto:org@example.com", "http://example.com/x"};
        QTest::newRow("other schemes") << "javascript:alert(1) file:///etc/passwd ftp://h/x" << QStringList{};
    }
    void bodyIsTextWithLinks()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, links);
        const QString html = ChatBubbleSupport::linkedTextHtml(body, QColor(0xf9, 0xb0, 0x00));
        QTextDocument document;
        document.setHtml(html);
        // The round trip through the document must return the body unchanged, including the two
        // leading spaces of the second line. A line separator counts as a newline here.
        QCOMPARE(document.toPlainText().replace(QChar::LineSeparator, u'\n'), body);
        QStringList anchors;
        // A fragment is a run of text with one character format, so links and the plain text
        // around them come out as separate fragments.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isAnchor()) {
                    anchors << it.fragment().charFormat().anchorHref();
                    QCOMPARE(it.fragment().charFormat().foreground().color(), QColor(0xf9, 0xb0, 0x00));
                } else {
                    QVERIFY(!it.fragment().charFormat().isImageFormat());
                }
        QCOMPARE(anchors, links);
        // Looks at the markup itself as well as the parsed document. A typed <img may appear in it
        // only in escaped form.
        QVERIFY(!html.contains(u"<img", Qt::CaseInsensitive));
    }
};

VERTA_TEST_CLASS(TstChatMessagesModel)
#include "tst_chat_messages_model.moc"
