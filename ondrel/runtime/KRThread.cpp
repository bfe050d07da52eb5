/*
 * Runs threads on top of pthreads and keeps one object per thread in a thread-local word, filled
 * on the first request. Detaching packs the target, selector and argument into a heap record,
 * which the new thread's body unpacks, sends and frees. The body then sends the exit message,
 * which posts a notification, drops the pools and the per-thread state, releases the thread object
 * and ends the pthread. The detaching thread announces multithreading before it creates the
 * pthread, so the new thread never runs ahead of that switch.
 */
#include "ondrel/runtime/KRThread.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ondrel/archiving/KRNotificationCenter.h"
#include "ondrel/collections/KRDictionary.h"
#include "ondrel/runtime/KRAutoreleasePool.h"
#include "ondrel/runtime/KRException.h"
#include "ondrel/runtime/KRLog.h"
#include "ondrel/runtime/KRMessages.h"
#include "ondrel/runtime/KRMultiThreading.h"
#include "ondrel/runtime/KRThreadState.h"
#include "ondrel/strings/KRString.h"
#include "platform/kx/KXError.h"

namespace {

// The calling thread's object: the thread-local word that the platform's
// thread package calls the thread's data.
__thread KRThread *currentThreadObject __attribute__((tls_model("initial-exec"))) = nullptr;
// Read at each detach. NO skips only objc_setMultithreaded; _KRBecomeMultiThreaded still runs.
BOOL setObjcMultiThreaded = YES;

// Made by the detaching thread and owned by the new one once pthread_create succeeds. If that call
// fails, the detaching thread still owns the record and its two retained objects.
struct StartRecord {
  id target;  // retained
  SEL selector;
  id argument;  // retained
};

// Rounds the address of a local down to its page. With pages of 4096 bytes the mask is 0xFFFFF000,
// so 0xBFFFE7A4 gives 0xBFFFE000. The address is cut to 32 bits first.
unsigned stack_page() {
  int local;
  static unsigned mask = ~unsigned(sysconf(_SC_PAGESIZE) - 1);
  return unsigned(uintptr_t(&local)) & mask;
}

KRThread *make_current_thread(Class cls) {
  auto *t = static_cast<KRThread *>(kr::alloc(reinterpret_cast<id>(cls)));
  // Set before -init: making the dictionary may ask for the thread again.
  currentThreadObject = t;
  t->cthread = pthread_self();
  t->lastStack = stack_page();
  // The initialiser may answer another object or nil, so the word is stored again from its result.
  // After nil the word is empty and the next request starts over.
  auto *me = static_cast<KRThread *>(kr::init(t));
  currentThreadObject = me;
  return me;
}

// Also called directly as a C function, with a null selector. The class counts only when the
// object is made; later calls answer the existing object whatever class they name.
id Thread_currentThread(Class self, SEL) {
  if (KRThread *t = currentThreadObject) return t;
  return make_current_thread(self);
}

// A raise that the thread's message leaves uncaught reaches the uncaught-
// exception handler once the thread's frames are unwound, so that no lock
// held by a scope of the library is still taken when the process ends.
void send_start_message(const StartRecord &r) {
  KR_DURING
    kr::perform_withObject_(r.target, r.selector, r.argument);
  // Passes on the code and both data words unchanged, so a platform error stays one and an
  // exception keeps its object.
  KR_HANDLER
    _KXRaiseError(localErrorCode, localErrorData1, localErrorData2);
  KR_ENDHANDLER
}

void *thread_body(void *arg) {
  auto *record = static_cast<StartRecord *>(arg);
  kr::new_(KR_CLASS(KRAutoreleasePool));  // the thread's outermost pool; -exit releases it
  send_start_message(*record);
  // These releases come before the exit message, while the outermost pool still takes whatever a
  // dealloc autoreleases.
  kr::release(record->target);
  kr::release(record->argument);
  free(record);
  // Does not come back, since the exit method ends in pthread_exit; the return below only
  // satisfies the signature. The lookup makes the thread object if the message never asked for it.
  kr::exitThread(Thread_currentThread(KR_CLASS(KRThread), nullptr));
  return nullptr;
}

void Thread_detach(Class, SEL, SEL selector, id target, id argument) {
  auto *record = static_cast<StartRecord *>(malloc(sizeof(StartRecord)));
  if (!record) KRRaise(KRGenericException, KRSTR("*** cannot allocate the start record of a thread"));
  *record = {kr::retain(target), selector, kr::retain(argument)};
  // Must come before pthread_create, or the new thread could send messages while the runtime still
  // assumes a single thread.
  if (setObjcMultiThreaded) objc_setMultithreaded(YES);
  _KRBecomeMultiThreaded();  // announced once, before the new thread exists
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Nobody joins the thread, so the system reclaims it as soon as it ends.
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int rc = pthread_create(&thread, &attributes, thread_body, record);
  pthread_attr_destroy(&attributes);
  // The body never ran, so the record is undone here. pthread_create returns its error number
  // instead of setting errno, hence strerror(rc).
  if (rc != 0) {
    kr::release(record->target);
    kr::release(record->argument);
    free(record);
    KRRaise(KRGenericException, KRSTR("*** cannot start a thread: %s"), strerror(rc));
  }
}

BOOL Thread_isMultiThreaded(Class, SEL) { return _KRIsMultiThreaded(); }
void Thread_enableSetObjcMultiThread(Class, SEL, BOOL flag) { setObjcMultiThreaded = flag; }

id Thread_init(KRThread *self, SEL) {
  objc_super s = {self, KR_CLASS(KRThread)};
  id me = kr::init.super(&s);
  if (!me) return nil;
  auto *t = static_cast<KRThread *>(me);
  // The dictionary goes into the thread object's own zone.
  t->threadDictionary = kr::init(kr::allocWithZone_(reinterpret_cast<id>(KR_CLASS(KRMutableDictionary)), kr::zone(t)));
  return t;
}

id Thread_threadDictionary(KRThread *self, SEL) { return self->threadDictionary; }

// The outermost pool of the calling thread, or nil.
id outermost_pool() {
  // Follows the parents up from the current pool: with C inside B inside A, the answer is A.
  id pool = kr::currentPool(reinterpret_cast<id>(KR_CLASS(KRAutoreleasePool)));
  while (pool && kr::parent(pool)) pool = kr::parent(pool);
  return pool;
}

// The notification goes out first, while the pools, the dictionary and the thread object are still
// there for its observers. pthread_exit ends the calling thread, so the receiver has to be that
// thread's own object.
void Thread_exit(KRThread *self, SEL) {
  id center = kr::defaultCenter(reinterpret_cast<id>(KR_CLASS(KRNotificationCenter)));
  kr::postNotificationName_object_(center, KRSTR("KRThreadExiting"), self);
  // Every pool of the thread goes, inner ones first.
  kr::release(outermost_pool());
  KRThreadStateRecord &state = _KRThreadState();
  kr::release(state.currentPoolHolder);
  kr::release(state.assertionHandler);
  state.currentPoolHolder = state.assertionHandler = nil;
  // Gives up the reference from creation. If it is the last, -dealloc empties the thread-local
  // word.
  kr::release(self);
  pthread_exit(nullptr);
}

id Thread_description(KRThread *self, SEL) {
  return KRStringWithFormat(KRSTR("Thread %u"), unsigned(self->cthread));
}

void Thread_setThreadPriority(KRThread *, SEL, int) { KRLog(KRSTR("-[KRThread setThreadPriority:] NYI")); }
int Thread_threadPriority(KRThread *, SEL) { return 0; }

void Thread_dealloc(KRThread *self, SEL) {
  // The last release may come from another thread, whose own word must stay as it is.
  if (currentThreadObject == self) currentThreadObject = nullptr;
  kr::release(self->threadDictionary);
  self->threadDictionary = nil;
  objc_super s = {self, KR_CLASS(KRThread)};
  kr::dealloc.super(&s);
}

}  // namespace

// Makes the thread object, and with it the dictionary, if the calling thread has none yet.
extern "C" void _KRSetThreadValue(id key, id value) {
  id thread = Thread_currentThread(KR_CLASS(KRThread), nullptr);
  kr::setObject_forKey_(static_cast<KRThread *>(thread)->threadDictionary, value, key);
}

// -data and -threadDictionary share one implementation and answer the same dictionary.
KR_DEFINE_CLASS(KRThread, KRObject, KR_CLASS_METHOD("currentThread", Thread_currentThread),
                KR_CLASS_METHOD("detachNewThreadSelector:toTarget:withObject:", Thread_detach),
                KR_CLASS_METHOD("isMultiThreaded", Thread_isMultiThreaded),
                KR_CLASS_METHOD("_enableSetObjcMultiThread:", Thread_enableSetObjcMultiThread),
                KR_METHOD("init", Thread_init), KR_METHOD("threadDictionary", Thread_threadDictionary),
                KR_METHOD("data", Thread_threadDictionary), KR_METHOD("exit", Thread_exit),
                KR_METHOD("description", Thread_description),
                KR_METHOD("setThreadPriority:", Thread_setThreadPriority),
                KR_METHOD("threadPriority", Thread_threadPriority), KR_METHOD("dealloc", Thread_dealloc));
