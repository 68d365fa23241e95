#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace standin {

class StandinServer;

// One row change made through the stand-in's table interface.
struct RowChange {
    QString schema = QStringLiteral("public");
    QString table;
    QString type;            // "INSERT", "UPDATE" or "DELETE"
    QJsonObject record;      // the new row (empty for DELETE)
    QJsonObject oldRecord;   // the old row (empty for INSERT)
    QString commitTimestamp; // ISO-8601 UTC
    // The table's primary key: with row-level security the realtime service names a deleted row by
    // these columns alone.
    QStringList primaryKey{QStringLiteral("id")};
    // Whether a user (empty: the public key) may select the row, by the table's row-level policy;
    // empty when the table has none (every caller may).
    std::function<bool(const QString &userId)> visibleTo;
};

// The stand-in's feed of row changes: the table module publishes every insert, update and
// delete; the realtime module delivers them to the channels whose filters match and whose
// member may select the row. One feed per
// server, created at first use as the server's child.
class ChangeFeed : public QObject {
    Q_OBJECT
public:
    static ChangeFeed *of(StandinServer *server);
    void publish(const RowChange &change) { Q_EMIT changed(change); }

Q_SIGNALS:
    void changed(const standin::RowChange &change);

private:
    using QObject::QObject;
};

} // namespace standin
