#pragma once

#include <QNetworkAccessManager>

// A network access manager that counts the requests handed to it, to prove that nothing was sent.
class CountingManager : public QNetworkAccessManager {
public:
    int requests = 0;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        ++requests;
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};
