/*
 * Pins the numbers and texts that stand for the enum values, so that reordering or renumbering an
 * enum shows up as a failure. A shared helper walks tables of value, code and text, and checks
 * writing, reading and naming for each row. Further tests cover what the tables can't: codes and
 * texts that match no value, the access bits with their masks, and the Persian titles.
 */
#include <gtest/gtest.h>

#include "local_database/enums/enums.h"

using namespace localdb;

namespace {

// One expected triple: the enum value, the number written for it and its text form.
template <class E>
struct CodeRow {
  E value;
  int64_t code;
  const char* text;
};

// Every value writes its code, and its code reads back the value (except FolvanListType.unknown).
template <class E, class FromCode>
void checkCodes(const std::vector<CodeRow<E>>& rows, FromCode fromCode) {
  // code and toString are picked by the enum's type, but a bare number doesn't say which enum it
  // belongs to, so the reading function is passed in.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(code(row.value), row.code);
    EXPECT_EQ(fromCode(row.code), row.value);
    EXPECT_EQ(toString(row.value), row.text);
  }
}

}  // namespace

// The enum is named in each call because it can't be deduced from a braced list. The codes don't
// follow a common numbering: UserType uses 100 and 200, and ContactType leaves gaps. The unknown
// rows use 1000, which reads back as unknown like any other code without a value.
TEST(EntitiesEnums, CodesRoundTripAndTextForms) {
  checkCodes<AdStatus>({{AdStatus::unpublished, 0, "AdStatus.unpublished"},
                        {AdStatus::published, 1, "AdStatus.published"},
                        {AdStatus::edited, 2, "AdStatus.edited"},
                        {AdStatus::suspended, 3, "AdStatus.suspended"},
                        {AdStatus::unknown, 1000, "AdStatus.unknown"}},
                       adStatusFromCode);
  checkCodes<AgentType>({{AgentType::agent, 0, "AgentType.agent"},
                         {AgentType::secretary, 1, "AgentType.secretary"},
                         {AgentType::viceManager, 2, "AgentType.viceManager"},
                         {AgentType::unknown, 1000, "AgentType.unknown"}},
                        agentTypeFromCode);
  checkCodes<UserType>({{UserType::agent, 200, "UserType.agent"},
                        {UserType::user, 100, "UserType.user"},
                        {UserType::unknown, 1000, "UserType.unknown"}},
                       userTypeFromCode);
  checkCodes<ContactType>({{ContactType::owner, 1, "ContactType.owner"},
                           {ContactType::buyer, 5, "ContactType.buyer"},
                           {ContactType::landlord, 2, "ContactType.landlord"},
                           {ContactType::tenant, 6, "ContactType.tenant"},
                           {ContactType::guard, 17, "ContactType.guard"},
                           {ContactType::other, 18, "ContactType.other"},
                           {ContactType::unknown, 1000, "ContactType.unknown"}},
                          contactTypeFromCode);
  checkCodes<MatchTagType>({{MatchTagType::notSuitable, 1, "MatchTagType.notSuitable"},
                            {MatchTagType::visited, 2, "MatchTagType.visited"},
                            {MatchTagType::partPaid, 3, "MatchTagType.partPaid"},
                            {MatchTagType::unknown, 1000, "MatchTagType.unknown"}},
                           matchTagTypeFromCode);
  checkCodes<MessageType>({{MessageType::text, 1, "MessageType.text"},
                           {MessageType::voice, 2, "MessageType.voice"},
                           {MessageType::image, 3, "MessageType.image"},
                           {MessageType::video, 4, "MessageType.video"},
                           {MessageType::unknown, 1000, "MessageType.unknown"}},
                          messageTypeFromCode);
  checkCodes<ScrollEntityType>({{ScrollEntityType::folvan, 0, "ScrollEntityType.folvan"},
                                {ScrollEntityType::chat, 1, "ScrollEntityType.chat"},
                                {ScrollEntityType::unknown, 1000, "ScrollEntityType.unknown"}},
                               scrollEntityTypeFromCode);
  // There is no unknown row here: it would write 0, and 0 reads back as normal, so the round trip
  // would fail.
  checkCodes<FolvanListType>({{FolvanListType::normal, 0, "FolvanListType.normal"},
                              {FolvanListType::large, 1, "FolvanListType.large"},
                              {FolvanListType::xLarge, 2, "FolvanListType.xLarge"}},
                             folvanListTypeFromCode);
  // For this enum just the written number is checked, not the way back.
  EXPECT_EQ(code(FolvanFilterType::range), 2);
}

TEST(EntitiesEnums, CodesNoValueHasReadAsUnknown) {
  // The codes lie below the range (-1), in gaps (4 and 7 fall between or after the assigned ones)
  // and on both sides of 1000. MessageType is left out of the loop because 4 is its video.
  for (int64_t unknownCode : {-1LL, 4LL, 7LL, 99LL, 999LL, 1001LL}) {
    SCOPED_TRACE(unknownCode);
    EXPECT_EQ(adStatusFromCode(unknownCode), AdStatus::unknown);
    EXPECT_EQ(agentTypeFromCode(unknownCode), AgentType::unknown);
    EXPECT_EQ(userTypeFromCode(unknownCode), UserType::unknown);
    EXPECT_EQ(contactTypeFromCode(unknownCode), ContactType::unknown);
    EXPECT_EQ(matchTagTypeFromCode(unknownCode), MatchTagType::unknown);
    EXPECT_EQ(scrollEntityTypeFromCode(unknownCode), ScrollEntityType::unknown);
    EXPECT_EQ(folvanListTypeFromCode(unknownCode), FolvanListType::unknown);
  }
  // 0 and 300 lie one step of a hundred outside UserType's 100 and 200, so codes next to the valid
  // ones aren't rounded to them.
  EXPECT_EQ(userTypeFromCode(0), UserType::unknown);
  EXPECT_EQ(userTypeFromCode(300), UserType::unknown);
  EXPECT_EQ(matchTagTypeFromCode(4), MatchTagType::unknown);
  EXPECT_EQ(messageTypeFromCode(4), MessageType::video);
  // 0 and 5 are the direct neighbours of the valid range 1 to 4.
  EXPECT_EQ(messageTypeFromCode(0), MessageType::unknown);
  EXPECT_EQ(messageTypeFromCode(5), MessageType::unknown);
  // An unknown list size is stored as 0 and so comes back as `normal`.
  EXPECT_EQ(code(FolvanListType::unknown), 0);
  EXPECT_EQ(folvanListTypeFromCode(code(FolvanListType::unknown)), FolvanListType::normal);
}

TEST(EntitiesEnums, ContactRoleEntriesAreDecimalCodes) {
  // The whole text has to be a number with a role: "17" is guard, but "17a" is unknown and isn't
  // read as 17 up to the letter. Empty text gives unknown as well, without an error.
  struct Row {
    const char* entry;
    ContactType expected;
  } rows[] = {{"1", ContactType::owner},   {"5", ContactType::buyer},    {"2", ContactType::landlord},
              {"6", ContactType::tenant},  {"17", ContactType::guard},   {"18", ContactType::other},
              {"3", ContactType::unknown}, {"", ContactType::unknown},   {"17a", ContactType::unknown},
              {"x", ContactType::unknown}, {"1000", ContactType::unknown}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.entry);
    EXPECT_EQ(contactTypeFromText(row.entry), row.expected);
  }
}

TEST(EntitiesEnums, AgentAccessBitsTitlesAndMasks) {
  // The rights are single bits that can be added up in a mask. unknown is the exception: 1000 is
  // 512+256+128+64+32+8, so it overlaps the bits of several real rights and can't serve as a mask
  // bit.
  struct Row {
    AgentAccess value;
    int64_t bits;
    const char* title;
  } rows[] = {
      {AgentAccess::add, 2, "ثبت فایل"},
      {AgentAccess::edit, 4, "ویرایش فایل دیگران"},
      {AgentAccess::delete_, 8, "حذف فایل دیگران"},
      {AgentAccess::advancedSearch, 2048, "جستجوی پیشرفته"},
      {AgentAccess::sensitiveInfo, 16, "مشخصات تماس فایل"},
      {AgentAccess::phoneBook, 32, "دفترچه تلفن"},
      {AgentAccess::loginWithDesktop, 64, "ورود با Desktop"},
      {AgentAccess::loginWithAndroid, 128, "ورود با Android"},
      {AgentAccess::loginWithIOS, 256, "ورود با iOS"},
      {AgentAccess::lockDevice, 1024, "ورود با یک دستگاه"},
      {AgentAccess::unknown, 1000, "نا مشخص"},
  };
  // Asserted before the loop, which uses one index for both lists and would run past the shorter
  // one.
  ASSERT_EQ(allAgentAccess().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].title);
    // The order isn't numeric: advancedSearch (2048) comes between delete_ (8) and sensitiveInfo
    // (16). Sorting the list by bit would change what is compared here.
    EXPECT_EQ(allAgentAccess()[i], rows[i].value);  // the order pages list them in
    EXPECT_EQ(code(rows[i].value), rows[i].bits);
    EXPECT_EQ(title(rows[i].value), rows[i].title);
  }
  // The trailing underscore exists because delete is a C++ keyword; the text form leaves it out.
  EXPECT_EQ(toString(AgentAccess::delete_), "AgentAccess.delete");

  // edit is 4, so the mask 6 (4+2) grants it and 2 doesn't. 1023 has all ten lower bits set but
  // not 1024, so lockDevice is refused. A missing mask grants nothing, just like 0.
  struct MaskRow {
    AgentAccess value;
    std::optional<int64_t> mask;
    bool expected;
  } masks[] = {
      {AgentAccess::edit, 4, true},   {AgentAccess::edit, 6, true},         {AgentAccess::edit, 2, false},
      {AgentAccess::add, 0, false},   {AgentAccess::add, std::nullopt, false}, {AgentAccess::advancedSearch, 2048 | 2, true},
      {AgentAccess::lockDevice, 1023, false},
  };
  for (const auto& row : masks) {
    // The -1 only fills the failure message when there is no mask; hasAccess itself receives the
    // empty optional.
    EXPECT_EQ(hasAccess(row.value, row.mask), row.expected) << toString(row.value) << " " << row.mask.value_or(-1);
  }
}

// The title for an unknown agent type is written as one word, while the one for an unknown access
// right has a space in it, so the two texts can't be swapped.
TEST(EntitiesEnums, AgentTypeTitles) {
  EXPECT_EQ(title(AgentType::agent), "مشاور");
  EXPECT_EQ(title(AgentType::secretary), "منشی");
  EXPECT_EQ(title(AgentType::viceManager), "معاون");
  EXPECT_EQ(title(AgentType::unknown), "نامشخص");
}
