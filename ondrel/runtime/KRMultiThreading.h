// Becoming multi-threaded: classes that need locks register here and create
// them when the process detaches its first extra thread. This is the seam
// the thread class and the notification center take over: the observers are
// sent their selector with a nil notification, once, before the new thread
// runs.
#pragma once
#include "ondrel/runtime/objc.h"

extern "C" {
void _KRObserveBecomingMultiThreaded(id observer, SEL selector);
// Announces "KRBecomingMultiThreaded" once; later calls do nothing.
void _KRBecomeMultiThreaded(void);
BOOL _KRIsMultiThreaded(void);
}
