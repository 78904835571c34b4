/*
 * Pins down when and to whom the event bus delivers. A post only queues, and the tests run the
 * queue by hand with runQueued, so they can register, unregister or destroy things between the
 * post and its delivery. Recorder turns deliveries into an ordered list of strings, which shows
 * order, payload and missing calls in one comparison.
 */
#include <QCoreApplication>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "broadcast/event_bus.h"

using broadcast::EventBus;
using Json = nlohmann::ordered_json;

namespace {

// Delivers the events posted so far without entering an event loop, so nothing is delivered before
// a test asks for it.
void runQueued() { QCoreApplication::sendPostedEvents(); }

// Records "<tag>:<payload>" for each delivery.
struct Recorder {
  std::vector<std::string> calls;
  EventBus::Handler handler(const std::string& tag) {
    // The handler keeps a pointer to its recorder, which must still exist whenever the handler can
    // be called.
    return [this, tag](const Json& payload) { calls.push_back(tag + ":" + payload.dump()); };
  }
};

}  // namespace

TEST(EventBus, DeliversLaterInRegistrationAndPostOrder) {
  EventBus bus;
  Recorder recorder;
  bus.registerHandler("shelf_notify", "A", recorder.handler("A"));
  bus.registerHandler("folvan_notify", "C", recorder.handler("C"));
  bus.registerHandler("shelf_notify", "B", recorder.handler("B"));

  bus.post("shelf_notify", 1);
  bus.post("folvan_notify", Json{{"id", "x"}});
  bus.post("shelf_notify", 2);
  EXPECT_TRUE(recorder.calls.empty()) << "delivered inside post";

  runQueued();
  // Posts come out in posting order and, within one post, handlers in registration order: both
  // shelf handlers see 1 before C sees its object, and 2 comes last.
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"A:1", "B:1", R"(C:{"id":"x"})", "A:2", "B:2"}));
}

TEST(EventBus, OnlyHandlersRegisteredAtPostAndStillThereAtDelivery) {
  EventBus bus;
  Recorder recorder;
  bus.registerHandler("t", "A", recorder.handler("A"));
  bus.registerHandler("t", "B", recorder.handler("B"));
  bus.post("t", "first");
  bus.unregister("A");
  // Registered after the post, so it must not receive it, although it is there at delivery.
  bus.registerHandler("t", "late", recorder.handler("late"));
  runQueued();
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{R"(B:"first")"}));

  // One handler unregistering another during the same delivery.
  recorder.calls.clear();
  bus.registerHandler("u", "first", [&](const Json&) {
    recorder.calls.push_back("first");
    // "second" was registered when the post was made, so the bus has to check again just before it
    // calls each handler.
    bus.unregister("second");
  });
  bus.registerHandler("u", "second", recorder.handler("second"));
  bus.post("u", nullptr);
  runQueued();
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"first"}));
}

TEST(EventBus, UnregisterRemovesEveryHandlerOfTheTag) {
  EventBus bus;
  Recorder recorder;
  bus.registerHandler("a", "page", recorder.handler("page-a"));
  bus.registerHandler("b", "page", recorder.handler("page-b"));
  bus.registerHandler("b", "other", recorder.handler("other"));
  bus.unregister("page");
  bus.post("a", 1);
  bus.post("b", 2);
  runQueued();
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"other:2"}));
}

TEST(EventBus, DestroyedContextEndsItsHandler) {
  EventBus bus;
  Recorder recorder;
  auto context = std::make_unique<QObject>();
  bus.registerHandler("t", "page", recorder.handler("gone"), context.get());
  bus.registerHandler("t", "kept", recorder.handler("kept"), &bus);
  bus.post("t", 1);
  // The first post was made while the context lived, yet its handler must not run for either post.
  context.reset();  // after the post, before delivery
  bus.post("t", 2);
  runQueued();
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"kept:1", "kept:2"}));
}

TEST(EventBus, ThrowingHandlerDoesNotStopTheOthers) {
  EventBus bus;
  Recorder recorder;
  bus.registerHandler("t", "A", [](const Json&) { throw std::runtime_error("broken page"); });
  // An int is not a std::exception, so a bus that caught only that type would let this one through
  // and B would miss its call.
  bus.registerHandler("t", "odd", [](const Json&) { throw 42; });
  bus.registerHandler("t", "B", recorder.handler("B"));
  bus.post("t", true);
  bus.post("t", false);
  runQueued();
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"B:true", "B:false"}));
}

TEST(EventBus, PostsPendingAtDestructionAreDropped) {
  Recorder recorder;
  {
    // The bus dies at the end of this block with one post pending. The recorder is declared
    // outside so it can still be read.
    EventBus bus;
    bus.registerHandler("t", "A", recorder.handler("A"));
    bus.post("t", 1);
  }
  runQueued();
  EXPECT_TRUE(recorder.calls.empty());
}
