/*
 * Registers observers by name and object and delivers posts to them. The registry leads from a
 * name, or from the separate entry for the nil name, to an entry, from there to a set for each
 * observed object, and from the set to a selector for each observer. A post copies the matching
 * sets under the center's lock, links a record of itself into the center's list, lets the lock go
 * and then sends the notification through the copies. Removal edits the registry under the same
 * lock, then waits until no post on another thread still has the observer ahead of it.
 */
#include "ondrel/archiving/KRNotificationCenter.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <vector>

#include "ondrel/collections/KRArray.h"
#include "ondrel/collections/KRCollectionMessages.h"
#include "ondrel/collections/KRDictionary.h"
#include "ondrel/collections/KREnumerator.h"
#include "ondrel/collections/KRMapTable.h"
#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRLock.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/KRMultiThreading.h"
#include "ondrel/strings/KRString.h"

// A post being delivered: the observers of its snapshot in the order they
// are sent it, and how many have been. Lives on the poster's stack, linked
// into the center's list while the post runs.
struct _KRPostInProgress {
  // Read and changed only with the center's lock held, like the list head, because the records
  // live on other threads' stacks.
  _KRPostInProgress *next;
  pthread_t thread;
  std::vector<id> order;
  // Index into order of the first observer whose method has not returned; entries from here on are
  // waiting or running.
  unsigned delivered;  // atomic
};

// observer -> selector; neither is retained.
struct _KRObservers : KRObject {
  KRMapTable *observerToSelector;
};
// The registrations of one name (or of the nil name).
struct _KRNotificationCenterRegistryEntry : KRObject {
  // Made by the first registration with a nil object, and nil until then.
  id unqualifiedObservers;        // registered with a nil object
  KRMapTable *objectToObservers;  // object (by address) -> _KRObservers, owned
};
KR_DECLARE_CLASS(_KRObservers);
KR_DECLARE_CLASS(_KRNotificationCenterRegistryEntry);

namespace {

// The post whose observers this thread is sending it now.
thread_local _KRPostInProgress *deliveringPost = nullptr;

id new_object(Class cls) { return kr::new_(reinterpret_cast<id>(cls)); }

// ------------------------------------------------------------ _KRObservers

KRMapTable *new_observer_map(unsigned capacity) {
  return KRCreateMapTable(KRNonOwnedPointerMapKeyCallBacks, KRNonOwnedPointerMapValueCallBacks, capacity);
}

// The map is keyed by observer, so one set holds at most one selector for an observer.
void Observers_addObserver(_KRObservers *self, SEL, id observer, SEL selector) {
  if (!self->observerToSelector) self->observerToSelector = new_observer_map(1);
  KRMapInsert(self->observerToSelector, observer, reinterpret_cast<const void *>(selector));
}

void Observers_removeObserver(_KRObservers *self, SEL, id observer) {
  if (self->observerToSelector) KRMapRemove(self->observerToSelector, observer);
}

unsigned Observers_count(_KRObservers *self, SEL) {
  return self->observerToSelector ? KRCountMapTable(self->observerToSelector) : 0;
}

// A null set, or one that never had an observer, visits nothing. The map must not change during
// the walk. Delivery can call observers from inside it because the set it walks is the post's own
// copy, not the registered one.
template <class Visit> void each_pair(_KRObservers *set, Visit visit) {
  if (!set || !set->observerToSelector) return;
  KRMapEnumerator e = KREnumerateMapTable(set->observerToSelector);
  void *observer, *selector;
  while (KRNextMapEnumeratorPair(&e, &observer, &selector)) visit(static_cast<id>(observer), static_cast<SEL>(selector));
}

// The caller owns the result. The null selector passed to Observers_count does no harm: these
// functions are called directly and do not use that argument.
id Observers_copy(_KRObservers *self, SEL) {
  auto *copy = static_cast<_KRObservers *>(new_object(KR_CLASS(_KRObservers)));
  copy->observerToSelector = new_observer_map(Observers_count(self, nullptr));
  each_pair(self, [&](id o, SEL s) { KRMapInsert(copy->observerToSelector, o, reinterpret_cast<const void *>(s)); });
  return copy;
}

// The count goes up only after the observer's method has returned, so an observer counts as
// pending while it runs. With three observers and the second one running, delivered is 1 and
// entries 1 and 2 are still pending. A post made by the observer puts its own record in
// deliveringPost, and PostScope puts the outer one back before perform returns, so the right
// record is counted.
void Observers_propagateNotification(_KRObservers *self, SEL, id notification) {
  each_pair(self, [&](id observer, SEL selector) {
    kr::perform_withObject_(observer, selector, notification);
    if (_KRPostInProgress *post = deliveringPost) __atomic_add_fetch(&post->delivered, 1u, __ATOMIC_RELEASE);
  });
}

id Observers_description(_KRObservers *self, SEL) {
  id text = kr::autorelease(new_object(KR_CLASS(KRMutableString)));
  each_pair(self, [&](id o, SEL s) { kr::appendString_(text, KRStringWithFormat(KRSTR("[0x%x %s]"), o, sel_getName(s))); });
  return text;
}

void Observers_dealloc(_KRObservers *self, SEL) {
  if (self->observerToSelector) KRFreeMapTable(self->observerToSelector);
  objc_super s = {self, KR_CLASS(_KRObservers)};
  kr::dealloc.super(&s);
}

KR_MESSAGE(void, addObserver_selector_, id, SEL);
KR_MESSAGE(void, propagateNotification_, id);

// -------------------------------------------------------- registry entries

using Entry = _KRNotificationCenterRegistryEntry;

// Finds the set for one object, a nil object meaning the unqualified set. With create the result
// is never null; without it nothing is allocated and null means that no one has registered for
// that object.
_KRObservers *set_for_object(Entry *entry, id object, bool create) {
  if (!object) {
    if (!entry->unqualifiedObservers && create) entry->unqualifiedObservers = new_object(KR_CLASS(_KRObservers));
    return static_cast<_KRObservers *>(entry->unqualifiedObservers);
  }
  if (!entry->objectToObservers) {
    if (!create) return nullptr;
    entry->objectToObservers = KRCreateMapTable(KRNonOwnedPointerMapKeyCallBacks, KRObjectMapValueCallBacks, 1);
  }
  auto *set = static_cast<_KRObservers *>(KRMapGet(entry->objectToObservers, object));
  if (!set && create) {
    set = static_cast<_KRObservers *>(new_object(KR_CLASS(_KRObservers)));
    KRMapInsert(entry->objectToObservers, object, set);
    kr::release(set);  // the map owns it
  }
  return set;
}

void Entry_addObserverFromObject(Entry *self, SEL, id observer, SEL selector, id object) {
  Observers_addObserver(set_for_object(self, object, true), nullptr, observer, selector);
}

// Removes one exact pairing. A nil object touches only the unqualified set here and leaves
// registrations for particular objects in place.
void Entry_removeObserverFromObject(Entry *self, SEL, id observer, id object) {
  if (_KRObservers *set = set_for_object(self, object, false)) Observers_removeObserver(set, nullptr, observer);
}

template <class Visit> void each_object_set(Entry *entry, Visit visit) {
  if (!entry->objectToObservers) return;
  KRMapEnumerator e = KREnumerateMapTable(entry->objectToObservers);
  void *object, *set;
  while (KRNextMapEnumeratorPair(&e, &object, &set)) visit(static_cast<id>(object), static_cast<_KRObservers *>(set));
}

// Takes the observer out of the unqualified set and every object's set. Sets emptied this way stay
// in the entry for later registrations.
void Entry_removeObserver(Entry *self, SEL, id observer) {
  if (self->unqualifiedObservers)
    Observers_removeObserver(static_cast<_KRObservers *>(self->unqualifiedObservers), nullptr, observer);
  each_object_set(self, [&](id, _KRObservers *set) { Observers_removeObserver(set, nullptr, observer); });
}

// The copies of the sets that match the notification's object, in an
// autoreleased list, or nil when none has observers.
id Entry_arrayToPropagateForNotification(Entry *self, SEL, id notification) {
  id list = nil;
  auto add_copy_of = [&](_KRObservers *set) {
    // Sets emptied by removals are still in the entry, so they are passed over here. That keeps a
    // nil list meaning that there is no one to notify.
    if (!set || Observers_count(set, nullptr) == 0) return;
    if (!list) list = kr::autorelease(kr::initWithCapacity_(kr::alloc(KR_CLASS(KRMutableArray)), 1));
    id copy = Observers_copy(set, nullptr);
    kr::addObject_(list, copy);
    // The list now holds the only reference to the copy, so the copies last as long as the
    // autoreleased list does.
    kr::release(copy);
  };
  add_copy_of(static_cast<_KRObservers *>(self->unqualifiedObservers));
  if (self->objectToObservers) {
    id object = kr::notificationObject(notification);
    // No key in this map is nil, since set_for_object keeps nil objects in the unqualified set. A
    // notification without an object therefore reaches only the unqualified observers of the
    // entry.
    add_copy_of(static_cast<_KRObservers *>(KRMapGet(self->objectToObservers, object)));
  }
  return list;
}

id Entry_description(Entry *self, SEL) {
  id text = kr::autorelease(new_object(KR_CLASS(KRMutableString)));
  auto *unqualified = static_cast<_KRObservers *>(self->unqualifiedObservers);
  if (unqualified && Observers_count(unqualified, nullptr))
    kr::appendString_(text, KRStringWithFormat(KRSTR("(object=nil: %@)"), unqualified));
  each_object_set(self, [&](id object, _KRObservers *set) {
    if (Observers_count(set, nullptr))
      kr::appendString_(text, KRStringWithFormat(KRSTR("(object=0x%x: %@)"), object, set));
  });
  return text;
}

void Entry_dealloc(Entry *self, SEL) {
  kr::release(self->unqualifiedObservers);
  if (self->objectToObservers) KRFreeMapTable(self->objectToObservers);
  objc_super s = {self, KR_CLASS(_KRNotificationCenterRegistryEntry)};
  kr::dealloc.super(&s);
}

// ------------------------------------------------------------------ center

// Holds the center's lock for a scope. A thread the library has not met
// yet is met first, so that the process's switch to several threads never
// runs with the lock held.
class CenterLock {
 public:
  explicit CenterLock(KRNotificationCenter *center) : lock_(center->_lock) {
    if (_KRThreadRole == _KRThreadUnseen) _KRNoticeThread();
    kr::lock(lock_);
  }
  ~CenterLock() { kr::unlock(lock_); }
  CenterLock(const CenterLock &) = delete;
  CenterLock &operator=(const CenterLock &) = delete;

 private:
  id lock_;
};

// The static is initialized once, even when several threads make the first call together, and is
// never released.
id Center_defaultCenter(Class, SEL) {
  static id center = new_object(KR_CLASS(KRNotificationCenter));
  return center;
}

id Center_init(KRNotificationCenter *self, SEL) {
  objc_super s = {self, KR_CLASS(KRNotificationCenter)};
  id me = kr::init.super(&s);
  if (me) static_cast<KRNotificationCenter *>(me)->_lock = new_object(KR_CLASS(KRSpinLock));
  return me;
}

// The nil name cannot be a dictionary key, so it has a slot of its own. Null means that nothing
// was ever registered under the name. Call it with the lock held, and use the entry only while the
// lock is held.
Entry *entry_for_name(KRNotificationCenter *self, id name) {
  if (!name) return static_cast<Entry *>(self->_noNotificationNameRegistry);
  return self->_registry ? static_cast<Entry *>(kr::objectForKey_(self->_registry, name)) : nullptr;
}

void Center_addObserver(KRNotificationCenter *self, SEL, id observer, SEL selector, id name, id object) {
  if (!observer) return;  // nothing could receive it
  // Copied outside the lock: copying a string may need the string classes'
  // own set-up, which observes this center.
  id key = kr::copy(name);
  {
    CenterLock g(self);
    Entry *entry = entry_for_name(self, key);
    if (!entry && !key) {
      entry = static_cast<Entry *>(new_object(KR_CLASS(_KRNotificationCenterRegistryEntry)));
      // The center keeps the reference it got from creating the entry, so there is no release
      // here, unlike in the branch below.
      self->_noNotificationNameRegistry = entry;
    } else if (!entry) {
      if (!self->_registry) self->_registry = new_object(KR_CLASS(KRMutableDictionary));
      entry = static_cast<Entry *>(new_object(KR_CLASS(_KRNotificationCenterRegistryEntry)));
      kr::setObject_forKey_(self->_registry, entry, key);
      // The dictionary holds the entry from here on, which is why it can still be used below.
      kr::release(entry);
    }
    Entry_addObserverFromObject(entry, nullptr, observer, selector, object);
  }
  kr::release(key);
}

// Whether a post on another thread has still to send `observer` its
// notification (or is sending it now).
bool delivery_pending_elsewhere(KRNotificationCenter *self, id observer) {
  // Posts on the calling thread are skipped. An observer that removes itself from inside its own
  // notification would otherwise wait for a delivery that cannot finish until it returns.
  pthread_t me = pthread_self();
  for (_KRPostInProgress *post = self->_posts; post; post = post->next) {
    if (pthread_equal(post->thread, me)) continue;
    // Pairs with the release in Observers_propagateNotification: once a delivery is seen as
    // counted, everything the observer did in it is visible to this thread, which may be about to
    // free the observer.
    unsigned done = __atomic_load_n(&post->delivered, __ATOMIC_ACQUIRE);
    // With the order A, B, C and one delivery done, the scan covers B and C, so removing A need
    // not wait while removing B or C must.
    for (size_t i = done; i < post->order.size(); i++)
      if (post->order[i] == observer) return true;
  }
  return false;
}

// Returns once no other thread will deliver to the observer any more; posts
// that start from now on have no registration of it to copy.
void wait_for_deliveries_elsewhere(KRNotificationCenter *self, id observer) {
  // The lock is dropped between rounds because a finishing post needs it to unlink itself. The
  // first 64 rounds only yield the processor, which suits short deliveries; after that each round
  // sleeps 100 microseconds.
  for (unsigned round = 0;; round++) {
    {
      CenterLock g(self);
      if (!delivery_pending_elsewhere(self, observer)) return;
    }
    if (round < 64) sched_yield();
    else usleep(100);
  }
}

// A nil name means the registrations made with a nil name, not those for all names. The wait goes
// by observer alone, so it also covers deliveries under other names and objects. The registration
// must go before the wait starts, or new posts could keep picking the observer up.
void Center_removeObserverNameObject(KRNotificationCenter *self, SEL, id observer, id name, id object) {
  {
    CenterLock g(self);
    if (Entry *entry = entry_for_name(self, name)) Entry_removeObserverFromObject(entry, nullptr, observer, object);
  }
  wait_for_deliveries_elsewhere(self, observer);
}

// Strips the observer from the nil-name entry and from every named one in a single hold of the
// lock, then waits for posts that had already copied it.
void Center_removeObserver(KRNotificationCenter *self, SEL, id observer) {
  {
    CenterLock g(self);
    if (auto *entry = static_cast<Entry *>(self->_noNotificationNameRegistry))
      Entry_removeObserver(entry, nullptr, observer);
    if (self->_registry) {
      id values = kr::objectEnumerator(self->_registry);
      while (id entry = kr::nextObject(values)) Entry_removeObserver(static_cast<Entry *>(entry), nullptr, observer);
    }
  }
  wait_for_deliveries_elsewhere(self, observer);
}

// The observers of a snapshot list in the order delivery visits them: the
// list from its last set to its first, each set in its map's order.
void append_delivery_order(id list, std::vector<id> &order) {
  // This must match the order in which the sets are really sent the notification, because
  // delivered is an index into the result. For a list holding the unqualified set and then the
  // object's set, the object's observers come first. A nil list adds nothing.
  for (unsigned i = kr::count(list); i-- > 0;)
    each_pair(static_cast<_KRObservers *>(kr::objectAtIndex_(list, i)), [&](id o, SEL) { order.push_back(o); });
}

// Keeps a post in the center's list of posts in progress, and in the
// thread's delivering-post slot, until it ends, also by a raise.
class PostScope {
 public:
  PostScope(KRNotificationCenter *center, _KRPostInProgress *post)
      : center_(center), post_(post), outer_(deliveringPost) {
    // The post is already in the center's list by now; only the thread's slot is set here. The
    // previous value is kept for a post made from inside another one.
    deliveringPost = post;
  }
  ~PostScope() {
    deliveringPost = outer_;
    CenterLock g(center_);
    // Other threads may have pushed newer posts in front, so the record need not be the head.
    // Walking the links by address lets one assignment remove it from either place.
    for (_KRPostInProgress **p = &center_->_posts; *p; p = &(*p)->next) {
      if (*p != post_) continue;
      *p = post_->next;
      break;
    }
  }
  PostScope(const PostScope &) = delete;
  PostScope &operator=(const PostScope &) = delete;

 private:
  KRNotificationCenter *center_;
  _KRPostInProgress *post_;
  _KRPostInProgress *outer_;
};

// Sends the notification on the calling thread and returns when all observers have had it. A nil
// name raises before the lock is taken.
void Center_postNotification(KRNotificationCenter *self, SEL, id notification) {
  id name = kr::notificationName(notification);
  if (!name) KRRaise(KRInvalidArgumentException, KRSTR("*** %s nil event name"), "postNotification:");
  _KRPostInProgress post{nullptr, pthread_self(), {}, 0};
  id forAllNames = nil, forName = nil;
  {
    // Copying the sets and linking the post happen in one hold of the lock. A removal on another
    // thread thus comes either before, and the observer is not in the copies, or after, and finds
    // the post in the list and waits for it. Splitting the block would leave a gap in which a
    // removal sees neither.
    CenterLock g(self);
    if (Entry *entry = entry_for_name(self, nil))
      forAllNames = Entry_arrayToPropagateForNotification(entry, nullptr, notification);
    if (Entry *entry = entry_for_name(self, name))
      forName = Entry_arrayToPropagateForNotification(entry, nullptr, notification);
    // Leaves before the record is linked, so there is nothing to undo.
    if (!forAllNames && !forName) return;
    append_delivery_order(forAllNames, post.order);
    append_delivery_order(forName, post.order);
    post.next = self->_posts;
    self->_posts = &post;
  }
  // Declared after post, so it is destroyed first and unlinks the record before its memory goes
  // away. The lock is free from here on, which lets observers post, register and remove.
  PostScope scope(self, &post);
  // Observers of the nil name are notified before those of the posted name, in the same sequence
  // as the two appends above. Either list may be nil, and a message to nil does nothing.
  kr::makeObjectsPerform_withObject_(forAllNames, propagateNotification_.selector(), notification);
  kr::makeObjectsPerform_withObject_(forName, propagateNotification_.selector(), notification);
}

// Releases the notification a post made, also when an observer raises.
struct ReleaseAtEnd {
  id object;
  ~ReleaseAtEnd() { kr::release(object); }
};

// Posts through the message, so a subclass that overrides postNotification: sees these posts too.
void Center_postNotificationNameObject(KRNotificationCenter *self, SEL, id name, id object) {
  ReleaseAtEnd made{kr::initWithName_object_(kr::alloc(reinterpret_cast<id>(KR_CLASS(KRNotification))), name, object)};
  kr::postNotification_(self, made.object);
}

void Center_postNotificationName(KRNotificationCenter *self, SEL, id name) {
  ReleaseAtEnd made{kr::initWithName_object_(kr::alloc(reinterpret_cast<id>(KR_CLASS(KRConcreteNotification))), name,
                                             id(nil))};
  kr::postNotification_(self, made.object);
}

id Center_description(KRNotificationCenter *self, SEL) {
  id text = kr::autorelease(new_object(KR_CLASS(KRMutableString)));
  // Held for the whole walk, because the text is built from the live registry and not from a copy.
  CenterLock g(self);
  if (self->_noNotificationNameRegistry)
    kr::appendString_(text, KRStringWithFormat(KRSTR("for all events: %@\n"), self->_noNotificationNameRegistry));
  if (self->_registry) {
    id names = kr::keyEnumerator(self->_registry);
    while (id name = kr::nextObject(names))
      kr::appendString_(text, KRStringWithFormat(KRSTR("for event named '%@': %@\n"), name,
                                                 kr::objectForKey_(self->_registry, name)));
  }
  return text;
}

void Center_dealloc(KRNotificationCenter *self, SEL) {
  kr::release(self->_lock);
  kr::release(self->_registry);
  // Observers and observed objects were never retained, so only the registry's own objects are
  // given up here.
  kr::release(self->_noNotificationNameRegistry);
  objc_super s = {self, KR_CLASS(KRNotificationCenter)};
  kr::dealloc.super(&s);
}

}  // namespace

// Most of these functions are called directly in this code, but propagateNotification: has to be
// found by its selector, since makeObjectsPerform sends it to each set in a list.
KR_DEFINE_CLASS(_KRObservers, KRObject, KR_METHOD("addObserver:selector:", Observers_addObserver),
                KR_METHOD("removeObserver:", Observers_removeObserver), KR_METHOD("count", Observers_count),
                KR_METHOD("copy", Observers_copy), KR_METHOD("propagateNotification:", Observers_propagateNotification),
                KR_METHOD("description", Observers_description), KR_METHOD("dealloc", Observers_dealloc));
KR_DEFINE_CLASS(_KRNotificationCenterRegistryEntry, KRObject,
                KR_METHOD("addObserver:selector:fromObject:", Entry_addObserverFromObject),
                KR_METHOD("removeObserver:fromObject:", Entry_removeObserverFromObject),
                KR_METHOD("removeObserver:", Entry_removeObserver),
                KR_METHOD("arrayToPropagateForNotification:", Entry_arrayToPropagateForNotification),
                KR_METHOD("description", Entry_description), KR_METHOD("dealloc", Entry_dealloc));
KR_DEFINE_CLASS(KRNotificationCenter, KRObject, KR_CLASS_METHOD("defaultCenter", Center_defaultCenter),
                KR_METHOD("init", Center_init),
                KR_METHOD("addObserver:selector:notificationName:object:", Center_addObserver),
                KR_METHOD("removeObserver:notificationName:object:", Center_removeObserverNameObject),
                KR_METHOD("removeObserver:", Center_removeObserver),
                KR_METHOD("postNotification:", Center_postNotification),
                KR_METHOD("postNotificationName:object:", Center_postNotificationNameObject),
                KR_METHOD("postNotificationName:", Center_postNotificationName),
                KR_METHOD("description", Center_description), KR_METHOD("dealloc", Center_dealloc));
