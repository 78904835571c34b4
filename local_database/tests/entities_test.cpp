/*
 * Checks the entity classes in memory, without opening a store: the values a new object starts
 * with, the mapping between stored integer codes and enums, the equality rules, and the text and
 * JSON forms. Each test builds its own objects, so the tests share no state and can run in any
 * order. Several checks depend on an absent optional being distinct from one that holds zero or an
 * empty text. Expected texts are compared character for character, so changes in spacing, key
 * order or number format show up here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "local_database/entities/entities.h"

using namespace localdb;

TEST(Entities, NewFileHasDefaultsAndNothingElse) {
  File file;
  EXPECT_EQ(file.id, 0);
  // The braces form a single list, which compiles only while all these members share one type.
  for (int64_t value : {file.tradeType, file.propertyType, file.date, file.editDate, file.viewCount, file.label,
                        file.autoCode}) {
    EXPECT_EQ(value, 0);
  }
  EXPECT_FALSE(file.isPrivate);
  EXPECT_FALSE(file.draft);
  EXPECT_FALSE(file.recycleBin);
  // Chaining with || asks whether a value is present, not what it is: a serverId holding an empty
  // text would count as set and fail here.
  EXPECT_FALSE(file.serverId || file.createDate || file.manualCode || file.description || file.address ||
               file.cover || file.districtNames || file.hashtagNames || file.customerName || file.customerMobile);
  EXPECT_FALSE(file.pin || file.notSeen || file.documents || file.hashtags || file.districts || file.toggles ||
               file.documentsMetadata);
  EXPECT_FALSE(file.area || file.home || file.price1 || file.price2 || file.price3 || file.price4 || file.loan ||
               file.room || file.totalPrice || file.matchCount);
  EXPECT_FALSE(file.adStatus);
  EXPECT_FALSE(file.dbAdStatus());
  // The holders point to different entity types, so they are visited through pointers to their
  // common base. A target id of 0 means that no target is set.
  for (const objectstore::ToOneBase* holder : std::initializer_list<const objectstore::ToOneBase*>{
           &file.user, &file.agent, &file.customer, &file.guard, &file.location, &file.info, &file.meter,
           &file.tenant, &file.visit, &file.city}) {
    EXPECT_EQ(holder->targetId(), 0);
  }
  EXPECT_TRUE(file.notes.empty());
  EXPECT_TRUE(file.toggleCache.empty());
}

TEST(Entities, NewRecordsOfTheOtherEntitiesHaveTheirDefaults) {
  Settings settings;
  EXPECT_EQ(settings.wallpaper, 17);
  EXPECT_EQ(settings.numOfWallpapers, 18);
  EXPECT_EQ(settings.wallpaperColor, 1);
  EXPECT_EQ(settings.chatColor, 0);
  EXPECT_TRUE(settings.openStartingDoor && settings.oldFiles && settings.fileColor);
  EXPECT_FALSE(settings.locked || settings.canUnlockUsingFingerprint || settings.largeFileItems ||
               settings.voiceCommand);
  EXPECT_FALSE(settings.lockPassword || settings.autoLockTime || settings.folvanListType);

  User user;
  EXPECT_EQ(user.status, 1);
  EXPECT_EQ(user.updatedDate, 0);
  // The optional must be present and hold zero; an empty one would fail.
  EXPECT_EQ(user.email_verified, std::optional<int64_t>(0));
  EXPECT_FALSE(user.current || user.loggedIn || user.syncData || user.sms_active || user.checked);
  EXPECT_FALSE(user.identityVerified || user.access || user.agentType || user.userType || user.accessToken);

  FileItemTemplate design;
  EXPECT_EQ(design.shade50, "#e3f2fd");
  EXPECT_EQ(design.shade500, "#2196f3");
  EXPECT_EQ(design.shade900, "#0d47a1");
  EXPECT_EQ(design.textColor, "#000000");
  EXPECT_EQ(design.titleColor, "#626365");
  EXPECT_EQ(design.titleTextSize, 14);
  EXPECT_EQ(design.valueTextSize, 16);
  EXPECT_EQ(design.cornerRadius, 10);
  EXPECT_FALSE(design.isRow);
  EXPECT_TRUE(design.marquee);

  Wallpapers wallpaper;
  EXPECT_EQ(wallpaper.type, 1);
  EXPECT_EQ(wallpaper.width, 500);
  EXPECT_EQ(wallpaper.height, 500);
  EXPECT_FALSE(wallpaper.active);

  Folvan folvan;
  EXPECT_FALSE(folvan.orderField || folvan.orderType || folvan.access || folvan.notSeenCount);
  EXPECT_FALSE(folvan.checked || folvan.broken);

  ScrollPosition scroll;
  EXPECT_EQ(scroll.position, 0.0);
  EXPECT_FALSE(scroll.entityId || scroll.entityType);

  Task task;
  EXPECT_EQ(task.create, 0);
  EXPECT_FALSE(task.isDone || task.endDate);
}

TEST(Entities, DbSettersMapCodesAndGettersGiveThemBack) {
  File file;
  // Code 7 has no enum value, so it becomes unknown, which is given back as 1000: the 7 itself is
  // lost. Code 2 maps to edited, and null clears the status instead of turning it into unknown.
  file.setDbAdStatus(7);
  EXPECT_EQ(file.adStatus, AdStatus::unknown);
  EXPECT_EQ(file.dbAdStatus(), 1000);
  file.setDbAdStatus(2);
  EXPECT_EQ(file.adStatus, AdStatus::edited);
  file.setDbAdStatus(std::nullopt);
  EXPECT_FALSE(file.adStatus);
  EXPECT_FALSE(file.dbAdStatus());

  User user;
  // Zero is a real code here and gives agent, so it must not be handled as a missing value. For
  // the user type, 300 is not recognised and comes back as 1000, while 100 gives user.
  user.setDbAgentType(0);
  EXPECT_EQ(user.agentType, AgentType::agent);
  user.setDbUserType(300);
  EXPECT_EQ(user.dbUserType(), 1000);
  user.setDbUserType(100);
  EXPECT_EQ(user.userType, UserType::user);

  Settings settings;
  // Here unknown does not survive the trip: whatever code the getter gives for it, the setter
  // turns that code into normal.
  settings.folvanListType = FolvanListType::unknown;
  settings.setDbFolvanListType(settings.dbFolvanListType());
  EXPECT_EQ(settings.folvanListType, FolvanListType::normal);

  ScrollPosition scroll;
  scroll.setDbEntityType(1);
  EXPECT_EQ(scroll.entityType, ScrollEntityType::chat);
  scroll.setDbEntityType(5);
  EXPECT_EQ(scroll.dbEntityType(), 1000);

  MatchTag tag;
  // Codes on both sides of the accepted ones are tried: zero, a negative, and 4, which is one
  // above the 3 that gives partPaid.
  for (int64_t stored : {0LL, 4LL, -3LL}) {
    tag.setDbTag(stored);
    EXPECT_EQ(tag.tag, MatchTagType::unknown);
  }
  tag.setDbTag(3);
  EXPECT_EQ(tag.tag, MatchTagType::partPaid);

  FileNote note;
  note.setDbMessageType(4);
  EXPECT_EQ(note.messageType, MessageType::video);
  note.setDbMessageType(5);
  EXPECT_EQ(note.dbMessageType(), 1000);

  Contact contact;
  EXPECT_TRUE(contact.types().empty());
  // Each text is mapped in its place: "17" gives guard, "3" gives unknown and "1" gives owner. The
  // unrecognised entry is kept, so the result has the length and order of typeList.
  contact.typeList = std::vector<std::string>{"17", "3", "1"};
  EXPECT_EQ(contact.types(), (std::vector<ContactType>{ContactType::guard, ContactType::unknown, ContactType::owner}));
}

// A match needs both server ids to be present, non-empty and the same. Local ids 1 and 2 do not
// get in the way when both server ids are "s1", while two nulls or two empty texts do not match.
TEST(Entities, FileEqualityNeedsEqualNonEmptyServerIds) {
  auto file = [](std::optional<std::string> serverId, int64_t id = 0) {
    File f;
    f.serverId = std::move(serverId);
    f.id = id;
    return f;
  };
  struct Row {
    File a;
    File b;
    bool equals;
  } rows[] = {
      {file("s1"), file("s1"), true},
      {file("s1", 1), file("s1", 2), true},
      {file("s1"), file("s2"), false},
      {file(std::nullopt), file(std::nullopt), false},
      {file(""), file(""), false},
      {file("s1"), file(std::nullopt), false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.a.equals(row.b), row.equals) << row.a.serverId.value_or("null");
    // The comparison is repeated the other way round, since the result must not depend on which
    // file is asked.
    EXPECT_EQ(row.b.equals(row.a), row.equals);
  }
  File unsaved;
  EXPECT_FALSE(unsaved.equals(unsaved));  // the file equality is not reflexive without a server id
}

TEST(Entities, UnsavedFilesAreStillFoundAndRemovedInContainers) {
  std::vector<File> files(3);
  files[0].id = 7;
  files[2].serverId = "s";
  // A stored file is found by its local id, an unsaved one by identity.
  File copyOfStored;
  copyOfStored.id = 7;
  // The copy shares only the local id 7 with the first element, and that is enough for a match at
  // index 0.
  EXPECT_EQ(std::find(files.begin(), files.end(), copyOfStored) - files.begin(), 0);
  EXPECT_TRUE(files[1] == files[1]);
  const File& unsaved = files[1];
  // The unsaved file and the one with server id "s" both have local id 0, yet only the unsaved one
  // may match. Taking two zero ids as equal would raise the count to 2.
  auto count = std::count_if(files.begin(), files.end(), [&](const File& f) { return f == unsaved; });
  EXPECT_EQ(count, 1);
  // One element goes, the unsaved file, which leaves the file with id 7 and the one with server id
  // "s".
  std::erase_if(files, [&](const File& f) { return &f == &files[1] || f == files[1]; });
  EXPECT_EQ(files.size(), 2u);
  // Two distinct unsaved files without server ids stay apart.
  File a, b;
  EXPECT_FALSE(a == b);
}

TEST(Entities, EqualityOfUsersBindersDistrictsHashtagsAndToggles) {
  // For users the local id decides: two users with id 5 are equal although their server ids
  // differ.
  User u1, u2;
  u1.id = 5;
  u2.id = 5;
  u1.serverId = "a";
  u2.serverId = "b";
  EXPECT_TRUE(u1 == u2);
  User u3;
  u3.id = 6;
  u3.serverId = "a";
  EXPECT_FALSE(u1 == u3);  // same server id, other local id

  // For folvans an equal local id is not enough: with id 3 on both sides, the differing server ids
  // "x" and "y" still make them unequal.
  Folvan f1, f2;
  f1.id = f2.id = 3;
  EXPECT_TRUE(f1 == f2);  // two absent server ids are equal
  f1.serverId = "x";
  f2.serverId = "y";
  EXPECT_FALSE(f1 == f2);

  // Districts with the same server id are equal whatever their titles.
  District d1, d2;
  d1.serverId = d2.serverId = "d";
  d1.title = "one";
  d2.title = "two";
  EXPECT_TRUE(d1 == d2);
  Hashtag h1, h2;
  h1.serverId = "h";
  h2.serverId = "g";
  EXPECT_FALSE(h1 == h2);
  // Checked at compile time: the build stops if the two types ever become comparable with each
  // other under the standard concept.
  static_assert(!std::equality_comparable_with<District, Hashtag>);

  // The key and parentKey together identify a toggle, so the title set on one side only makes no
  // difference.
  FormToggle t1, t2;
  t1.key = t2.key = 3;
  t1.parentKey = t2.parentKey = "property";
  t1.title = "a";
  EXPECT_TRUE(t1 == t2);
  t2.parentKey = "other";
  EXPECT_FALSE(t1 == t2);
}

// With trade 2 in the price group, price_1, price_2 and total_price get fixed texts in place of
// the stored ones, and trade 10 gives the same text as 2 for price_1. Trade 6 has a different text
// for price_1 but shares the one for total_price. Trade 7 replaces price_2 even in the info group.
// Where no fixed text applies, trade 1 takes title and trade 5 takes requestTitle.
TEST(Entities, FormInputTitleDependsOnTrade) {
  auto input = [](const char* parentKey, const char* key, std::optional<std::string> title,
                  std::optional<std::string> requestTitle) {
    FormInput in;
    in.parentKey = parentKey;
    in.key = key;
    in.title = std::move(title);
    in.requestTitle = std::move(requestTitle);
    return in;
  };
  struct Row {
    FormInput in;
    int64_t trade;
    const char* expected;
  } rows[] = {
      {input("price", "price_1", "T", "R"), 2, "مبلغ رهن"},
      {input("price", "price_1", "T", "R"), 10, "مبلغ رهن"},  // archived rent
      {input("price", "price_2", "T", "R"), 2, "مبلغ اجاره"},
      {input("price", "total_price", "T", "R"), 2, "اجاره کل"},
      {input("price", "price_1", "T", "R"), 6, "سقف مبلغ رهن"},
      {input("price", "price_2", "T", "R"), 14, "سقف مبلغ اجاره"},
      {input("price", "total_price", "T", "R"), 6, "اجاره کل"},
      {input("info", "price_2", "T", "R"), 7, "سقف مبلغ مشارکت"},
      {input("info", "price_1", "T", "R"), 2, "T"},  // not the price group
      {input("price", "price_3", "T", "R"), 2, "T"},
      {input("price", "price_1", "T", "R"), 1, "T"},
      {input("price", "price_1", "T", "R"), 5, "R"},
      {input("info", "area", std::nullopt, "R"), 1, ""},
      {input("info", "area", "T", std::nullopt), 8, ""},
      {input("info", "area", "T", "R"), 12, "T"},  // archived partnership offer
  };
  // A missing text is not replaced by its counterpart: trade 1 with only "R" set gives an empty
  // title, and so does trade 8 with only "T" set.
  for (const auto& row : rows) {
    EXPECT_EQ(row.in.getTitle(row.trade), row.expected) << *row.in.key << " trade " << row.trade;
  }
  EXPECT_EQ(input("price", "price_1", "قیمت", std::nullopt).toString(), "price.price_1 ==> قیمت");
}

TEST(Entities, TextForms) {
  District district;
  district.title = "ونک";
  district.serverId = "d1";
  EXPECT_EQ(district.toString(), "district ==> ونک(d1)");

  Location location;
  location.id = 3;
  location.lat = 35.7;
  location.lng = 51.0;
  // Whole numbers keep a decimal, so 51 is written as 51.0, and missing coordinates are written as
  // null.
  EXPECT_EQ(location.toString(), "{lat: 35.7, lng: 51.0, id: 3}");
  EXPECT_EQ(Location().toString(), "{lat: null, lng: null, id: 0}");
  location.lat = 1.5e-7;
  location.lng = -1e21;
  // Very small and very large values use an exponent without zero padding: 1.5e-7, not the 1.5e-07
  // that printf would give.
  EXPECT_EQ(location.toString(), "{lat: 1.5e-7, lng: -1e+21, id: 3}");
}

TEST(Entities, FileNoteJsonKeepsKeyOrderAndLeavesOutAbsentMembers) {
  FileNote note;
  note.id = 4;
  note.createdDate = 1700000000000;
  // Even a bare note writes three members, with message_type 1 as its default; the absent ones are
  // left out, not written as null.
  EXPECT_EQ(note.toJson().dump(), R"({"id":4,"created_date":1700000000000,"message_type":1})");

  note.messageType = MessageType::voice;
  note.serverId = "n1";
  note.message = "سلام";
  note.fileServerId = "f1";
  auto author = std::make_shared<User>();
  author->id = 9;
  note.user.setTarget(author);
  // An empty list is still present, so documents must appear as an empty array.
  note.documents = std::vector<std::string>{};
  note.repliedTo = "n0";
  const auto json = note.toJson();
  std::vector<std::string> keys;
  for (const auto& item : json.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "created_date", "message_type", "server_id", "message", "file_id",
                                            "user_id", "documents", "replied_to"}));
  EXPECT_EQ(json["message_type"], 2);
  // user_id is the local id of the target set on the holder, 9 here.
  EXPECT_EQ(json["user_id"], 9);
  EXPECT_TRUE(json["documents"].is_array());
  EXPECT_EQ(json["message"], "سلام");
}

TEST(Entities, ShelvesTextIsItsJson) {
  Shelves shelf;
  shelf.id = 2;
  shelf.title = "قفسه";
  shelf.position = 3;
  // Unlike a note, a shelf writes its absent members as null, so the set of keys stays the same.
  EXPECT_EQ(shelf.toString(),
            R"({"id":2,"server_id":null,"title":"قفسه","type":null,"banner_color":null,"user":null,"access":null,"position":3})");
  auto owner = std::make_shared<User>();
  owner->fullName = "مدیر";
  shelf.user.setTarget(owner);
  shelf.access = std::vector<std::string>{"a1"};
  shelf.type = 1;
  // The user member carries the owner's fullName, not an id.
  EXPECT_EQ(nlohmann::ordered_json::parse(shelf.toString())["user"], "مدیر");
  EXPECT_EQ(nlohmann::ordered_json::parse(shelf.toString())["access"][0], "a1");
}
