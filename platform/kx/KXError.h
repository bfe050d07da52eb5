// The error facility of the older system library: per-thread chains of
// handler records, raising an error into the innermost one, and a hook for
// errors that no handler catches.
//
// Control reaches a handler by a C++ throw of KXRaiseToken, caught only by
// the region that owns the record, so destructors of the frames in between
// run. The record keeps its documented layout (a 72-byte jump state first)
// although the jump state itself is not used.
#pragma once
#include <stdint.h>

struct KXHandler {
  char jumpState[72];
  KXHandler *next;
  int code;
  const void *data1;
  const void *data2;
};
static_assert(sizeof(KXHandler) == 88, "handler records keep their i386 layout");

struct KXRaiseToken {
  KXHandler *handler;
};

typedef void KXUncaughtExceptionHandler(int code, const void *data1, const void *data2);

extern "C" {
void _KXAddHandler(KXHandler *handler);
// Takes the record out of the calling thread's chain (it is normally the
// innermost one); a record no longer in the chain is left alone.
void _KXRemoveHandler(KXHandler *handler);
// Stores code and data in the innermost record, takes it out of the chain and
// resumes its region. With no record, calls the uncaught-error hook without
// unwinding; if that returns, the process ends with status 255.
[[noreturn]] void _KXRaiseError(int code, const void *data1, const void *data2);
KXHandler *_KXHandlerChain(void);
// The calling thread's innermost record (initial-exec TLS: the library is
// loaded with the program, and entering a region must stay cheap).
extern __thread KXHandler *_KXHandlerChainHead __attribute__((tls_model("initial-exec")));
// The uncaught-error hook; the default writes one line to standard error and
// ends the process with status 255.
extern KXUncaughtExceptionHandler *_KXUncaughtExceptionHandler;
}

// Keeps a record in the chain for the life of a scope: leaving the scope in
// any way (falling off the end, return, break, a C++ exception) takes the
// record out unless a raise already did.
class KXHandlerScope {
 public:
  explicit KXHandlerScope(KXHandler *h) : handler_(h) {
    h->next = _KXHandlerChainHead;
    h->code = 0;
    h->data1 = h->data2 = nullptr;
    _KXHandlerChainHead = h;
  }
  ~KXHandlerScope() {
    if (_KXHandlerChainHead == handler_) _KXHandlerChainHead = handler_->next;
    else _KXRemoveHandler(handler_);  // a raise already took it out, or an inner record leaked
  }
  KXHandlerScope(const KXHandlerScope &) = delete;
  KXHandlerScope &operator=(const KXHandlerScope &) = delete;

 private:
  KXHandler *handler_;
};
