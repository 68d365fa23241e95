#pragma once

#include <QString>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace verta::push {

// One push message: its data keys (type, call ids, ...) as the sender put them, and the title
// and body of its notification part when it has one.
struct PushMessage {
    QString messageId;
    QVariantMap data;
    std::optional<QString> notificationTitle;
    std::optional<QString> notificationBody;
};

// Handler of messages that arrive while the application is in the background. It runs in an
// entry of its own that shares nothing with the running application but the preference store.
using BackgroundMessageHandler = std::function<QCoro::Task<void>(PushMessage)>;

// The push messaging service of the platform. The desktop build has none: isAvailable() is
// false and the service takes no handlers; the application's push routing is written against
// this interface and tested with a fake. The composition root makes the application's one.
class PushMessaging {
public:
    virtual ~PushMessaging() = default;
    virtual bool isAvailable() const = 0;
    virtual void setBackgroundMessageHandler(BackgroundMessageHandler handler) = 0;
    virtual QCoro::Task<void> start() = 0;
    virtual QCoro::Task<bool> requestPermission() = 0;
    virtual QCoro::Task<QString> token() = 0;
    virtual QCoro::Task<void> deleteToken() = 0;
    virtual void onForegroundMessage(std::function<void(PushMessage)> handler) = 0;
    virtual void onMessageOpenedApp(std::function<void(PushMessage)> handler) = 0;
    virtual QCoro::Task<std::optional<PushMessage>> initialMessage() = 0;
    virtual void onTokenRefresh(std::function<void(QString)> handler) = 0;
};

// The desktop platform: no push messaging.
class UnavailablePushMessaging final : public PushMessaging {
public:
    bool isAvailable() const override { return false; }
    void setBackgroundMessageHandler(BackgroundMessageHandler) override {}
    QCoro::Task<void> start() override;
    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<QString> token() override;
    QCoro::Task<void> deleteToken() override;
    void onForegroundMessage(std::function<void(PushMessage)>) override {}
    void onMessageOpenedApp(std::function<void(PushMessage)>) override {}
    QCoro::Task<std::optional<PushMessage>> initialMessage() override;
    void onTokenRefresh(std::function<void(QString)>) override {}
};

} // namespace verta::push
