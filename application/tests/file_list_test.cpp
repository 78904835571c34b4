// The shared, paged list of a list state: every state keeps what it showed while later states
// append, replace, mark and take files out, and the list always reads as the plain vector the
// same changes give.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/file/list/state/file_list.h"
#include "local_database/api/file_db_api.h"
#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "objectstore/objectstore.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using app::FileList;
using localdb::FileModel;

FileModel file(int n) {
  auto f = std::make_shared<localdb::File>();
  f->id = n;
  f->serverId = "s" + std::to_string(n);
  return FileModel(std::move(f));
}

std::vector<FileModel> page(int from, int count) {
  std::vector<FileModel> out;
  for (int i = 0; i < count; ++i) out.push_back(file(from + i));
  return out;
}

// Ids and marks, so that a changed mark shows too.
std::vector<std::string> read(const FileList& list) {
  std::vector<std::string> out;
  for (const FileModel& f : list) out.push_back(*f.file()->serverId + (f.isSelected() ? "*" : ""));
  return out;
}
std::vector<std::string> read(const std::vector<FileModel>& list) {
  std::vector<std::string> out;
  for (const FileModel& f : list) out.push_back(*f.file()->serverId + (f.isSelected() ? "*" : ""));
  return out;
}

TEST(FileListTest, ChangesAfterSeveralAppendsLeaveEarlierStatesAsTheyWere) {
  FileList list;
  std::vector<FileModel> plain;
  std::vector<FileList> states;
  std::vector<std::vector<std::string>> seen;
  for (int p = 0; p < 5; ++p) {
    list.append(page(p * 100, 100));
    auto more = page(p * 100, 100);
    plain.insert(plain.end(), more.begin(), more.end());
    states.push_back(list);
    seen.push_back(read(list));
  }
  ASSERT_EQ(list.size(), 500u);
  ASSERT_EQ(list.pageCount(), 5u);
  // An append copies no page: the last state shares every page of the one before.
  for (std::size_t p = 0; p < 4; ++p) EXPECT_TRUE(states[4].sharesPage(states[3], p));

  // Each change in a table, applied to the list and to a plain vector alike.
  struct Change {
    const char* what;
    std::function<void(FileList&)> onList;
    std::function<void(std::vector<FileModel>&)> onVector;
    std::size_t touchedPage;  // the one page that may no longer be shared
  };
  const std::vector<Change> changes{
      {"replace in page 2", [](FileList& l) { l.set(250, file(9001)); },
       [](std::vector<FileModel>& v) { v[250] = file(9001); }, 2},
      {"select in page 3", [](FileList& l) { l.edit(333).setSelected(true); },
       [](std::vector<FileModel>& v) { v[333].setSelected(true); }, 3},
      {"remove from page 1", [](FileList& l) { l.erase(120); },
       [](std::vector<FileModel>& v) { v.erase(v.begin() + 120); }, 1},
      {"new file on top", [](FileList& l) { l.pushFront(file(9002)); },
       [](std::vector<FileModel>& v) { v.insert(v.begin(), file(9002)); }, 0},
      {"remove by id", [](FileList& l) { l.eraseIf([](const FileModel& f) { return *f.file()->serverId == "s410"; }); },
       [](std::vector<FileModel>& v) { std::erase_if(v, [](const FileModel& f) { return *f.file()->serverId == "s410"; }); },
       4},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    const FileList before = list;
    change.onList(list);
    change.onVector(plain);
    EXPECT_EQ(read(list), read(plain));
    EXPECT_EQ(list.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); i += 37) EXPECT_EQ(list[i].file()->id, plain[i].file()->id);
    for (std::size_t p = 0; p < list.pageCount(); ++p)
      if (p != change.touchedPage) EXPECT_TRUE(list.sharesPage(before, p)) << "page " << p;
    EXPECT_FALSE(list.sharesPage(before, change.touchedPage));
    // Every earlier state still reads as it did.
    for (std::size_t s = 0; s < states.size(); ++s) EXPECT_EQ(read(states[s]), seen[s]) << "state " << s;
  }
}

TEST(FileListTest, EmptiedPagesGoAndPositionsStayRight) {
  FileList list;
  list.append(page(0, 2));
  list.append({});  // adds nothing
  list.append(page(10, 1));
  list.append(page(20, 3));
  ASSERT_EQ(list.pageCount(), 3u);
  const FileList kept = list;
  list.erase(2);  // the only file of the middle page
  EXPECT_EQ(list.pageCount(), 2u);
  EXPECT_EQ(read(list), (std::vector<std::string>{"s0", "s1", "s20", "s21", "s22"}));
  EXPECT_EQ(list.back().file()->id, 22);
  EXPECT_EQ(list.end() - list.begin(), 5);
  list.eraseIf([](const FileModel& f) { return f.file()->id < 2; });
  EXPECT_EQ(read(list), (std::vector<std::string>{"s20", "s21", "s22"}));
  EXPECT_EQ(list.front().file()->id, 20);
  EXPECT_EQ(read(kept), (std::vector<std::string>{"s0", "s1", "s10", "s20", "s21", "s22"}));
  EXPECT_THROW(list.at(3), std::out_of_range);
  list.clear();
  EXPECT_TRUE(list.empty());
  list.push_back(file(5));
  EXPECT_EQ(read(list), (std::vector<std::string>{"s5"}));
}

// Pages far from view drop their records and read them again by id from the store: what a
// state reads stays what the store holds, in place, and marks and patches still apply.
class DroppedPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    database.init();
    std::vector<localdb::File> made;
    for (int i = 0; i < 450; ++i) {
      localdb::File f;
      f.serverId = "s" + std::to_string(i);
      f.tradeType = 1;
      f.propertyType = 50;
      f.address = "address " + std::to_string(i);
      made.push_back(std::move(f));
    }
    database.obxStore().box<localdb::File>().putMany(made);
    for (int p = 0; p < 5; ++p) {
      std::vector<std::int64_t> ids;
      for (int i = p * 100; i < std::min(450, p * 100 + 100); ++i) ids.push_back(made[std::size_t(i)].id);
      list.append(readStored(ids));
    }
    loader = std::make_shared<const FileList::Loader>([this](const std::vector<std::int64_t>& ids) {
      ++loads;
      return readStored(ids);
    });
  }
  std::vector<FileModel> readStored(const std::vector<std::int64_t>& ids) {
    std::vector<FileModel> out;
    for (auto& f : localdb::FileDbApi(database).findByLocalIds(ids))
      out.emplace_back(std::make_shared<localdb::File>(std::move(f)));
    return out;
  }
  localdb::File stored(std::size_t at) { return *localdb::FileDbApi(database).findByLocalId(list.idAt(at)); }

  testsupport::TempDir dir;
  localdb::FolvanDatabase database{dir.path()};
  FileList list;
  std::shared_ptr<const FileList::Loader> loader;
  int loads = 0;
};

TEST_F(DroppedPagesTest, RecordsComeBackByIdAndMarksKeepTheirPages) {
  const FileList earlier = list;  // a state still drawn
  const std::vector<std::string> seen = read(earlier);
  list.edit(20).setSelected(true);          // page 0 holds a mark of the list's own
  list.edit(150).setMatchTag(localdb::MatchTagType::unknown);  // page 1 a match tag
  const std::vector<std::string> marked = read(list);
  // The view on the last page: pages 0 to 3 are far, but 0 and 1 hold marks no record has.
  EXPECT_EQ(list.dropFar(420, 440, 10, loader), 2u);
  EXPECT_EQ(list.loadedPageCount(), 3u);
  EXPECT_EQ(earlier.loadedPageCount(), 3u) << "the pages the earlier state shares are dropped too";
  EXPECT_EQ(list.dropFar(420, 440, 10, loader), 0u) << "nothing is dropped twice";

  // Look-ups read no record.
  EXPECT_EQ(list.serverIdAt(250), "s250");
  EXPECT_EQ(list.idAt(399), earlier.idAt(399));
  EXPECT_FALSE(list.isSelectedAt(250));
  EXPECT_TRUE(list.isSelectedAt(20));
  EXPECT_EQ(loads, 0);

  // A record changed in the store while its page was dropped is read as it is now.
  localdb::File changed = stored(250);
  changed.address = "changed";
  database.obxStore().box<localdb::File>().put(changed);
  EXPECT_EQ(*list[250].file()->address, "changed");
  EXPECT_EQ(loads, 1) << "one read for the whole page";
  EXPECT_EQ(list.loadedPageCount(), 4u);
  // A record removed meanwhile keeps its place (the live update takes it out) with its ids.
  const std::int64_t goneId = list.idAt(310);
  database.obxStore().box<localdb::File>().remove(goneId);
  EXPECT_EQ(list[310].file()->id, goneId);
  EXPECT_EQ(list[310].file()->serverId, "s310");
  EXPECT_EQ(*list[311].file()->address, "address 311");
  std::vector<std::string> now = marked;
  EXPECT_EQ(read(list), now);
  EXPECT_EQ(read(earlier), seen);

  // Patches on dropped pages: a mark, a replacement, a removal by server id.
  list.dropFar(0, 10, 50, loader);
  EXPECT_EQ(list.loadedPageCount(), 2u) << "page 1 keeps its tag, page 0 its mark";
  list.edit(260).setSelected(true);
  auto copy = readStored({stored(330).id});
  ASSERT_EQ(copy.size(), 1u);
  list.set(330, copy.front());
  EXPECT_EQ(list.eraseIfServerId([](const std::string& id) { return id == "s420" || id == "s5"; }), 2u);
  now[260] += "*";
  now.erase(now.begin() + 420);
  now.erase(now.begin() + 5);
  EXPECT_EQ(read(list), now);
  EXPECT_EQ(list.size(), 448u);
  EXPECT_TRUE(list.isSelectedAt(259));  // s260, one place up
  list.dropFar(0, 10, 50, loader);
  EXPECT_FALSE(list.sharesPage(earlier, 2)) << "the marked page was copied for this state";
  EXPECT_TRUE(list.isSelectedAt(259)) << "a marked page stays";
  EXPECT_EQ(read(earlier), seen) << "the earlier state never saw the changes";
}

}  // namespace
