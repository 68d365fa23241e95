#pragma once

// The dependency and state container.
//
// Providers are global constant objects that describe how to compute a value; a
// ProviderContainer holds the computed states. Inside a provider, a Ref reads other providers:
// `ref.watch(p)` recomputes this provider whenever p changes, `ref.read(p)` takes p's current
// state once. Everything runs on the UI thread.
//
// Kinds (State = what read/watch/listen give):
//   Provider<T>          T                 computed from a Ref: `T (Ref)`
//   FutureProvider<T>    AsyncValue<T>     a coroutine `QCoro::Task<T> (Ref)`
//   StreamProvider<T>    AsyncValue<T>     `void (Ref, StreamSink<T>)` pushes values into the sink
//   StateProvider<T>     T                 a settable value, initial value `T (Ref)` or a T
//   NotifierProvider<N>  S / AsyncValue<S> N derives from Notifier<S> or AsyncNotifier<S>:
//                                          a class owning the state and the methods changing it
//   Family<P, Arg>       -                 `family(arg)` gives a P per distinct argument; the
//                                          build takes the argument last: `T (Ref, Arg)`
// Each takes Lifetime::AutoDispose as its last argument to be disposed once nothing watches or
// listens to it any more (checked on the next turn of the event loop, so a screen that
// unsubscribes and subscribes again at once keeps the state); `ref.keepAlive()` holds it.
//
// Example:
//
//   // profile_providers.h
//   extern const state::Provider<ProfileRepository> profileRepositoryProvider;
//   extern const state::FutureProvider<std::optional<Profile>> currentUserProfileProvider;
//   extern const state::Family<state::FutureProvider<bool>, QString> canManageNewsProvider;
//
//   // profile_providers.cpp
//   const state::Provider<ProfileRepository> profileRepositoryProvider{
//       "profileRepositoryProvider", [](state::Ref) { return ProfileRepository(); }};
//
//   const state::FutureProvider<std::optional<Profile>> currentUserProfileProvider{
//       "currentUserProfileProvider",
//       [](state::Ref ref) -> QCoro::Task<std::optional<Profile>> {  // Ref by value: see below
//           const auto repo = ref.watch(profileRepositoryProvider);
//           const auto user = currentUser();
//           if (!user)
//               co_return std::nullopt;
//           co_return co_await repo.getByAuthUserId(user->id);
//       },
//       state::Lifetime::AutoDispose};
//
//   const state::Family<state::FutureProvider<bool>, QString> canManageNewsProvider{
//       "canManageNewsProvider",
//       [](state::Ref ref, QString newsId) -> QCoro::Task<bool> { ... },
//       state::Lifetime::AutoDispose};
//
//   // a screen controller
//   m_profileSub = container.listen(currentUserProfileProvider,
//       [this](const state::AsyncValue<std::optional<Profile>> &v) { apply(v); },
//       state::ListenMode::FireImmediately);   // unsubscribes when m_profileSub is destroyed
//   container.invalidate(currentUserProfileProvider);                    // read again
//   const auto profile = co_await container.readFuture(currentUserProfileProvider);  // or throws
//   container.notifier(showOnlyMyFavoriteEventsProvider)->set(true);     // a StateProvider
//
//   // tests
//   state::ProviderContainer c({currentUserProfileProvider.overrideWithValue(profile),
//                               profileRepositoryProvider.overrideWith([](state::Ref) { ... })});
//
// Rules of the road:
// - A coroutine build takes its Ref (and its family argument) BY VALUE: the coroutine outlives
//   the call. A non-generic lambda taking `const Ref &` is rejected at compile time.
// - A future build that is superseded (an invalidation, a changed dependency, the provider
//   disposed) keeps running to its end, but its result is dropped. A Ref whose provider is gone
//   throws StateError("provider_disposed") from watch/read/listen; check ref.mounted() after a
//   co_await when that matters.
// - ref.onDispose callbacks run, in the order they were added, before each rebuild and at
//   disposal. A provider is disposed before the providers it watches.
// - Dependents are recomputed lazily: a changed provider marks its dependents, and those that are
//   listened to (directly or through their own dependents) are recomputed at the end of the
//   current operation; the others when next read. A Provider/StateProvider/Notifier whose new
//   value compares equal (operator==, when T has one) to the old one changes nothing downstream.
// - `watch` on a FutureProvider gives its AsyncValue and recomputes on every state change;
//   `co_await ref.watchFuture(p)` waits for p's data and recomputes only when p starts again.
// - A dependency cycle fails the provider that closes it with ProviderCycleError.
// - Listeners get a copy of the new state; they are called after the change has settled (several
//   changes made in one call are seen as the last one).
// - An AsyncNotifier's setState wins over its build still running (that build's result is
//   dropped). Notifier methods that co_await should hold `auto self = shared_from_this();` when
//   the provider may be disposed meanwhile.
// - Errors of a Provider/Notifier build are rethrown by read/watch; listeners are not called for
//   them.
// - A bare read() of an auto-dispose provider computes it but does not keep it; await with
//   readFuture() or hold a listen() subscription.
// - g++ 12 copies awaiter objects: a hand-written awaiter must only point at state kept elsewhere.

#include "core/errors/errors.h"
#include "platform/state/async_value.h"

#include <QCoro/QCoroTask>
#include <QDebug>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <concepts>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace verta::state {

class ProviderContainer;
class Ref;
class FamilyBase;
template<class T>
class StreamSink;

enum class Lifetime { KeepAlive, AutoDispose };
enum class ListenMode { ChangesOnly, FireImmediately };

// A dependency cycle: `chain` names the providers, the first repeated last.
class ProviderCycleError : public StateError {
public:
    explicit ProviderCycleError(QStringList chain);
    const QStringList &chain() const { return m_chain; }
    QString text() const override;

private:
    QStringList m_chain;
};

namespace detail {

class ElementBase;
struct ListenerEntry;
struct KeepAliveState;
struct RefCore;
template<class N>
class NotifierElement;
template<class N>
class AsyncNotifierElement;
template<class T>
class AsyncElement;
template<class T>
class StreamElement;

// ---- provider identity -------------------------------------------------------------------------

class FamilyArg {
public:
    virtual ~FamilyArg() = default;
    virtual size_t hash() const = 0;
    virtual bool equals(const FamilyArg &other) const = 0;
    virtual QString text() const = 0;
};

template<class A>
concept QtHashable = requires(const A &a) {
    { qHash(a, size_t(0)) } -> std::convertible_to<size_t>;
};
template<class A>
concept DebugPrintable = requires(QDebug d, const A &a) { d << a; };

template<class A>
class FamilyArgOf final : public FamilyArg {
public:
    explicit FamilyArgOf(A v) : value(std::move(v)) {}
    size_t hash() const override
    {
        if constexpr (QtHashable<A>)
            return size_t(qHash(value, size_t(0)));
        else
            return std::hash<A>{}(value);
    }
    bool equals(const FamilyArg &other) const override
    {
        const auto *o = dynamic_cast<const FamilyArgOf *>(&other);
        return o && o->value == value;
    }
    QString text() const override
    {
        if constexpr (std::is_convertible_v<const A &, QString>) {
            return QString(value);
        } else if constexpr (DebugPrintable<A>) {
            QString s;
            QDebug(&s).noquote().nospace() << value;
            return s;
        } else {
            return QStringLiteral("…");
        }
    }
    A value;
};

struct ProviderKey {
    const void *origin = nullptr;              // the provider's definition, or its family
    std::shared_ptr<const FamilyArg> arg;      // a family member's argument
    bool operator==(const ProviderKey &o) const
    {
        if (origin != o.origin)
            return false;
        if (!arg || !o.arg)
            return !arg && !o.arg;
        return arg == o.arg || arg->equals(*o.arg);
    }
};
struct ProviderKeyHash {
    size_t operator()(const ProviderKey &k) const
    {
        const size_t h = std::hash<const void *>{}(k.origin);
        return k.arg ? h ^ (k.arg->hash() + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2)) : h;
    }
};

// The immutable description behind a provider object, shared by its copies.
class ProviderDef {
public:
    virtual ~ProviderDef() = default;
    virtual std::shared_ptr<ElementBase> createElement(std::shared_ptr<const ProviderDef> self) const = 0;

    QString name;
    Lifetime lifetime = Lifetime::KeepAlive;
    ProviderKey key;
};

struct FromDef {};

// Equality of two states, when the type has one; otherwise every new state counts as a change.
template<class T>
bool sameValue(const T &a, const T &b)
{
    if constexpr (std::equality_comparable<T>)
        return bool(a == b);
    else
        return false;
}

// Rejects coroutine builds that take their Ref by reference (it would dangle after a co_await).
template<class F, class = void>
struct FirstParameter {
    using type = void;
};
template<class M>
struct MemberCallFirst {
    using type = void;
};
template<class C, class R, class A0, class... As>
struct MemberCallFirst<R (C::*)(A0, As...) const> {
    using type = A0;
};
template<class C, class R, class A0, class... As>
struct MemberCallFirst<R (C::*)(A0, As...)> {
    using type = A0;
};
template<class F>
struct FirstParameter<F, std::void_t<decltype(&std::remove_cvref_t<F>::operator())>> {
    using type = typename MemberCallFirst<decltype(&std::remove_cvref_t<F>::operator())>::type;
};
template<class R, class A0, class... As>
struct FirstParameter<R (*)(A0, As...), void> {
    using type = A0;
};
template<class F>
constexpr bool takesRefByReference = std::is_reference_v<typename FirstParameter<F>::type>;

template<class B>
struct ReturnsTask : std::false_type {};
template<class T, class... Xs>
struct ReturnsTask<std::function<QCoro::Task<T>(Xs...)>> : std::true_type {};

// `std::function<R(Xs...)>` with one more parameter, and the binding of that parameter.
template<class Fn, class A>
struct WithArg;
template<class R, class... Xs, class A>
struct WithArg<std::function<R(Xs...)>, A> {
    using type = std::function<R(Xs..., A)>;
    static std::function<R(Xs...)> bind(type f, A a)
    {
        return [f = std::move(f), a = std::move(a)](Xs... xs) { return f(std::forward<Xs>(xs)..., a); };
    }
};

} // namespace detail

// ---- handles -------------------------------------------------------------------------------------

// A listener registration; unsubscribes when closed or destroyed. Safe to outlive the container.
class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription &&other) noexcept;
    Subscription &operator=(Subscription &&other) noexcept;
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription();

    void close();
    bool isActive() const;

private:
    friend class ProviderContainer;
    Subscription(std::weak_ptr<detail::ElementBase> element, std::weak_ptr<detail::ListenerEntry> entry);
    std::weak_ptr<detail::ElementBase> m_element;
    std::weak_ptr<detail::ListenerEntry> m_entry;
};

// Keeps an auto-dispose provider alive until closed (or until the provider recomputes).
// Dropping the handle does not close it.
class KeepAliveLink {
public:
    KeepAliveLink() = default;
    void close();
    bool isOpen() const;

private:
    friend class Ref;
    explicit KeepAliveLink(std::shared_ptr<detail::KeepAliveState> state) : m_state(std::move(state)) {}
    std::shared_ptr<detail::KeepAliveState> m_state;
};

// A test override of a provider (or of every member of a family), given to the container.
class Override {
private:
    friend class ProviderContainer;
    friend class ProviderBase;
    friend class FamilyBase;
    detail::ProviderKey m_key;
    bool m_wholeFamily = false;
    // Makes the replacement definition for `original` (a family member's carries its argument).
    std::function<std::shared_ptr<detail::ProviderDef>(const detail::ProviderDef &original)> m_make;
};

// What every provider object is: a name, a lifetime and an identity.
class ProviderBase {
public:
    const QString &name() const { return m_def->name; }
    Lifetime lifetime() const { return m_def->lifetime; }

protected:
    ProviderBase(std::shared_ptr<detail::ProviderDef> def, QString name, Lifetime lifetime);
    ProviderBase(detail::FromDef, std::shared_ptr<detail::ProviderDef> def) : m_def(std::move(def)) {}
    Override makeOverride(std::function<std::shared_ptr<detail::ProviderDef>(const detail::ProviderDef &)> make) const;

private:
    friend class ProviderContainer;
    friend class Ref;
    std::shared_ptr<const detail::ProviderDef> m_def;
};

// What every family object is: a name, a lifetime, an identity shared by its members.
class FamilyBase {
public:
    const QString &name() const { return m_name; }
    Lifetime lifetime() const { return m_lifetime; }

protected:
    FamilyBase(QString name, Lifetime lifetime, std::shared_ptr<const void> identity)
        : m_name(std::move(name)), m_lifetime(lifetime), m_identity(std::move(identity))
    {
    }
    const void *origin() const { return m_identity.get(); }
    Override makeFamilyOverride(std::function<std::shared_ptr<detail::ProviderDef>(const detail::ProviderDef &)> make) const;

private:
    friend class ProviderContainer;
    QString m_name;
    Lifetime m_lifetime;
    std::shared_ptr<const void> m_identity;
};

// ---- Ref ------------------------------------------------------------------------------------------

// A provider's view of the container, valid for the provider's life (across its rebuilds).
class Ref {
public:
    // The state of `provider`; this provider is recomputed when it changes.
    template<class P>
    typename P::State watch(const P &provider) const;
    // The current state of `provider`, without depending on it.
    template<class P>
    typename P::State read(const P &provider) const;
    // The data of an asynchronous provider (its error rethrown); this provider is recomputed when
    // `provider` starts computing again, not when it merely finishes.
    template<class P>
    QCoro::Task<typename P::Value> watchFuture(const P &provider) const;
    // The data of an asynchronous provider, awaited without depending on it.
    template<class P>
    QCoro::Task<typename P::Value> readFuture(const P &provider) const;
    // Calls `onChange(state)` on every change of `provider` until this provider recomputes or is
    // disposed. Listening keeps `provider` alive and up to date but does not recompute this one.
    template<class P, class F>
    void listen(const P &provider, F &&onChange, ListenMode mode = ListenMode::ChangesOnly) const;
    // The notifier of a NotifierProvider/StateProvider (read, not watched).
    template<class P>
    auto notifier(const P &provider) const -> std::shared_ptr<typename P::NotifierType>;

    // Runs before the next rebuild and at disposal, in the order added (at once when already gone).
    void onDispose(std::function<void()> callback) const;
    // Marks this provider for recomputation.
    void invalidateSelf() const;
    void invalidate(const ProviderBase &provider) const;
    // Keeps an auto-dispose provider alive while the link is open.
    KeepAliveLink keepAlive() const;
    // False once the provider has been disposed.
    bool mounted() const;
    ProviderContainer &container() const;

private:
    friend class detail::ElementBase;
    explicit Ref(std::shared_ptr<detail::RefCore> core) : m_core(std::move(core)) {}
    detail::ElementBase &self() const;
    std::shared_ptr<detail::RefCore> m_core;
};

namespace detail {

// ---- elements: the per-container state of one provider ---------------------------------------------

enum class Change {
    Value,   // the state changed
    Restart, // the state changed and a new computation began (dependents of the future rebuild)
};
enum EdgeFlag : int { ValueEdge = 1, FutureEdge = 2 };

struct ListenerEntry {
    quint64 seenVersion = 0; // the element's change count this listener has been told of
    std::function<void(ElementBase &)> onChange;
    std::function<void()> onGone; // the element went away while still listened (container teardown)
    bool active = true;
};

struct KeepAliveState {
    std::weak_ptr<ElementBase> element;
    bool open = true;
};

struct RefCore {
    ProviderContainer *container = nullptr;
    ElementBase *element = nullptr; // cleared at disposal
};

class ElementBase : public std::enable_shared_from_this<ElementBase> {
public:
    explicit ElementBase(std::shared_ptr<const ProviderDef> def);
    virtual ~ElementBase();
    ElementBase(const ElementBase &) = delete;
    ElementBase &operator=(const ElementBase &) = delete;

    const ProviderDef &def() const { return *m_def; }
    const std::shared_ptr<const ProviderDef> &defPtr() const { return m_def; }
    const QString &name() const { return m_def->name; }
    Ref ref() const { return Ref(m_refCore); }
    bool isDisposed() const { return m_status == Status::Disposed; }
    quint64 generation() const { return m_generation; }

    enum class Status { Dirty, Check, Fresh, Building, Disposed };

    // Reports a change of the state: dependents are marked and listeners told at the end of the
    // current operation.
    void changed(Change kind);

protected:
    // Computes the state. Called at the first read and at every recomputation.
    virtual void build(bool firstBuild) = 0;
    // Called once at disposal, after the dispose callbacks.
    virtual void unmount() {}
    // Drops the result of the asynchronous build still running.
    void discardRunningBuild() { ++m_generation; }

private:
    friend class verta::state::ProviderContainer;
    friend class verta::state::Ref;
    friend class verta::state::Subscription;
    friend class verta::state::KeepAliveLink;

    std::shared_ptr<const ProviderDef> m_def;
    ProviderContainer *m_container = nullptr;
    std::shared_ptr<RefCore> m_refCore;
    Status m_status = Status::Dirty;
    bool m_built = false;
    bool m_dirtyAfterBuild = false;
    bool m_notifyPending = false;
    bool m_queued = false;
    quint64 m_generation = 0;
    quint64 m_version = 0; // counts changes of the state
    QHash<ElementBase *, int> m_dependencies; // what this element watches, with edge flags
    QHash<ElementBase *, int> m_dependents;   // who watches this element
    std::vector<std::shared_ptr<ListenerEntry>> m_listeners;
    std::vector<std::function<void()>> m_onDispose;
    std::vector<Subscription> m_ownedSubscriptions; // from ref.listen
    std::vector<std::shared_ptr<KeepAliveState>> m_keepAlive;
};

} // namespace detail

// ---- notifiers --------------------------------------------------------------------------------------

// Base of a notifier with a synchronous state S. `build()` gives the initial state (it may
// ref().watch(): then it runs again, on the same object, when those change); methods change the
// state with setState(). Provided by NotifierProvider<YourNotifier>.
template<class S>
class Notifier : public std::enable_shared_from_this<Notifier<S>> {
public:
    using ProviderState = S;
    virtual ~Notifier() = default;

    // The current state (the last one when disposed). Throws the build's error, if it failed.
    const S &state() const
    {
        if (m_buildError)
            std::rethrow_exception(m_buildError);
        if (!m_state)
            throw StateError(QStringLiteral("notifier_not_built"));
        return *m_state;
    }
    bool isMounted() const { return m_element != nullptr; }

protected:
    Notifier() = default;
    virtual S build() = 0;
    // The provider's Ref; available from the first build() on.
    Ref ref() const
    {
        if (!m_ref)
            throw StateError(QStringLiteral("notifier_not_built"));
        return *m_ref;
    }
    // Replaces the state; does nothing once the provider is disposed.
    void setState(S state)
    {
        if (!m_element)
            return;
        const bool same = !m_buildError && m_state && detail::sameValue(*m_state, state);
        m_state = std::move(state);
        m_buildError = nullptr;
        if (!same)
            m_element->changed(detail::Change::Value);
    }
    template<class F>
    void update(F &&f)
    {
        setState(std::forward<F>(f)(state()));
    }

private:
    template<class>
    friend class detail::NotifierElement;
    std::optional<S> m_state;
    std::exception_ptr m_buildError;
    detail::ElementBase *m_element = nullptr;
    std::optional<Ref> m_ref;
};

// Base of a notifier with an asynchronous state AsyncValue<S>: `build()` is a coroutine giving the
// initial data; methods set the state with setState()/setData() or run work under guard().
template<class S>
class AsyncNotifier : public std::enable_shared_from_this<AsyncNotifier<S>> {
public:
    using ProviderState = AsyncValue<S>;
    using AsyncValueType = S;
    virtual ~AsyncNotifier() = default;

    const AsyncValue<S> &state() const;
    bool isMounted() const { return m_element != nullptr; }

protected:
    AsyncNotifier() = default;
    virtual QCoro::Task<S> build() = 0;
    Ref ref() const
    {
        if (!m_ref)
            throw StateError(QStringLiteral("notifier_not_built"));
        return *m_ref;
    }
    // Replaces the state; a build still running is dropped. Nothing once disposed.
    void setState(AsyncValue<S> state);
    void setData(S value) { setState(AsyncValue<S>::data(std::move(value))); }
    // Loading (the previous value kept) while `work()` runs, then its data or its error.
    template<class F>
    QCoro::Task<void> guard(F work);

private:
    template<class>
    friend class detail::AsyncNotifierElement;
    detail::AsyncElement<S> *m_element = nullptr;
    AsyncValue<S> m_lastState; // kept at disposal
    std::optional<Ref> m_ref;
};

// The notifier behind a StateProvider: set() or update() the value.
template<class T>
class StateController final : public Notifier<T> {
public:
    explicit StateController(std::function<T(Ref)> initial) : m_initial(std::move(initial)) {}
    void set(T value) { this->setState(std::move(value)); }
    using Notifier<T>::update;

protected:
    T build() override { return m_initial(this->ref()); }

private:
    std::function<T(Ref)> m_initial;
};

// ---- typed elements ---------------------------------------------------------------------------------

namespace detail {

template<class T>
struct PlainDef final : ProviderDef {
    explicit PlainDef(std::function<T(Ref)> b) : build(std::move(b)) {}
    std::function<T(Ref)> build;
    std::shared_ptr<ElementBase> createElement(std::shared_ptr<const ProviderDef> self) const override;
};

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
            const bool same = !m_error && m_value && sameValue(*m_value, v);
            m_error = nullptr;
            m_value.emplace(std::move(v));
            if (!same)
                changed(Change::Value);
        } catch (...) {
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
    void setState(AsyncValue<T> s, Change kind)
    {
        m_state = std::move(s);
        changed(kind);
    }
    void discard() { discardRunningBuild(); }

protected:
    // Awaits `task` and settles the state with its outcome, unless the provider has begun anew,
    // had its state set by hand or gone meanwhile. `keep` lives until the task ends.
    void settleWhenDone(QCoro::Task<T> task, std::shared_ptr<const void> keep);

    AsyncValue<T> m_state;
};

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
    keep.reset();
    const auto self = weak.lock();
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
        this->setState(this->m_state.asLoading(), Change::Restart);
        QCoro::Task<T> task;
        try {
            task = d.build(this->ref());
        } catch (...) {
            this->setState(AsyncValue<T>::error(std::current_exception()).withPreviousValue(this->m_state), Change::Value);
            return;
        }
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

// Where a StreamProvider's source pushes its values. Pushes after the provider recomputed or was
// disposed are ignored (isActive() tells), so a source may hold the sink freely.
template<class T>
class StreamSink {
public:
    void add(T value) const
    {
        if (auto *e = live())
            e->setState(AsyncValue<T>::data(std::move(value)), detail::Change::Restart);
    }
    void addError(std::exception_ptr error) const
    {
        if (auto *e = live())
            e->setState(AsyncValue<T>::error(std::move(error)).withPreviousValue(e->state()), detail::Change::Restart);
    }
    bool isActive() const { return live() != nullptr; }

private:
    template<class>
    friend class detail::StreamElement;
    StreamSink(std::weak_ptr<detail::ElementBase> element, quint64 generation)
        : m_element(std::move(element)), m_generation(generation)
    {
    }
    detail::AsyncElement<T> *live() const
    {
        const auto e = m_element.lock();
        if (!e || e->isDisposed() || e->generation() != m_generation)
            return nullptr;
        return static_cast<detail::AsyncElement<T> *>(e.get());
    }
    std::weak_ptr<detail::ElementBase> m_element;
    quint64 m_generation = 0;
};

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
            d.build(this->ref(), StreamSink<T>(this->weak_from_this(), this->generation()));
        } catch (...) {
            this->setState(AsyncValue<T>::error(std::current_exception()).withPreviousValue(this->m_state), Change::Restart);
        }
    }
};

template<class T>
std::shared_ptr<ElementBase> StreamDef<T>::createElement(std::shared_ptr<const ProviderDef> self) const
{
    return std::make_shared<StreamElement<T>>(std::move(self));
}

template<class N>
concept IsAsyncNotifier = requires { typename N::AsyncValueType; };
template<class N, bool = IsAsyncNotifier<N>>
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
            base().m_element = this;
            base().m_ref = ref();
        }
        if (!m_notifier)
            return;
        Notifier<S> &n = base();
        try {
            S s = static_cast<Notifier<S> &>(*m_notifier).build();
            n.setState(std::move(s));
        } catch (...) {
            n.m_buildError = std::current_exception();
            changed(Change::Value);
        }
    }
    void unmount() override
    {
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
        QCoro::Task<V> task;
        try {
            task = static_cast<AsyncNotifier<V> &>(*m_notifier).build();
        } catch (...) {
            this->setState(AsyncValue<V>::error(std::current_exception()).withPreviousValue(this->m_state), Change::Value);
            return;
        }
        this->settleWhenDone(std::move(task), m_notifier);
    }
    void unmount() override
    {
        if (m_notifier) {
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

template<class N>
using NotifierElementFor = std::conditional_t<IsAsyncNotifier<N>, AsyncNotifierElement<N>, NotifierElement<N>>;

template<class F>
void checkCoroutineBuild()
{
    static_assert(!takesRefByReference<F>,
                  "an asynchronous build must take its Ref by value (state::Ref ref), not by reference");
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
    m_element->discard();
    m_element->setState(std::move(state), detail::Change::Restart);
}

template<class S>
template<class F>
QCoro::Task<void> AsyncNotifier<S>::guard(F work)
{
    const auto self = this->shared_from_this();
    setState(state().asLoading());
    try {
        S value = co_await work();
        setState(AsyncValue<S>::data(std::move(value)));
    } catch (...) {
        setState(AsyncValue<S>::error(std::current_exception()).withPreviousValue(state()));
    }
}

// ---- provider kinds -----------------------------------------------------------------------------------

// A value computed synchronously from a Ref.
template<class T>
class Provider : public ProviderBase {
public:
    using State = T;
    using Element = detail::PlainElement<T>;
    using Build = std::function<T(Ref)>;

    template<class F>
        requires std::is_invocable_r_v<T, F &, Ref>
    Provider(QString name, F &&build, Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(makeDef(Build(std::forward<F>(build))), std::move(name), lifetime)
    {
    }
    Provider(detail::FromDef tag, std::shared_ptr<detail::ProviderDef> def) : ProviderBase(tag, std::move(def)) {}

    Override overrideWithValue(T value) const
    {
        return overrideWith([value](Ref) { return value; });
    }
    template<class F>
    Override overrideWith(F &&build) const
    {
        return makeOverride([b = Build(std::forward<F>(build))](const detail::ProviderDef &) { return makeDef(b); });
    }
    static std::shared_ptr<detail::ProviderDef> makeDef(Build build)
    {
        return std::make_shared<detail::PlainDef<T>>(std::move(build));
    }
};

// A value computed by a coroutine; its state is loading, data or error.
template<class T>
class FutureProvider : public ProviderBase {
public:
    using State = AsyncValue<T>;
    using Value = T;
    using Element = detail::FutureElement<T>;
    using Build = std::function<QCoro::Task<T>(Ref)>;
    static constexpr bool isAsync = true;

    template<class F>
        requires std::is_invocable_r_v<QCoro::Task<T>, F &, Ref>
    FutureProvider(QString name, F &&build, Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(makeDef(Build(std::forward<F>(build))), std::move(name), lifetime)
    {
        detail::checkCoroutineBuild<F>();
    }
    FutureProvider(detail::FromDef tag, std::shared_ptr<detail::ProviderDef> def) : ProviderBase(tag, std::move(def)) {}

    // The provider holds `value` as data at once.
    Override overrideWithValue(T value) const { return overrideWithValue(AsyncValue<T>::data(std::move(value))); }
    // The provider holds this state (loading, data or error) and never leaves it.
    Override overrideWithValue(AsyncValue<T> state) const
    {
        return makeOverride([state](const detail::ProviderDef &) {
            auto d = std::make_shared<detail::FutureDef<T>>(Build());
            d->fixed = state;
            return d;
        });
    }
    template<class F>
    Override overrideWith(F &&build) const
    {
        detail::checkCoroutineBuild<F>();
        return makeOverride([b = Build(std::forward<F>(build))](const detail::ProviderDef &) { return makeDef(b); });
    }
    static std::shared_ptr<detail::ProviderDef> makeDef(Build build)
    {
        return std::make_shared<detail::FutureDef<T>>(std::move(build));
    }
};

// Values pushed by a source: the build subscribes to it and pushes into the sink (unsubscribing in
// ref.onDispose). The state is loading until the first value.
template<class T>
class StreamProvider : public ProviderBase {
public:
    using State = AsyncValue<T>;
    using Value = T;
    using Element = detail::StreamElement<T>;
    using Build = std::function<void(Ref, StreamSink<T>)>;
    static constexpr bool isAsync = true;

    template<class F>
        requires std::is_invocable_v<F &, Ref, StreamSink<T>>
    StreamProvider(QString name, F &&build, Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(makeDef(Build(std::forward<F>(build))), std::move(name), lifetime)
    {
    }
    StreamProvider(detail::FromDef tag, std::shared_ptr<detail::ProviderDef> def) : ProviderBase(tag, std::move(def)) {}

    Override overrideWithValue(T value) const { return overrideWithValue(AsyncValue<T>::data(std::move(value))); }
    Override overrideWithValue(AsyncValue<T> state) const
    {
        return makeOverride([state](const detail::ProviderDef &) {
            auto d = std::make_shared<detail::StreamDef<T>>(Build());
            d->fixed = state;
            return d;
        });
    }
    template<class F>
    Override overrideWith(F &&build) const
    {
        return makeOverride([b = Build(std::forward<F>(build))](const detail::ProviderDef &) { return makeDef(b); });
    }
    static std::shared_ptr<detail::ProviderDef> makeDef(Build build)
    {
        return std::make_shared<detail::StreamDef<T>>(std::move(build));
    }
};

// A notifier object owning a state: N derives from Notifier<S> (state S) or AsyncNotifier<S>
// (state AsyncValue<S>). Made by `create` (default: std::make_shared<N>()).
template<class N>
class NotifierProvider : public ProviderBase {
public:
    using NotifierType = N;
    using State = typename N::ProviderState;
    using Element = detail::NotifierElementFor<N>;
    using Build = std::function<std::shared_ptr<N>()>;
    static constexpr bool isAsync = detail::IsAsyncNotifier<N>;
    using Value = typename detail::AsyncNotifierValue<N>::type;

    explicit NotifierProvider(QString name, Lifetime lifetime = Lifetime::KeepAlive)
        requires std::is_default_constructible_v<N>
        : ProviderBase(makeDef([] { return std::make_shared<N>(); }), std::move(name), lifetime)
    {
    }
    template<class F>
        requires std::is_invocable_v<F &>
    NotifierProvider(QString name, F &&create, Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(makeDef(Build(std::forward<F>(create))), std::move(name), lifetime)
    {
    }
    NotifierProvider(detail::FromDef tag, std::shared_ptr<detail::ProviderDef> def) : ProviderBase(tag, std::move(def)) {}

    // Makes the notifier with `create` (returning a std::shared_ptr to N or a class derived from it).
    template<class F>
    Override overrideWith(F &&create) const
    {
        return makeOverride([c = Build(std::forward<F>(create))](const detail::ProviderDef &) { return makeDef(c); });
    }
    static std::shared_ptr<detail::ProviderDef> makeDef(Build build)
    {
        return std::make_shared<detail::NotifierDef<N>>(std::move(build));
    }
};

// A settable value: read it like a Provider, set it through `notifier(p)->set(v)`.
template<class T>
class StateProvider : public NotifierProvider<StateController<T>> {
    using Base = NotifierProvider<StateController<T>>;

public:
    using Build = std::function<T(Ref)>;

    template<class F>
        requires std::is_invocable_r_v<T, F &, Ref>
    StateProvider(QString name, F &&initial, Lifetime lifetime = Lifetime::KeepAlive)
        : Base(detail::FromDef{}, named(makeDef(Build(std::forward<F>(initial))), std::move(name), lifetime))
    {
    }
    template<class V>
        requires(!std::is_invocable_v<V &, Ref> && std::is_convertible_v<V, T>)
    StateProvider(QString name, V &&initialValue, Lifetime lifetime = Lifetime::KeepAlive)
        : StateProvider(std::move(name), [v = T(std::forward<V>(initialValue))](Ref) { return v; }, lifetime)
    {
    }
    StateProvider(detail::FromDef tag, std::shared_ptr<detail::ProviderDef> def) : Base(tag, std::move(def)) {}

    // The value starts as `value` (and can still be set).
    Override overrideWithValue(T value) const
    {
        return overrideWith([value](Ref) { return value; });
    }
    template<class F>
    Override overrideWith(F &&initial) const
    {
        return this->makeOverride([b = Build(std::forward<F>(initial))](const detail::ProviderDef &) { return makeDef(b); });
    }
    static std::shared_ptr<detail::ProviderDef> makeDef(Build initial)
    {
        return Base::makeDef([initial] { return std::make_shared<StateController<T>>(initial); });
    }

private:
    static std::shared_ptr<detail::ProviderDef> named(std::shared_ptr<detail::ProviderDef> d, QString name,
                                                      Lifetime lifetime)
    {
        d->name = std::move(name);
        d->lifetime = lifetime;
        d->key.origin = d.get();
        return d;
    }
};

// Providers of kind P keyed by an argument (hashable: qHash or std::hash, and ==). `family(arg)`
// gives the member for `arg`; its build is the family's with the argument bound as the last
// parameter. Members are named "name(arg)".
template<class P, class Arg>
class Family : public FamilyBase {
    using Binder = detail::WithArg<typename P::Build, Arg>;

public:
    using Build = typename Binder::type;

    template<class F>
        requires std::is_constructible_v<Build, F &&>
    Family(QString name, F &&build, Lifetime lifetime = Lifetime::KeepAlive)
        : Family(Tag{}, std::move(name), std::make_shared<const Build>(std::forward<F>(build)), lifetime)
    {
        if constexpr (detail::ReturnsTask<typename P::Build>::value)
            detail::checkCoroutineBuild<F>();
    }

    P operator()(Arg arg) const
    {
        auto box = std::make_shared<const detail::FamilyArgOf<Arg>>(arg);
        auto def = P::makeDef(Binder::bind(*m_build, std::move(arg)));
        def->name = name() + QLatin1Char('(') + box->text() + QLatin1Char(')');
        def->lifetime = lifetime();
        def->key = detail::ProviderKey{origin(), std::move(box)};
        return P(detail::FromDef{}, std::move(def));
    }

    // Every member is built with `build` instead (single members: family(arg).overrideWith...).
    template<class F>
    Override overrideWith(F &&build) const
    {
        return makeFamilyOverride([b = Build(std::forward<F>(build))](const detail::ProviderDef &original) {
            const auto &arg = static_cast<const detail::FamilyArgOf<Arg> &>(*original.key.arg).value;
            return P::makeDef(Binder::bind(b, arg));
        });
    }

private:
    struct Tag {};
    Family(Tag, QString name, std::shared_ptr<const Build> build, Lifetime lifetime)
        : FamilyBase(std::move(name), lifetime, build), m_build(std::move(build))
    {
    }
    std::shared_ptr<const Build> m_build;
};

// ---- the container ---------------------------------------------------------------------------------------

namespace detail {

// Groups changes: dependents are recomputed and listeners told when the outermost batch ends.
class Batch {
public:
    explicit Batch(ProviderContainer &container);
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

private:
    ProviderContainer &m_container;
};

template<class T>
struct Waiter {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    std::coroutine_handle<> handle;
    Subscription subscription;

    // Takes the outcome when `s` has settled; true then.
    bool takeIfSettled(const AsyncValue<T> &s)
    {
        if (done)
            return true;
        if (s.isLoading())
            return false;
        if (s.hasError())
            error = s.error();
        else if (const T *v = s.valueOrNull())
            value.emplace(*v);
        else
            return false;
        finish(false);
        return true;
    }
    void fail(std::exception_ptr e)
    {
        if (done)
            return;
        error = std::move(e);
        finish(true);
    }
    void finish(bool later);
};

void resumeLater(std::coroutine_handle<> handle);

template<class T>
void Waiter<T>::finish(bool later)
{
    done = true;
    subscription.close();
    if (auto h = std::exchange(handle, {})) {
        if (later)
            resumeLater(h);
        else
            h.resume();
    }
}

// Points at a waiter the coroutine owns: g++ 12 copies awaiter objects (and mishandles awaiter
// temporaries with non-trivial members), so an awaiter must not own what others write to.
template<class T>
struct WaiterAwaiter {
    Waiter<T> *waiter;
    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { waiter->handle = h; }
    void await_resume() const noexcept {}
};

} // namespace detail

// Holds the states of providers; one for the application, one per test. Destroying it disposes
// every provider (dependents first).
class ProviderContainer : public QObject {
    Q_OBJECT

public:
    explicit ProviderContainer(QObject *parent = nullptr);
    explicit ProviderContainer(std::vector<Override> overrides, QObject *parent = nullptr);
    ~ProviderContainer() override;

    // The current state of `provider`, computing it when needed. A Provider/Notifier whose build
    // failed rethrows its error.
    template<class P>
    typename P::State read(const P &provider);
    // Calls `onChange(const State &)` after each change of `provider` (and once at once with
    // FireImmediately) until the subscription is closed or destroyed; keeps `provider` alive.
    template<class P, class F>
    [[nodiscard]] Subscription listen(const P &provider, F &&onChange, ListenMode mode = ListenMode::ChangesOnly);
    // The data of an asynchronous provider: at once when it has settled, else when it next does;
    // its error is rethrown. Keeps the provider alive while waiting. Rethrows
    // StateError("provider_disposed") when the container goes first.
    template<class P>
        requires(P::isAsync)
    QCoro::Task<typename P::Value> readFuture(const P &provider);
    // The notifier of a NotifierProvider or StateProvider.
    template<class P>
    auto notifier(const P &provider) -> std::shared_ptr<typename P::NotifierType>;
    // Marks the provider for recomputation (at once when it is listened to, else at its next read);
    // a provider that was never read is left alone. The previous value is kept while it reloads.
    void invalidate(const ProviderBase &provider);
    // The same for every member of a family.
    void invalidate(const FamilyBase &family);
    // Invalidates and reads.
    template<class P>
    typename P::State refresh(const P &provider)
    {
        invalidate(provider);
        return read(provider);
    }
    // Whether the provider currently has a state in this container.
    bool exists(const ProviderBase &provider) const;

private:
    friend class Ref;
    friend class Subscription;
    friend class KeepAliveLink;
    friend class detail::ElementBase;
    friend class detail::Batch;
    using Element = detail::ElementBase;

    Element &obtain(const ProviderBase &provider, Element *watcher, int edges);
    Element &create(const std::shared_ptr<const detail::ProviderDef> &def);
    Subscription addListener(Element &element, std::function<void(Element &)> onChange, std::function<void()> onGone);
    void ensureFresh(Element &element);
    void rebuild(Element &element);
    void markDirty(Element &element);
    void markCheck(Element &element);
    void enqueue(Element &element);
    void elementChanged(Element &element, detail::Change kind);
    bool isListened(const Element &element) const;
    bool findPath(Element &from, Element &to, QStringList &path) const;
    void flush();
    void notifyListeners(Element &element);
    void runDisposeCallbacks(Element &element);
    void considerDisposal(Element &element);
    void runDisposals();
    void dispose(Element &element, bool teardown);
    [[noreturn]] void throwCycle(QStringList chain);

    std::vector<Override> m_overrides;
    std::unordered_map<detail::ProviderKey, std::shared_ptr<Element>, detail::ProviderKeyHash> m_elements;
    std::vector<std::weak_ptr<Element>> m_pending;
    std::vector<std::weak_ptr<Element>> m_disposalCandidates;
    std::vector<Element *> m_buildStack;
    int m_batchDepth = 0;
    bool m_flushing = false;
    bool m_disposalScheduled = false;
    bool m_tearingDown = false;
};

// ---- template definitions ---------------------------------------------------------------------------------

template<class P>
typename P::State ProviderContainer::read(const P &provider)
{
    detail::Batch batch(*this);
    return static_cast<typename P::Element &>(obtain(provider, nullptr, 0)).readState();
}

template<class P, class F>
Subscription ProviderContainer::listen(const P &provider, F &&onChange, ListenMode mode)
{
    using El = typename P::Element;
    using S = typename P::State;
    detail::Batch batch(*this);
    auto &element = obtain(provider, nullptr, 0);
    auto callback = std::make_shared<std::function<void(const S &)>>(std::forward<F>(onChange));
    auto sub = addListener(
        element,
        [callback](Element &e) {
            if (const S *s = static_cast<El &>(e).currentState()) {
                const S copy = *s;
                (*callback)(copy);
            }
        },
        {});
    if (mode == ListenMode::FireImmediately) {
        if (const S *s = static_cast<El &>(element).currentState()) {
            const S copy = *s;
            (*callback)(copy);
        }
    }
    return sub;
}

template<class P>
    requires(P::isAsync)
QCoro::Task<typename P::Value> ProviderContainer::readFuture(const P &provider)
{
    using T = typename P::Value;
    using El = detail::AsyncElement<T>;
    auto waiter = std::make_shared<detail::Waiter<T>>();
    {
        detail::Batch batch(*this);
        auto &element = static_cast<El &>(obtain(provider, nullptr, 0));
        if (!waiter->takeIfSettled(element.state())) {
            std::weak_ptr<detail::Waiter<T>> weak = waiter;
            waiter->subscription = addListener(
                element,
                [weak](Element &e) {
                    if (const auto w = weak.lock())
                        w->takeIfSettled(static_cast<El &>(e).state());
                },
                [weak] {
                    if (const auto w = weak.lock())
                        w->fail(std::make_exception_ptr(StateError(QStringLiteral("provider_disposed"))));
                });
        }
    }
    detail::WaiterAwaiter<T> awaiter{waiter.get()};
    co_await awaiter;
    if (waiter->error)
        std::rethrow_exception(waiter->error);
    co_return std::move(*waiter->value);
}

template<class P>
auto ProviderContainer::notifier(const P &provider) -> std::shared_ptr<typename P::NotifierType>
{
    detail::Batch batch(*this);
    return static_cast<typename P::Element &>(obtain(provider, nullptr, 0)).notifier();
}

template<class P>
typename P::State Ref::watch(const P &provider) const
{
    auto &me = self();
    detail::Batch batch(*me.m_container);
    return static_cast<typename P::Element &>(me.m_container->obtain(provider, &me, detail::ValueEdge)).readState();
}

template<class P>
typename P::State Ref::read(const P &provider) const
{
    return container().read(provider);
}

template<class P>
QCoro::Task<typename P::Value> Ref::watchFuture(const P &provider) const
{
    auto &me = self();
    {
        detail::Batch batch(*me.m_container);
        me.m_container->obtain(provider, &me, detail::FutureEdge);
    }
    return me.m_container->readFuture(provider);
}

template<class P>
QCoro::Task<typename P::Value> Ref::readFuture(const P &provider) const
{
    return container().readFuture(provider);
}

template<class P, class F>
void Ref::listen(const P &provider, F &&onChange, ListenMode mode) const
{
    auto &me = self();
    me.m_ownedSubscriptions.push_back(me.m_container->listen(provider, std::forward<F>(onChange), mode));
}

template<class P>
auto Ref::notifier(const P &provider) const -> std::shared_ptr<typename P::NotifierType>
{
    return container().notifier(provider);
}

} // namespace verta::state
