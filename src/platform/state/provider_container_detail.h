/*
 * Turns typed provider objects into shared definitions, and definitions into elements that hold
 * one provider's state in one container. A read, watch or listen opens a Batch, has the container
 * obtain the element, casts it to the provider's element type and copies the state out. Elements
 * are joined by the two edge maps in ElementBase, and late asynchronous results are told apart by
 * its generation counter. An override swaps the definition only, so readers take the same path
 * with or without one. The order matters here: the typed elements need ElementBase, and the
 * provider kinds after them need the typed elements.
 */
#pragma once

// The machinery behind provider_container.h (which includes this file at its end): provider
// identities and definitions, the element base, and the template definitions of the public API.
// The typed elements of each kind are in provider_container_elements.h, included in the middle.
// Nothing here is for use outside the state container.

#include "platform/state/provider_container.h"

#include <QDebug>
#include <QHash>
#include <concepts>
#include <coroutine>

namespace verta::state {

namespace detail {

// ---- provider identity -------------------------------------------------------------------------

class FamilyArg {
public:
    virtual ~FamilyArg() = default;
    virtual size_t hash() const = 0;
    virtual bool equals(const FamilyArg &other) const = 0;
    virtual QString text() const = 0;
};

template<class A>
concept QtHashable = requires(const A &a)
{
    {
        qHash(a, size_t(0))
        } -> std::convertible_to<size_t>;
};
template<class A>
concept DebugPrintable = requires(QDebug d, const A &a)
{
    d << a;
};

// Holds one family argument by value and hides its type, so that ProviderKey can compare arguments
// without being a template. The argument type needs == and either qHash or std::hash, and equal
// values must hash alike.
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
        // Text for the provider's name only; identity never rests on it. A string is taken as it
        // is, the int 42 prints as 42 through QDebug, and a type with neither gets an ellipsis, so
        // distinct members may show the same name.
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

// A plain provider is known by one address; a family member by the family's address and its
// argument, so two members made separately for equal arguments have equal keys.
struct ProviderKey {
    const void *origin = nullptr;         // the provider's definition, or its family
    std::shared_ptr<const FamilyArg> arg; // a family member's argument
    bool operator==(const ProviderKey &o) const
    {
        if (origin != o.origin)
            return false;
        // The origins match by now: two keys without an argument are equal, and a key with one
        // never equals a key without.
        if (!arg || !o.arg)
            return !arg && !o.arg;
        return arg == o.arg || arg->equals(*o.arg);
    }
};
struct ProviderKeyHash {
    size_t operator()(const ProviderKey &k) const
    {
        // Members of one family share the origin, so their argument's hash is mixed in to spread
        // them over the table.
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

// Equality of two states, when the type has one; otherwise every new state counts as a change.
template<class T>
bool sameValue(const T &a, const T &b)
{
    // A type without == reports a change each time it is set, and so does a value unequal to
    // itself, such as a NaN.
    if constexpr (std::equality_comparable<T>)
        return bool(a == b);
    else
        return false;
}

// Whether a build takes its Ref by reference.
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
// Matches a callable with a single operator(), such as a lambda. A generic lambda or an overloaded
// operator() has no one address to take, so it falls back to void, which counts as not taking a
// reference.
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
struct ReturnsTask : std::false_type {
};
template<class T, class... Xs>
struct ReturnsTask<std::function<QCoro::Task<T>(Xs...)>> : std::true_type {
};

// `std::function<R(Xs...)>` with one more parameter, and the binding of that parameter.
template<class Fn, class A>
struct WithArg;
template<class R, class... Xs, class A>
struct WithArg<std::function<R(Xs...)>, A> {
    using type = std::function<R(Xs..., A)>;
    // Makes a provider build from a family build: for R(Ref) and the argument 42, the result
    // called with ref runs f(ref, 42). The argument comes last and stays const in the closure, so
    // repeated builds see the same value.
    static std::function<R(Xs...)> bind(type f, A a)
    {
        return [f = std::move(f), a = std::move(a)](Xs... xs) { return f(std::forward<Xs>(xs)..., a); };
    }
};

// Rejects coroutine builds that take their Ref by reference (it would dangle after a co_await).
template<class F>
void checkCoroutineBuild()
{
    static_assert(!takesRefByReference<F>,
                  "an asynchronous build must take its Ref by value (state::Ref ref), not by reference");
}

// ---- elements: the per-container state of one provider ---------------------------------------------

enum class Change {
    Value,   // the state changed
    Restart, // the state changed and a new computation began (dependents of the future rebuild)
};
// Separate bits, so one entry of the edge maps can carry both (1 | 2 = 3).
enum EdgeFlag : int { ValueEdge = 1, FutureEdge = 2 };

struct ListenerEntry {
    quint64 seenVersion = 0; // the element's change count this listener has been told of
    std::function<void(ElementBase &)> onChange;
    std::function<void()> onGone; // the element went away while still listened (container teardown)
    bool active = true;
};

// The element owns these states through m_keepAlive, so the way back is weak; a strong pointer
// would be a cycle that never frees the element.
struct KeepAliveState {
    std::weak_ptr<ElementBase> element;
    bool open = true;
};

struct RefCore {
    ProviderContainer *container = nullptr;
    ElementBase *element = nullptr; // cleared at disposal
};

// Subclasses hold the typed state and compute it in build(); this base holds the edges, listeners
// and counters. Elements must be owned by a shared_ptr, since asynchronous builds and stream sinks
// reach them through weak_from_this().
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
    // Asynchronous work notes this number at its start and drops its outcome if it has moved: a
    // task begun at 4 that ends at 5 changes nothing.
    quint64 m_generation = 0;
    quint64 m_version = 0;                    // counts changes of the state
    QHash<ElementBase *, int> m_dependencies; // what this element watches, with edge flags
    QHash<ElementBase *, int> m_dependents;   // who watches this element
    std::vector<std::shared_ptr<ListenerEntry>> m_listeners;
    std::vector<std::function<void()>> m_onDispose;
    std::vector<Subscription> m_ownedSubscriptions; // from ref.listen
    std::vector<std::shared_ptr<KeepAliveState>> m_keepAlive;
};

} // namespace detail

inline const QString &ProviderBase::name() const
{
    return m_name;
}

inline Lifetime ProviderBase::lifetime() const
{
    return m_lifetime;
}

// Once the element has unmounted, m_element is null and the call does nothing, so a notifier that
// someone still holds can go on calling it.
template<class S>
void Notifier<S>::setState(S state)
{
    if (!m_element)
        return;
    // Compared before the move below. After a build error even an equal value counts as a change,
    // because those who saw the error must learn that it is over.
    const bool same = !m_buildError && m_state && detail::sameValue(*m_state, state);
    m_state = std::move(state);
    m_buildError = nullptr;
    // Tells NotifierElement::build that the value returned by build() is older than this one and
    // must not replace it.
    if (m_building)
        m_setWhileBuilding = true;
    if (!same)
        m_element->changed(detail::Change::Value);
}

} // namespace verta::state

#include "platform/state/provider_container_elements.h"

namespace verta::state {

// ---- provider kinds ----------------------------------------------------------------------------------

template<class T>
Override Provider<T>::overrideWithValue(T value) const
{
    return overrideWith([value](Ref) { return value; });
}

template<class T>
template<class F>
Override Provider<T>::overrideWith(F &&build) const
{
    return makeOverride([b = Build(std::forward<F>(build))](const detail::ProviderDef &) { return makeDef(b); });
}

template<class T>
std::shared_ptr<detail::ProviderDef> Provider<T>::makeDef(Build build)
{
    return std::make_shared<detail::PlainDef<T>>(std::move(build));
}

template<class T>
Override FutureProvider<T>::overrideWithValue(AsyncValue<T> state) const
{
    return makeOverride([state](const detail::ProviderDef &) {
        // The build function stays empty: the element looks at fixed first and returns before it
        // would call it. The fixed state may be a loading or error state as well as data.
        auto d = std::make_shared<detail::FutureDef<T>>(Build());
        d->fixed = state;
        return d;
    });
}

template<class T>
template<class F>
Override FutureProvider<T>::overrideWith(F &&build) const
{
    detail::checkCoroutineBuild<F>();
    return makeOverride([b = Build(std::forward<F>(build))](const detail::ProviderDef &) { return makeDef(b); });
}

template<class T>
std::shared_ptr<detail::ProviderDef> FutureProvider<T>::makeDef(Build build)
{
    return std::make_shared<detail::FutureDef<T>>(std::move(build));
}

template<class T>
Override StreamProvider<T>::overrideWithValue(AsyncValue<T> state) const
{
    return makeOverride([state](const detail::ProviderDef &) {
        auto d = std::make_shared<detail::StreamDef<T>>(Build());
        d->fixed = state;
        return d;
    });
}

template<class T>
template<class F>
Override StreamProvider<T>::overrideWith(F &&build) const
{
    return makeOverride([b = Build(std::forward<F>(build))](const detail::ProviderDef &) { return makeDef(b); });
}

template<class T>
std::shared_ptr<detail::ProviderDef> StreamProvider<T>::makeDef(Build build)
{
    return std::make_shared<detail::StreamDef<T>>(std::move(build));
}

template<class N>
template<class F>
Override NotifierProvider<N>::overrideWith(F &&create) const
{
    return makeOverride([c = Build(std::forward<F>(create))](const detail::ProviderDef &) { return makeDef(c); });
}

template<class N>
std::shared_ptr<detail::ProviderDef> NotifierProvider<N>::makeDef(Build build)
{
    return std::make_shared<detail::NotifierDef<N>>(std::move(build));
}

template<class T>
Override StateProvider<T>::overrideWithValue(T value) const
{
    return overrideWith([value](Ref) { return value; });
}

template<class T>
template<class F>
Override StateProvider<T>::overrideWith(F &&initial) const
{
    return this->makeOverride(
        [b = Build(std::forward<F>(initial))](const detail::ProviderDef &) { return makeDef(b); });
}

template<class T>
std::shared_ptr<detail::ProviderDef> StateProvider<T>::makeDef(Build initial)
{
    // The creator runs at an element's first build, so each element gets a controller of its own
    // made from the same initial function.
    return Base::makeDef([initial] { return std::make_shared<StateController<T>>(initial); });
}

// Each call makes a new definition, yet calls with equal arguments mean the same provider, because
// the key takes the family's origin and compares arguments by value.
template<class P, class Arg>
P Family<P, Arg>::operator()(Arg arg) const
{
    // Copies the argument before the next line moves it away.
    auto box = std::make_shared<const detail::FamilyArgOf<Arg>>(arg);
    auto def = P::makeDef(Binder::bind(*m_build, std::move(arg)));
    // A family named user gives user(42) here. The box is read before the key below takes it over.
    def->name = name() + QLatin1Char('(') + box->text() + QLatin1Char(')');
    def->lifetime = lifetime();
    def->key = detail::ProviderKey{origin(), std::move(box)};
    return P(detail::FromDef{}, std::move(def));
}

template<class P, class Arg>
template<class F>
Override Family<P, Arg>::overrideWith(F &&build) const
{
    return makeFamilyOverride([b = Build(std::forward<F>(build))](const detail::ProviderDef &original) {
        // The cast holds because operator() puts a FamilyArgOf<Arg> into the key of each member.
        // Reading the argument from the original lets one override serve each member with its own
        // argument.
        const auto &arg = static_cast<const detail::FamilyArgOf<Arg> &>(*original.key.arg).value;
        return P::makeDef(Binder::bind(b, arg));
    });
}

// ---- the container's helpers ------------------------------------------------------------------------------

namespace detail {

// Groups changes: dependents are recomputed and listeners told when the outermost batch ends.
class Batch {
public:
    // Used as a local, so the batch also ends when an exception leaves the scope. The container
    // must outlive it.
    explicit Batch(ProviderContainer &container);
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

private:
    ProviderContainer &m_container;
};

// Carries one outcome from a container listener to the suspended readFuture. It settles once:
// value or error is set, done turns true, and later calls change nothing.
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
        // A state that is loading again is not settled, even if it still carries an earlier value
        // or error.
        if (s.isLoading())
            return false;
        // Tested before the value, so that an error with a previous value is raised and not
        // answered with that old value.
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
        // Called while the element is going away, so the coroutine is handed to resumeLater and
        // does not run on inside the teardown.
        finish(true);
    }
    void finish(bool later);
};

void resumeLater(std::coroutine_handle<> handle);

template<class T>
void Waiter<T>::finish(bool later)
{
    // Marked done and unsubscribed before resuming, because the coroutine may run to its end
    // inside resume(). Nothing after that call may touch the waiter.
    done = true;
    subscription.close();
    // Taking the handle out rules out a second resume. It is empty if the state settled before the
    // coroutine suspended; await_ready then sees done and there is no suspension.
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

// ---- template definitions ---------------------------------------------------------------------------------

template<class P>
typename P::State ProviderContainer::read(const P &provider)
{
    detail::Batch batch(*this);
    // No watcher and no edge flags, so this read records no dependency. The state is copied out
    // before the batch ends and recomputes anything.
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
    auto sub = addListener(element,
                           [callback](Element &e) {
                               // Null while a plain or notifier element is in error, so the
                               // callback is not run for failures there. Asynchronous elements
                               // deliver errors inside their AsyncValue.
                               if (const S *s = static_cast<El &>(e).currentState()) {
                                   // A copy, because the callback may set the state and so replace
                                   // what s points at.
                                   const S copy = *s;
                                   (*callback)(copy);
                               }
                           },
                           {});
    // This call runs before the caller has received the Subscription, so the callback cannot yet
    // rely on it.
    if (mode == ListenMode::FireImmediately) {
        if (const S *s = static_cast<El &>(element).currentState()) {
            const S copy = *s;
            (*callback)(copy);
        }
    }
    return sub;
}

template<class P>
requires(P::isAsync) QCoro::Task<typename P::Value> ProviderContainer::readFuture(const P &provider)
{
    using T = typename P::Value;
    using El = detail::AsyncElement<T>;
    auto waiter = std::make_shared<detail::Waiter<T>>();
    {
        // The scope ends the batch before the co_await; otherwise it would stay open while the
        // coroutine is suspended. The provider is a reference and is likewise used only up to
        // there.
        detail::Batch batch(*this);
        auto &element = static_cast<El &>(obtain(provider, nullptr, 0));
        if (!waiter->takeIfSettled(element.state())) {
            // Weak, because the waiter holds the subscription: a strong pointer would let the
            // listener keep its own waiter alive.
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
        // Only the future edge: the step from loading to data reaches the awaiting task itself, so
        // this element needs a rebuild only when the provider restarts. The edge is recorded at
        // the call, not when the task is awaited.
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
    // The element owns the subscription, so the caller has nothing to hold.
    me.m_ownedSubscriptions.push_back(me.m_container->listen(provider, std::forward<F>(onChange), mode));
}

template<class P>
auto Ref::notifier(const P &provider) const -> std::shared_ptr<typename P::NotifierType>
{
    return container().notifier(provider);
}

} // namespace verta::state
