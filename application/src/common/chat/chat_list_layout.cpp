#include "app/common/chat/chat_list_layout.h"

#include <QDateTime>

namespace app {

namespace {

// The local day a time falls in, as [start, end) in epoch milliseconds. Kept for the next
// message: reading the local time zone costs a file check each time, and most neighbours share
// a day.
struct LocalDay {
  std::int64_t start = 0;
  std::int64_t end = -1;
  bool contains(std::int64_t t) const { return t >= start && t < end; }
  static LocalDay of(std::int64_t t) {
    const QDate date = QDateTime::fromMSecsSinceEpoch(t).date();
    return {date.startOfDay().toMSecsSinceEpoch(), date.addDays(1).startOfDay().toMSecsSinceEpoch()};
  }
};

}  // namespace

std::vector<ChatListEntry> chatListEntries(const std::vector<ChatMessage>& messages, const ChatAuthor& user,
                                           bool showUserNames, bool showUserAvatars) {
  std::vector<ChatListEntry> out;
  out.reserve(messages.size() + 8);
  const ChatMessage* previous = nullptr;  // the one drawn just above
  LocalDay day;                           // the local day of `previous`
  for (int i = static_cast<int>(messages.size()) - 1; i >= 0; --i) {
    const ChatMessage& m = messages[static_cast<std::size_t>(i)];
    const bool otherDate = !day.contains(m.created);
    if (otherDate) day = LocalDay::of(m.created);
    const bool newDay = !previous || otherDate ||
                        std::abs(m.created - previous->created) >= ChatListRules::dateSeparatorThresholdMs;
    if (newDay) out.push_back({ChatListEntry::Kind::dateSeparator, i, m.created, false});
    const bool startsGroup = newDay || previous->author.id != m.author.id ||
                             std::abs(m.created - previous->created) > ChatListRules::groupThresholdMs;
    // Every kind the members send carries its author: a voice note without a name reads as the
    // previous writer's.
    const bool showName = showUserNames && startsGroup && m.kind != ChatMessageKind::custom && m.author.id != user.id;
    // The message above ends its group when this one starts a new one.
    if (startsGroup && previous && !out.empty()) {
      for (auto it = out.rbegin(); it != out.rend(); ++it)
        if (it->kind == ChatListEntry::Kind::message) {
          it->showAvatar = showUserAvatars && previous->author.id != user.id;
          break;
        }
    }
    out.push_back({ChatListEntry::Kind::message, i, m.created, showName, false});
    previous = &m;
  }
  if (previous && !out.empty()) out.back().showAvatar = showUserAvatars && previous->author.id != user.id;
  return out;
}

}  // namespace app
