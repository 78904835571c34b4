// Applying a synchronisation delta twice gives the same store as applying it once:
// a table of deltas that once broke this, then generated ones. The store is compared
// whole, read with LMDB itself: every record of every entity and every pair of every
// to-many relation, with each reference to another record replaced by that record's
// content (a record replaced under a new local id is the same record).

#include <gtest/gtest.h>
#include <lmdb.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "dao_file_records_fixture.h"
#include "local_database/api/initial_db_api.h"
#include "local_database/dao/file_note_dao.h"
#include "local_database/dao/folvan_dao.h"
#include "local_database/dao/shelves_dao.h"
#include "local_database/model/model.h"

namespace {

using filerecords::FileRecordsTest;
using filerecords::record;
using localdb::InitialDbApi;
using Json = nlohmann::ordered_json;

// Entity or relation name to the sorted contents of its records or pairs.
using Dump = std::map<std::string, std::vector<std::string>>;

// The content of stored records, local ids left out and references followed.
class Contents {
 public:
  // Keeps a reference only, so the model has to outlive this object; dump passes a static one.
  explicit Contents(const objectstore::Model& model) : model_(model) {}
  // The records of one entity table, checksum cut off.
  std::map<int64_t, std::string>& table(uint32_t entityId) { return records_[entityId]; }

  // Writes a record as its entity name and "property=value;" pairs. Depth is the number of
  // references still to be followed and falls by one at each step, so records that refer to each
  // other in a circle cannot recurse for ever.
  std::string of(uint32_t entityId, int64_t id, int depth) const {
    // An unset reference gives "none", while an id with no record behind it gives "missing", so a
    // dangling link shows up as a difference.
    if (id == 0) return "none";
    const objectstore::ModelEntity* e = model_.entity(entityId);
    auto table = records_.find(entityId);
    if (!e || table == records_.end() || !table->second.count(id)) return "missing";
    const std::string& bytes = table->second.at(id);
    const objectstore::detail::RecordView r(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::string out = e->name + "{";
    for (const auto& p : e->properties) {
      // Relies on the model listing the id first in each entity. In another place it would enter
      // the text, and a record stored again under a new id would look changed.
      if (&p == &e->properties.front()) continue;  // the local id
      // Property ids start at 1 and slots at 0, so property 3 is read from slot 2.
      const uint32_t slot = p.id.id - 1;
      out += p.name + "=";
      // An absent value is written as null, which keeps it apart from an empty text, a zero or
      // false.
      if (!r.has(slot)) {
        out += "null;";
        continue;
      }
      switch (p.type) {
        case objectstore::PropertyType::Relation: {
          const auto* target = model_.entity(p.targetEntity);
          // From depth 2, the records referred to are written out, and so are those they refer to
          // in turn; references beyond that appear merely as "set" or "none".
          out += depth > 0 && target ? of(target->id.id, *r.getLong(slot), depth - 1)
                                     : (*r.getLong(slot) ? "set" : "none");
          break;
        }
        case objectstore::PropertyType::Long:
          out += std::to_string(*r.getLong(slot));
          break;
        case objectstore::PropertyType::Bool:
          out += *r.getBool(slot) ? "true" : "false";
          break;
        case objectstore::PropertyType::Double:
          out += std::to_string(*r.getDouble(slot));
          break;
        case objectstore::PropertyType::String:
          // The quotes keep a stored text such as none or null apart from the bare markers above.
          out += "'" + std::string(*r.getString(slot)) + "'";
          break;
        case objectstore::PropertyType::StringVector:
        {
          const std::vector<std::string> items = *r.getStringList(slot);
          for (const auto& item : items) out += "'" + item + "',";
        }
          break;
      }
      out += ";";
    }
    return out + "}";
  }

 private:
  const objectstore::Model& model_;
  std::map<uint32_t, std::map<int64_t, std::string>> records_;
};

// Reads eight bytes, most significant first, as the ids of relation pairs are stored: six zero
// bytes followed by 01 02 give 258. The caller must supply at least eight bytes.
int64_t bigEndian(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | b[i];
  return static_cast<int64_t>(v);
}

// Puts in all the list keys as empty arrays and then lets edit fill those it needs, so that a case
// names just what it is about. The account is not a list and is absent unless edit adds it.
Json repeatDelta(int64_t timestamp, const std::function<void(Json&)>& edit) {
  Json data = Json::object();
  for (const char* key : {"agent", "contact", "district", "hashtag", "folvan", "unseen", "shelf",
                          "note", "task", "properties", "activity"})
    data[key] = Json::array();
  edit(data);
  return Json{{"data", data}, {"timestamp", timestamp}};
}

// The mobile is built from the id, so different agents do not share a number. An empty id, as in
// the first case of the table, still gives a well-formed document.
Json repeatAgentLink(const std::string& id, int64_t status) {
  return Json{{"agent_ref", {{"_id", id}, {"mobile", "0912" + id}, {"name_family", "عامل " + id}}},
              {"access", 3},
              {"type", 1},
              {"status", {{"type", status}}}};
}

// The shape of a deletion: the id and the mark, with none of the record's other fields.
Json die(const std::string& id) { return Json{{"_id", id}, {"die", true}}; }

// The colour is also the value of the one filter, so a binder created again with another colour
// differs in its filter record too. A filter left behind by the old binder then shows in the dump.
Json binder(const std::string& id, int64_t color) {
  return Json{{"_id", id},
              {"color", color},
              {"trade_ref", 1},
              {"property_ref", 50},
              {"filter", Json::array({{{"key", "room"}, {"value", {{"value_1", color}}}}})}};
}

class SyncRepeatTest : public FileRecordsTest {
 protected:
  // What one application did: whether it threw, and the whole store afterwards.
  struct Applied {
    bool failed = false;
    Dump dump;
  };

  // A refused delta is a valid outcome, not a test failure. The store is dumped in that case as
  // well, because a delta that fails must leave the same contents both times.
  Applied apply(const Json& d) {
    Applied out;
    try {
      InitialDbApi(db()).sync(d);
    } catch (const std::exception&) {
      out.failed = true;
    }
    out.dump = dump();
    return out;
  }

  // Reads the closed store with LMDB itself, then opens it again.
  Dump dump() {
    // Built once and shared by all dumps; static also because Contents refers to it instead of
    // copying it.
    static const objectstore::Model model = localdb::getObjectBoxModel(nullptr).model();
    // LMDB must not have the same environment open twice in one process, so the store lets go of
    // it before it is opened here by path.
    db().openCloseStore(false);
    Contents contents(model);
    // Pairs are gathered first and written out later, since the text of a pair needs the records
    // at both ends and their tables may not have been read yet.
    std::map<uint32_t, std::vector<std::pair<int64_t, int64_t>>> pairs;
    const std::string path = (db().dataDirectory() + QStringLiteral("/obx")).toStdString();
    MDB_env* env = nullptr;
    mdb_env_create(&env);
    // Has to be set before the environment is opened; named databases cannot be opened without it.
    mdb_env_set_maxdbs(env, 512);
    EXPECT_EQ(mdb_env_open(env, path.c_str(), MDB_RDONLY, 0600), 0);
    MDB_txn* txn = nullptr;
    EXPECT_EQ(mdb_txn_begin(env, nullptr, MDB_RDONLY, &txn), 0);
    MDB_dbi main = 0;
    // The unnamed database holds the names of the named ones as its keys, which is how the tables
    // are found below.
    mdb_dbi_open(txn, nullptr, 0, &main);
    // Copies all rows out, because the memory LMDB hands back is valid no longer than the
    // transaction. Stepping with MDB_NEXT also visits the further values of a repeated key, so an
    // owner with three targets gives three rows.
    auto entries = [&](MDB_dbi dbi) {
      std::vector<std::pair<std::string, std::string>> rows;
      MDB_cursor* cursor = nullptr;
      mdb_cursor_open(txn, dbi, &cursor);
      MDB_val k, v;
      for (int rc = mdb_cursor_get(cursor, &k, &v, MDB_FIRST); rc == 0;
           rc = mdb_cursor_get(cursor, &k, &v, MDB_NEXT)) {
        rows.emplace_back(std::string(static_cast<const char*>(k.mv_data), k.mv_size),
                          std::string(static_cast<const char*>(v.mv_data), v.mv_size));
      }
      mdb_cursor_close(cursor);
      return rows;
    };
    // Entities ("e" and the id) and the forward side of relations ("r"); the indexes
    // and the backward sides follow from them.
    for (const auto& [name, unused] : entries(main)) {
      if (name.empty() || (name[0] != 'e' && name[0] != 'r')) continue;
      // The rest of the name is the number of the entity or relation: "e12" is entity 12.
      const uint32_t id = static_cast<uint32_t>(std::stoul(name.substr(1)));
      MDB_dbi dbi = 0;
      // Entity tables have integer keys with one record each, while relation tables hold several
      // values of fixed size under one owner. A table that cannot be opened is passed over.
      if (mdb_dbi_open(txn, name.c_str(), name[0] == 'e' ? MDB_INTEGERKEY : MDB_DUPSORT | MDB_DUPFIXED, &dbi))
        continue;
      for (const auto& [k, v] : entries(dbi)) {
        if (name[0] == 'r') {
          pairs[id].emplace_back(bigEndian(k.data()), bigEndian(v.data()));
        } else {
          int64_t key = 0;
          // Entity keys are integers in the machine's own byte order, so they are copied as they
          // are, unlike the ids of the pairs above.
          std::memcpy(&key, k.data(), 8);
          // The last four bytes are not part of the record and must not reach the reader of its
          // slots.
          contents.table(id)[key] = v.substr(0, v.size() - 4);
        }
      }
    }
    // Nothing was written, so there is nothing to commit. The transaction has to end before the
    // environment closes, and that before the store opens again.
    mdb_txn_abort(txn);
    mdb_env_close(env);
    db().openCloseStore(true);

    Dump out;
    // Goes by the model rather than by the tables found, so that an entity without records still
    // has an entry and an emptied table compares as an empty list.
    for (const auto& e : model.entities) {
      std::vector<std::string>& rows = out[e.name];
      for (const auto& [id, unused] : contents.table(e.id.id)) rows.push_back(contents.of(e.id.id, id, 2));
      // Rows come in order of local id, and a record stored again may get a new one. Sorting by
      // content removes that difference.
      std::sort(rows.begin(), rows.end());
      for (const auto& r : e.relations) {
        std::vector<std::string>& links = out[e.name + "." + r.name];
        // A pair is written with both ends one reference deep. Sorting drops the order of the
        // links, but the order of binders on a shelf is still compared, through the position
        // records.
        for (const auto& [owner, target] : pairs[r.id.id])
          links.push_back(contents.of(e.id.id, owner, 1) + " -> " + contents.of(r.targetEntity.id, target, 1));
        std::sort(links.begin(), links.end());
      }
    }
    return out;
  }

  // The tables that differ, for the failure message.
  static std::string differences(const Dump& a, const Dump& b) {
    std::string out;
    for (const auto& [name, rows] : a) {
      auto it = b.find(name);
      if (it == b.end() || it->second != rows) {
        out += name + " (" + std::to_string(rows.size()) + " then " +
               std::to_string(it == b.end() ? 0 : it->second.size()) + " entries) ";
        if (it == b.end()) continue;
        // Stops at the shorter list. If one is the beginning of the other, no row is shown and the
        // sizes alone tell of the difference.
        for (std::size_t i = 0; i < std::min(rows.size(), it->second.size()); ++i) {
          if (rows[i] != it->second[i]) {
            out += "\n  once:  " + rows[i] + "\n  twice: " + it->second[i] + "\n";
            break;
          }
        }
      }
    }
    // The loop above goes by the names in the first dump, so names found just in the second are
    // picked up here.
    for (const auto& [name, rows] : b)
      if (!a.count(name)) out += name + " (new) ";
    return out;
  }

  // Works on the store as it stands and leaves the delta applied, so later calls in a test build
  // on earlier ones. The trace carries the whole delta, so a failing one can be read from the
  // message.
  void expectRepeatable(const Json& d, const std::string& name) {
    SCOPED_TRACE(name + ": " + d.dump());
    const Applied once = apply(d);
    const Applied twice = apply(d);
    EXPECT_EQ(once.failed, twice.failed);
    // Compared inside EXPECT_TRUE so that a failure prints the short list of differences and not
    // two whole stores.
    EXPECT_TRUE(once.dump == twice.dump) << "tables changed by the second application: "
                                         << differences(once.dump, twice.dump);
  }
};

TEST_F(SyncRepeatTest, DeltasThatOnceChangedTheStoreAgainAreRepeatable) {
  // A file whose tag names f-gone, which is not stored at that point of the list.
  Json tagsGone = record("full");
  tagsGone["tag_file"] = Json::array({Json{{"file_ref", "f-gone"}, {"status", 1}}});
  Json gone = record("minimal");
  gone["_id"] = "f-gone";
  // The note id stays the same whatever the file, so applying it for a second file moves the note
  // instead of adding one.
  auto noteOn = [](const std::string& file) {
    return Json{{"_id", "n-moved"}, {"owner_ref", "m1"}, {"user_ref", "m1"}, {"file_ref", file}, {"message", "x"}};
  };
  // Looks up both records afresh, since a file removed and stored again may have another local id,
  // and checks the link from the file's side.
  auto holdsMovedNote = [&](const std::string& file) {
    const auto f = dao().findByServerId(file);
    const auto note = db().getDao<localdb::FileNoteDao>().findByServerId("n-moved");
    return f && note && f->notes.indexOfId(note->id) >= 0;
  };
  // Has an id of its own so that it is stored beside the other files, and a tag with a status but
  // no file_ref.
  Json noRef = record("minimal");
  noRef["_id"] = "f-tag";
  noRef["trade_ref"] = 5;
  noRef["tag_file"] = Json::array({Json{{"status", 1}}});
  // The check runs after both applications. All cases share one store and run in table order, so
  // their counts rest on what the earlier rows left.
  struct Case {
    const char* name;
    Json delta;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"an agent with an empty id is refused",
       repeatDelta(10, [](Json& d) { d["agent"] = Json::array({repeatAgentLink("", 1)}); }),
       [&] { EXPECT_EQ(count<localdb::User>(), 3u); }},
      {"an account with an empty id is refused",
       repeatDelta(11, [](Json& d) { d["account"] = Json{{"_id", ""}, {"mobile", "0912"}}; }),
       [&] { EXPECT_EQ(count<localdb::User>(), 3u); }},
      {"a match tag without the other file",
       repeatDelta(12, [&](Json& d) { d["properties"] = Json::array({noRef}); }),
       [&] { EXPECT_EQ(count<localdb::MatchTag>(), 1u); }},
      {"a new hashtag without a title",
       repeatDelta(13, [](Json& d) { d["hashtag"] = Json::array({Json{{"_id", "h-untitled"}}}); }),
       [&] { EXPECT_TRUE(db().getDao<localdb::HashtagDao>().findByServerId(std::string("h-untitled"))); }},
      {"a binder created and deleted in one delta",
       repeatDelta(14, [](Json& d) { d["folvan"] = Json::array({binder("b-gone", 2), die("b-gone")}); }),
       [&] {
         // Zero is right because no earlier row leaves a binder; the next row does leave one, so
         // the two cannot change places.
         EXPECT_EQ(count<localdb::Folvan>(), 0u);
         EXPECT_EQ(count<localdb::FolvanFilter>(), 0u) << "no filter names a missing binder";
       }},
      {"a deletion and a new record under one id in one list",
       repeatDelta(15,
             [](Json& d) {
               d["contact"] = Json::array({die("k-guard"), Json{{"_id", "k-guard"}, {"name_family", "تازه"}}});
               d["district"] = Json::array({die("d-north"), Json{{"_id", "d-north"}, {"title", "شمال تازه"}}});
               // Created, deleted and created again: the last entry decides, so the binder must
               // exist at the end. The other lists here follow the same rule.
               d["folvan"] = Json::array({binder("b-kept", 3), die("b-kept"), binder("b-kept", 4)});
               d["properties"] = Json::array({record("minimal"), die("f-min"), record("minimal")});
             }),
       [&] {
         EXPECT_TRUE(contacts().findByServerId("k-guard"));
         EXPECT_TRUE(db().getDao<localdb::DistrictDao>().findByServerId(std::string("d-north")));
         EXPECT_TRUE(db().getDao<localdb::FolvanDao>().findByServerId("b-kept"));
         EXPECT_TRUE(dao().findByServerId("f-min"));
       }},
      {"a file removed that is not stored, named by another file's tag, and then stored",
       repeatDelta(17, [&](Json& d) { d["properties"] = Json::array({tagsGone, die("f-gone"), gone}); }),
       [&] {
         // Looks at both sides of the tag. The first time f-gone is unknown when its removal is
         // read, the second time it is stored; in both cases the tag naming it has to go, and
         // storing f-gone afterwards must not bring it back.
         EXPECT_EQ(dao().getQuery<localdb::MatchTag>(localdb::MatchTag_.requestFileId.equals("f-gone") |
                                                     localdb::MatchTag_.propertyFileId.equals("f-gone"))
                       .build()
                       .count(),
                   0u)
             << "the removal took the tag naming it";
       }},
      {"a note on a file",
       repeatDelta(18,
             [&](Json& d) {
               // Puts the note on f-full, from where the next case moves it; that case depends on
               // this one having run.
               d["properties"] = Json::array({record("full")});
               d["activity"] = Json::array({noteOn("f-full")});
             }),
       [&] { EXPECT_TRUE(holdsMovedNote("f-full")); }},
      {"the note moved to a file removed and stored again",
       repeatDelta(19,
             [&](Json& d) {
               // An earlier case already stored f-min, so this removal has a file to remove both
               // times. The note has to end up on the newly stored file, not on the one removed.
               d["properties"] = Json::array({die("f-min"), record("minimal")});
               d["activity"] = Json::array({noteOn("f-min")});
             }),
       [&] {
         EXPECT_TRUE(holdsMovedNote("f-min"));
         EXPECT_FALSE(holdsMovedNote("f-full")) << "the note left the file it was on";
       }},
      {"a file without its optional texts",
       repeatDelta(16, [](Json& d) { d["properties"] = Json::array({record("minimal")}); }),
       [&] {
         const auto f = dao().findByServerId("f-min");
         ASSERT_TRUE(f);
         // The values must be absent, not empty texts: an optional holding an empty string would
         // fail here.
         EXPECT_FALSE(f->description);
         EXPECT_FALSE(f->address);
         EXPECT_FALSE(f->customerName);
       }},
  };
  for (const Case& c : cases) {
    expectRepeatable(c.delta, c.name);
    SCOPED_TRACE(c.name);
    c.check();
  }
}

// A binder removed and created again in one delta stands where it stood on a shelf that lists
// it, however often the delta is applied: it used to come first the first time (the shelf's
// other binder was new to it too) and last the second.
TEST_F(SyncRepeatTest, ABinderCreatedAgainKeepsItsPlaceOnItsShelf) {
  // The start: s1 holds b1 and b3, and b2 exists but stands on no shelf.
  InitialDbApi(db()).sync(repeatDelta(20, [](Json& d) {
    d["folvan"] = Json::array({binder("b1", 1), binder("b2", 2), binder("b3", 3)});
    d["shelf"] = Json::array({Json{{"_id", "s1"}, {"folvan", {"b1", "b3"}}}});
  }));
  // Compared with the start, b1 leaves the shelf, b3 is replaced by a new record and b2 joins. The
  // second time, both listed binders are already on the shelf, and the order must still come out
  // as b3, b2.
  const Json again = repeatDelta(21, [](Json& d) {
    d["folvan"] = Json::array({die("b3"), binder("b3", 4)});
    d["shelf"] = Json::array({Json{{"_id", "s1"}, {"folvan", {"b3", "b2"}}}});
  });
  expectRepeatable(again, "a binder removed and created again on its shelf");
  const auto shelf = db().getDao<localdb::ShelvesDao>().findByServerId("s1");
  ASSERT_TRUE(shelf);
  std::vector<std::string> order;
  for (const auto& f : db().getDao<localdb::FolvanDao>().orderByPosition(shelf->id)) order.push_back(*f.serverId);
  EXPECT_EQ(order, (std::vector<std::string>{"b3", "b2"}));
}

// A shelf emptied and then listing again, in one delta, a binder removed and created again
// holds it as new, after the binders listed before it: it used to take the place it had the
// first time the delta was applied, and so moved ahead of them the second time.
TEST_F(SyncRepeatTest, AShelfEmptiedAndFilledAgainTakesItsListOrder) {
  // The start: one binder on each shelf, so b2 is new to s1 the first time the delta below is
  // applied but already there the second time.
  InitialDbApi(db()).sync(repeatDelta(20, [](Json& d) {
    d["folvan"] = Json::array({binder("b1", 1), binder("b2", 2)});
    d["shelf"] = Json::array({Json{{"_id", "s1"}, {"folvan", {"b1"}}}, Json{{"_id", "s2"}, {"folvan", {"b2"}}}});
  }));
  // Names s1 twice, first with an empty list and then with b1 and b2. Emptying has to make the
  // shelf forget its earlier places, so that both binders count as new in either application and
  // follow the list.
  const Json again = repeatDelta(21, [](Json& d) {
    d["folvan"] = Json::array({die("b2"), binder("b2", 3)});
    d["shelf"] = Json::array({Json{{"_id", "s1"}, {"folvan", Json::array()}}, Json{{"_id", "s2"}, {"folvan", {"b2"}}},
                              Json{{"_id", "s1"}, {"folvan", {"b1", "b2"}}}});
  });
  expectRepeatable(again, "a shelf emptied and filled again");
  const auto shelf = db().getDao<localdb::ShelvesDao>().findByServerId("s1");
  ASSERT_TRUE(shelf);
  std::vector<std::string> order;
  for (const auto& f : db().getDao<localdb::FolvanDao>().orderByPosition(shelf->id)) order.push_back(*f.serverId);
  EXPECT_EQ(order, (std::vector<std::string>{"b1", "b2"}));
}

// Deltas drawn at random from records of every kind, a few ids each, deletions and
// repeats among them, so that one list often names one record several times.
TEST_F(SyncRepeatTest, GeneratedDeltasAreRepeatable) {
  // FOLVAN_TEST_SEED repeats a run that failed (its seed is in the failure message).
  const char* given = std::getenv("FOLVAN_TEST_SEED");
  // Without the variable a new seed is drawn for each run. A value that does not begin with a
  // number makes stoul throw.
  const unsigned seed = given ? static_cast<unsigned>(std::stoul(given)) : static_cast<unsigned>(std::random_device{}());
  SCOPED_TRACE("seed " + std::to_string(seed));
  // All choices draw from this one generator in turn, so adding or removing a draw anywhere
  // changes the deltas an existing seed produces.
  std::mt19937 rng(seed);
  auto pick = [&](std::initializer_list<const char*> options) {
    // The chosen text is copied into a string at once, because the list it comes from lives no
    // longer than the call.
    return std::string(*(options.begin() + rng() % options.size()));
  };
  // True for the given share of the values 0 to 99: chance(25) holds for 0 to 24.
  auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  using Maker = std::function<Json()>;
  // One maker for each kind of list, keyed by its name in the delta. The map runs through its keys
  // in sorted order, so the sequence of draws does not depend on the order written here.
  const std::map<std::string, Maker> makers = {
      {"agent", [&] { return repeatAgentLink(pick({"a1", "a2", "a9"}), chance(20) ? 5 : 1); }},
      {"contact",
       [&] {
         const std::string id = pick({"k-guard", "k-1", "k-2"});
         if (chance(25)) return die(id);
         Json c{{"_id", id}, {"name_family", pick({"یک", "دو", "سه"})}};
         if (chance(50)) c["mobile_1"] = pick({"0911", "0912"});
         // A role from 1 to 16, given as a list of one.
         if (chance(50)) c["type"] = Json::array({rng() % 16 + 1});
         return c;
       }},
      {"district",
       [&] {
         const std::string id = pick({"d-north", "d-1", "d-2"});
         if (chance(25)) return die(id);
         Json d{{"_id", id}};
         // About three in ten come without a title, so that records lacking one are also created
         // and updated.
         if (chance(70)) d["title"] = pick({"شمال", "جنوب", "غرب"});
         return d;
       }},
      {"hashtag",
       [&] {
         const std::string id = pick({"h-sea", "h-1", "h-2"});
         if (chance(25)) return die(id);
         Json h{{"_id", id}};
         if (chance(70)) h["title"] = pick({"دریا", "کوه", "باغ"});
         return h;
       }},
      {"folvan",
       [&] {
         const std::string id = pick({"b1", "b2"});
         return chance(30) ? die(id) : binder(id, static_cast<int64_t>(rng() % 5));
       }},
      {"shelf",
       [&] {
         const std::string id = pick({"s1", "s2"});
         if (chance(25)) return die(id);
         // Several binders, so that an order can change.
         Json list = Json::array();
         // Each binder is listed with a chance of 60 in 100, so about 16 lists in 100 are empty
         // and clear the shelf.
         for (const char* b : {"b1", "b2"})
           if (chance(60)) list.push_back(b);
         // Half of the full lists are turned round to b2, b1; otherwise the order would never
         // change.
         if (list.size() == 2 && chance(50)) std::swap(list[0], list[1]);
         return Json{{"_id", id}, {"folvan", list}};
       }},
      {"note",
       [&] {
         const std::string id = pick({"no-1", "no-2"});
         if (chance(25)) return die(id);
         return Json{{"_id", id}, {"user_ref", "m1"}, {"title", pick({"الف", "ب"})}, {"date", {{"alarm", 5}}}};
       }},
      {"task",
       [&] {
         const std::string id = pick({"t-1", "t-2"});
         if (chance(25)) return die(id);
         return Json{{"_id", id}, {"title", pick({"کار", "دیدار"})}, {"create", 3},
                     {"assignedTo", Json::array({pick({"a1", "a2"})})}};
       }},
      {"properties",
       [&] {
         // f-full, f-min and f-comp are the ids carried by the full, minimal and first companion
         // records drawn below, so a deletion can hit a file of the same list.
         if (chance(20)) return die(pick({"f-full", "f-min", "f-comp"}));
         Json f = record(pick({"full", "minimal", "companions_a", "companions_b"}));
         if (chance(30)) {
           Json tag{{"status", static_cast<int64_t>(rng() % 3)}};
           // Half of the tags name no other file, the shape that also has a case of its own in the
           // table above.
           if (chance(50)) tag["file_ref"] = pick({"f-full", "f-x"});
           f["tag_file"] = Json::array({tag});
         }
         return f;
       }},
      {"activity",
       [&] {
         const std::string id = pick({"n-1", "n-2"});
         if (chance(25)) return die(id);
         // The file is drawn anew each time, so a note met again may move to the other file, or
         // name one that is not stored just then.
         return Json{{"_id", id}, {"owner_ref", "m1"}, {"user_ref", "m1"},
                     {"file_ref", pick({"f-full", "f-min"})}, {"message", pick({"x", "y"})}};
       }},
  };
  // The rounds run on one store, so later deltas meet what earlier ones left. The timestamps rise
  // from 100 to 111.
  for (int round = 0; round < 12; ++round) {
    const Json d = repeatDelta(100 + round, [&](Json& data) {
      // Present in about three deltas of ten, it updates the stored manager m1 and sometimes
      // changes the name.
      if (chance(30)) data["account"] = Json{{"_id", "m1"}, {"mobile", "0912"}, {"name_family", pick({"مدیر", "مدیر تازه"})}};
      for (const auto& [kind, make] : makers) {
        // From 0 to 3 records of a kind. Where a maker has two ids to choose from, three records
        // must name one of them at least twice.
        const int n = static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) data[kind].push_back(make());
      }
    });
    expectRepeatable(d, "round " + std::to_string(round));
  }
}

}  // namespace
