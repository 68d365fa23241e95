#pragma once

#include "platform/errors/errors.h"

#include <QString>
#include <exception>
#include <optional>
#include <utility>

namespace verta::state {

// The state of a value computed asynchronously: loading, data or error.
//
// A reload keeps what was there before: while a provider computes again its previous value (and
// its previous error) stay readable, with isLoading() true; an error that follows a value keeps
// that value as well (hasValue() and hasError() both true). A new value clears the error.
//
//   isLoading  hasValue  hasError   meaning
//   true       false     false      first load
//   false      true      false      data
//   false      false/true true      failed (with the last good value, if any)
//   true       true      any        reloading, previous value shown meanwhile
//   true       false     true       reloading after a failure
template<class T>
class AsyncValue {
public:
    using ValueType = T;

    // Loading with nothing before it (the default state).
    AsyncValue() = default;

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.m_loading = false;
        v.m_value.emplace(std::move(value));
        return v;
    }
    static AsyncValue error(std::exception_ptr error)
    {
        AsyncValue v;
        v.m_loading = false;
        v.m_error = std::move(error);
        return v;
    }

    bool isLoading() const { return m_loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return bool(m_error); }

    // The value, else the error rethrown, else StateError("async_value_loading").
    const T &value() const
    {
        if (m_value)
            return *m_value;
        if (m_error)
            std::rethrow_exception(m_error);
        throw StateError(QStringLiteral("async_value_loading"));
    }
    // The value (current or kept from before), or nullptr.
    const T *valueOrNull() const { return m_value ? &*m_value : nullptr; }
    std::exception_ptr error() const { return m_error; }
    // The error's text form (verta::errorText), empty without an error.
    QString errorText() const { return m_error ? verta::errorText(m_error) : QString(); }

    // This state marked as loading again; its value and error are kept.
    AsyncValue asLoading() const
    {
        AsyncValue v = *this;
        v.m_loading = true;
        return v;
    }
    // This state, taking the value of `previous` when it has none of its own (an error after data).
    AsyncValue withPreviousValue(const AsyncValue &previous) const
    {
        AsyncValue v = *this;
        if (!v.m_value && previous.m_value)
            v.m_value = previous.m_value;
        return v;
    }

    // Picks what a view shows: `data(value)` when there is a value and no newer failure (also
    // while reloading), else `loading()` while loading, else `error(exception_ptr)`.
    template<class OnData, class OnError, class OnLoading>
    auto when(OnData &&onData, OnError &&onError, OnLoading &&onLoading) const
    {
        if (m_value && (m_loading || !m_error))
            return onData(*m_value);
        if (m_loading)
            return onLoading();
        return onError(m_error);
    }

private:
    std::optional<T> m_value;
    std::exception_ptr m_error;
    bool m_loading = true;
};

} // namespace verta::state
