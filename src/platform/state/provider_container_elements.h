/*
 * Computes and stores the state behind each kind of provider. A definition holds the build
 * function and creates the element; the element's build() runs that function and reports the
 * outcome through changed(). Asynchronous elements first turn to loading, then settle through
 * settleAsync, a stream sink or a notifier's setState. Late results are held off by the
 * generation: it is noted when work begins, and an outcome whose number no longer matches is
 * dropped. A notifier element creates its notifier once, at the first build, links it to itself
 * and cuts that link at unmount.
 */
#pragma once

// The typed elements of the state container: the per-container state of each kind of provider
// (plain, future, stream, notifier, async notifier), the stream sinks, and the notifiers' state
// setters. Part of provider_container_detail.h, which includes it after the element base and
// before the provider kinds; include provider_container.h, never this file.

namespace verta::state {

// ---- typed elements ---------------------------------------------------------------------------------

namespace detail {

template<class T>
struct PlainDef final : ProviderDef {
    explicit PlainDef(std::function<T(Ref)> b) : build(std::move(b)) {}
    std::function<T(Ref)> build;
    std::shared_ptr<ElementBase> createElement(std::shared_ptr<const ProviderDef> self) const override;
};

// After a build exactly one of m_value and m_error is set. readState relies on that, so it must
// not be called before the first build.
template<class T>
class PlainElement final : public ElementBase {
public:
    using ElementBase::ElementBase;
    T readState() const
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return *m_value;
    }
    const T *currentState() const { return m_error || !m_value ? nullptr : &*m_value; }

protected:
    void build(bool) override
    {
        const auto &d = static_cast<const PlainDef<T> &>(def());
        try {
            T v = d.build(ref());
            // A recomputation that gives an equal value, say 3 after 3, reports nothing, so
            // dependents are left alone. After an error even an equal value is a change.
            const bool same = !m_error && m_value && sameValue(*m_value, v);
            m_error = nullptr;
            m_value.emplace(std::move(v));
            if (!same)
                changed(Change::Value);
        } catch (...) {
            // A failed build drops the old value and is reported each time, as exceptions are not
            // compared.
            m_error = std::current_exception();
            m_value.reset();
            changed(Change::Value);
        }
    }

private:
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

template<class T>
std::shared_ptr<ElementBase> PlainDef<T>::createElement(std::shared_ptr<const ProviderDef> self) const
{
    return std::make_shared<PlainElement<T>>(std::move(self));
}

// Base of the elements whose state is an AsyncValue<T>.
template<class T>
class AsyncElement : public ElementBase {
public:
    using ElementBase::ElementBase;
    const AsyncValue<T> &state() const { return m_state; }
    AsyncValue<T> readState() const { return m_state; }
    const AsyncValue<T> *currentState() const { return &m_state; }
    // States are not compared here: each set counts as a change, even to an equal value.
    void setState(AsyncValue<T> s, Change kind)
    {
        m_state = std::move(s);
        changed(kind);
    }
    // Opens the protected discardRunningBuild to AsyncNotifier::setState, which is not an element.
    void discard() { discardRunningBuild(); }

protected:
    // Awaits `task` and settles the state with its outcome, unless the provider has begun anew,
    // had its state set by hand or gone meanwhile. `keep` lives until the task ends.
    void settleWhenDone(QCoro::Task<T> task, std::shared_ptr<const void> keep);
    // The same for a build begun at `generation` (a state set since then drops its result).
    void settleWhenDone(QCoro::Task<T> task, std::shared_ptr<const void> keep, quint64 generation);

    AsyncValue<T> m_state;
};

// A free coroutine whose parameters live in its own frame. It holds the element weakly, so a task
// still running does not keep the element alive.
template<class T>
QCoro::Task<void> settleAsync(std::weak_ptr<ElementBase> weak, quint64 generation, std::shared_ptr<const void> keep,
                              QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    try {
        value.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    // The build function or notifier behind the task had to live until the task ended, since a
    // coroutine made from a lambda reads its captures from the lambda object. It is released
    // before the state is touched.
    keep.reset();
    const auto self = weak.lock();
    // If the task began at generation 7 and a state set by hand has moved it to 8, the result is
    // dropped, a failure included.
    if (!self || self->isDisposed() || self->generation() != generation)
        co_return;
    auto &element = static_cast<AsyncElement<T> &>(*self);
    if (value)
        element.setState(AsyncValue<T>::data(std::move(*value)), Change::Value);
    else
        element.setState(AsyncValue<T>::error(error).withPreviousValue(element.state()), Change::Value);
}

template<class T>
void AsyncElement<T>::settleWhenDone(QCoro::Task<T> task, std::shared_ptr<const void> keep)
{
    // Started eagerly; it finishes on its own (a ready task settles before this returns).
    settleAsync<T>(weak_from_this(), generation(), std::move(keep), std::move(task));
}

template<class T>
void AsyncElement<T>::settleWhenDone(QCoro::Task<T> task, std::shared_ptr<const void> keep, quint64 generation)
{
    // Takes the number noted before the build function ran. The overload above reads it afterwards
    // and would miss a state set during the call.
    settleAsync<T>(weak_from_this(), generation, std::move(keep), std::move(task));
}

template<class T>
struct FutureDef final : ProviderDef {
    explicit FutureDef(std::function<QCoro::Task<T>(Ref)> b) : build(std::move(b)) {}
    std::function<QCoro::Task<T>(Ref)> build;
    std::optional<AsyncValue<T>> fixed; // overrideWithValue
    std::shared_ptr<ElementBase> createElement(std::shared_ptr<const ProviderDef> self) const override;
};

template<class T>
class FutureElement final : public AsyncElement<T> {
public:
    using AsyncElement<T>::AsyncElement;

protected:
    void build(bool) override
    {
        const auto &d = static_cast<const FutureDef<T> &>(this->def());
        if (d.fixed) {
            this->setState(*d.fixed, Change::Restart);
            return;
        }
        // Set before the build function is called, because a task that is ready at once settles
        // before build() returns and must not be overwritten by loading.
        this->setState(this->m_state.asLoading(), Change::Restart);
        QCoro::Task<T> task;
        try {
            task = d.build(this->ref());
        } catch (...) {
            // Reached when the call itself throws. An exception inside a coroutine build arrives
            // through the task and is handled in settleAsync.
            this->setState(AsyncValue<T>::error(std::current_exception()).withPreviousValue(this->m_state),
                           Change::Value);
            return;
        }
        // The definition is the keeper here, as it owns the function object whose captures the
        // task may still read.
        this->settleWhenDone(std::move(task), this->defPtr());
    }
};

template<class T>
std::shared_ptr<ElementBase> FutureDef<T>::createElement(std::shared_ptr<const ProviderDef> self) const
{
    return std::make_shared<FutureElement<T>>(std::move(self));
}

template<class T>
struct StreamDef final : ProviderDef {
    explicit StreamDef(std::function<void(Ref, StreamSink<T>)> b) : build(std::move(b)) {}
    std::function<void(Ref, StreamSink<T>)> build;
    std::optional<AsyncValue<T>> fixed;
    std::shared_ptr<ElementBase> createElement(std::shared_ptr<const ProviderDef> self) const override;
};

} // namespace detail

// ---- stream sinks -------------------------------------------------------------------------------------

template<class T>
void StreamSink<T>::add(T value) const
{
    // Each event is a Restart, so elements that watch the provider's future rebuild for each new
    // value, not just for the first.
    if (auto *e = live())
        e->setState(AsyncValue<T>::data(std::move(value)), detail::Change::Restart);
}

template<class T>
void StreamSink<T>::addError(std::exception_ptr error) const
{
    if (auto *e = live())
        e->setState(AsyncValue<T>::error(std::move(error)).withPreviousValue(e->state()), detail::Change::Restart);
}

// Gives null once the element is gone, disposed or at another generation, which turns a late add
// or addError into a no-op. The pointer does not own the element: use it at once and do not keep
// it.
template<class T>
detail::AsyncElement<T> *StreamSink<T>::live() const
{
    const auto e = m_element.lock();
    if (!e || e->isDisposed() || e->generation() != m_generation)
        return nullptr;
    return static_cast<detail::AsyncElement<T> *>(e.get());
}

namespace detail {

template<class T>
class StreamElement final : public AsyncElement<T> {
public:
    using AsyncElement<T>::AsyncElement;

protected:
    void build(bool) override
    {
        const auto &d = static_cast<const StreamDef<T> &>(this->def());
        if (d.fixed) {
            this->setState(*d.fixed, Change::Restart);
            return;
        }
        this->setState(this->m_state.asLoading(), Change::Restart);
        try {
            // The sink carries the current generation. The state stays loading until the sink's
            // first event, which may come before this call returns.
            d.build(this->ref(), StreamSink<T>(this->weak_from_this(), this->generation()));
        } catch (...) {
            this->setState(AsyncValue<T>::error(std::current_exception()).withPreviousValue(this->m_state),
                           Change::Restart);
        }
    }
};

template<class T>
std::shared_ptr<ElementBase> StreamDef<T>::createElement(std::shared_ptr<const ProviderDef> self) const
{
    return std::make_shared<StreamElement<T>>(std::move(self));
}

// Names AsyncValueType only when the flag is true, so a notifier without that member still
// compiles.
template<class N, bool>
struct AsyncNotifierValue {
    using type = void;
};
template<class N>
struct AsyncNotifierValue<N, true> {
    using type = typename N::AsyncValueType;
};

template<class N>
struct NotifierDef final : ProviderDef {
    explicit NotifierDef(std::function<std::shared_ptr<N>()> c) : create(std::move(c)) {}
    std::function<std::shared_ptr<N>()> create;
    std::shared_ptr<ElementBase> createElement(std::shared_ptr<const ProviderDef> self) const override;
};

template<class N>
class NotifierElement final : public ElementBase {
public:
    using S = typename N::ProviderState;
    using ElementBase::ElementBase;

    std::shared_ptr<N> notifier() const
    {
        // m_notifier is empty only if creation failed, and then m_createError is set. The same
        // object is handed out across rebuilds.
        if (!m_notifier)
            std::rethrow_exception(m_createError);
        return m_notifier;
    }
    S readState() const
    {
        if (!m_notifier)
            std::rethrow_exception(m_createError);
        return base().state();
    }
    const S *currentState() const
    {
        if (!m_notifier || base().m_buildError || !base().m_state)
            return nullptr;
        return &*base().m_state;
    }

protected:
    void build(bool firstBuild) override
    {
        if (firstBuild) {
            try {
                m_notifier = static_cast<const NotifierDef<N> &>(def()).create();
                if (!m_notifier)
                    throw StateError(QStringLiteral("notifier_not_created"));
            } catch (...) {
                m_notifier.reset();
                m_createError = std::current_exception();
                changed(Change::Value);
                return;
            }
            // Linked before build() runs, so that the notifier can already use its Ref and set its
            // state there.
            base().m_element = this;
            base().m_ref = ref();
        }
        // Creation failed at the first build. It is not tried again on a rebuild, and readers go
        // on getting the stored error.
        if (!m_notifier)
            return;
        Notifier<S> &n = base();
        // A state set during build() (a load that completed at once) is newer than the value
        // build() returns, which is the state until then: it is kept.
        n.m_building = true;
        n.m_setWhileBuilding = false;
        try {
            S s = static_cast<Notifier<S> &>(*m_notifier).build();
            // Cleared before the result is stored, so that this setState does not count as one
            // made during build(). If build() sets 5 and then returns 0, the state stays 5.
            n.m_building = false;
            if (!n.m_setWhileBuilding)
                n.setState(std::move(s));
        } catch (...) {
            n.m_building = false;
            // An exception wins even over a state set during build(), since the error is stored
            // last.
            n.m_buildError = std::current_exception();
            changed(Change::Value);
        }
    }
    void unmount() override
    {
        // Others may still hold the notifier; without the link to this element its setState does
        // nothing.
        if (m_notifier)
            base().m_element = nullptr;
    }

private:
    Notifier<S> &base() const { return static_cast<Notifier<S> &>(*m_notifier); }
    std::shared_ptr<N> m_notifier;
    std::exception_ptr m_createError;
};

template<class N>
class AsyncNotifierElement final : public AsyncElement<typename N::AsyncValueType> {
public:
    using V = typename N::AsyncValueType;
    using AsyncElement<V>::AsyncElement;

    std::shared_ptr<N> notifier() const
    {
        if (!m_notifier)
            std::rethrow_exception(m_createError);
        return m_notifier;
    }

protected:
    void build(bool firstBuild) override
    {
        if (firstBuild) {
            try {
                m_notifier = static_cast<const NotifierDef<N> &>(this->def()).create();
                if (!m_notifier)
                    throw StateError(QStringLiteral("notifier_not_created"));
            } catch (...) {
                m_notifier.reset();
                m_createError = std::current_exception();
                this->setState(AsyncValue<V>::error(m_createError), Change::Restart);
                return;
            }
            base().m_element = this;
            base().m_ref = this->ref();
        }
        if (!m_notifier)
            return;
        this->setState(this->m_state.asLoading(), Change::Restart);
        // A state set by the notifier while its build() runs up to its first wait wins over the
        // build's result, as one set later does.
        const quint64 generation = this->generation();
        QCoro::Task<V> task;
        try {
            task = static_cast<AsyncNotifier<V> &>(*m_notifier).build();
        } catch (...) {
            // If build() set a state by hand before it threw, that state stands and the exception
            // is dropped.
            if (this->generation() == generation)
                this->setState(AsyncValue<V>::error(std::current_exception()).withPreviousValue(this->m_state),
                               Change::Value);
            return;
        }
        // The notifier is the keeper, because its build() is a member coroutine that goes on using
        // the object after this element may be gone.
        this->settleWhenDone(std::move(task), m_notifier, generation);
    }
    void unmount() override
    {
        if (m_notifier) {
            // Copied before the link is cut, so that state() still has an answer for those who
            // hold the notifier.
            base().m_lastState = this->m_state;
            base().m_element = nullptr;
        }
    }

private:
    AsyncNotifier<V> &base() const { return static_cast<AsyncNotifier<V> &>(*m_notifier); }
    std::shared_ptr<N> m_notifier;
    std::exception_ptr m_createError;
};

template<class N>
std::shared_ptr<ElementBase> NotifierDef<N>::createElement(std::shared_ptr<const ProviderDef> self) const
{
    if constexpr (IsAsyncNotifier<N>)
        return std::make_shared<AsyncNotifierElement<N>>(std::move(self));
    else
        return std::make_shared<NotifierElement<N>>(std::move(self));
}

} // namespace detail

template<class S>
const AsyncValue<S> &AsyncNotifier<S>::state() const
{
    return m_element ? m_element->state() : m_lastState;
}

template<class S>
void AsyncNotifier<S>::setState(AsyncValue<S> state)
{
    if (!m_element)
        return;
    // Moves the generation on first, so that a build still running cannot overwrite the state set
    // here.
    m_element->discard();
    m_element->setState(std::move(state), detail::Change::Restart);
}

template<class S>
template<class F>
QCoro::Task<void> AsyncNotifier<S>::guard(F work)
{
    // Keeps the notifier alive across the wait. The work object sits in the coroutine frame for
    // the same reason.
    const auto self = this->shared_from_this();
    setState(state().asLoading());
    try {
        S value = co_await work();
        setState(AsyncValue<S>::data(std::move(value)));
    } catch (...) {
        // The exception ends here as an error state, so the caller's task completes normally.
        // After disposal these setState calls do nothing.
        setState(AsyncValue<S>::error(std::current_exception()).withPreviousValue(state()));
    }
}

} // namespace verta::state
