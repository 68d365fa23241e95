#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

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
};

// The stand-in's feed of row changes: the table module publishes every insert, update and
// delete; the realtime module delivers them to the channels whose filters match. One feed per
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
