#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace verta::models {

// One step from a list of keyed rows towards its new state, in the row numbers of the list as it
// is when the step is taken.
struct RowStep {
    enum Kind { Remove, Move, Insert };
    Kind kind = Remove;
    int first = 0; // Remove, Insert: the first row of the run; Move: the row taken out
    int last = 0;  // Remove, Insert: the last row of the run; Move: the same as first
    int to = 0;    // Move: the row's number once moved
    bool operator==(const RowStep &) const = default;
};

// The steps that turn the rows keyed `before` into the rows keyed `after`: first the removals
// (runs of neighbours together, from the end), then the fewest single-row moves (the rows of one
// longest run kept in order stay), then the insertions (runs together, from the start). A key
// given more than once stands for as many rows, matched in their order; the lists may be empty.
QList<RowStep> rowSteps(const QStringList &before, const QStringList &after);

// Base of the list models whose rows carry a stable key (an item's id). A derived model keeps its
// rows in a QList and hands every new list to assignRows(), which changes the rows one by one
// (insert, move, data change, remove) and never resets the model: views keep the delegates and
// the selection of the rows that stay. An update that changes anything is framed by
// rowsAboutToBeAssigned() and rowsAssigned(), so a view can hold its first visible row in place
// across all of its steps (VLiveListView does).
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

Q_SIGNALS:
    void rowsAboutToBeAssigned();
    void rowsAssigned();

protected:
    // Makes `rows` equal to `next`, announcing each step; the rows that keep their key but not
    // their data (`sameData` false) are announced as changed. True when anything changed.
    // `keyOf` gives a row's key (a member pointer or a callable).
    template<class Row, class KeyOf, class SameData = std::equal_to<Row>>
    bool assignRows(QList<Row> &rows, QList<Row> next, KeyOf keyOf, SameData sameData = SameData());

private:
    void announceChanged(const QList<bool> &changed);
};

template<class Row, class KeyOf, class SameData>
bool KeyedListModel::assignRows(QList<Row> &rows, QList<Row> next, KeyOf keyOf, SameData sameData)
{
    QStringList before;
    QStringList after;
    before.reserve(rows.size());
    after.reserve(next.size());
    for (const Row &row : rows)
        before.append(std::invoke(keyOf, row));
    for (const Row &row : next)
        after.append(std::invoke(keyOf, row));

    const QList<RowStep> steps = rowSteps(before, after);
    bool anything = !steps.isEmpty();
    for (qsizetype i = 0; !anything && i < rows.size(); ++i)
        anything = !sameData(rows.at(i), next.at(i)); // the same keys in the same order
    if (anything)
        Q_EMIT rowsAboutToBeAssigned();
    for (const RowStep &step : steps) {
        switch (step.kind) {
        case RowStep::Remove:
            beginRemoveRows(QModelIndex(), step.first, step.last);
            rows.remove(step.first, step.last - step.first + 1);
            endRemoveRows();
            break;
        case RowStep::Move:
            beginMoveRows(QModelIndex(), step.first, step.first, QModelIndex(),
                          step.to > step.first ? step.to + 1 : step.to);
            rows.move(step.first, step.to);
            endMoveRows();
            break;
        case RowStep::Insert:
            // Inserted last, front to back: the row numbers are those of `next`.
            beginInsertRows(QModelIndex(), step.first, step.last);
            for (int i = step.first; i <= step.last; ++i)
                rows.insert(i, next.at(i));
            endInsertRows();
            break;
        }
    }

    // The keys line up now; every row takes its new value (parts that do not count as data,
    // such as callbacks, too).
    QList<bool> changed(rows.size(), false);
    bool anyChanged = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        changed[i] = !sameData(rows.at(i), next.at(i));
        anyChanged = anyChanged || changed.at(i);
        rows[i] = std::move(next[i]);
    }
    if (anyChanged)
        announceChanged(changed);
    if (anything)
        Q_EMIT rowsAssigned();
    return anything;
}

} // namespace verta::models
