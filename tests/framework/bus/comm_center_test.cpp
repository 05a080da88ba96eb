/*
 * Tests for the process-wide message bus, where participants derived from control_base register
 * services and subscriptions under a message name, and call_service and broadcast dispatch a
 * message by its name_. A name has at most one service handler, and the latest registration
 * replaces it; a name keeps a list of subscribers that a broadcast runs in order. The registries,
 * listeners and broadcast hook are shared statics reached through comm_center, so each test uses
 * its own names and puts back any listener or hook it sets. Destroying a participant removes
 * everything it registered, and typed registrations also add JSON text forms.
 */
#include "framework/bus/comm_center.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/bus/control_base.h"
#include "framework/reflection/reflected_message.h"

using namespace framework;

namespace {

// A reflected message whose fields() name only "ret" and "text"; the text forms read these from
// JSON and write only these two back, so seq_num_ is accepted on input but never appears in a
// reply.
struct i_service_test_echo : reflected_message<i_service_test_echo> {
  i_service_test_echo() : reflected_message("i_service_test_echo") {}
  int32_t ret = 0;
  std::string text;
  static constexpr auto fields() {
    return field_list(field("ret", &i_service_test_echo::ret), field("text", &i_service_test_echo::text));
  }
};

struct i_broadcast_test_other : reflected_message<i_broadcast_test_other> {
  // Carries the echo message's name under a different C++ type, so a dispatch by name reaches the
  // echo's typed handler with a message it must not cast.
  i_broadcast_test_other() : reflected_message("i_service_test_echo") {}  // same name, other type
};

// A bare control_base; its destructor is what removes each registration made through it.
struct participant : control_base {};

std::shared_ptr<i_service_test_echo> EchoMessage() { return std::make_shared<i_service_test_echo>(); }

TEST(CommCenterTest, LaterServiceReplacesEarlierAndSurvivesItsOwner) {
  auto first = std::make_unique<participant>();
  auto second = std::make_unique<participant>();
  std::vector<std::string> calls;
  first->register_service("i_service_replaced", [&](std::shared_ptr<msg_base>) { calls.push_back("first"); });
  second->register_service("i_service_replaced", [&](std::shared_ptr<msg_base>) { calls.push_back("second"); });
  auto msg = std::make_shared<i_service_test_echo>();
  msg->name_ = "i_service_replaced";

  call_service(msg);
  // first no longer owns the entry after the second registration, so destroying it leaves second's
  // handler in place and the next call still reaches it.
  first.reset();
  call_service(msg);
  second.reset();
  // By now the owner of the entry is gone, so this call finds no service and calls stays at two
  // entries.
  call_service(msg);

  EXPECT_EQ(calls, (std::vector<std::string>{"second", "second"}));
  EXPECT_FALSE(comm_center::services().contains("i_service_replaced"));
}

TEST(CommCenterTest, ServiceWritesItsReplyIntoTheCallersMessage) {
  participant server;
  server.register_typed_service<i_service_test_echo>([](std::shared_ptr<i_service_test_echo> request) {
    request->ret = 7;
    request->text = "reply to " + request->text;
  });
  auto request = EchoMessage();
  request->text = "ping";
  call_service(request);
  EXPECT_EQ(request->ret, 7);
  EXPECT_EQ(request->text, "reply to ping");

  // Renamed so that no service matches; the call returns without touching the message, and ret
  // keeps 3.
  auto unserved = std::make_shared<i_service_test_echo>();
  unserved->name_ = "i_service_nobody_serves";
  unserved->ret = 3;
  call_service(unserved);
  EXPECT_EQ(unserved->ret, 3);
}

TEST(CommCenterTest, MessageOfAnotherTypeIsIgnoredByTheTypedHandler) {
  participant server;
  int calls = 0;
  server.register_typed_service<i_service_test_echo>([&](std::shared_ptr<i_service_test_echo>) { ++calls; });
  // The name matches but the type does not, so the typed handler is skipped and calls stays 0.
  call_service(std::make_shared<i_broadcast_test_other>());
  EXPECT_EQ(calls, 0);
  call_service(EchoMessage());
  EXPECT_EQ(calls, 1);
}

TEST(CommCenterTest, SubscribersRunInRegistrationOrderOncePerSubscription) {
  participant a, b, c;
  std::vector<std::string> calls;
  const auto record = [&](const char* who) {
    return [&calls, who](std::shared_ptr<msg_base>) { calls.push_back(who); };
  };
  a.subscribe("i_broadcast_order", record("a"));
  b.subscribe("i_broadcast_order", record("b"));
  c.subscribe("i_broadcast_order", record("c"));
  // a subscribes a second time after c; order follows each subscription rather than each
  // participant, so "a again" runs last.
  a.subscribe("i_broadcast_order", record("a again"));

  auto msg = EchoMessage();
  msg->name_ = "i_broadcast_order";
  broadcast(msg);
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c", "a again"}));
}

TEST(CommCenterTest, DestroyingAParticipantRemovesEverythingItRegistered) {
  auto leaving = std::make_unique<participant>();
  participant staying;
  const auto ignore = [](std::shared_ptr<msg_base>) {};
  leaving->register_service("i_service_gone", ignore);
  leaving->register_string_service("i_service_gone", [](const char*, std::string&) {});
  leaving->subscribe("i_broadcast_gone", ignore);
  leaving->subscribe_string("i_broadcast_gone", [](const char*) {});
  leaving->subscribe("i_broadcast_shared", ignore);
  staying.subscribe("i_broadcast_shared", ignore);
  // leaving subscribes on both sides of staying's entry; after the reset only staying's entry is
  // left, at index 0.
  leaving->subscribe("i_broadcast_shared", ignore);
  // An entry put straight into spare_subscribers with leaving as owner, to show that destruction
  // also clears that registry.
  comm_center::spare_subscribers()["i_broadcast_gone"].push_back({leaving.get(), 1});

  leaving.reset();

  EXPECT_FALSE(comm_center::services().contains("i_service_gone"));
  EXPECT_FALSE(comm_center::string_services().contains("i_service_gone"));
  EXPECT_FALSE(comm_center::subscribers().contains("i_broadcast_gone"));
  EXPECT_FALSE(comm_center::string_subscribers().contains("i_broadcast_gone"));
  EXPECT_FALSE(comm_center::spare_subscribers().contains("i_broadcast_gone"));
  ASSERT_EQ(comm_center::subscribers()["i_broadcast_shared"].size(), 1u);
  EXPECT_EQ(comm_center::subscribers()["i_broadcast_shared"][0].owner, &staying);
}

TEST(CommCenterTest, TextFormsFillTheMessageAndReplyWithItsText) {
  participant server;
  std::vector<int32_t> seen_seq;
  server.register_typed_service<i_service_test_echo>([&](std::shared_ptr<i_service_test_echo> request) {
    seen_seq.push_back(request->seq_num_);
    request->ret += 1;
  });
  // register_typed_service also adds a text form under the message's name; it takes a JSON request
  // and fills the reply string.
  const auto& text_service = comm_center::string_services().at("i_service_test_echo").handler;

  std::string reply;
  // seq_num_ 4294967295 reaches the handler as the 32-bit -1; the string "41" is read as ret 41,
  // the handler adds 1, and the reply holds 42 with the text.
  text_service("{\"seq_num_\":4294967295,\"ret\":\"41\",\"text\":\"hi\"}", reply);
  EXPECT_EQ(reply, "{\"ret\":42,\"text\":\"hi\"}\n");
  text_service("{\"seq_num_\":12345678901,\"ret\":1}", reply);  // 64-bit: 0
  text_service("{\"seq_num_\":\"9\"}", reply);                  // not a number: untouched
  text_service("[{\"seq_num_\":5}]", reply);                    // not an object
  text_service(nullptr, reply);
  // The reply holds only the last call's result: a null request still gets a fresh message, whose
  // ret goes from 0 to 1 and whose text stays empty.
  EXPECT_EQ(reply, "{\"ret\":1,\"text\":\"\"}\n");
  // The handler runs for all five inputs, malformed and null ones included; 4294967295 gives -1,
  // and the other four give 0.
  EXPECT_EQ(seen_seq, (std::vector<int32_t>{-1, 0, 0, 0, 0}));

  participant listener;
  std::vector<std::string> heard;
  listener.subscribe_typed<i_service_test_echo>(
      [&](std::shared_ptr<i_service_test_echo> msg) { heard.push_back(msg->text); });
  // subscribe_typed adds a text subscriber for the name; back() is the newest one, the listener
  // registered just above.
  comm_center::string_subscribers().at("i_service_test_echo").back().handler("{\"text\":\"news\"}");
  EXPECT_EQ(heard, (std::vector<std::string>{"news"}));
}

// The issue this guards against: a handler that changes the registries while
// it runs must not pull the running handler, or the list being walked, out
// from under the dispatch.
TEST(CommCenterTest, ServiceHandlerMayReplaceItsOwnRegistration) {
  participant owner;
  std::vector<std::string> calls;
  const std::string captured = "state the handler still reads after replacing itself";
  owner.register_service("i_service_self_replacing", [&, captured](std::shared_ptr<msg_base>) {
    owner.register_service("i_service_self_replacing", [&](std::shared_ptr<msg_base>) { calls.push_back("new"); });
    // The lambda reads its own capture after replacing itself, which only works if the dispatch
    // keeps the running handler alive.
    calls.push_back(captured);
  });
  auto msg = EchoMessage();
  msg->name_ = "i_service_self_replacing";
  call_service(msg);
  call_service(msg);
  EXPECT_EQ(calls, (std::vector<std::string>{captured, "new"}));
}

TEST(CommCenterTest, BroadcastSurvivesHandlersThatChangeTheSubscribers) {
  auto self_removing = std::make_unique<participant>();
  auto removed_later = std::make_unique<participant>();
  participant adding;
  std::vector<std::string> calls;
  const std::string name = "i_broadcast_changing";
  const std::string captured = "state read after its owner is gone";

  self_removing->subscribe(name.c_str(), [&, captured](std::shared_ptr<msg_base>) {
    self_removing.reset();
    calls.push_back(captured);
  });
  adding.subscribe(name.c_str(), [&](std::shared_ptr<msg_base>) {
    calls.push_back("adding");
    removed_later.reset();
    // Enough subscriptions to move the list in memory while it is walked.
    for (int i = 0; i < 64; ++i) {
      adding.subscribe(name.c_str(), [](std::shared_ptr<msg_base>) {});
    }
    adding.subscribe(name.c_str(), [&](std::shared_ptr<msg_base>) { calls.push_back("added"); });
  });
  removed_later->subscribe(name.c_str(), [&](std::shared_ptr<msg_base>) { calls.push_back("removed"); });

  auto msg = EchoMessage();
  msg->name_ = name;
  broadcast(msg);
  // removed_later is destroyed before its turn, so "removed" never runs; "added", subscribed
  // during the walk, runs in the same broadcast, as do the 64 empty handlers.
  EXPECT_EQ(calls, (std::vector<std::string>{captured, "adding", "added"}));
}

TEST(CommCenterTest, BroadcastReachesSubscribersOfANameThatWasEmptiedAndRefilled) {
  auto only = std::make_unique<participant>();
  participant later;
  std::vector<std::string> calls;
  only->subscribe("i_broadcast_refilled", [&](std::shared_ptr<msg_base>) {
    only.reset();
    later.subscribe("i_broadcast_refilled", [&](std::shared_ptr<msg_base>) { calls.push_back("later"); });
  });
  auto msg = EchoMessage();
  msg->name_ = "i_broadcast_refilled";
  broadcast(msg);
  // The only subscriber leaves the name empty, then a new one subscribes; the running broadcast
  // still reaches it.
  EXPECT_EQ(calls, (std::vector<std::string>{"later"}));
}

std::vector<std::string> g_listener_texts;
// Records each announcement as "context:text", using the length given rather than a terminating
// NUL.
void RecordListener(uint32_t context, const char* json, int length) {
  g_listener_texts.push_back(std::to_string(context) + ":" + std::string(json, length));
}

TEST(CommCenterTest, FirstSubscriptionOfANameIsAnnouncedOnce) {
  participant subscriber;
  const auto ignore = [](std::shared_ptr<msg_base>) {};

  subscriber.subscribe("i_broadcast_announced_quietly", ignore);
  // With no listener registered, the first subscription still records the name, with 0.
  EXPECT_EQ(comm_center::announced_names().at("i_broadcast_announced_quietly"), 0);

  // The map key 7 is passed back to the listener as its context, giving the "7:" prefix.
  comm_center::listeners()[7] = &RecordListener;
  subscriber.subscribe_string("i_broadcast_announced", [](const char*) {});
  // The name was already announced by subscribe_string, so this subscription sends nothing; the
  // "quietly" name below was seen earlier and is not announced again.
  subscriber.subscribe("i_broadcast_announced", ignore);
  subscriber.subscribe("i_broadcast_announced_quietly", ignore);
  comm_center::listeners().erase(7);

  EXPECT_EQ(g_listener_texts,
            (std::vector<std::string>{"7:{\"cmd\":\"i_broadcast_announced\",\"data\":\"\",\"type\":1}\n"}));
  // Only the one JSON announcement is sent; the name's value is now 1, unlike the quiet name's 0.
  EXPECT_EQ(comm_center::announced_names().at("i_broadcast_announced"), 1);
}

std::optional<std::string> g_hooked_name;
void RecordHook(uint32_t context, const char* name) { g_hooked_name = std::to_string(context) + ":" + name; }

TEST(CommCenterTest, BroadcastHookSeesEveryBroadcastName) {
  // The hook is a function with the context it gets back (3 here); it is cleared before the check
  // so that later tests run without it.
  comm_center::broadcast_hook() = {&RecordHook, 3};
  auto msg = EchoMessage();
  msg->name_ = "i_broadcast_without_subscribers";
  // There are no subscribers, yet the hook still sees the name.
  broadcast(msg);
  comm_center::broadcast_hook() = {};
  EXPECT_EQ(g_hooked_name, "3:i_broadcast_without_subscribers");
}

}  // namespace
