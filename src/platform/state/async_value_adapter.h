#pragma once

#include "platform/state/provider_container.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>
#include <type_traits>

namespace verta::state {

namespace detail {

// The default conversion of a provider's value for QML: an empty optional is null, QVariant's own
// types convert directly, anything else is wrapped with QVariant::fromValue.
template<class T>
QVariant toVariant(const T &value)
{
    if constexpr (std::is_same_v<T, QVariant>) {
        return value;
    } else if constexpr (requires {
                             value.has_value();
                             *value;
                         }) {
        return value.has_value() ? toVariant(*value) : QVariant();
    } else if constexpr (std::is_constructible_v<QVariant, const T &>) {
        return QVariant(value);
    } else {
        return QVariant::fromValue(value);
    }
}

} // namespace detail

// Shows one asynchronous provider (future, stream or async notifier) to QML: `loading`,
// `hasError`, `errorText`, `value` (null until there is one; kept while reloading) and `refresh()`.
// A controller makes it and exposes it as a property:
//
//   m_profile = new state::AsyncValueAdapter(container, currentUserProfileProvider, this,
//                                            [](const std::optional<Profile> &p) { return toMap(p); });
class AsyncValueAdapter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AsyncValueAdapter)
    QML_UNCREATABLE("made by controllers")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasValue READ hasValue NOTIFY changed)
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariant value READ value NOTIFY changed)

public:
    using ErrorFormatter = std::function<QString(const std::exception_ptr &)>;

    template<class P>
    requires(P::isAsync) AsyncValueAdapter(ProviderContainer &container, const P &provider, QObject *parent = nullptr)
        : AsyncValueAdapter(container, provider, parent,
                            [](const typename P::Value &v) { return detail::toVariant(v); })
    {
    }

    template<class P, class Convert>
    requires(P::isAsync &&std::is_invocable_r_v<QVariant, Convert &, const typename P::Value &>)
        AsyncValueAdapter(ProviderContainer &container, const P &provider, QObject *parent, Convert convert)
        : QObject(parent)
    {
        using S = typename P::State;
        m_invalidate = [c = QPointer<ProviderContainer>(&container), provider] {
            if (c)
                c->invalidate(provider);
        };
        m_subscription = container.listen(
            provider,
            [this, convert](const S &s) {
                apply(s.isLoading(),
                      s.valueOrNull() ? std::optional<QVariant>(convert(*s.valueOrNull())) : std::nullopt, s.error());
            },
            ListenMode::FireImmediately);
    }

    bool loading() const { return m_loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return bool(m_error); }
    QString errorText() const;
    QVariant value() const { return m_value.value_or(QVariant()); }
    std::exception_ptr error() const { return m_error; }

    // How errorText is formed (default: verta::errorText of the error).
    void setErrorFormatter(ErrorFormatter formatter);

    // Recomputes the provider (the "Повторить" of an error view).
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void changed();

private:
    void apply(bool loading, std::optional<QVariant> value, std::exception_ptr error);

    Subscription m_subscription;
    std::function<void()> m_invalidate;
    ErrorFormatter m_formatter;
    bool m_loading = true;
    std::optional<QVariant> m_value;
    std::exception_ptr m_error;
};

} // namespace verta::state
