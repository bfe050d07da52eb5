// Notifications: a name and an optional object, immutable. KRNotification
// is the public class of the cluster; creating one makes a
// KRConcreteNotification.
#pragma once
#include "ondrel/runtime/KRObject.h"

struct KRNotification : KRObject {};
struct KRConcreteNotification : KRNotification {
  id name;    // a copy, owned
  id object;  // retained, or nil
};
KR_DECLARE_CLASS(KRNotification);
KR_DECLARE_CLASS(KRConcreteNotification);

namespace kr {
KR_MESSAGE(id, notificationWithName_object_, id, id);
KR_MESSAGE(id, initWithName_object_, id, id);
KR_MESSAGE(id, notificationName);
KR_MESSAGE(id, notificationObject);
}  // namespace kr
