#include "app/common/chat/chat_list_layout.h"

#include <QDateTime>

namespace app {

namespace {

bool sameLocalDate(std::int64_t a, std::int64_t b) {
  return QDateTime::fromMSecsSinceEpoch(a).date() == QDateTime::fromMSecsSinceEpoch(b).date();
}

}  // namespace

std::vector<ChatListEntry> chatListEntries(const std::vector<ChatMessage>& messages, const ChatAuthor& user,
                                           bool showUserNames) {
  std::vector<ChatListEntry> out;
  out.reserve(messages.size() + 8);
  const ChatMessage* previous = nullptr;  // the one drawn just above
  for (int i = static_cast<int>(messages.size()) - 1; i >= 0; --i) {
    const ChatMessage& m = messages[static_cast<std::size_t>(i)];
    const bool newDay = !previous || !sameLocalDate(previous->created, m.created) ||
                        std::abs(m.created - previous->created) >= ChatListRules::dateSeparatorThresholdMs;
    if (newDay) out.push_back({ChatListEntry::Kind::dateSeparator, i, m.created, false});
    const bool startsGroup = newDay || previous->author.id != m.author.id ||
                             std::abs(m.created - previous->created) > ChatListRules::groupThresholdMs;
    const bool showName = showUserNames && startsGroup && m.kind == ChatMessageKind::text && m.author.id != user.id;
    out.push_back({ChatListEntry::Kind::message, i, m.created, showName});
    previous = &m;
  }
  return out;
}

}  // namespace app
