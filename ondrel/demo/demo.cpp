// A tour of the object core: a class defined in C++, typed and raw message
// sends, nil receivers, forwarding, reference counts, an autorelease pool,
// a protected region, the log and an uncaught exception.
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ondrel/Ondrel.h"

// Defines an Account class from plain C++ functions and walks it through the object core in seven
// printed steps. The struct adds a balance and an owner to KRObject; the owner is retained by the
// initialiser and released in dealloc. main keeps one account alive across the steps, so the later
// ones depend on the balance and the reference count left by the earlier ones. The last step runs
// in a child process because its exception ends the process.
struct Account : KRObject {
  double balance;
  id owner;
};
KR_DECLARE_CLASS(Account);

// These declare typed senders; a trailing underscore stands where the selector has a colon, so
// deposit_ reaches the method registered as "deposit:".
KR_MESSAGE(id, initWithOwner_, id);
KR_MESSAGE(void, deposit_, double);
KR_MESSAGE(void, withdraw_, double);
KR_MESSAGE(double, balance);

static id Account_initWithOwner(Account *self, SEL, id owner) {
  // Takes the reference that Account_dealloc gives back. The balance is not set here and relies on
  // new storage being zeroed.
  self->owner = kr::retain(owner);
  return self;
}
static void Account_deposit(Account *self, SEL, double amount) { self->balance += amount; }
static void Account_withdraw(Account *self, SEL, double amount) {
  // Tested before the subtraction, so a refused withdrawal leaves the balance as it was. Taking
  // out the exact balance is allowed and leaves 0.
  if (amount > self->balance)
    KRRaise(KRInvalidArgumentException, KRSTR("*** cannot withdraw %.2f from %.2f"), amount, self->balance);
  self->balance -= amount;
}
static double Account_balance(Account *self, SEL) { return self->balance; }
static id Account_description(Account *self, SEL) {
  return KRStringWithFormat(KRSTR("<Account of %@: %.2f>"), self->owner, self->balance);
}
static void Account_dealloc(Account *self, SEL _cmd) {
  // Has to come before the release below, which may free the owner whose name is printed.
  printf("  -dealloc of %s's account\n", kr::cString(self->owner));
  kr::release(self->owner);
  objc_super super = {self, KR_CLASS(Account)};
  // The inherited dealloc goes last, since self must not be touched once it has run.
  objc_msgSendSuper<void>(&super, _cmd);
}
// Messages without a method arrive here with their argument frame.
static id Account_forward(Account *self, SEL, SEL sel, marg_list frame) {
  int first;
  // In this 32-bit frame self and the selector take four bytes each, so the first argument starts
  // at offset 8.
  memcpy(&first, frame + 8, 4);
  printf("  forward:: got -%s with first argument %d (frame: self at 0, selector at 4)\n", sel_getName(sel), first);
  return nil;
}

KR_DEFINE_CLASS(Account, KRObject,
    KR_METHOD("initWithOwner:", Account_initWithOwner),
    KR_METHOD("deposit:", Account_deposit),
    KR_METHOD("withdraw:", Account_withdraw),
    KR_METHOD("balance", Account_balance),
    KR_METHOD("description", Account_description),
    KR_METHOD("dealloc", Account_dealloc),
    KR_METHOD("forward::", Account_forward));

int main() {
  id pool = kr::new_(KR_CLASS(KRAutoreleasePool));
  printf("1. a class defined in C++: %s, superclass %s, instance size %ld bytes\n", KR_CLASS(Account)->name,
         kr::superclass(KR_CLASS(Account))->name, KR_CLASS(Account)->instance_size);
  objc_method *m = class_getInstanceMethod(KR_CLASS(Account), sel_registerName("deposit:"));
  printf("   method -deposit: has the type string %s\n", m->method_types);

  // This reference belongs to main and is given back in the last release of step 6.
  id account = initWithOwner_(kr::alloc(KR_CLASS(Account)), KRSTR("Ada"));
  deposit_(account, 120.0);
  withdraw_(account, 20.5);
  printf("2. typed sends: balance %.2f, description %s\n", balance(account), kr::cString(kr::description(account)));
  printf("   raw send: balance %.2f\n", objc_msgSend<double>(account, sel_registerName("balance")));
  id nobody = nil;
  printf("   nil receiver: balance %.2f\n", balance(nobody));

  printf("3. a message without a method:\n");
  // No method has this selector, so the send ends up in Account_forward, which finds 42 in the
  // frame.
  objc_msgSend<void>(account, sel_registerName("transferTo:"), 42);

  printf("4. reference counts: %u", kr::retainCount(account));
  kr::retain(account);
  printf(" -> %u after -retain", kr::retainCount(account));
  // The count stays at 2 for now; the pool owes one release, which it makes in step 6.
  kr::autorelease(account);
  printf("; autoreleased: the pool now holds %u object(s)\n", kr::_numToBeReleased(pool));

  printf("5. a protected region:\n");
  // The balance is 99.50, so withdrawing 1000 raises and control jumps to the handler, past the
  // printf that follows the call.
  KR_DURING
    withdraw_(account, 1000.0);
    printf("   not reached\n");
  KR_HANDLER
    printf("   caught %s (code %d): %s\n", kr::cString(kr::exceptionName(localException)), localErrorCode,
           kr::cString(kr::exceptionReason(localException)));
  KR_ENDHANDLER

  printf("6. releasing the pool:\n");
  fflush(stdout);
  // The pool makes its owed release, taking the count from 2 to 1, so the account can still be
  // asked for its count.
  kr::release(pool);
  printf("   retain count now %u; releasing the last reference:\n", kr::retainCount(account));
  fflush(stdout);
  kr::release(account);

  printf("7. the log and an uncaught exception (in a child process):\n");
  // Text still buffered at the fork would be copied into the child and could be printed twice.
  fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    // The first pool is already gone, so the child needs its own before it logs and raises.
    kr::new_(KR_CLASS(KRAutoreleasePool));
    KRLog(KRSTR("a log line: %d objects, %@"), 3, KRSTR("fine"));
    KRRaise(KRGenericException, KRSTR("*** nobody catches this"));
  }
  int status = 0;
  waitpid(child, &status, 0);
  printf("   child exited with status %d\n", WEXITSTATUS(status));
  return 0;
}
