// Notifications and the notification center: who receives a post, in which
// order, removal, the snapshot a post works on, raises and descriptions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ondrel/Ondrel.h"

struct TObserver : KRObject {
  int tag;
};
KR_DECLARE_CLASS(TObserver);

namespace {

std::vector<std::string> received;  // "tag:selector"
id victim = nil;                    // removed by the "remover:" observer
id center_under_test = nil;
std::atomic<bool> slow_started{false}, slow_finished{false};

void record(TObserver *self, SEL cmd) { received.push_back(std::to_string(self->tag) + ":" + sel_getName(cmd)); }
void Observer_a(TObserver *self, SEL cmd, id) { record(self, cmd); }
void Observer_b(TObserver *self, SEL cmd, id) { record(self, cmd); }
void Observer_remover(TObserver *self, SEL cmd, id) {
  record(self, cmd);
  kr::removeObserver_(center_under_test, victim);
}
void Observer_adder(TObserver *self, SEL cmd, id) {
  record(self, cmd);
  kr::addObserver_selector_notificationName_object_(center_under_test, victim, sel_registerName("a:"),
                                                    KRSTR("ping"), id(nil));
}
void Observer_raiser(TObserver *self, SEL cmd, id) {
  record(self, cmd);
  KRRaise(KRGenericException, KRSTR("observer refused"));
}
void Observer_slow(TObserver *self, SEL cmd, id) {
  slow_started = true;
  usleep(200000);
  slow_finished = true;
}

}  // namespace

KR_DEFINE_CLASS(TObserver, KRObject, KR_METHOD("a:", Observer_a), KR_METHOD("b:", Observer_b),
                KR_METHOD("remover:", Observer_remover), KR_METHOD("adder:", Observer_adder),
                KR_METHOD("raiser:", Observer_raiser), KR_METHOD("slow:", Observer_slow));

namespace {

class Notifications : public ::testing::Test {
 protected:
  void SetUp() override {
    pool = kr::new_(KR_CLASS(KRAutoreleasePool));
    center = kr::autorelease(kr::new_(KR_CLASS(KRNotificationCenter)));
    center_under_test = center;
    received.clear();
  }
  void TearDown() override { kr::release(pool); }
  id observer(int tag) {
    auto *o = static_cast<TObserver *>(kr::autorelease(kr::new_(KR_CLASS(TObserver))));
    o->tag = tag;
    return o;
  }
  void add(id o, const char *sel, id name, id object) {
    kr::addObserver_selector_notificationName_object_(center, o, sel_registerName(sel), name, object);
  }
  void post(id name, id object) { kr::postNotificationName_object_(center, name, object); }
  id pool = nil, center = nil;
  id thing = KRSTR("thing"), other = KRSTR("other");
};

using Received = std::vector<std::string>;

TEST_F(Notifications, RegistrationsMatchByNameObjectBothOrNeither) {
  add(observer(1), "a:", KRSTR("ping"), nil);
  add(observer(2), "a:", KRSTR("ping"), thing);
  add(observer(3), "a:", nil, thing);
  add(observer(4), "a:", nil, nil);
  struct Case {
    const char *name;
    id object;
    Received expected;
  } cases[] = {
      {"ping", thing, {"3:a:", "4:a:", "2:a:", "1:a:"}},
      {"ping", other, {"4:a:", "1:a:"}},
      {"ping", nil, {"4:a:", "1:a:"}},
      {"pong", thing, {"3:a:", "4:a:"}},
      {"pong", nil, {"4:a:"}},
  };
  for (const Case &c : cases) {
    received.clear();
    post(KRStringWithCString(c.name), c.object);  // an equal name, not the same string
    EXPECT_EQ(received, c.expected) << c.name << " with " << (c.object ? kr::cString(c.object) : "nil");
  }
}

TEST_F(Notifications, RegisteringAgainReplacesTheSelector) {
  id o = observer(1);
  add(o, "a:", KRSTR("ping"), thing);
  add(o, "b:", KRSTR("ping"), thing);
  post(KRSTR("ping"), thing);
  EXPECT_EQ(received, (Received{"1:b:"}));
}

TEST_F(Notifications, AnObserverInSeveralPlacesReceivesThePostFromEach) {
  id o = observer(1);
  add(o, "a:", KRSTR("ping"), nil);
  add(o, "b:", nil, nil);
  post(KRSTR("ping"), nil);
  EXPECT_EQ(received, (Received{"1:b:", "1:a:"}));
}

TEST_F(Notifications, RemovalMatchesTheRegistrationExactly) {
  id o = observer(1);
  add(o, "a:", KRSTR("ping"), thing);
  add(o, "b:", nil, nil);
  kr::removeObserver_notificationName_object_(center, o, KRSTR("ping"), nil);  // not the one for `thing`
  post(KRSTR("ping"), thing);
  EXPECT_EQ(received, (Received{"1:b:", "1:a:"}));
  kr::removeObserver_notificationName_object_(center, o, nil, thing);  // no such nil-name registration
  received.clear();
  post(KRSTR("ping"), thing);
  EXPECT_EQ(received, (Received{"1:b:", "1:a:"}));
  kr::removeObserver_notificationName_object_(center, o, nil, nil);
  received.clear();
  post(KRSTR("ping"), thing);
  EXPECT_EQ(received, (Received{"1:a:"}));
  kr::removeObserver_notificationName_object_(center, o, KRSTR("never"), thing);  // never registered: nothing
}

TEST_F(Notifications, RemoveObserverTakesItOutEverywhere) {
  id o = observer(1), keep = observer(2);
  add(o, "a:", KRSTR("ping"), thing);
  add(o, "a:", KRSTR("ping"), nil);
  add(o, "a:", KRSTR("pong"), other);
  add(o, "a:", nil, nil);
  add(keep, "a:", KRSTR("ping"), nil);
  kr::removeObserver_(center, o);
  post(KRSTR("ping"), thing);
  post(KRSTR("pong"), other);
  EXPECT_EQ(received, (Received{"2:a:"}));
}

TEST_F(Notifications, APostWorksOnTheRegistrationsItStartedWith) {
  victim = observer(9);
  id remover = observer(1);
  add(remover, "remover:", nil, nil);  // delivered before the name's observers
  add(victim, "a:", KRSTR("ping"), nil);
  post(KRSTR("ping"), nil);
  EXPECT_EQ(received, (Received{"1:remover:", "9:a:"})) << "removed during the post, still receives it";
  received.clear();
  post(KRSTR("ping"), nil);
  EXPECT_EQ(received, (Received{"1:remover:"})) << "but not the next one";

  kr::removeObserver_(center, remover);
  add(observer(2), "adder:", nil, nil);
  received.clear();
  post(KRSTR("ping"), nil);
  EXPECT_EQ(received, (Received{"2:adder:"})) << "added during the post, not sent it";
  received.clear();
  post(KRSTR("ping"), nil);
  EXPECT_EQ(received, (Received{"2:adder:", "9:a:"}));
}

TEST_F(Notifications, ANilNameRaisesAndDeliversNothing) {
  add(observer(1), "a:", nil, nil);
  std::string reason;
  KR_DURING
    post(nil, thing);
  KR_HANDLER
    EXPECT_EQ(kr::exceptionName(localException), KRInvalidArgumentException);
    reason = kr::cString(kr::exceptionReason(localException));
  KR_ENDHANDLER
  EXPECT_EQ(reason, "*** postNotification: nil event name");
  EXPECT_TRUE(received.empty());
}

TEST_F(Notifications, ARaisingObserverStopsThePostAndTheNotificationIsReleased) {
  id object = kr::autorelease(kr::new_(KR_CLASS(TObserver)));
  add(observer(1), "raiser:", nil, nil);
  add(observer(2), "a:", KRSTR("ping"), nil);
  std::string reason;
  KR_DURING
    post(KRSTR("ping"), object);
  KR_HANDLER
    reason = kr::cString(kr::exceptionReason(localException));
  KR_ENDHANDLER
  EXPECT_EQ(reason, "observer refused") << "the raise reaches the poster";
  EXPECT_EQ(received, (Received{"1:raiser:"})) << "later observers are not sent it";
  EXPECT_EQ(kr::retainCount(object), 1u) << "the notification that held the object is gone";
  kr::removeObserver_(center, observer(3));  // the center is still usable
  received.clear();
  KR_DURING
    post(KRSTR("ping"), nil);
  KR_HANDLER
  KR_ENDHANDLER
  EXPECT_EQ(received, (Received{"1:raiser:"}));
}

TEST_F(Notifications, RemovalWaitsForADeliveryInProgressOnAnotherThread) {
  id slow = observer(1);
  add(slow, "slow:", KRSTR("ping"), nil);
  slow_started = slow_finished = false;
  std::thread poster([&] {
    id p = kr::new_(KR_CLASS(KRAutoreleasePool));
    post(KRSTR("ping"), nil);
    kr::release(p);
  });
  while (!slow_started) usleep(1000);
  kr::removeObserver_(center, slow);
  EXPECT_TRUE(slow_finished.load()) << "-removeObserver: returned while the observer was still being sent the post";
  poster.join();
}

TEST_F(Notifications, NotificationsAreImmutableAndDescribeThemselves) {
  id n = kr::notificationWithName_object_(KR_CLASS(KRNotification), KRSTR("ping"), nil);
  EXPECT_TRUE(kr::isMemberOfClass_(n, KR_CLASS(KRConcreteNotification)));
  id copy = kr::copy(n);
  EXPECT_EQ(copy, n);
  EXPECT_EQ(kr::retainCount(n), 2u);
  kr::release(copy);
  EXPECT_STREQ(kr::cString(kr::description(n)), "KRConcreteNotification {name = ping;}");
  id with = kr::notificationWithName_object_(KR_CLASS(KRNotification), KRSTR("ping"), KRSTR("thing"));
  EXPECT_STREQ(kr::cString(kr::description(with)), "KRConcreteNotification {name = ping; object = thing }");
}

TEST_F(Notifications, MisusedInitialisersRaiseTheirTexts) {
  std::string concrete, abstract;
  KR_DURING
    kr::init(kr::alloc(KR_CLASS(KRConcreteNotification)));
  KR_HANDLER
    concrete = kr::cString(kr::exceptionReason(localException));
  KR_ENDHANDLER
  EXPECT_EQ(concrete, "*** -[KRNotification init] should never be used");
  KR_DURING
    kr::notificationName(kr::autorelease(KRAllocateObject(KR_CLASS(KRNotification), 0, nullptr)));
  KR_HANDLER
    abstract = kr::cString(kr::exceptionReason(localException));
  KR_ENDHANDLER
  EXPECT_NE(abstract.find("notificationName"), std::string::npos) << abstract;
}

TEST_F(Notifications, TheCenterDescribesItsRegistrations) {
  id o = observer(1);
  add(o, "a:", nil, nil);
  add(o, "b:", KRSTR("ping"), thing);
  char expected[200];
  snprintf(expected, sizeof expected,
           "for all events: (object=nil: [0x%x a:])\nfor event named 'ping': (object=0x%x: [0x%x b:])\n",
           unsigned(uintptr_t(o)), unsigned(uintptr_t(thing)), unsigned(uintptr_t(o)));
  EXPECT_STREQ(kr::cString(kr::description(center)), expected);
}

TEST_F(Notifications, TheDefaultCenterIsOne) {
  id a = kr::defaultCenter(KR_CLASS(KRNotificationCenter)), b = nil;
  std::thread([&] { b = kr::defaultCenter(KR_CLASS(KRNotificationCenter)); }).join();
  EXPECT_EQ(a, b);
}

}  // namespace
