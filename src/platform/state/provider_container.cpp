/*
 * Computes providers on demand, caches each in an element and keeps the graph of who watches whom.
 * Invalidation only marks: the element becomes Dirty, what depends on it becomes Check, and both
 * are queued. When the outermost Batch closes, flush() recomputes the queued elements somebody
 * listens to and then notifies listeners; the rest wait until obtain() reads them. Auto-dispose
 * elements left without listeners, dependents and keep-alive links are disposed from the event
 * loop, so one released and taken up again before that survives.
 */
#include "platform/state/provider_container.h"

#include "platform/log/platform_logging.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <unordered_map>

namespace verta::state {

using detail::ElementBase;
using Status = ElementBase::Status;

namespace detail {

// What an Override replaces: one provider (or family member) by its key, or every member of a
// family by the family's identity.
struct OverrideSpec {
    // For a whole family only the origin is set, and create() compares origins alone.
    ProviderKey key;
    bool wholeFamily = false;
    MakeDef make;
};

} // namespace detail

// The map holds the owning pointers; the two queues hold weak ones, so an element disposed while
// queued is skipped. No lock guards any of this: a container must be used from one thread.
struct ProviderContainer::State {
    std::vector<Override> overrides;
    std::unordered_map<detail::ProviderKey, std::shared_ptr<Element>, detail::ProviderKeyHash> elements;
    std::vector<std::weak_ptr<Element>> pending;
    std::vector<std::weak_ptr<Element>> disposalCandidates;
    // Elements now computing, outermost first; obtain() reads a cycle's chain from it. Raw
    // pointers are enough because rebuild() holds a strong reference while its entry is here.
    std::vector<Element *> buildStack;
    int batchDepth = 0;
    bool flushing = false;
    bool disposalScheduled = false;
    bool tearingDown = false;
};

namespace {

QString failureText(const std::exception_ptr &e)
{
    return verta::errorText(e);
}

} // namespace

// ---- errors and handles ------------------------------------------------------------------------

ProviderCycleError::ProviderCycleError(QStringList chain)
    : StateError(QStringLiteral("provider_cycle")), m_chain(std::move(chain))
{
}

// A chain of a, b, a reads "a -> b -> a" after the code.
QString ProviderCycleError::text() const
{
    return code() + QStringLiteral(": ") + m_chain.join(QStringLiteral(" -> "));
}

Subscription::Subscription(std::weak_ptr<ElementBase> element, std::weak_ptr<detail::ListenerEntry> entry)
    : m_element(std::move(element)), m_entry(std::move(entry))
{
}

Subscription::Subscription(Subscription &&other) noexcept
    : m_element(std::move(other.m_element)), m_entry(std::move(other.m_entry))
{
}

Subscription &Subscription::operator=(Subscription &&other) noexcept
{
    if (this != &other) {
        // The present listener is released first; otherwise it would stay registered with no
        // handle left to close it.
        close();
        m_element = std::move(other.m_element);
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

Subscription::~Subscription()
{
    close();
}

void Subscription::close()
{
    const auto entry = m_entry.lock();
    const auto element = m_element.lock();
    m_entry.reset();
    m_element.reset();
    if (!entry)
        return;
    // notifyListeners() may be walking a copy of the list that still holds this entry; the flag
    // keeps it from being called.
    entry->active = false;
    if (!element)
        return;
    auto &listeners = element->m_listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), entry), listeners.end());
    if (!element->isDisposed() && element->m_container)
        element->m_container->considerDisposal(*element);
}

void KeepAliveLink::close()
{
    // The state is shared with the element, and rebuild() and dispose() mark it closed as well, so
    // a late or repeated close() does nothing.
    if (!m_state || !m_state->open)
        return;
    m_state->open = false;
    const auto element = m_state->element.lock();
    if (!element)
        return;
    auto &links = element->m_keepAlive;
    links.erase(std::remove(links.begin(), links.end(), m_state), links.end());
    if (!element->isDisposed() && element->m_container)
        element->m_container->considerDisposal(*element);
}

ProviderBase::ProviderBase(MakeFirstDef make, QString name, Lifetime lifetime)
    : m_make(make), m_name(std::move(name)), m_lifetime(lifetime)
{
}

ProviderBase::ProviderBase(detail::FromDef, std::shared_ptr<detail::ProviderDef> def)
    : m_name(def->name), m_lifetime(def->lifetime), m_def(std::move(def))
{
}

// Takes the finished definition, making it now if need be, so that the copy and the original share
// one key and therefore one element in a container.
ProviderBase::ProviderBase(const ProviderBase &other)
    : m_name(other.m_name), m_lifetime(other.m_lifetime), m_def(other.def())
{
}

// The definition is made at first use, and only once even when several threads ask together. Its
// own address becomes the key's origin, which tells it apart from every other living definition.
const std::shared_ptr<const detail::ProviderDef> &ProviderBase::def() const
{
    if (m_make) {
        std::call_once(m_made, [this] {
            std::shared_ptr<detail::ProviderDef> made = m_make(*this);
            made->name = m_name;
            made->lifetime = m_lifetime;
            made->key.origin = made.get();
            m_def = std::move(made);
        });
    }
    return m_def;
}

Override ProviderBase::makeOverride(detail::MakeDef make) const
{
    auto spec = std::make_shared<detail::OverrideSpec>();
    spec->key = def()->key;
    spec->make = std::move(make);
    Override o;
    o.m_spec = std::move(spec);
    return o;
}

Override FamilyBase::makeFamilyOverride(detail::MakeDef make) const
{
    auto spec = std::make_shared<detail::OverrideSpec>();
    spec->key.origin = origin();
    spec->wholeFamily = true;
    spec->make = std::move(make);
    Override o;
    o.m_spec = std::move(spec);
    return o;
}

// ---- Ref ---------------------------------------------------------------------------------------

ElementBase &Ref::self() const
{
    // dispose() clears this pointer, so a Ref kept past its element, by an unfinished coroutine
    // for example, throws here and does not reach a dead element.
    if (!m_core || !m_core->element)
        throw StateError(QStringLiteral("provider_disposed"));
    return *m_core->element;
}

ProviderContainer &Ref::container() const
{
    return *self().m_container;
}

bool Ref::mounted() const
{
    return m_core && m_core->element;
}

void Ref::onDispose(std::function<void()> callback) const
{
    if (!callback)
        return;
    // Nothing would run the callback after disposal, so it runs at once and a resource acquired
    // late is still released.
    if (!mounted()) {
        callback();
        return;
    }
    self().m_onDispose.push_back(std::move(callback));
}

void Ref::invalidateSelf() const
{
    if (!mounted())
        return;
    auto &me = self();
    // Unless another batch is open, a listened element is recomputed as this scope ends, before
    // the call returns. During the element's own build the request is only noted, and rebuild()
    // queues another computation.
    detail::Batch batch(*me.m_container);
    me.m_container->markDirty(me);
}

void Ref::invalidate(const ProviderBase &provider) const
{
    container().invalidate(provider);
}

// The link holds for the present computation only: rebuild() closes it, and a build that still
// needs it must ask again.
KeepAliveLink Ref::keepAlive() const
{
    auto &me = self();
    auto state = std::make_shared<detail::KeepAliveState>();
    state->element = me.weak_from_this();
    me.m_keepAlive.push_back(state);
    return KeepAliveLink(state);
}

// ---- elements ----------------------------------------------------------------------------------

namespace detail {

ElementBase::ElementBase(std::shared_ptr<const ProviderDef> def)
    : m_def(std::move(def)), m_refCore(std::make_shared<RefCore>())
{
}

ElementBase::~ElementBase() = default;

void ElementBase::changed(Change kind)
{
    // A result that arrives after disposal is dropped here.
    if (m_status == Status::Disposed || !m_container)
        return;
    m_container->elementChanged(*this, kind);
}

Batch::Batch(ProviderContainer &container) : m_container(container)
{
    ++m_container.d->batchDepth;
}

Batch::~Batch()
{
    // Two nested batches count 2, 1, 0 and only the last step flushes, so several invalidations
    // inside one batch share their recomputation.
    if (--m_container.d->batchDepth == 0)
        m_container.flush();
}

// The coroutine continues from the application's event loop and not on the caller's stack, so the
// caller can finish its own changes first.
void resumeLater(std::coroutine_handle<> handle)
{
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace detail

// ---- the container -----------------------------------------------------------------------------

ProviderContainer::ProviderContainer(QObject *parent) : QObject(parent), d(std::make_unique<State>()) {}

ProviderContainer::ProviderContainer(std::vector<Override> overrides, QObject *parent)
    : QObject(parent), d(std::make_unique<State>())
{
    d->overrides = std::move(overrides);
}

ProviderContainer::~ProviderContainer()
{
    // From here obtain() throws and considerDisposal() and flush() return early, so dispose
    // callbacks can neither create elements nor queue work for a container that is going away.
    d->tearingDown = true;
    ++d->batchDepth;
    // Dependents go before what they watch.
    while (!d->elements.empty()) {
        std::shared_ptr<Element> victim;
        // If a watches b and b watches c, only a has no dependents at first; disposing it frees b,
        // and then c.
        for (const auto &entry : d->elements) {
            if (entry.second->m_dependents.isEmpty()) {
                victim = entry.second;
                break;
            }
        }
        // Each pass must remove one element, or the loop would not end.
        if (!victim)
            victim = d->elements.begin()->second;
        dispose(*victim, true);
    }
    --d->batchDepth;
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    const auto it = d->elements.find(provider.def()->key);
    // A provider without an element needs no mark: its first read computes it anyway.
    if (it == d->elements.end())
        return;
    detail::Batch batch(*this);
    markDirty(*it->second);
}

void ProviderContainer::invalidate(const FamilyBase &family)
{
    std::vector<std::shared_ptr<Element>> members;
    for (const auto &entry : d->elements)
        if (entry.first.origin == family.origin())
            members.push_back(entry.second);
    // One batch around the loop, so every member is marked before the batch can recompute any of
    // them.
    detail::Batch batch(*this);
    for (const auto &m : members)
        markDirty(*m);
}

// Returns the provider's element up to date, creating it at first read, and records the edge when
// another element is watching. The Building check has to come before ensureFresh(), which leaves a
// building element as it is and would let an unfinished state out.
ProviderContainer::Element &ProviderContainer::obtain(const ProviderBase &provider, Element *watcher, int edges)
{
    if (d->tearingDown)
        throw StateError(QStringLiteral("provider_disposed"));
    const auto &def = provider.def();
    const auto it = d->elements.find(def->key);
    Element &element = it != d->elements.end() ? *it->second : create(def);

    if (element.m_status == Status::Building) {
        // Asked for again while it computes: the providers on the way form a cycle.
        QStringList chain;
        // The stack may start with elements outside the loop. With x, a, b on it and a asked for
        // again, x is left out and the chain is a, b, a.
        bool inCycle = false;
        for (Element *b : d->buildStack) {
            inCycle = inCycle || b == &element;
            if (inCycle)
                chain << b->name();
        }
        chain << element.name();
        throwCycle(chain);
    }

    ensureFresh(element);

    if (watcher) {
        QStringList path;
        // Catches loops the stack cannot show, when the watcher adds an edge to an element that is
        // not building. If a starts to watch b while b already depends on a, the path is b, a and
        // the chain a, b, a.
        if (&element == watcher || findPath(element, *watcher, path)) {
            QStringList chain{watcher->name()};
            if (&element == watcher)
                chain << element.name();
            else
                chain << path;
            throwCycle(chain);
        }
        // The edge is stored on both sides, and whoever removes one side must remove the other.
        // The flags add up, so a watcher can hold several kinds of edge to one element.
        element.m_dependents[watcher] |= edges;
        watcher->m_dependencies[&element] |= edges;
    }
    return element;
}

ProviderContainer::Element &ProviderContainer::create(const std::shared_ptr<const detail::ProviderDef> &def)
{
    // An override of the exact key wins over one of the whole family, whatever their order in the
    // list; within each kind the first match wins.
    const Override *chosen = nullptr;
    for (const auto &o : d->overrides) {
        if (o.m_spec && !o.m_spec->wholeFamily && o.m_spec->key == def->key) {
            chosen = &o;
            break;
        }
    }
    if (!chosen && def->key.arg) {
        for (const auto &o : d->overrides) {
            if (o.m_spec && o.m_spec->wholeFamily && o.m_spec->key.origin == def->key.origin) {
                chosen = &o;
                break;
            }
        }
    }
    std::shared_ptr<const detail::ProviderDef> effective = def;
    if (chosen) {
        // The replacement takes the original's name, lifetime and key, so lookups, logs and
        // disposal work as they do without an override.
        auto replacement = chosen->m_spec->make(*def);
        replacement->name = def->name;
        replacement->lifetime = def->lifetime;
        replacement->key = def->key;
        effective = std::move(replacement);
    }
    auto element = effective->createElement(effective);
    element->m_container = this;
    element->m_refCore->container = this;
    element->m_refCore->element = element.get();
    d->elements.emplace(def->key, element);
    // A single read leaves no listener behind; without this call an auto-dispose element read once
    // would never be looked at for disposal.
    considerDisposal(*element);
    return *element;
}

Subscription ProviderContainer::addListener(Element &element, std::function<void(Element &)> onChange,
                                            std::function<void()> onGone)
{
    auto entry = std::make_shared<detail::ListenerEntry>();
    entry->onChange = std::move(onChange);
    entry->onGone = std::move(onGone);
    // Starting at the current version keeps the listener from being told of a change made before
    // it joined, even if that notification is still pending.
    entry->seenVersion = element.m_version;
    element.m_listeners.push_back(entry);
    return Subscription(element.weak_from_this(), entry);
}

void ProviderContainer::ensureFresh(Element &element)
{
    if (element.m_status == Status::Check) {
        // Something upstream may have changed: bring the dependencies up to date first; one that
        // really changed marks this element dirty.
        const auto dependencies = element.m_dependencies.keys();
        for (Element *other : dependencies) {
            ensureFresh(*other);
            // Once a dependency has marked this element Dirty it will be rebuilt anyway, and the
            // new build may no longer watch the remaining ones.
            if (element.m_status != Status::Check)
                break;
        }
        // No dependency really changed, so the computation is spared. If c watches b, b watches a,
        // and b recomputes without reporting a change, c goes from Check to Fresh as it is.
        if (element.m_status == Status::Check)
            element.m_status = Status::Fresh;
    }
    if (element.m_status == Status::Dirty)
        rebuild(element);
}

void ProviderContainer::rebuild(Element &element)
{
    detail::Batch batch(*this);
    // The callbacks and the build below may drop the other references to this element.
    const auto keep = element.shared_from_this();
    const bool first = !element.m_built;
    // What the previous computation registered is released before the next one starts; otherwise
    // callbacks, subscriptions and links would pile up with each rebuild.
    if (!first) {
        runDisposeCallbacks(element);
        auto subscriptions = std::move(element.m_ownedSubscriptions);
        element.m_ownedSubscriptions.clear();
        subscriptions.clear();
        for (const auto &link : element.m_keepAlive)
            link->open = false;
        element.m_keepAlive.clear();
    }
    // Each build finds its dependencies anew, so a provider it no longer watches stops triggering
    // it. The dropped ones become disposal candidates only, and those the build watches again are
    // kept.
    const auto dependencies = element.m_dependencies.keys();
    element.m_dependencies.clear();
    for (Element *other : dependencies) {
        other->m_dependents.remove(&element);
        considerDisposal(*other);
    }
    considerDisposal(element);

    element.m_built = true;
    element.m_status = Status::Building;
    element.m_dirtyAfterBuild = false;
    ++element.m_generation;
    d->buildStack.push_back(&element);
    try {
        element.build(first);
    } catch (...) {
        // The failure ends here: the stack is still popped and the element still leaves Building.
        qCWarning(lcState).noquote()
            << QStringLiteral("%1 failed to build: %2").arg(element.name(), failureText(std::current_exception()));
    }
    d->buildStack.pop_back();
    // Any other status was set during the build, such as Disposed, and must not be overwritten.
    if (element.m_status == Status::Building) {
        element.m_status = element.m_dirtyAfterBuild ? Status::Dirty : Status::Fresh;
        if (element.m_status == Status::Dirty)
            enqueue(element);
    }
}

void ProviderContainer::markDirty(Element &element)
{
    switch (element.m_status) {
    case Status::Disposed:
    case Status::Dirty: return;
    // Starting over in the middle of a build is not possible, so rebuild() acts on this note once
    // the build ends.
    case Status::Building: element.m_dirtyAfterBuild = true; return;
    case Status::Check:
    case Status::Fresh: break;
    }
    const bool wasFresh = element.m_status == Status::Fresh;
    element.m_status = Status::Dirty;
    enqueue(element);
    // An element in Check had its dependents marked when it entered that status, so the walk is
    // not repeated.
    if (wasFresh) {
        const auto dependents = element.m_dependents.keys();
        for (Element *other : dependents)
            markCheck(*other);
    }
}

void ProviderContainer::markCheck(Element &element)
{
    // The walk stops at what is already marked. If b and c watch a, and d watches both, d is
    // marked through b and skipped through c.
    if (element.m_status != Status::Fresh)
        return;
    element.m_status = Status::Check;
    enqueue(element);
    const auto dependents = element.m_dependents.keys();
    for (Element *other : dependents)
        markCheck(*other);
}

void ProviderContainer::enqueue(Element &element)
{
    if (element.m_queued)
        return;
    element.m_queued = true;
    d->pending.push_back(element.weak_from_this());
}

void ProviderContainer::elementChanged(Element &element, detail::Change kind)
{
    detail::Batch batch(*this);
    // Works on a copy, so the walk does not depend on the element's own table staying unchanged.
    const auto dependents = element.m_dependents;
    for (auto it = dependents.cbegin(); it != dependents.cend(); ++it) {
        // A Restart reaches each dependent; other kinds reach only those watching the value.
        if (kind == detail::Change::Restart || (it.value() & detail::ValueEdge))
            markDirty(*it.key());
    }
    // Listeners compare versions, not events: two changes in one batch take a listener from
    // version 3 to 5 with a single call.
    ++element.m_version;
    element.m_notifyPending = true;
    enqueue(element);
}

// A listener counts for everything below it: when c watches b and b watches a, a listener on c
// alone makes flush() recompute a as well. The recursion ends because obtain() refuses cycles.
bool ProviderContainer::isListened(const Element &element) const
{
    if (!element.m_listeners.empty())
        return true;
    for (auto it = element.m_dependents.cbegin(); it != element.m_dependents.cend(); ++it)
        if (isListened(*it.key()))
            return true;
    return false;
}

// Searches depth first along dependencies. On success the path holds the names from start to
// target, both included; on failure it is left as it was.
bool ProviderContainer::findPath(Element &from, Element &to, QStringList &path) const
{
    path << from.name();
    if (&from == &to)
        return true;
    for (auto it = from.m_dependencies.cbegin(); it != from.m_dependencies.cend(); ++it)
        if (findPath(*it.key(), to, path))
            return true;
    path.removeLast();
    return false;
}

void ProviderContainer::flush()
{
    // Changes made by builds and listeners during a flush land in the pending queue, and the loop
    // already running picks them up.
    if (d->flushing || d->tearingDown)
        return;
    d->flushing = true;
    ++d->batchDepth;
    try {
        int rounds = 0;
        while (!d->pending.empty()) {
            if (++rounds > 1000) {
                qCInfo(lcState).noquote() << QStringLiteral("providers keep changing each other; updates stopped");
                d->pending.clear();
                break;
            }
            // The queue is taken whole and the flags cleared before any work, so an element marked
            // again during this round can enter the next one.
            const auto pending = std::exchange(d->pending, {});
            for (const auto &w : pending)
                if (const auto e = w.lock())
                    e->m_queued = false;
            // Recompute what somebody is listening to; the rest waits for its next read.
            for (const auto &w : pending) {
                const auto e = w.lock();
                if (!e || e->isDisposed())
                    continue;
                if ((e->m_status == Status::Dirty || e->m_status == Status::Check) && isListened(*e))
                    ensureFresh(*e);
            }
            // A separate pass, so listeners run after this round's recomputation and do not see it
            // half done. Clearing the flag first prevents a second call when the element is also
            // queued for the next round.
            for (const auto &w : pending) {
                const auto e = w.lock();
                if (!e || e->isDisposed() || !e->m_notifyPending)
                    continue;
                e->m_notifyPending = false;
                notifyListeners(*e);
            }
        }
    } catch (...) {
        qCWarning(lcState).noquote() << QStringLiteral("update failed: ") + failureText(std::current_exception());
    }
    --d->batchDepth;
    d->flushing = false;
}

void ProviderContainer::notifyListeners(Element &element)
{
    // A callback may add or close listeners, so the loop runs over a copy and checks each entry
    // again just before its call.
    const auto listeners = element.m_listeners;
    for (const auto &l : listeners) {
        if (!l->active || element.isDisposed() || l->seenVersion == element.m_version)
            continue;
        // Set before the call, so a change made inside the callback counts as new and brings
        // another one.
        l->seenVersion = element.m_version;
        try {
            l->onChange(element);
        } catch (...) {
            qCWarning(lcState).noquote() << QStringLiteral("a listener of %1 failed: %2")
                                                .arg(element.name(), failureText(std::current_exception()));
        }
    }
}

void ProviderContainer::runDisposeCallbacks(Element &element)
{
    // The list is emptied before the loop, so each callback runs once and one registered meanwhile
    // cannot disturb the iteration.
    auto callbacks = std::move(element.m_onDispose);
    element.m_onDispose.clear();
    for (const auto &cb : callbacks) {
        try {
            cb();
        } catch (...) {
            qCWarning(lcState).noquote() << QStringLiteral("a dispose callback of %1 failed: %2")
                                                .arg(element.name(), failureText(std::current_exception()));
        }
    }
}

// Only notes a candidate, so callers may ask freely; whether the element is really unused is
// decided in runDisposals().
void ProviderContainer::considerDisposal(Element &element)
{
    if (d->tearingDown || element.isDisposed() || element.def().lifetime != Lifetime::AutoDispose)
        return;
    d->disposalCandidates.push_back(element.weak_from_this());
    if (!d->disposalScheduled) {
        d->disposalScheduled = true;
        // One queued call serves all candidates gathered until it runs. With the container as
        // context, Qt drops the call if the container is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { runDisposals(); }, Qt::QueuedConnection);
    }
}

void ProviderContainer::runDisposals()
{
    d->disposalScheduled = false;
    // Disposing an element can make its dependencies candidates in turn, so an unused chain of a,
    // b and c goes within one call.
    while (!d->disposalCandidates.empty()) {
        const auto candidates = std::exchange(d->disposalCandidates, {});
        for (const auto &w : candidates) {
            const auto e = w.lock();
            if (!e || e->isDisposed() || e->m_status == Status::Building)
                continue;
            if (!e->m_listeners.empty() || !e->m_dependents.isEmpty() || !e->m_keepAlive.empty())
                continue;
            dispose(*e, false);
        }
    }
}

void ProviderContainer::dispose(Element &element, bool teardown)
{
    const auto keep = element.shared_from_this();
    detail::Batch batch(*this);
    // Status and map entry go before the callbacks run: changes reported from now on are ignored,
    // and a read made by a callback meets a new element, not this one.
    element.m_status = Status::Disposed;
    ++element.m_generation;
    const auto it = d->elements.find(element.def().key);
    if (it != d->elements.end() && it->second.get() == &element)
        d->elements.erase(it);
    element.m_refCore->element = nullptr;

    runDisposeCallbacks(element);
    element.m_ownedSubscriptions.clear();
    for (const auto &link : element.m_keepAlive)
        link->open = false;
    element.m_keepAlive.clear();

    const auto dependencies = element.m_dependencies.keys();
    element.m_dependencies.clear();
    for (Element *other : dependencies) {
        other->m_dependents.remove(&element);
        considerDisposal(*other);
    }
    // Ordinary disposal picks elements without dependents, but the destructor's fallback may not;
    // those dependents must forget the raw pointer to this element.
    if (teardown) {
        const auto dependents = element.m_dependents.keys();
        for (Element *other : dependents)
            other->m_dependencies.remove(&element);
    }
    element.m_dependents.clear();

    auto listeners = std::move(element.m_listeners);
    element.m_listeners.clear();
    for (const auto &l : listeners) {
        if (l->active) {
            // Turned off before the call, so a subscription closed inside onGone finds its entry
            // already inactive.
            l->active = false;
            if (l->onGone)
                l->onGone();
        }
    }
    element.unmount();
}

void ProviderContainer::throwCycle(QStringList chain)
{
    qCInfo(lcState).noquote() << QStringLiteral("dependency cycle: ") + chain.join(QStringLiteral(" -> "));
    throw ProviderCycleError(std::move(chain));
}

} // namespace verta::state
