/*
 * Checks how a list of keyed rows is turned into a new one by removing, moving, inserting and
 * changing rows, without resetting the model. Short texts are parsed into rows and given to a test
 * model, whose signals a log turns into readable steps for comparison with a table of cases. A
 * second test feeds random lists to one model and compares the number of moves with a minimum
 * worked out separately. The last one calls the step function directly, with no model. The log has
 * to be connected after the first fill, or it would record that too.
 */
#include <QtTest>

#include "platform/models/keyed_list_model.h"
#include "test_registry.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QRandomGenerator>
#include <QSignalSpy>

using namespace verta;
using verta::models::KeyedListModel;

namespace {

// The defaulted comparison covers key and value, so comparing whole lists also catches a row with
// the right key and a wrong value.
struct Row {
    QString key;
    QString value;
    bool operator==(const Row &) const = default;
};

// "a b=2 c": rows a, b and c, b's value "2" (the others "").
QList<Row> parseRows(const QString &text)
{
    QList<Row> rows;
    // Skipping empty parts makes an empty text give no rows; otherwise the split would return one
    // empty part and so a row with an empty key.
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        rows.append(eq < 0 ? Row{part, QString()} : Row{part.left(eq), part.mid(eq + 1)});
    }
    return rows;
}

QStringList keysOf(const QList<Row> &rows)
{
    QStringList keys;
    for (const Row &r : rows)
        keys.append(r.key);
    return keys;
}

// A model of key/value rows; the key is the display text, the value the user role.
class RowsModel : public KeyedListModel {
    Q_OBJECT

public:
    using KeyedListModel::KeyedListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Turns away indexes that are invalid, have a parent or lie outside the list, before
        // m_rows.at() is reached with a row it does not hold.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const Row &r = m_rows.at(index.row());
        return role == Qt::DisplayRole ? QVariant(r.key) : role == Qt::UserRole ? QVariant(r.value) : QVariant();
    }
    bool set(QList<Row> rows) { return assignRows(m_rows, std::move(rows), &Row::key); }
    const QList<Row> &rows() const { return m_rows; }

private:
    QList<Row> m_rows;
};

// The model's announcements in order: "remove 1-2", "move 3 to 0", "insert 0-0", "change 2-2",
// framed by "(" and ")" for rowsAboutToBeAssigned and rowsAssigned.
class StepLog {
public:
    // Steps are logged once they are done. An insert's numbers are the places the new rows have
    // just taken, a removal's are those the rows had until then.
    explicit StepLog(KeyedListModel &model)
    {
        QObject::connect(&model, &KeyedListModel::rowsAboutToBeAssigned, &m_context, [this] { m_lines << "("; });
        QObject::connect(&model, &KeyedListModel::rowsAssigned, &m_context, [this] { m_lines << ")"; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             m_lines << QStringLiteral("remove %1-%2").arg(first).arg(last);
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex &, int first, int last) {
                             m_lines << QStringLiteral("insert %1-%2").arg(first).arg(last);
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                             QCOMPARE(first, last); // single rows only
                             // The row's number after the move.
                             m_lines << QStringLiteral("move %1 to %2")
                                            .arg(first)
                                            .arg(destination > first ? destination - 1 : destination);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &from, const QModelIndex &to) {
                             m_lines << QStringLiteral("change %1-%2").arg(from.row()).arg(to.row());
                         });
    }
    QStringList lines() const { return m_lines; }

private:
    // Receiver of all the connections: its destruction ends them, so no lambda runs with a
    // dangling this if the model outlives the log.
    QObject m_context;
    QStringList m_lines;
};

// The length of a longest strictly increasing subsequence, the slow and obvious way.
int longestIncreasingLength(const QList<int> &v)
{
    // best[i] is the length of the longest such sequence ending at i, at least 1 for the element
    // itself. For 1 2 3 0 it becomes 1 2 3 1, so the result is 3; an empty list gives 0.
    QList<int> best(v.size(), 1);
    int longest = 0;
    for (int i = 0; i < v.size(); ++i) {
        for (int j = 0; j < i; ++j) {
            if (v.at(j) < v.at(i))
                best[i] = std::max(best.at(i), best.at(j) + 1);
        }
        longest = std::max(longest, best.at(i));
    }
    return longest;
}

} // namespace

// The keyed list model's row-by-row updates: which steps a new list takes, that views can follow
// them (the model tester, persistent indexes) and that the model is never reset.
class TstKeyedListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stepsFromOldToNewRows_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("steps");

        // Each list of steps is framed by the two signals around the whole update.
        QTest::newRow("unchanged") << "a b c"
                                   << "a b c" << QStringList{};
        QTest::newRow("both empty") << ""
                                    << "" << QStringList{};
        QTest::newRow("into an empty list") << ""
                                            << "a b" << QStringList{"insert 0-1"};
        QTest::newRow("insert at the head") << "b c"
                                            << "a b c" << QStringList{"insert 0-0"};
        QTest::newRow("two at the head") << "c d"
                                         << "a b c d" << QStringList{"insert 0-1"};
        QTest::newRow("insert in the middle") << "a c"
                                              << "a b c" << QStringList{"insert 1-1"};
        QTest::newRow("insert at the end") << "a b"
                                           << "a b c d" << QStringList{"insert 2-3"};
        // Inserts run from front to back, so each number is the row's final place: "b d" becomes
        // "a b d", then "a b c d", then "a b c d e".
        QTest::newRow("inserts in three places")
            << "b d"
            << "a b c d e" << QStringList{"insert 0-0", "insert 2-2", "insert 4-4"};
        QTest::newRow("remove the head") << "a b c"
                                         << "b c" << QStringList{"remove 0-0"};
        QTest::newRow("remove a middle run") << "a b c d"
                                             << "a d" << QStringList{"remove 1-2"};
        QTest::newRow("remove at the end") << "a b c"
                                           << "a" << QStringList{"remove 1-2"};
        // Removals run from back to front, so taking out row 4 leaves the numbers 2 and 0 valid
        // for the next ones.
        QTest::newRow("removals from the end") << "a b c d e"
                                               << "b d" << QStringList{"remove 4-4", "remove 2-2", "remove 0-0"};
        QTest::newRow("remove everything") << "a b"
                                           << "" << QStringList{"remove 0-1"};
        QTest::newRow("last to the head") << "a b c d"
                                          << "d a b c" << QStringList{"move 3 to 0"};
        QTest::newRow("head to the end") << "a b c d"
                                         << "b c d a" << QStringList{"move 0 to 3"};
        QTest::newRow("swap") << "a b"
                              << "b a" << QStringList{"move 0 to 1"};
        // One of the three rows can stay put, here c. Moving b behind it gives "a c b", then
        // moving a to the end gives "c b a".
        QTest::newRow("reverse") << "a b c"
                                 << "c b a" << QStringList{"move 1 to 2", "move 0 to 2"};
        QTest::newRow("one row's data") << "a b=1 c"
                                        << "a b=2 c" << QStringList{"change 1-1"};
        QTest::newRow("neighbours' data") << "a=1 b=1 c"
                                          << "a=2 b=2 c" << QStringList{"change 0-1"};
        QTest::newRow("moved and changed") << "a b c=1"
                                           << "c=2 a b" << QStringList{"move 2 to 0", "change 0-0"};
        // First c and a go, leaving "b d"; b moves behind d; e enters at 0 and f at 3, giving "e d
        // b f"; b's new value is announced last, at its final row 2.
        QTest::newRow("every kind at once")
            << "a b c d"
            << "e d b=2 f"
            << QStringList{"remove 2-2", "remove 0-0", "move 0 to 1", "insert 0-0", "insert 3-3", "change 2-2"};
        // A repeated key stands for as many rows, matched in their order.
        QTest::newRow("a repeated key added") << "a"
                                              << "a a" << QStringList{"insert 1-1"};
        QTest::newRow("repeated keys reordered") << "a a b"
                                                 << "a b a" << QStringList{"move 1 to 2"};
        QTest::newRow("a repetition removed") << "a b a"
                                              << "b a" << QStringList{"remove 2-2", "move 0 to 1"};
        QTest::newRow("repeated keys with data") << "a=1 a=2"
                                                 << "a=1 a=3" << QStringList{"change 1-1"};
    }
    void stepsFromOldToNewRows()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, steps);

        RowsModel model;
        // Filled before the tester, the spies and the log are attached, so the steps of this first
        // assignment are not among those compared.
        model.set(parseRows(before));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
        StepLog log(model);
        // Where each row of unique key is before the update, followed through it.
        QList<QPersistentModelIndex> followed;
        for (int i = 0; i < model.rowCount(); ++i)
            followed.append(QPersistentModelIndex(model.index(i)));
        const QStringList oldKeys = keysOf(model.rows());

        const bool changed = model.set(parseRows(after));

        // For an unchanged list even the framing signals must be absent, so the log is expected to
        // be empty.
        QCOMPARE(log.lines(), steps.isEmpty() ? steps : QStringList{"("} + steps + QStringList{")"});
        QCOMPARE(changed, !steps.isEmpty());
        QCOMPARE(model.rows(), parseRows(after));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(layouts.count(), 0);
        const QStringList newKeys = keysOf(model.rows());
        for (int i = 0; i < followed.size(); ++i) {
            const QString &key = oldKeys.at(i);
            if (oldKeys.count(key) > 1 || newKeys.count(key) > 1)
                continue; // repeated keys: matched by order, checked by the steps
            // A kept row's index must still lead to the same key; a removed row's index must have
            // become invalid, not slipped to a neighbour.
            if (newKeys.contains(key)) {
                QVERIFY2(followed.at(i).isValid(), qPrintable(key));
                QCOMPARE(followed.at(i).data().toString(), key);
            } else {
                QVERIFY2(!followed.at(i).isValid(), qPrintable(key));
            }
        }
    }

    // Many random updates, one after another on one model: each ends with the new rows, keeps
    // the persistent indexes on their rows and moves no more rows than it must.
    void randomUpdatesFollowTheirRows()
    {
        QRandomGenerator random(20240617);
        RowsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // Counts on across the rounds, so no key is used twice and the hashes below can identify a
        // row by its key alone.
        int nextKey = 0;
        for (int round = 0; round < 300; ++round) {
            // Keep a random part of the rows, shuffle it a little, add a few new ones anywhere,
            // change some values.
            QList<Row> next;
            for (const Row &r : model.rows()) {
                if (random.bounded(5) != 0)
                    next.append(r);
            }
            // Up to two swaps. The two draws may be evaluated in either order, since swapping is
            // symmetrical; equal draws change nothing.
            for (int swaps = int(random.bounded(3)); swaps > 0 && next.size() > 1; --swaps)
                next.swapItemsAt(random.bounded(int(next.size())), random.bounded(int(next.size())));
            for (int added = int(random.bounded(4)); added > 0; --added)
                next.insert(random.bounded(int(next.size()) + 1), Row{QString::number(nextKey++), QString()});
            for (Row &r : next) {
                if (random.bounded(6) == 0)
                    r.value = QString::number(round);
            }

            QHash<QString, QPersistentModelIndex> followed;
            for (int i = 0; i < model.rowCount(); ++i)
                followed.insert(model.rows().at(i).key, QPersistentModelIndex(model.index(i)));
            QHash<QString, int> newRow;
            for (int i = 0; i < next.size(); ++i)
                newRow.insert(next.at(i).key, i);
            QList<int> keptOrder; // the kept rows' new places, in their old order
            for (const Row &r : model.rows()) {
                if (newRow.contains(r.key))
                    keptOrder.append(newRow.value(r.key));
            }
            QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);

            model.set(next);

            QCOMPARE(model.rows(), next);
            for (auto it = followed.cbegin(); it != followed.cend(); ++it) {
                if (newRow.contains(it.key()))
                    QCOMPARE(it.value().row(), newRow.value(it.key()));
                else
                    QVERIFY(!it.value().isValid());
            }
            // Rows whose new places already increase can stay, the others need one move each.
            // Going from "a b c d" to "d a b c" gives 1 2 3 0, whose longest increasing part has 3
            // elements, so 4 - 3 = 1 move.
            QCOMPARE(int(moves.count()), int(keptOrder.size()) - longestIncreasingLength(keptOrder));
        }
        QCOMPARE(resets.count(), 0);
    }

    // The step list on its own, for the lists a model would not hold.
    void stepsOfKeyLists()
    {
        using models::RowStep;
        QCOMPARE(models::rowSteps({}, {}), QList<RowStep>{});
        // The last number of a move is the row's place after it, as in the log: 1, not the 2 that
        // Qt's own signal would give. The outer parentheses keep the list's commas from splitting
        // the macro's arguments.
        QCOMPARE(models::rowSteps({"", "x"}, {"x", ""}), (QList<RowStep>{{RowStep::Move, 0, 0, 1}}));
        // Different keys are different rows: x is not changed into y but removed, and y is then
        // inserted, both at row 0.
        QCOMPARE(models::rowSteps({"x"}, {"y"}),
                 (QList<RowStep>{{RowStep::Remove, 0, 0, 0}, {RowStep::Insert, 0, 0, 0}}));
    }
};

VERTA_TEST_CLASS(TstKeyedListModel)
#include "tst_keyed_list_model.moc"
