#pragma once

// The dependency and state container: what users of providers need. The machinery behind it is
// in provider_container_detail.h, included at the end; docs/screen-data.md shows how a screen
// gets its data through it.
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
//
//   // profile_providers.cpp
//   const state::FutureProvider<std::optional<Profile>> currentUserProfileProvider{
//       "currentUserProfileProvider",
//       [](state::Ref ref) -> QCoro::Task<std::optional<Profile>> {  // Ref by value: see below
//           const auto repo = ref.watch(profileRepositoryProvider);
//           co_return co_await repo.getByAuthUserId(...);
//       },
//       state::Lifetime::AutoDispose};
//
//   // a screen's state object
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
//   dropped), also when it is called inside build() before its first wait. Notifier methods that co_await should hold `auto self = shared_from_this();` when
//   the provider may be disposed meanwhile.
// - Errors of a Provider/Notifier build are rethrown by read/watch; listeners are not called for
//   them.
// - A bare read() of an auto-dispose provider computes it but does not keep it; await with
//   readFuture() or hold a listen() subscription.
// - g++ 12 copies awaiter objects: a hand-written awaiter must only point at state kept elsewhere.

#include "platform/errors/errors.h"
#include "platform/state/async_value.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace verta::state {

class ProviderContainer;
class Ref;
class FamilyBase;
template<class T>
class StreamSink;

enum class Lifetime { KeepAlive, AutoDispose };
enum class ListenMode { ChangesOnly, FireImmediately };

// A dependency cycle; its text names the providers, the first repeated last
// ("provider_cycle: a -> b -> a").
class ProviderCycleError : public StateError {
public:
    explicit ProviderCycleError(QStringList chain);
    QString text() const override;

private:
    QStringList m_chain;
};

// The machinery, declared here and defined in provider_container_detail.h.
namespace detail {
class ElementBase;
class ProviderDef;
class Batch;
struct ListenerEntry;
struct KeepAliveState;
struct RefCore;
struct OverrideSpec;
struct FromDef {};
enum class Change;
template<class T>
class PlainElement;
template<class T>
class AsyncElement;
template<class T>
class FutureElement;
template<class T>
class StreamElement;
template<class N>
class NotifierElement;
template<class N>
class AsyncNotifierElement;
template<class N>
concept IsAsyncNotifier = requires
{
    typename N::AsyncValueType;
};
template<class N>
using NotifierElementFor = std::conditional_t<IsAsyncNotifier<N>, AsyncNotifierElement<N>, NotifierElement<N>>;
template<class N, bool = IsAsyncNotifier<N>>
struct AsyncNotifierValue;
template<class Fn, class A>
struct WithArg;
template<class B>
struct ReturnsTask;
// Rejects coroutine builds that take their Ref by reference (it would dangle after a co_await).
template<class F>
void checkCoroutineBuild();
using MakeDef = std::function<std::shared_ptr<ProviderDef>(const ProviderDef &original)>;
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
    std::shared_ptr<const detail::OverrideSpec> m_spec;
};

// What every provider object is: a name, a lifetime and an identity.
//
// Providers are global constants, made during static initialisation all over the program; their
// definition (the object the container keys its states by) is made on first use instead, so that
// starting the program runs no code of the provider kinds' own, only stores a name and a build.
// A copy shares the original's definition.
class ProviderBase {
public:
    const QString &name() const;
    Lifetime lifetime() const;

    ProviderBase(const ProviderBase &other);
    ProviderBase &operator=(const ProviderBase &) = delete;

protected:
    // Makes the definition of `self` (a provider of the deriving kind) on first use.
    using MakeFirstDef = std::shared_ptr<detail::ProviderDef> (*)(const ProviderBase &self);
    ProviderBase(MakeFirstDef make, QString name, Lifetime lifetime);
    ProviderBase(detail::FromDef, std::shared_ptr<detail::ProviderDef> def);
    ~ProviderBase() = default;
    Override makeOverride(detail::MakeDef make) const;

private:
    friend class ProviderContainer;
    friend class Ref;
    const std::shared_ptr<const detail::ProviderDef> &def() const;

    MakeFirstDef m_make = nullptr;
    QString m_name;
    Lifetime m_lifetime = Lifetime::KeepAlive;
    mutable std::once_flag m_made;
    mutable std::shared_ptr<const detail::ProviderDef> m_def;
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
    Override makeFamilyOverride(detail::MakeDef make) const;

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

// ---- notifiers --------------------------------------------------------------------------------------

// Base of a notifier with a synchronous state S. `build()` gives the initial state (it may
// ref().watch(): then it runs again, on the same object, when those change); methods change the
// state with setState(). A state set during build() itself (a load it starts that completes at
// once) is kept, and the value build() returns dropped. Provided by NotifierProvider<YourNotifier>.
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
    void setState(S state);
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
    bool m_building = false;
    bool m_setWhileBuilding = false;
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

// Where a StreamProvider's source pushes its values. Pushes after the provider recomputed or was
// disposed are ignored, so a source may hold the sink freely.
template<class T>
class StreamSink {
public:
    void add(T value) const;
    void addError(std::exception_ptr error) const;

private:
    template<class>
    friend class detail::StreamElement;
    StreamSink(std::weak_ptr<detail::ElementBase> element, quint64 generation)
        : m_element(std::move(element)), m_generation(generation)
    {
    }
    detail::AsyncElement<T> *live() const;
    std::weak_ptr<detail::ElementBase> m_element;
    quint64 m_generation = 0;
};

// ---- provider kinds -----------------------------------------------------------------------------------

// A value computed synchronously from a Ref.
template<class T>
class Provider : public ProviderBase {
public:
    using State = T;
    using Element = detail::PlainElement<T>;
    using Build = std::function<T(Ref)>;

    template<class F>
    requires std::is_invocable_r_v<T, F &, Ref> Provider(QString name, F &&build,
                                                         Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(&makeFirstDef, std::move(name), lifetime), m_build(std::forward<F>(build))
    {
    }
    Provider(detail::FromDef tag, std::shared_ptr<detail::ProviderDef> def) : ProviderBase(tag, std::move(def)) {}

    Override overrideWithValue(T value) const;
    template<class F>
    Override overrideWith(F &&build) const;
    static std::shared_ptr<detail::ProviderDef> makeDef(Build build);

private:
    static std::shared_ptr<detail::ProviderDef> makeFirstDef(const ProviderBase &self)
    {
        return makeDef(static_cast<const Provider &>(self).m_build);
    }
    Build m_build;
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
    requires std::is_invocable_r_v<QCoro::Task<T>, F &, Ref> FutureProvider(QString name, F &&build,
                                                                            Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(&makeFirstDef, std::move(name), lifetime), m_build(std::forward<F>(build))
    {
        detail::checkCoroutineBuild<F>();
    }
    FutureProvider(detail::FromDef tag, std::shared_ptr<detail::ProviderDef> def) : ProviderBase(tag, std::move(def)) {}

    // The provider holds `value` as data at once.
    Override overrideWithValue(T value) const { return overrideWithValue(AsyncValue<T>::data(std::move(value))); }
    // The provider holds this state (loading, data or error) and never leaves it.
    Override overrideWithValue(AsyncValue<T> state) const;
    template<class F>
    Override overrideWith(F &&build) const;
    static std::shared_ptr<detail::ProviderDef> makeDef(Build build);

private:
    static std::shared_ptr<detail::ProviderDef> makeFirstDef(const ProviderBase &self)
    {
        return makeDef(static_cast<const FutureProvider &>(self).m_build);
    }
    Build m_build;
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
    requires std::is_invocable_v<F &, Ref, StreamSink<T>> StreamProvider(QString name, F &&build,
                                                                         Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(&makeFirstDef, std::move(name), lifetime), m_build(std::forward<F>(build))
    {
    }
    StreamProvider(detail::FromDef tag, std::shared_ptr<detail::ProviderDef> def) : ProviderBase(tag, std::move(def)) {}

    Override overrideWithValue(T value) const { return overrideWithValue(AsyncValue<T>::data(std::move(value))); }
    Override overrideWithValue(AsyncValue<T> state) const;
    template<class F>
    Override overrideWith(F &&build) const;
    static std::shared_ptr<detail::ProviderDef> makeDef(Build build);

private:
    static std::shared_ptr<detail::ProviderDef> makeFirstDef(const ProviderBase &self)
    {
        return makeDef(static_cast<const StreamProvider &>(self).m_build);
    }
    Build m_build;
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

    explicit NotifierProvider(QString name,
                              Lifetime lifetime = Lifetime::KeepAlive) requires std::is_default_constructible_v<N>
        : ProviderBase(&makeFirstDef, std::move(name), lifetime), m_create([] { return std::make_shared<N>(); })
    {
    }
    template<class F>
    requires std::is_invocable_v<F &> NotifierProvider(QString name, F &&create,
                                                       Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(&makeFirstDef, std::move(name), lifetime), m_create(std::forward<F>(create))
    {
    }
    NotifierProvider(detail::FromDef tag, std::shared_ptr<detail::ProviderDef> def) : ProviderBase(tag, std::move(def))
    {
    }

    // Makes the notifier with `create` (returning a std::shared_ptr to N or a class derived from it).
    template<class F>
    Override overrideWith(F &&create) const;
    static std::shared_ptr<detail::ProviderDef> makeDef(Build build);

protected:
    // For a kind built on this one that makes its definition itself (StateProvider).
    NotifierProvider(MakeFirstDef make, QString name, Lifetime lifetime) : ProviderBase(make, std::move(name), lifetime)
    {
    }

private:
    static std::shared_ptr<detail::ProviderDef> makeFirstDef(const ProviderBase &self)
    {
        return makeDef(static_cast<const NotifierProvider &>(self).m_create);
    }
    Build m_create;
};

// A settable value: read it like a Provider, set it through `notifier(p)->set(v)`.
template<class T>
class StateProvider : public NotifierProvider<StateController<T>> {
    using Base = NotifierProvider<StateController<T>>;

public:
    using Build = std::function<T(Ref)>;

    template<class F>
    requires std::is_invocable_r_v<T, F &, Ref> StateProvider(QString name, F &&initial,
                                                              Lifetime lifetime = Lifetime::KeepAlive)
        : Base(&makeFirstDef, std::move(name), lifetime), m_initial(std::forward<F>(initial))
    {
    }
    template<class V>
    requires(!std::is_invocable_v<V &, Ref> && std::is_convertible_v<V, T>)
        StateProvider(QString name, V &&initialValue, Lifetime lifetime = Lifetime::KeepAlive)
        : StateProvider(
            std::move(name), [v = T(std::forward<V>(initialValue))](Ref) { return v; }, lifetime)
    {
    }
    StateProvider(detail::FromDef tag, std::shared_ptr<detail::ProviderDef> def) : Base(tag, std::move(def)) {}

    // The value starts as `value` (and can still be set).
    Override overrideWithValue(T value) const;
    template<class F>
    Override overrideWith(F &&initial) const;
    static std::shared_ptr<detail::ProviderDef> makeDef(Build initial);

private:
    static std::shared_ptr<detail::ProviderDef> makeFirstDef(const ProviderBase &self)
    {
        return makeDef(static_cast<const StateProvider &>(self).m_initial);
    }
    Build m_initial;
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
    requires std::is_constructible_v<Build, F &&> Family(QString name, F &&build,
                                                         Lifetime lifetime = Lifetime::KeepAlive)
        : Family(Tag{}, std::move(name), std::make_shared<const Build>(std::forward<F>(build)), lifetime)
    {
        if constexpr (detail::ReturnsTask<typename P::Build>::value)
            detail::checkCoroutineBuild<F>();
    }

    P operator()(Arg arg) const;

    // Every member is built with `build` instead (single members: family(arg).overrideWith...).
    template<class F>
    Override overrideWith(F &&build) const;

private:
    struct Tag {};
    Family(Tag, QString name, std::shared_ptr<const Build> build, Lifetime lifetime)
        : FamilyBase(std::move(name), lifetime, build), m_build(std::move(build))
    {
    }
    std::shared_ptr<const Build> m_build;
};

// ---- the container ---------------------------------------------------------------------------------------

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
    requires(P::isAsync) QCoro::Task<typename P::Value> readFuture(const P &provider);
    // The notifier of a NotifierProvider or StateProvider.
    template<class P>
    auto notifier(const P &provider) -> std::shared_ptr<typename P::NotifierType>;
    // Marks the provider for recomputation (at once when it is listened to, else at its next read);
    // a provider that was never read is left alone. The previous value is kept while it reloads.
    void invalidate(const ProviderBase &provider);
    // The same for every member of a family.
    void invalidate(const FamilyBase &family);

private:
    friend class Ref;
    friend class Subscription;
    friend class KeepAliveLink;
    friend class detail::ElementBase;
    friend class detail::Batch;
    using Element = detail::ElementBase;
    struct State; // the elements and the bookkeeping of updates and disposals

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

    std::unique_ptr<State> d;
};

} // namespace verta::state

#include "platform/state/provider_container_detail.h"
