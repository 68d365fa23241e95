#include "platform/models/keyed_list_model.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>

namespace verta::models {

namespace {

// The keys made unique: the n-th repetition of a key gets its count appended after a zero
// character (which no id holds), so repeated keys are matched in their order.
QStringList uniqueKeys(const QStringList &keys)
{
    QHash<QString, int> seen;
    QStringList out;
    out.reserve(keys.size());
    for (const QString &key : keys) {
        const int n = seen.value(key, 0);
        seen.insert(key, n + 1);
        out.append(n == 0 ? key : key + QChar(0) + QString::number(n));
    }
    return out;
}

// The positions of one longest strictly increasing run of `values` (patience sorting).
QSet<int> longestIncreasing(const QList<int> &values)
{
    QList<int> tails; // tails[l]: the position ending the best run of length l + 1
    QList<int> previous(values.size(), -1);
    for (int i = 0; i < values.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), values.at(i),
                                         [&values](int pos, int v) { return values.at(pos) < v; });
        const qsizetype length = at - tails.begin();
        if (length > 0)
            previous[i] = tails.at(length - 1);
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QSet<int> run;
    for (int i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous.at(i))
        run.insert(i);
    return run;
}

} // namespace

QList<RowStep> rowSteps(const QStringList &beforeKeys, const QStringList &afterKeys)
{
    const QStringList before = uniqueKeys(beforeKeys);
    const QStringList after = uniqueKeys(afterKeys);
    QHash<QString, int> target; // key -> row in `after`
    for (int i = 0; i < after.size(); ++i)
        target.insert(after.at(i), i);

    QList<RowStep> steps;

    // Removals, from the end, neighbours together.
    QStringList current;
    for (int i = int(before.size()) - 1; i >= 0;) {
        if (target.contains(before.at(i))) {
            --i;
            continue;
        }
        const int last = i;
        while (i >= 0 && !target.contains(before.at(i)))
            --i;
        steps.append({RowStep::Remove, i + 1, last, 0});
    }
    for (const QString &key : before) {
        if (target.contains(key))
            current.append(key);
    }

    // Moves: one longest run of the kept rows already in the new order stays; each other kept
    // row, taken in the new order, goes right after the kept row that precedes it there.
    QList<int> positions;
    positions.reserve(current.size());
    for (const QString &key : current)
        positions.append(target.value(key));
    const QSet<int> stayingAt = longestIncreasing(positions);
    QSet<QString> kept(current.cbegin(), current.cend());
    QSet<QString> staying;
    for (int i : stayingAt)
        staying.insert(current.at(i));
    std::optional<QString> placedBefore; // the last kept key met in the new order
    for (const QString &key : after) {
        if (!kept.contains(key))
            continue;
        if (!staying.contains(key)) {
            const int from = int(current.indexOf(key));
            current.removeAt(from);
            const int to = placedBefore ? int(current.indexOf(*placedBefore)) + 1 : 0;
            current.insert(to, key);
            if (to != from)
                steps.append({RowStep::Move, from, from, to});
        }
        placedBefore = key;
    }

    // Insertions, from the start, neighbours together.
    for (int i = 0; i < after.size();) {
        if (kept.contains(after.at(i))) {
            ++i;
            continue;
        }
        const int first = i;
        while (i < after.size() && !kept.contains(after.at(i)))
            ++i;
        steps.append({RowStep::Insert, first, i - 1, 0});
    }
    return steps;
}

void KeyedListModel::announceChanged(const QList<bool> &changed)
{
    for (int i = 0; i < changed.size();) {
        if (!changed.at(i)) {
            ++i;
            continue;
        }
        const int first = i;
        while (i < changed.size() && changed.at(i))
            ++i;
        Q_EMIT dataChanged(index(first), index(i - 1));
    }
}

} // namespace verta::models
