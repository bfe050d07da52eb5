// Handler chains live in thread-local storage: one chain per thread.
#include "platform/kx/KXError.h"

#include <stdio.h>
#include <stdlib.h>

namespace {

// The pointers are printed through a 32-bit cast, which holds a whole pointer on i386.
void default_uncaught(int code, const void *data1, const void *data2) {
  fprintf(stderr, "Uncaught error %d (data 0x%x, 0x%x)\n", code, unsigned(uintptr_t(data1)),
          unsigned(uintptr_t(data2)));
}

}  // namespace



extern "C" {

__thread KXHandler *_KXHandlerChainHead __attribute__((tls_model("initial-exec"))) = nullptr;

KXUncaughtExceptionHandler *_KXUncaughtExceptionHandler = default_uncaught;

// Links the caller's record itself, not a copy, so it must stay alive and in place until it leaves
// the chain.
void _KXAddHandler(KXHandler *h) {
  h->next = _KXHandlerChainHead;
  h->code = 0;
  h->data1 = h->data2 = nullptr;
  _KXHandlerChainHead = h;
}

void _KXRemoveHandler(KXHandler *h) {
  // Walking the links rather than the records makes removal of the head and of an inner record the
  // same store.
  for (KXHandler **link = &_KXHandlerChainHead; *link; link = &(*link)->next) {
    if (*link == h) {
      *link = h->next;
      return;
    }
  }
}

KXHandler *_KXHandlerChain(void) { return _KXHandlerChainHead; }

void _KXRaiseError(int code, const void *data1, const void *data2) {
  KXHandler *h = _KXHandlerChainHead;
  if (!h) {
    _KXUncaughtExceptionHandler(code, data1, data2);
    exit(255);
  }
  h->code = code;
  h->data1 = data1;
  h->data2 = data2;
  // Unlinked before the throw, so an error raised while the handler's region runs goes to the next
  // outer record.
  _KXHandlerChainHead = h->next;
  throw KXRaiseToken{h};
}

}  // extern "C"
