// Quick search over many files: every page and count equals what a plain reading of all files
// gives for the same rules, whatever the indexes make of the search.

#include <algorithm>
#include <random>

#include "dao_file_query_fixture.h"

#include "local_database/enums/agent_access.h"
#include "local_database/util/util.h"

namespace filetest {
namespace {

using localdb::StringUtil;
using localdb::Util;

const char* const kStreets[] = {"ولیعصر", "شریعتی", "میرداماد", "ونک", "سعادت آباد", "پونک"};
const char* const kWords[] = {"نوساز", "فول امکانات", "نورگیر", "سند تک برگ", "کلنگی"};
const char* const kNames[] = {"رضا احمدی", "مریم کریمی", "علی محمدی", "سارا نوری"};

// Digits as a user may have typed them: ASCII, Persian or Arabic-Indic.
std::string digitsIn(int64_t n, int script) {
  std::string ascii = std::to_string(n);
  if (script == 0) return ascii;
  static const char* const persian[] = {"۰", "۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
  static const char* const arabic[] = {"٠", "١", "٢", "٣", "٤", "٥", "٦", "٧", "٨", "٩"};
  std::string out;
  for (char c : ascii) out += (script == 1 ? persian : arabic)[c - '0'];
  return out;
}

class FileQuickSearchTest : public FileDaoTest {
 protected:
  void addManyFiles() {
    std::mt19937 rng(17);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<File> files;
    for (int i = 0; i < 1500; ++i) {
      File f;
      f.serverId = "g" + std::to_string(i);
      f.user.setTargetId(pick(30) == 0 ? other.id : manager.id);
      const User* agents[] = {&agent1, &agent2, &secretary};
      if (pick(3) != 0) f.agent.setTargetId(agents[pick(3)]->id);
      f.tradeType = 1 + pick(4);
      f.propertyType = 50 + pick(3);
      f.date = kNow - pick(300) * kDay;
      f.editDate = 10'000 + pick(400);  // ties keep store order
      f.isPrivate = pick(10) == 0;
      f.recycleBin = pick(40) == 0;
      f.draft = pick(60) == 0;
      f.autoCode = 5000 + i;
      if (pick(8) != 0) {
        f.address = std::string("تهران، خیابان ") + kStreets[pick(6)] + "، پلاک " +
                    digitsIn(1 + pick(60), pick(3));
      }
      if (pick(2) == 0) f.description = std::string(kWords[pick(5)]) + "، " + kWords[pick(5)];
      if (pick(2) == 0) f.customerName = kNames[pick(4)];
      if (pick(2) == 0) f.customerMobile = "0912" + std::to_string(1'000'000 + pick(9'000'000));
      f.districtNames = std::string("منطقه ") + std::to_string(1 + pick(22)) + "#,#,#,#";
      if (pick(5) == 0) f.hashtagNames = std::string("#فوری");
      if (i == 777) f.description = "ویلای کنار دریاچه";  // the one file of a rare term
      files.push_back(std::move(f));
    }
    box<File>().putMany(files);
    every_ = box<File>().getAll();
  }

  // The list a viewer gets for the search text, read from all files one by one. The address and
  // the owner match only where the viewer sees them: with the right, on her own files and on a
  // secretary's.
  std::vector<std::string> expected(const std::string& search, bool managerLevel,
                                    int64_t viewerId, bool sensitiveRight = false) const {
    const std::string t = Util::fixNumbers(search);
    const auto holds = [&](const std::optional<std::string>& field) {
      return field && field->find(t) != std::string::npos;
    };
    std::vector<File> kept;
    for (const File& f : every_) {
      if (f.user.targetId() != manager.id || f.recycleBin || f.draft) continue;
      if (!managerLevel && f.isPrivate && f.agent.targetId() != viewerId) continue;
      if (!t.empty()) {
        const bool sees = managerLevel || sensitiveRight || f.agent.targetId() == viewerId ||
                          f.agent.targetId() == secretary.id;
        bool found = (sees && (holds(f.address) || holds(f.customerName) || holds(f.customerMobile))) ||
                     holds(f.description) || holds(f.districtNames) || holds(f.hashtagNames);
        if (StringUtil::isNumeric(t)) {
          found = found || f.autoCode == StringUtil::toInt(StringUtil::trimmed(t)).value_or(-1);
        }
        if (!found) continue;
      }
      kept.push_back(f);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const File& a, const File& b) { return a.editDate > b.editDate; });
    std::vector<std::string> names;
    for (const auto& f : kept) names.push_back(f.serverId.value_or("?"));
    return names;
  }

  std::vector<std::string> allPages(const std::string& search) {
    std::vector<std::string> names;
    for (int64_t page = 1;; ++page) {
      const auto files = dao().getFiles({}, search, std::nullopt, std::nullopt, page);
      if (files.empty()) break;
      for (const auto& f : files) names.push_back(f.serverId.value_or("?"));
    }
    return names;
  }

  std::vector<File> every_;
};

TEST_F(FileQuickSearchTest, PagesAndCountsEqualAPlainReadingOfEveryFile) {
  addManyFiles();
  struct Case {
    const char* name;
    std::string search;
  };
  const Case cases[] = {
      {"Persian text", "میرداماد"},
      {"Persian text over two words", "خیابان ونک"},
      {"Persian digits typed for a plate", "پلاک ۴۲"},
      {"ASCII digits of the same plate", "پلاک 42"},
      {"Persian digits of a mobile number", "۰۹۱۲۳"},
      {"a code", "5321"},
      {"a code in Persian digits", "۵۳۲۱"},
      {"a decimal number", "12.5"},
      {"a rare term", "دریاچه"},
      {"a term of no file", "ساحلی"},
      {"a term in every file", "منطقه"},
      {"an empty term", ""},
      {"a term of two characters", "نو"},
      {"a term of one digit", "۷"},
      {"a hashtag", "#فوری"},
  };
  // agent2 may see the owners' contacts and the addresses of every file, agent1 not.
  agent2.access = localdb::code(localdb::AgentAccess::sensitiveInfo);
  box<User>().put(agent2);
  struct Viewer {
    const User* user;
    bool managerLevel;
    bool sensitiveRight;
  };
  for (const auto& [viewer, managerLevel, sensitiveRight] :
       {Viewer{&manager, true, false}, Viewer{&agent1, false, false}, Viewer{&agent2, false, true}}) {
    signIn(viewer);
    for (const auto& c : cases) {
      const auto want = expected(c.search, managerLevel, viewer->id, sensitiveRight);
      EXPECT_EQ(allPages(c.search), want) << c.name << " for " << viewer->serverId.value_or("?");
      const std::vector<FilterModel> search{filter("quick_search", c.search)};
      if (!c.search.empty()) {
        EXPECT_EQ(dao().getFileCount(search), static_cast<int64_t>(want.size())) << c.name;
      }
    }
  }
  // The right withdrawn, the owners' links the files still hold match no more.
  agent2.access = 0;
  box<User>().put(agent2);
  signIn(&agent2);
  for (const char* search : {"رضا احمدی", "۰۹۱۲۳", "میرداماد"}) {
    const auto want = expected(search, false, agent2.id);
    EXPECT_EQ(allPages(search), want) << search;
    EXPECT_LT(want.size(), expected(search, false, agent2.id, true).size()) << search << ": the right showed more";
  }
  // Sorted by another field, the page holds the same files.
  signIn(&manager);
  const auto byPrice = dao().getFiles({}, std::string("میرداماد"), std::string("code.auto"),
                                      std::string("desc"), 1);
  auto want = expected("میرداماد", true, manager.id);
  ASSERT_GE(want.size(), 100u);
  std::vector<std::string> got;
  for (const auto& f : byPrice) got.push_back(f.serverId.value_or("?"));
  std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) {
    return std::stoi(a.substr(1)) > std::stoi(b.substr(1));  // codes follow the names
  });
  want.resize(100);
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace filetest
