// The notification center. Observers register for a name, an object, both
// or neither; a post sends every matching observer its selector, on the
// posting thread, before the post returns. The center retains neither
// observers nor observed objects: remove an observer before freeing it or
// the object it observes.
//
// Delivery works on copies taken when the post starts: observers may post,
// register and remove during it, and such changes leave the post in
// progress as it was. -removeObserver: waits for deliveries to the observer
// that are in progress on other threads, so the observer may be freed once
// it returns.
#pragma once
#include "ondrel/archiving/KRNotification.h"

struct _KRPostInProgress;

struct KRNotificationCenter : KRObject {
  id _lock;                         // a KRSpinLock, owned; never held while an observer runs
  id _registry;                     // name -> _KRNotificationCenterRegistryEntry
  id _noNotificationNameRegistry;   // registrations made with a nil name
  _KRPostInProgress *_posts;        // posts being delivered, on any thread
};
KR_DECLARE_CLASS(KRNotificationCenter);

namespace kr {
KR_MESSAGE(id, defaultCenter);
KR_MESSAGE(void, addObserver_selector_notificationName_object_, id, SEL, id, id);
KR_MESSAGE(void, removeObserver_notificationName_object_, id, id, id);
KR_MESSAGE(void, removeObserver_, id);
KR_MESSAGE(void, postNotification_, id);
KR_MESSAGE(void, postNotificationName_object_, id, id);
KR_MESSAGE(void, postNotificationName_, id);
}  // namespace kr
