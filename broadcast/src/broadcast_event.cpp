/*
 * Translates live events between the enum, their names on the wire and a printable form, all read
 * from one constant table.
 */
#include "broadcast/broadcast_event.h"

namespace broadcast {

namespace {

struct Names {
  std::string_view value;
  std::string_view wire;
};

// Rows must stand in the enum's declaration order, because namesOf uses the enumerator's value as
// the index: file is 7, so row 7 holds "property_notify". A missing row would still compile and
// leave both names empty.
constexpr std::array<Names, kBroadcastEvents.size()> kNames = {{
    {"offline", "offline_event"},
    {"online", "online_event"},
    {"refresh", "refresh_event"},
    {"tokenExpired", "token_expired_event"},
    {"kickUser", "kick_user"},
    {"folvan", "folvan_notify"},
    {"shelves", "shelf_notify"},
    {"file", "property_notify"},
    {"district", "district_notify"},
    {"hashtag", "hashtag_notify"},
    {"account", "account_notify"},
    {"note", "note_notify"},
    {"fileNote", "activity_notify"},
    {"upload", "upload_notify"},
    {"media", "media_link_notify"},
    {"contact", "contact_notify"},
    {"chat", "message_notify"},
    {"channel", "channel_notify"},
    {"task", "task_notify"},
}};

const Names& namesOf(BroadcastEvent event) { return kNames[static_cast<size_t>(event)]; }

}  // namespace

std::string_view wireName(BroadcastEvent event) { return namesOf(event).wire; }

std::string toString(BroadcastEvent event) {
  return "BroadcastEvent." + std::string(namesOf(event).value);
}

// Compares the whole name, case included; an unknown name gives nullopt.
std::optional<BroadcastEvent> broadcastEventFromWire(std::string_view name) {
  for (const BroadcastEvent event : kBroadcastEvents) {
    if (wireName(event) == name) return event;
  }
  return std::nullopt;
}

}  // namespace broadcast
