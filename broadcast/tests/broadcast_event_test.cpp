/*
 * Checks that the wire names of the broadcast events are distinct and that each leads back to its
 * own event.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "broadcast/broadcast_event.h"

using broadcast::BroadcastEvent;

TEST(BroadcastEvent, WireNamesAreDistinctAndLeadBack) {
  std::set<std::string> seen;
  for (const BroadcastEvent event : broadcast::kBroadcastEvents) {
    const std::string wire(broadcast::wireName(event));
    EXPECT_TRUE(seen.insert(wire).second) << wire;
    EXPECT_EQ(broadcast::broadcastEventFromWire(wire), event);
  }
  EXPECT_EQ(seen.size(), 19u);
  EXPECT_EQ(broadcast::wireName(BroadcastEvent::fileNote), "activity_notify");
  EXPECT_EQ(broadcast::toString(BroadcastEvent::tokenExpired), "BroadcastEvent.tokenExpired");
  // The reply to a join shares the socket with the broadcasts but must not be read as one.
  EXPECT_FALSE(broadcast::broadcastEventFromWire("join_result"));
}
