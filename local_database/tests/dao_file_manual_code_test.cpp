// The manual-code list over many files: the files whose manual code holds a text, as the advanced
// search opens them, equal a plain reading of every file after puts, changed and cleared codes,
// removals and a reopened store, whatever the manual code's own index admits.

#include <algorithm>
#include <filesystem>
#include <random>

#include "dao_file_query_fixture.h"

#include "local_database/util/util.h"

namespace filetest {
namespace {

using localdb::StringUtil;

class FileManualCodeTest : public FileDaoTest {
 protected:
  // A code as agencies write them: a prefix, a number, now and then a suffix or Persian digits.
  std::string codeFor(std::mt19937& rng) {
    static const char* const prefixes[] = {"K", "AX-", "ب-", "", "K-"};
    static const char* const persian[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    std::string code = prefixes[rng() % 5];
    const std::string number = std::to_string(rng() % 150);
    if (rng() % 6 == 0) {
      for (char c : number) code += persian[c - '0'];
    } else {
      code += number;
    }
    if (rng() % 7 == 0) code += "/B";
    return code;
  }

  void addManyFiles(std::mt19937& rng) {
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<File> files;
    for (int i = 0; i < 1200; ++i) {
      File f;
      f.serverId = "m" + std::to_string(i);
      f.user.setTargetId(pick(30) == 0 ? other.id : manager.id);
      if (pick(3) != 0) f.agent.setTargetId(pick(2) ? agent1.id : agent2.id);
      f.tradeType = 1 + pick(18);  // a few beyond the list's trades
      f.propertyType = 50 + pick(3);
      f.editDate = 10'000 + pick(300);  // ties keep store order
      f.isPrivate = pick(10) == 0;
      f.recycleBin = pick(30) == 0;
      f.draft = pick(50) == 0;
      f.autoCode = 9000 + i;
      if (pick(6) != 0) f.manualCode = codeFor(rng);
      // Texts of the quick search that hold codes too: only the manual code counts here.
      if (pick(4) == 0) f.description = "K12 AX-3";
      if (i % 100 == 0) {
        // Whatever the seed, the first list finds a dozen files (drawn alone it missed five about
        // once in forty runs).
        f.user.setTargetId(manager.id);
        f.tradeType = 1 + pick(16);
        f.draft = false;
        f.manualCode = "K12-" + std::to_string(i / 100);
      }
      files.push_back(std::move(f));
    }
    box<File>().putMany(files);
  }

  // What the list shows for the text, read from all files one by one.
  std::vector<std::string> expected(const std::string& text, const User& viewer, bool managerLevel) {
    const std::string t(StringUtil::trimmed(text));
    std::vector<File> kept;
    for (const File& f : box<File>().getAll()) {
      if (f.user.targetId() != manager.id || f.draft || f.tradeType < 1 || f.tradeType > 16) continue;
      if (!managerLevel && f.isPrivate && f.agent.targetId() != viewer.id) continue;
      if (!f.manualCode || f.manualCode->find(t) == std::string::npos) continue;
      kept.push_back(f);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const File& a, const File& b) { return a.editDate > b.editDate; });
    std::vector<std::string> names;
    for (const auto& f : kept) names.push_back(f.serverId.value_or("?"));
    return names;
  }

  static std::vector<FilterModel> filtersFor(const std::string& text) {
    return {filter("code.manual", text), filter("trade_ref", "1", "16"), filter("ignore_delete", "true")};
  }

  std::vector<std::string> allPages(const std::string& text) {
    std::vector<std::string> names;
    for (int64_t page = 1;; ++page) {
      const auto files = dao().getFiles(filtersFor(text), std::nullopt, std::nullopt, std::nullopt, page);
      if (files.empty()) break;
      for (const auto& f : files) names.push_back(f.serverId.value_or("?"));
    }
    return names;
  }

  void expectListsMatch(const std::string& when) {
    SCOPED_TRACE(when);
    const char* const texts[] = {
        "K12",   // a prefix and digits
        "K1",    // two characters: no sequence of three to look up
        "12",    // digits inside codes of every prefix
        "۱۲",    // Persian digits match only Persian digits
        "ب-۱",   // a Persian prefix
        "AX-3",  // also in descriptions, which do not count
        " K7 ",  // trimmed
        "/B",
        "Z-999",  // no file
    };
    for (const auto& [viewer, managerLevel] : {std::pair{&manager, true}, std::pair{&agent1, false}}) {
      signIn(viewer);
      for (const char* text : texts) {
        const auto want = expected(text, *viewer, managerLevel);
        EXPECT_EQ(allPages(text), want) << text << " for " << viewer->serverId.value_or("?");
        EXPECT_EQ(dao().getFileCount(filtersFor(text)), static_cast<int64_t>(want.size())) << text;
      }
    }
  }
};

TEST_F(FileManualCodeTest, ListsEqualAPlainReadingAfterEveryKindOfWriteAndReopening) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  addManyFiles(rng);
  signIn(&manager);
  ASSERT_GE(allPages("K12").size(), 5u);
  expectListsMatch("put");

  // Codes changed, cleared and given, files removed, each in a write of its own and in batches.
  auto files = box<File>().getAll();
  std::shuffle(files.begin(), files.end(), rng);
  for (std::size_t i = 0; i < 300; ++i) {
    File& f = files[i];
    if (i % 3 == 0) {
      f.manualCode = codeFor(rng);
    } else if (i % 3 == 1) {
      f.manualCode.reset();
    } else {
      f.manualCode = "K12" + std::to_string(i);
    }
    if (i < 150) box<File>().put(f);
  }
  std::vector<File> batch(files.begin() + 150, files.begin() + 300);
  box<File>().putMany(batch);
  std::vector<int64_t> removed;
  for (std::size_t i = 300; i < 420; ++i) removed.push_back(files[i].id);
  box<File>().removeMany(removed);
  box<File>().remove(files[420].id);
  expectListsMatch("changed and removed");

  db().openCloseStore(false);
  db().openCloseStore(true);
  expectListsMatch("reopened");

  // A file put after reopening heads its list.
  File extra;
  extra.serverId = "late";
  extra.user.setTargetId(manager.id);
  extra.tradeType = 1;
  extra.propertyType = 50;
  extra.editDate = 99'999;
  extra.manualCode = "K12-late";
  box<File>().put(extra);
  signIn(&manager);
  const auto lists = allPages("K12");
  ASSERT_FALSE(lists.empty());
  EXPECT_EQ(lists.front(), "late");
  expectListsMatch("written after reopening");
}

}  // namespace
}  // namespace filetest
