/*
 * Feeds JSON notes to a FileNoteDao over a real store and checks what comes back. The fixture
 * signs in an account and saves one agent, and note() builds the smallest JSON the tests save
 * successfully. Each test alters that JSON, passes it to saveFileNote and reads the record back by
 * server id or by file. Saving an id again updates the same note, which the media test relies on.
 * Mistyped input has to throw before anything is stored.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "dao_test_support.h"
#include "local_database/dao/file_note_dao.h"
#include "local_database/entities/file_note.h"
#include "local_database/util/get_members.h"

namespace {

using Json = nlohmann::ordered_json;
using localdb::MessageType;

class FileNotes : public ::testing::Test {
 protected:
  // The account comes first because the agent is built from it. The agent is then saved so that a
  // user_ref of "ag" finds a stored user.
  void SetUp() override {
    account = store.signIn("acc");
    agent = dbtest::agent("ag", account);
    store.users().save(agent);
  }
  localdb::FileNoteDao& dao() { return store.db().getDao<localdb::FileNoteDao>(); }
  // Leaves out type, create, created_at and media_links, so a test that adds one of them sees the
  // effect of that key alone.
  static Json note(const std::string& id, const std::string& file = "file-1", const std::string& author = "acc") {
    return Json{{"_id", id}, {"owner_ref", "acc"}, {"user_ref", author}, {"file_ref", file}, {"message", "سلام"}};
  }
  daotest::Store store;
  localdb::User account, agent;
};

TEST_F(FileNotes, BuildsTheNoteFromItsKeys) {
  struct Case {
    const char* name;
    Json extra;
    MessageType type;
    int64_t created;
  };
  const Case cases[] = {
      {"no type", Json::object(), MessageType::unknown, 0},
      {"image", {{"type", 3}}, MessageType::image, 0},
      {"unknown code", {{"type", 42}}, MessageType::unknown, 0},
      {"created_at only", {{"created_at", 100}}, MessageType::unknown, 100},
      {"create wins over created_at", {{"created_at", 100}, {"create", 200}}, MessageType::unknown, 200},
  };
  // The index of the case becomes part of the id, n-0 to n-4, so no case reads or updates a note
  // saved by an earlier one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json json = note("n-" + std::to_string(&c - cases));  // a server id: no blanks
    json.update(c.extra);
    const auto saved = dao().saveFileNote(json);
    const auto n = *dao().findByServerId(*saved.serverId);
    EXPECT_EQ(n.messageType, c.type);
    EXPECT_EQ(n.createdDate, c.created);
    EXPECT_EQ(n.fileServerId, "file-1");
    EXPECT_EQ(n.message, "سلام");
  }
}

TEST_F(FileNotes, AuthorIsTheAccountOrAnAgent) {
  // A copy is signed in, so the fixture's own agent stays as SetUp left it.
  localdb::User signedAgent = agent;
  dbtest::signIn(store.users(), signedAgent);
  // Written by the owner: linked to the account record even while an agent is signed in.
  EXPECT_EQ(dao().saveFileNote(note("by-owner")).user.targetId(), account.id);
  EXPECT_EQ(dao().saveFileNote(note("by-agent", "file-1", "ag")).user.targetId(), agent.id);
  // An author not stored here leaves the note without one; it is still stored.
  const auto stranger = dao().saveFileNote(note("by-stranger", "file-1", "nobody"));
  // A target id of 0 means the relation points at no user.
  EXPECT_EQ(stranger.user.targetId(), 0);
  EXPECT_TRUE(dao().findByServerId("by-stranger"));
}

TEST_F(FileNotes, NewestFirstAndNeverFromAnotherFile) {
  // File b has the latest time, 5, so it would head the list if notes of file-2 leaked in. Within
  // file-1, c at 3 must come before a at 1, the reverse of the order they were saved in.
  for (auto [id, file, at] : {std::tuple{"a", "file-1", 1}, {"b", "file-2", 5}, {"c", "file-1", 3}}) {
    Json json = note(id, file);
    json["create"] = at;
    dao().saveFileNote(json);
  }
  const auto notes = dao().getFileNotes("file-1");
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].serverId, "c");
  EXPECT_EQ(notes[1].serverId, "a");
  EXPECT_TRUE(dao().getFileNotes("file-3").empty());
  dao().removeFileNote("c");
  EXPECT_EQ(dao().getFileNotes("file-1").size(), 1u);
}

TEST_F(FileNotes, MediaLinksAndTheirRemoval) {
  Json json = note("m");
  json["media_links"] = {"x.jpg", "y.jpg", "x.jpg"};
  dao().saveFileNote(json);
  // One call removes one occurrence, the first: x, y, x becomes y, x.
  dao().removeMedia("m", "x.jpg");
  EXPECT_EQ(dao().findByServerId("m")->documents, (std::vector<std::string>{"y.jpg", "x.jpg"}));
  // An absent link and an unknown note are both ignored without an exception, and the two
  // remaining links stay.
  dao().removeMedia("m", "absent.jpg");
  dao().removeMedia("nobody", "x.jpg");
  EXPECT_EQ(dao().findByServerId("m")->documents->size(), 2u);

  // Without media_links the list stays; an edit's list becomes the note's list.
  dao().saveFileNote(note("m"));
  EXPECT_EQ(dao().findByServerId("m")->documents->size(), 2u);
  // The new list replaces the old one and is not merged with it: y, x becomes z alone.
  json["media_links"] = {"z.jpg"};
  dao().saveFileNote(json);
  EXPECT_EQ(dao().findByServerId("m")->documents, (std::vector<std::string>{"z.jpg"}));
}

TEST_F(FileNotes, MistypedKeysFailAndSyncFormsDoNotStore) {
  // One key is erased per round from a fresh note, so each of the three is shown to be required by
  // itself.
  for (const char* key : {"_id", "owner_ref", "user_ref"}) {
    Json json = note("bad");
    json.erase(key);
    EXPECT_THROW(dao().saveFileNote(json), localdb::JsonTypeError) << key;
  }
  Json json = note("bad");
  // A number written as a string is refused, not converted.
  json["create"] = "5";
  EXPECT_THROW(dao().saveFileNote(json), localdb::JsonTypeError);
  json = note("bad");
  json["media_links"] = {1};
  EXPECT_THROW(dao().saveFileNote(json), localdb::JsonTypeError);
  // One look-up covers all five failed saves above, since they share the id "bad".
  EXPECT_FALSE(dao().findByServerId("bad"));

  dao().saveFileNoteSync(note("s1"));
  dao().initialSave(note("s2"));
  EXPECT_FALSE(dao().findByServerId("s1"));
  EXPECT_FALSE(dao().findByServerId("s2"));
}

}  // namespace
