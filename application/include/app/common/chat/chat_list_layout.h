#pragma once

// Where the chat list puts its date pills and which messages carry their author's name.
// Free of widgets, so that the rules are tested without a screen.

#include <cstdint>
#include <vector>

#include "app/common/chat/chat_message.h"
#include "app/common/common_export.h"

namespace app {

struct ChatListEntry {
  enum class Kind { dateSeparator, message };
  Kind kind = Kind::message;
  int messageIndex = -1;   // in the conversation (newest first); the message below a separator
  std::int64_t time = 0;   // the message's creation time; the day a separator names
  bool showName = false;   // the bubble shows its author's name above it
  bool showAvatar = false; // the author's picture beside the last message of another's group

  bool operator==(const ChatListEntry&) const = default;
};

struct ChatListRules {
  static constexpr std::int64_t dateSeparatorThresholdMs = 86'400'000;
  static constexpr std::int64_t groupThresholdMs = 120'000;
};

// The list from the top (oldest) down: a separator above the oldest message and between two
// neighbours on different local dates (or a day or more apart); one author's neighbours at
// most two minutes apart form a group, and with `showUserNames` the first message of another
// author's group shows the name when it is a text, a voice, a picture or a video; with `showUserAvatars` the last message of
// another author's group shows the author's picture.
FOLVAN_APP_EXPORT std::vector<ChatListEntry> chatListEntries(const std::vector<ChatMessage>& messages,
                                                             const ChatAuthor& user, bool showUserNames,
                                                             bool showUserAvatars = false);

}  // namespace app
