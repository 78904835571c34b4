/*
 * Defines the numbers and texts that stand for the enums of the database. For most enums, code()
 * gives the number to store, a ...FromCode() function turns it back, and toString() gives a name
 * prefixed with the enum's own. The entities call these pairs from their db getters and setters,
 * so both switches of a pair must change together, and changing a number alters the meaning of
 * records already stored. Numbers that are not listed become unknown instead of raising an error.
 * AgentAccess differs: its functions share one table, and its numbers are bits of a mask.
 */
#include "local_database/enums/enums.h"

#include <charconv>

namespace localdb {

// --- AdStatus -------------------------------------------------------------

int64_t code(AdStatus value) {
  // There is no default label, so compilers that check switches over enums can report a newly
  // added value that has no case here.
  switch (value) {
    case AdStatus::unpublished: return 0;
    case AdStatus::published: return 1;
    case AdStatus::edited: return 2;
    case AdStatus::suspended: return 3;
    case AdStatus::unknown: break;
  }
  // Reached for unknown and for a value outside the enum. 1000 has no case in adStatusFromCode, so
  // it comes back as unknown.
  return 1000;
}

AdStatus adStatusFromCode(int64_t code) {
  switch (code) {
    case 0: return AdStatus::unpublished;
    case 1: return AdStatus::published;
    case 2: return AdStatus::edited;
    case 3: return AdStatus::suspended;
    // Takes in 1000 as well as numbers this build does not list, so reading a record does not fail
    // on them. The number itself is not kept: 7 becomes unknown and would be stored again as 1000.
    default: return AdStatus::unknown;
  }
}

std::string toString(AdStatus value) {
  switch (value) {
    case AdStatus::unpublished: return "AdStatus.unpublished";
    case AdStatus::published: return "AdStatus.published";
    case AdStatus::edited: return "AdStatus.edited";
    case AdStatus::suspended: return "AdStatus.suspended";
    case AdStatus::unknown: break;
  }
  return "AdStatus.unknown";
}

// --- AgentType ------------------------------------------------------------

int64_t code(AgentType value) {
  // These numbers start at 0, so a stored 0 means agent, not "unset"; an unset type is a null,
  // handled in User.
  switch (value) {
    case AgentType::agent: return 0;
    case AgentType::secretary: return 1;
    case AgentType::viceManager: return 2;
    case AgentType::unknown: break;
  }
  return 1000;
}

AgentType agentTypeFromCode(int64_t code) {
  switch (code) {
    case 0: return AgentType::agent;
    case 1: return AgentType::secretary;
    case 2: return AgentType::viceManager;
    default: return AgentType::unknown;
  }
}

std::string toString(AgentType value) {
  switch (value) {
    case AgentType::agent: return "AgentType.agent";
    case AgentType::secretary: return "AgentType.secretary";
    case AgentType::viceManager: return "AgentType.viceManager";
    case AgentType::unknown: break;
  }
  return "AgentType.unknown";
}

// Gives the Persian label, while toString() gives the fixed English identifier.
std::string title(AgentType value) {
  switch (value) {
    case AgentType::agent: return "مشاور";
    case AgentType::secretary: return "منشی";
    case AgentType::viceManager: return "معاون";
    case AgentType::unknown: break;
  }
  return "نامشخص";
}

// --- UserType -------------------------------------------------------------

int64_t code(UserType value) {
  // User types have their own numbers: agent is 200 here but 0 in AgentType, so a code must go
  // back through the function of its own enum.
  switch (value) {
    case UserType::agent: return 200;
    case UserType::user: return 100;
    case UserType::unknown: break;
  }
  return 1000;
}

UserType userTypeFromCode(int64_t code) {
  switch (code) {
    case 200: return UserType::agent;
    case 100: return UserType::user;
    default: return UserType::unknown;
  }
}

std::string toString(UserType value) {
  switch (value) {
    case UserType::agent: return "UserType.agent";
    case UserType::user: return "UserType.user";
    case UserType::unknown: break;
  }
  return "UserType.unknown";
}

// --- ContactType ----------------------------------------------------------

int64_t code(ContactType value) {
  // The numbers have gaps and do not follow the order of the cases; a new type needs one that is
  // not taken, also in contactTypeFromCode.
  switch (value) {
    case ContactType::owner: return 1;
    case ContactType::buyer: return 5;
    case ContactType::landlord: return 2;
    case ContactType::tenant: return 6;
    case ContactType::guard: return 17;
    case ContactType::other: return 18;
    case ContactType::unknown: break;
  }
  return 1000;
}

ContactType contactTypeFromCode(int64_t code) {
  switch (code) {
    case 1: return ContactType::owner;
    case 5: return ContactType::buyer;
    case 2: return ContactType::landlord;
    case 6: return ContactType::tenant;
    case 17: return ContactType::guard;
    case 18: return ContactType::other;
    default: return ContactType::unknown;
  }
}

// Parses a contact type stored as decimal text, then maps it like a number: "17" gives guard,
// while "3" parses but has no type and gives unknown.
ContactType contactTypeFromText(const std::string& text) {
  int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // The whole text must be a number. "5a" stops before the end, " 5" and "+5" fail at the first
  // character, and a number too large for int64_t sets ec; all give unknown.
  if (ec != std::errc() || ptr != end || text.empty()) return ContactType::unknown;
  return contactTypeFromCode(value);
}

std::string toString(ContactType value) {
  switch (value) {
    case ContactType::owner: return "ContactType.owner";
    case ContactType::buyer: return "ContactType.buyer";
    case ContactType::landlord: return "ContactType.landlord";
    case ContactType::tenant: return "ContactType.tenant";
    case ContactType::guard: return "ContactType.guard";
    case ContactType::other: return "ContactType.other";
    case ContactType::unknown: break;
  }
  return "ContactType.unknown";
}

// --- MatchTagType ---------------------------------------------------------

int64_t code(MatchTagType value) {
  // Numbering starts at 1, so a stored 0 is read as unknown.
  switch (value) {
    case MatchTagType::notSuitable: return 1;
    case MatchTagType::visited: return 2;
    case MatchTagType::partPaid: return 3;
    case MatchTagType::unknown: break;
  }
  return 1000;
}

MatchTagType matchTagTypeFromCode(int64_t code) {
  switch (code) {
    case 1: return MatchTagType::notSuitable;
    case 2: return MatchTagType::visited;
    case 3: return MatchTagType::partPaid;
    default: return MatchTagType::unknown;
  }
}

std::string toString(MatchTagType value) {
  switch (value) {
    case MatchTagType::notSuitable: return "MatchTagType.notSuitable";
    case MatchTagType::visited: return "MatchTagType.visited";
    case MatchTagType::partPaid: return "MatchTagType.partPaid";
    case MatchTagType::unknown: break;
  }
  return "MatchTagType.unknown";
}

// --- MessageType ----------------------------------------------------------

int64_t code(MessageType value) {
  // FileNote::toJson() also sends these numbers, so they matter outside the database too.
  switch (value) {
    case MessageType::text: return 1;
    case MessageType::voice: return 2;
    case MessageType::image: return 3;
    case MessageType::video: return 4;
    case MessageType::unknown: break;
  }
  return 1000;
}

MessageType messageTypeFromCode(int64_t code) {
  switch (code) {
    case 1: return MessageType::text;
    case 2: return MessageType::voice;
    case 3: return MessageType::image;
    case 4: return MessageType::video;
    default: return MessageType::unknown;
  }
}

std::string toString(MessageType value) {
  switch (value) {
    case MessageType::text: return "MessageType.text";
    case MessageType::voice: return "MessageType.voice";
    case MessageType::image: return "MessageType.image";
    case MessageType::video: return "MessageType.video";
    case MessageType::unknown: break;
  }
  return "MessageType.unknown";
}

// --- ScrollEntityType -----------------------------------------------------

int64_t code(ScrollEntityType value) {
  switch (value) {
    case ScrollEntityType::folvan: return 0;
    case ScrollEntityType::chat: return 1;
    case ScrollEntityType::unknown: break;
  }
  return 1000;
}

ScrollEntityType scrollEntityTypeFromCode(int64_t code) {
  // Here 0 is a real value, folvan, and must not be taken for a missing one.
  switch (code) {
    case 0: return ScrollEntityType::folvan;
    case 1: return ScrollEntityType::chat;
    default: return ScrollEntityType::unknown;
  }
}

std::string toString(ScrollEntityType value) {
  switch (value) {
    case ScrollEntityType::folvan: return "ScrollEntityType.folvan";
    case ScrollEntityType::chat: return "ScrollEntityType.chat";
    case ScrollEntityType::unknown: break;
  }
  return "ScrollEntityType.unknown";
}

// --- FolvanListType -------------------------------------------------------

int64_t code(FolvanListType value) {
  switch (value) {
    case FolvanListType::normal: return 0;
    case FolvanListType::large: return 1;
    case FolvanListType::xLarge: return 2;
    case FolvanListType::unknown: break;
  }
  // Unlike the other enums, unknown is stored as 0, the code of normal. A stored 9 is thus read as
  // unknown, but once written back it is normal.
  return 0;
}

FolvanListType folvanListTypeFromCode(int64_t code) {
  switch (code) {
    case 0: return FolvanListType::normal;
    case 1: return FolvanListType::large;
    case 2: return FolvanListType::xLarge;
    // Unknown exists only in memory for this enum, since code() never writes a number that leads
    // back here.
    default: return FolvanListType::unknown;
  }
}

std::string toString(FolvanListType value) {
  switch (value) {
    case FolvanListType::normal: return "FolvanListType.normal";
    case FolvanListType::large: return "FolvanListType.large";
    case FolvanListType::xLarge: return "FolvanListType.xLarge";
    case FolvanListType::unknown: break;
  }
  return "FolvanListType.unknown";
}

// --- FolvanFilterType -----------------------------------------------------

int64_t code(FolvanFilterType) { return 2; }
// Both FolvanFilterType functions ignore their argument, so the number is 2 and the text is this
// one whatever value is passed.
std::string toString(FolvanFilterType) { return "FolvanFilterType.range"; }

// --- AgentAccess ----------------------------------------------------------

namespace {
// One access right with its mask number, the name used by toString() and the label shown by
// title().
struct AccessRow {
  AgentAccess value;
  int64_t bits;
  const char* name;
  const char* title;
};

// The single source for the AgentAccess functions below, so a new right needs just a row here.
// Each right has one bit of its own, which lets rights be added up in a mask; 1000 for unknown is
// not a single bit. The row order is also the order of allAgentAccess(), and the unknown row must
// stay last because accessRow() falls back on it.
constexpr AccessRow kAccessRows[] = {
    {AgentAccess::add, 2, "add", "ثبت فایل"},
    {AgentAccess::edit, 4, "edit", "ویرایش فایل دیگران"},
    {AgentAccess::delete_, 8, "delete", "حذف فایل دیگران"},
    {AgentAccess::advancedSearch, 2048, "advancedSearch", "جستجوی پیشرفته"},
    {AgentAccess::sensitiveInfo, 16, "sensitiveInfo", "مشخصات تماس فایل"},
    {AgentAccess::phoneBook, 32, "phoneBook", "دفترچه تلفن"},
    {AgentAccess::loginWithDesktop, 64, "loginWithDesktop", "ورود با Desktop"},
    {AgentAccess::loginWithAndroid, 128, "loginWithAndroid", "ورود با Android"},
    {AgentAccess::loginWithIOS, 256, "loginWithIOS", "ورود با iOS"},
    {AgentAccess::lockDevice, 1024, "lockDevice", "ورود با یک دستگاه"},
    {AgentAccess::unknown, 1000, "unknown", "نا مشخص"},
};

// A linear search over the few rows; the reference points into the constant table and stays valid
// for the whole run.
const AccessRow& accessRow(AgentAccess value) {
  for (const auto& row : kAccessRows) {
    if (row.value == value) return row;
  }
  // A value without a row is treated as unknown, so callers need no check for a missing row.
  return kAccessRows[std::size(kAccessRows) - 1];
}
}  // namespace

int64_t code(AgentAccess value) { return accessRow(value).bits; }

// Expects the number of one right, not a combined mask: 4 gives edit, but 6, which is add and edit
// together, equals no row and gives unknown. Use hasAccess() for masks.
AgentAccess agentAccessFromCode(int64_t code) {
  for (const auto& row : kAccessRows) {
    if (row.bits == code) return row.value;
  }
  return AgentAccess::unknown;
}

// The name comes from the table because it can differ from the enumerator: delete_ is printed as
// "AgentAccess.delete", as delete is a C++ keyword.
std::string toString(AgentAccess value) { return std::string("AgentAccess.") + accessRow(value).name; }

std::string title(AgentAccess value) { return accessRow(value).title; }

// Tells whether a mask grants a right. An absent mask grants nothing, and neither does 0, since no
// row has the number 0.
bool hasAccess(AgentAccess value, std::optional<int64_t> mask) {
  if (!mask) return false;
  const int64_t bits = code(value);
  // All bits of the right must be present. With mask 6, add gives 6 & 2 = 2 and is granted, while
  // delete_ gives 6 & 8 = 0 and is not.
  return (*mask & bits) == bits;
}

// Lists the table's values in row order, with unknown as the last entry, so a caller that offers
// the rights for choice has to leave that one out.
const std::vector<AgentAccess>& allAgentAccess() {
  // Built on the first call and kept until the program ends, so the returned reference can be
  // held; C++ guarantees that concurrent first calls initialise it once.
  static const std::vector<AgentAccess> all = [] {
    std::vector<AgentAccess> values;
    for (const auto& row : kAccessRows) values.push_back(row.value);
    return values;
  }();
  return all;
}

}  // namespace localdb
