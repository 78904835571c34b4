#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace broadcast {

// The data events the live channel listens to, each with its wire event name.
enum class BroadcastEvent {
  offline,
  online,
  refresh,
  tokenExpired,
  kickUser,
  folvan,
  shelves,
  file,
  district,
  hashtag,
  account,
  note,
  fileNote,
  upload,
  media,
  contact,
  chat,
  channel,
  task,
};

inline constexpr std::array<BroadcastEvent, 19> kBroadcastEvents = {
    BroadcastEvent::offline,  BroadcastEvent::online,   BroadcastEvent::refresh,
    BroadcastEvent::tokenExpired, BroadcastEvent::kickUser, BroadcastEvent::folvan,
    BroadcastEvent::shelves,  BroadcastEvent::file,     BroadcastEvent::district,
    BroadcastEvent::hashtag,  BroadcastEvent::account,  BroadcastEvent::note,
    BroadcastEvent::fileNote, BroadcastEvent::upload,   BroadcastEvent::media,
    BroadcastEvent::contact,  BroadcastEvent::chat,     BroadcastEvent::channel,
    BroadcastEvent::task,
};

// "folvan_notify" for BroadcastEvent::folvan, and so on.
std::string_view wireName(BroadcastEvent event);
// "BroadcastEvent.folvan", and so on.
std::string toString(BroadcastEvent event);
std::optional<BroadcastEvent> broadcastEventFromWire(std::string_view name);

}  // namespace broadcast
