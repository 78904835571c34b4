#pragma once

// The handlers of the families of live notifications. Each runs inside the store transaction
// of its notification, writes through the database facades and tells the caller what to post
// and which callbacks to call once the writes are committed. A missing or mistyped key throws
// (localdb::JsonTypeError), which undoes the notification's writes.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "broadcast/sign_out_reason.h"

namespace localdb {
class FolvanDatabase;
}

namespace broadcast::notification {

using Json = nlohmann::ordered_json;

struct Post {
  std::string topic;
  Json payload;
};

struct Outcome {
  bool applied = true;  // false: not applied, not for lack of anything (nothing to retry)
  std::optional<Post> post;
  bool signOut = false;
  SignOutReason signOutReason = SignOutReason::sessionEnded;
  bool loginPopup = false;
  // The notice opens something to the signed-in member that only the server holds (a binder or
  // shelf granted to it): the last-update time stays where it was, and a delta brings the rest.
  bool fetch = false;
};

// What a handler is given: the store, the notification's "content" with its "type", and its
// data object (an empty object when "content"."data" is not one).
struct Notice {
  localdb::FolvanDatabase& db;
  const std::string& type;
  const Json& content;
  const Json& data;
};

Outcome handleFolvanEvents(const Notice& notice);
Outcome handleShelvesEvents(const Notice& notice);
Outcome handleFileEvents(const Notice& notice);
Outcome handleDistrictEvents(const Notice& notice);
Outcome handleHashTagEvents(const Notice& notice);
Outcome handleNoteEvents(const Notice& notice);
Outcome handleTaskEvents(const Notice& notice);
Outcome handleFileNoteEvents(const Notice& notice);
Outcome handleContactEvents(const Notice& notice);
Outcome handleMediaEvents(const Notice& notice);
Outcome handleMessageEvents(const Notice& notice);
Outcome handleChannelEvents(const Notice& notice);
Outcome handleAccountEvents(const Notice& notice);

// --- reading helpers shared by the handlers ---

// The member as a JSON text, or null when it is absent or null; throws on another kind.
Json optionalText(const Json& map, const char* key);
// The id of a reference: the text itself, or the "_id" of an object.
std::string refId(const Json& map, const char* key);

}  // namespace broadcast::notification
