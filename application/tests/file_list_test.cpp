// The shared, paged list of a list state: every state keeps what it showed while later states
// append, replace, mark and take files out, and the list always reads as the plain vector the
// same changes give.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/file/list/state/file_list.h"
#include "local_database/entities/file.h"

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

}  // namespace
