#pragma once

// The records a conversation is shown with: the same for the notes of a property file and the
// messages of a conversation, so that one chat view draws both. Free of widgets: state holders
// keep them in their states and tests build them without a screen.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/common_export.h"

namespace app {

enum class ChatRole { admin, agent };

// Who wrote a message. The chat view takes a message as the user's own when its author id
// equals the id of the page's own author record.
struct FOLVAN_APP_EXPORT ChatAuthor {
  std::string firstName;
  std::string id;  // the user's server id; empty when unknown
  std::optional<std::string> imageUrl;
  std::string lastName;
  ChatRole role = ChatRole::agent;

  bool operator==(const ChatAuthor&) const = default;
};

enum class ChatMessageKind { text, audio, image, video, custom };

// One message as the chat view shows it. Which fields are filled depends on the kind: `text`
// for text messages; `name`, `size` and `address` for audio, image and video; `durationMs` for
// audio; custom messages (a visit) carry everything in `metadata`.
struct FOLVAN_APP_EXPORT ChatMessage {
  using Json = nlohmann::ordered_json;

  ChatMessageKind kind = ChatMessageKind::text;
  ChatAuthor author;
  std::int64_t created = 0;  // milliseconds since the epoch
  std::string id;            // the note's or message's server id; empty when it has none
  std::optional<Json> metadata;
  // The message this one answers (file notes only); shared, as chains repeat across a list.
  std::shared_ptr<const ChatMessage> repliedMessage;
  std::string text;
  std::string name;
  std::int64_t size = 0;
  std::string address;  // the media link; empty when the note has none
  std::int64_t durationMs = 0;

  // The id of the answered message; empty when there is none.
  std::string repliedId() const { return repliedMessage ? repliedMessage->id : std::string(); }
  // A text value of the metadata; empty when absent or not a text.
  std::string metadataText(const char* key) const;

  // Replied messages compare by value, as far as their chains reach.
  bool operator==(const ChatMessage& other) const;
};

// Asks the chat view to scroll. The view sets `onScroll`; until then requests are only kept.
struct FOLVAN_APP_EXPORT ChatScrollController {
  // An empty id means the newest message (the top of the list).
  void scrollTo(const std::string& messageId = {});
  const std::optional<std::string>& lastRequest() const { return lastRequest_; }

  std::function<void(const std::string& messageId)> onScroll;

 private:
  std::optional<std::string> lastRequest_;
};

}  // namespace app
