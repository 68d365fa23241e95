/*
 * Checks the small pure functions that the chat screens and uploads lean on: reading a channel
 * row, building and splitting the key of a direct chat, taking a file name from a path, and
 * trimming a media address. Nothing here needs a server or a database, since the functions are
 * called directly on literal input. The key tests belong together: directPairKey() joins two ids
 * with a bar, and peerIdFromPairKey() takes such a key apart to find the other side.
 */
#include <QtTest>

#include "features/chat/data/chat_media_api_client.h"
#include "features/chat/data/chat_repository.h"
#include "test_registry.h"

using namespace verta;
using namespace verta::chat;

namespace {
using OptText = std::optional<QString>;
}
// Lets an optional text be a table column, so that a row can tell "no value" from an empty text.
Q_DECLARE_METATYPE(OptText)

// The channel model, the pair keys and the media helpers.
class TstChatModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rows_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("type");
        QTest::addColumn<OptText>("parent");
        QTest::addColumn<QString>("listTitle");
        // The list title is trimmed: " Штаб " is shown as "Штаб".
        QTest::newRow("group")
            << QJsonObject{{"id", "c1"}, {"title", " Штаб "}, {"channel_type", "group"}, {"is_public", true}} << "c1"
            << "group" << OptText() << "Штаб";
        QTest::newRow("no type is a group") << QJsonObject{{"id", "c2"}, {"title", "x"}} << "c2"
                                            << "group" << OptText() << "x";
        QTest::newRow("branch") << QJsonObject{{"id", "b1"},
                                               {"title", "Общение"},
                                               {"channel_type", "branch"},
                                               {"parent_channel_id", "d1"}}
                                << "b1"
                                << "branch" << OptText("d1") << "Общение";
        // A title of spaces counts as no title, and the list shows the generic name of a private
        // chat.
        QTest::newRow("blank title") << QJsonObject{{"id", "d1"}, {"title", "  "}, {"channel_type", "direct"}} << "d1"
                                     << "direct" << OptText() << "Личный чат";
        // JSON numbers are accepted and become their decimal text, so the id 15 is "15" and the
        // parent 3 is "3".
        QTest::newRow("numbers by their text")
            << QJsonObject{{"id", 15}, {"title", 7}, {"parent_channel_id", 3}} << "15"
            << "group" << OptText("3") << "7";
        // An explicit null gives the same result as a missing key; compare the next row. Neither
        // is an error: the id is left empty and the type becomes group.
        QTest::newRow("nulls") << QJsonObject{{"id", QJsonValue::Null},
                                              {"title", QJsonValue::Null},
                                              {"channel_type", QJsonValue::Null},
                                              {"parent_channel_id", QJsonValue::Null}}
                               << ""
                               << "group" << OptText() << "Личный чат";
        QTest::newRow("empty row") << QJsonObject{} << ""
                                   << "group" << OptText() << "Личный чат";
    }
    void rows()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, id);
        QFETCH(QString, type);
        QFETCH(OptText, parent);
        QFETCH(QString, listTitle);
        const ChatChannelSummary s = ChatChannelSummary::fromRow(row);
        QCOMPARE(s.id, id);
        QCOMPARE(s.channelType, type);
        QCOMPARE(s.parentChannelId, parent);
        QCOMPARE(s.listTitle(), listTitle);
        QVERIFY(!s.peerLabel); // never read from a row
    }

    void peerLabelComesFirst()
    {
        ChatChannelSummary s =
            ChatChannelSummary::fromRow({{"id", "d"}, {"title", "Личный чат"}, {"channel_type", "direct"}});
        // The peer's name is set after parsing and goes before the title. It is trimmed, and a
        // blank one is passed over so that the title shows again.
        s.peerLabel = QStringLiteral(" Иванова Мария ");
        QCOMPARE(s.listTitle(), QStringLiteral("Иванова Мария"));
        s.peerLabel = QStringLiteral("  ");
        QCOMPARE(s.listTitle(), QStringLiteral("Личный чат"));
    }

    void pairKeys()
    {
        // The first id is deliberately the greater one, so the expected key shows that the two are
        // sorted before they are joined.
        const QString a = QStringLiteral("5e0c-b"), b = QStringLiteral("5e0c-a");
        QCOMPARE(ChatRepository::directPairKey(a, b), QStringLiteral("5e0c-a|5e0c-b"));
        // Both sides of a chat must arrive at the same key whoever is named first; otherwise one
        // pair could end up with two keys.
        QCOMPARE(ChatRepository::directPairKey(b, a), ChatRepository::directPairKey(a, b));
        // Code-unit order: capitals before small letters.
        QCOMPARE(ChatRepository::directPairKey(QStringLiteral("b"), QStringLiteral("B")), QStringLiteral("B|b"));
    }

    void peers_data()
    {
        QTest::addColumn<OptText>("key");
        QTest::addColumn<QString>("own");
        QTest::addColumn<OptText>("peer");
        QTest::newRow("own first") << OptText("A|B") << "A" << OptText("B");
        QTest::newRow("own second") << OptText("A|B") << "B" << OptText("A");
        // Someone who is not in the pair gets no peer, rather than one of the two ids.
        QTest::newRow("a third id") << OptText("A|B") << "C" << OptText();
        // Only a key of exactly two parts is accepted, even when the own id is among the parts.
        QTest::newRow("three parts") << OptText("A|B|C") << "A" << OptText();
        QTest::newRow("one part") << OptText("A") << "A" << OptText();
        // An empty key and an absent one end the same way, with no peer and no error.
        QTest::newRow("empty") << OptText("") << "A" << OptText();
        QTest::newRow("none") << OptText() << "A" << OptText();
    }
    void peers()
    {
        QFETCH(OptText, key);
        QFETCH(QString, own);
        QFETCH(OptText, peer);
        QCOMPARE(ChatRepository::peerIdFromPairKey(key, own), peer);
    }

    void uploadFileNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("unix") << "/tmp/x/photo.jpg"
                              << "photo.jpg";
        // The backslash is a separator too, whatever system the test runs on.
        QTest::newRow("windows") << "C:\\Users\\m\\doc.pdf"
                                 << "doc.pdf";
        // Nothing follows the last separator, so a fixed name is used and the upload never gets an
        // empty one.
        QTest::newRow("ends in a separator") << "/tmp/x/"
                                             << "upload.bin";
        QTest::newRow("bare") << "note.m4a"
                              << "note.m4a";
    }
    void uploadFileNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(ChatMediaApiClient::uploadFileName(path), name);
    }

    void mediaUrl()
    {
        // An absent address and a blank one both give an empty text, so callers need only one
        // check.
        QCOMPARE(chatMessageMediaUrl(std::nullopt), QString());
        QCOMPARE(chatMessageMediaUrl(QStringLiteral("  ")), QString());
        QCOMPARE(chatMessageMediaUrl(QStringLiteral(" https://x/y ")), QStringLiteral("https://x/y"));
    }
};

VERTA_TEST_CLASS(TstChatModel)
#include "tst_chat_model.moc"
