// FileDao counts: filter counts, binder badges, drafts, reminders, own and agent files.

#include <condition_variable>
#include <mutex>
#include <random>
#include <stdexcept>
#include <tuple>

#include "dao_file_query_fixture.h"

#include "local_database/entities/folvan.h"
#include "local_database/entities/folvan_filter.h"
#include "local_database/entities/form_toggle.h"
#include "objectstore/summary.h"

namespace filetest {
namespace {

using localdb::FileDao;

// Cases build on the files stored by FileDaoTest, so tests compare growth of a count or fixed
// totals that depend on that fixture's set.
class FileCountsTest : public FileDaoTest {
 protected:
  struct AddedFileCase {
    const char* name;
    std::function<void(File&)> edit;
    const User* who;
    bool counts;
  };
  // Each case stores one more file and checks whether the count grew by it.
  void checkAdded(const std::vector<AddedFileCase>& cases, const std::function<int64_t()>& count) {
    // Numbers the names within one call (added0, added1 and so on), so a second call in the same
    // test would start again at added0.
    int n = 0;
    for (const auto& c : cases) {
      signIn(c.who);
      // The baseline is taken after signIn because the count depends on who asks. Files of earlier
      // cases stay stored, so just the difference tells whether this one counted: a hit gives 1, a
      // miss gives 0.
      const int64_t before = count();
      addFile("added" + std::to_string(n++), c.edit);
      EXPECT_EQ(count() - before, c.counts ? 1 : 0) << c.name;
    }
  }
};

// The age limit is inclusive: a file dated exactly kMonthMs ago counts and one a millisecond
// younger does not. The later cases use three months, so age cannot be the reason they are left
// out. The manager's count takes unassigned files, an agent's count takes the files assigned to
// that agent.
TEST_F(FileCountsTest, OldFilesAreAMonthOldLiveFilesOfTheUser) {
  const int64_t month = FileDao::kMonthMs;
  // 2,629,743 seconds is about 30.44 days, an average month, so a file 30 days old is still too
  // young.
  ASSERT_EQ(month, 2'629'743'000);
  // Captures by value because the returned editor outlives this call. The date is set first and
  // the extra edit last, and the check on more is needed because calling an empty std::function
  // throws.
  const auto dated = [](int64_t age, std::function<void(File&)> more = {}) {
    return [age, more](File& f) {
      f.date = kNow - age;
      if (more) more(f);
    };
  };
  const auto byAgent1 = [&](File& f) { f.agent.setTargetId(agent1.id); };
  checkAdded(
      {
          {"exactly one month", dated(month), &manager, true},
          {"a millisecond younger", dated(month - 1), &manager, false},
          {"archived", dated(3 * month, [](File& f) { f.tradeType = 9; }), &manager, false},
          {"recycled", dated(3 * month, [](File& f) { f.recycleBin = true; }), &manager, false},
          {"a draft still counts", dated(3 * month, [](File& f) { f.draft = true; }), &manager, true},
          {"an agent's file is not the manager's", dated(3 * month, byAgent1), &manager, false},
          {"an agent's own file", dated(3 * month, byAgent1), &agent1, true},
          {"an unassigned file is not the agent's", dated(3 * month), &agent1, false},
          {"another account", dated(3 * month, [&](File& f) { f.user.setTargetId(other.id); }),
           &manager, false},
      },
      [&] { return dao().oldFilesCount(); });
  // With nobody signed in this count answers 0 and does not throw, unlike getMyFiles and
  // getAgentFiles.
  signIn(nullptr);
  EXPECT_EQ(dao().oldFilesCount(), 0);
}

// Both ends of the window are inclusive, so the cases sit on each edge and one millisecond outside
// it. Unlike the old files count, drafts are left out here.
TEST_F(FileCountsTest, RentDueWindowIsElevenToThirteenMonths) {
  const auto rentedOut = [](int64_t age, std::function<void(File&)> more = {}) {
    return [age, more](File& f) {
      // Trade type 10 is set before the extra edit runs, which lets the live rent case replace it
      // with 2.
      f.tradeType = 10;
      f.date = kNow - age;
      if (more) more(f);
    };
  };
  const int64_t youngest = FileDao::kRentDueYoungestMs;
  const int64_t oldest = FileDao::kRentDueOldestMs;
  // One kind of file, asked for by two users: a private file of agent2 is hidden from agent1 but
  // counted for the manager.
  const auto privateOfAgent2 = [&](File& f) {
    f.isPrivate = true;
    f.agent.setTargetId(agent2.id);
  };
  checkAdded(
      {
          {"youngest edge", rentedOut(youngest), &manager, true},
          {"a millisecond too young", rentedOut(youngest - 1), &manager, false},
          {"oldest edge", rentedOut(oldest), &manager, true},
          {"a millisecond too old", rentedOut(oldest + 1), &manager, false},
          {"a live rent is never due", rentedOut(youngest, [](File& f) { f.tradeType = 2; }), &manager,
           false},
          {"recycled", rentedOut(youngest, [](File& f) { f.recycleBin = true; }), &manager, false},
          {"draft", rentedOut(youngest, [](File& f) { f.draft = true; }), &manager, false},
          {"another agent's private file, agent", rentedOut(youngest, privateOfAgent2), &agent1, false},
          {"another agent's private file, manager", rentedOut(youngest, privateOfAgent2), &manager, true},
      },
      [&] { return dao().getRentDueCount(); });
}

// The main screen's two counts over many files, asked while the file summary is built aside and
// once it is ready, equal a count of the stored files made here, for the manager and an agent.
TEST_F(FileCountsTest, OldAndRentDueCountsEqualARecountBeforeAndAfterTheSummaryIsReady) {
  // The fixed seed gives the same files on each run, so a failure can be repeated. Taking the
  // remainder keeps that true across standard libraries, whose distributions may differ; pick(n)
  // yields 0 to n - 1.
  std::mt19937 rng(54);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<File> many;
  for (int i = 0; i < 3000; ++i) {
    File f;
    f.serverId = "m" + std::to_string(i);
    f.user.setTargetId(pick(10) == 0 ? other.id : manager.id);
    // About half the files stay unassigned and a quarter go to each agent. Both groups are needed,
    // since the manager's old files are the unassigned ones and an agent's are its own.
    if (pick(2)) f.agent.setTargetId(pick(2) ? agent1.id : agent2.id);
    // Gives 1 to 12, so live types up to 8, the rented out type 10 and other archived types are
    // all possible.
    f.tradeType = 1 + pick(12);
    f.propertyType = 50 + pick(3);
    // Ages run from 0 to 449 whole days, which spreads files on both sides of the one month limit
    // and of the rent window.
    f.date = kNow - int64_t(pick(450)) * kDay;
    f.isPrivate = pick(4) == 0;
    f.recycleBin = pick(10) == 0;
    f.draft = pick(10) == 0;
    many.push_back(f);
  }
  box<File>().putMany(many);

  // What each count means, read off every stored file.
  const auto recount = [&](const User& who) {
    // Tells the two roles apart by id alone, so this recount fits the manager and plain agents,
    // not a vice-manager.
    const bool manages = who.id == manager.id;
    int64_t old = 0, due = 0;
    for (const File& f : box<File>().getAll()) {
      // The account is the manager's for both roles: an agent's files also carry the manager as
      // user, with the agent in a separate relation.
      const bool mine = f.user.targetId() == manager.id && !f.recycleBin;
      const int64_t age = kNow - f.date;
      // A target id of 0 means no agent is set. Drafts are deliberately not tested here, because
      // they count as old files.
      if (mine && f.agent.targetId() == (manages ? 0 : who.id) && age >= FileDao::kMonthMs &&
          f.tradeType <= 8)
        ++old;
      // An agent counts public files of the whole account plus its own private ones; the manager
      // counts private files of any agent.
      if (mine && !f.draft && f.tradeType == 10 && age >= FileDao::kRentDueYoungestMs &&
          age <= FileDao::kRentDueOldestMs && (manages || !f.isPrivate || f.agent.targetId() == who.id))
        ++due;
    }
    return std::make_pair(old, due);
  };
  const auto counted = [&] { return std::make_pair(dao().oldFilesCount(), dao().getRentDueCount()); };

  // The callback below holds references to these locals, so the test must not return before the
  // wait further down has finished. That is why the checks in between are EXPECT and not ASSERT,
  // which would leave the function early.
  std::mutex mutex;
  std::condition_variable changed;
  bool ready = false;
  dao().whenSummaryReady([&] {
    std::lock_guard lock(mutex);
    ready = true;
    // Notifying while the lock is held keeps the waiting test from going on, and destroying the
    // condition variable, before this call is done.
    changed.notify_all();
  });
  // The counts must equal the recount whether the build is still running or finishes in the middle
  // of this loop.
  for (const User* who : {&manager, &agent1}) {
    signIn(who);
    EXPECT_EQ(counted(), recount(*who)) << "while it is built, " << who->serverId.value_or("");
  }
  {
    std::unique_lock lock(mutex);
    // The predicate covers a callback that ran before the wait began, as well as spurious
    // wake-ups.
    changed.wait(lock, [&] { return ready; });
  }
  ASSERT_TRUE(objectstore::summaryInfo<File>(db().obxStore()).built);
  for (const User* who : {&manager, &agent1}) {
    signIn(who);
    const auto expected = recount(*who);
    // Keeps the comparison from passing with zeros on both sides, which would prove nothing.
    EXPECT_GT(expected.first, 0);
    EXPECT_GT(expected.second, 0);
    EXPECT_EQ(counted(), expected) << "ready, " << who->serverId.value_or("");
  }
}

// With an empty filter list the count must equal the size of the fixture's default list for that
// user. Passing true as the last argument counts unseen files, 1 for the agent and 0 for the
// manager.
TEST_F(FileCountsTest, FileCountsDraftsAndNotSeen) {
  signIn(&agent1);
  EXPECT_EQ(dao().getFileCount({}), static_cast<int64_t>(agentDefault().size()));
  EXPECT_EQ(dao().getFileCount({}, std::nullopt, std::nullopt, true), 1);
  EXPECT_EQ(dao().getFileCount({filter("meter.area", "50")}, 50, 1), 2);
  EXPECT_EQ(dao().getDraftCount(), 1);  // the account's drafts
  signIn(&manager);
  EXPECT_EQ(dao().getFileCount({}), static_cast<int64_t>(managerDefault().size()));
  EXPECT_EQ(dao().getFileCount({}, std::nullopt, std::nullopt, true), 0);
  EXPECT_EQ(dao().getDraftCount(), 1);
  signIn(&other);
  EXPECT_EQ(dao().getDraftCount(), 0);
}

// A binder gets its badge if it is stored and has both a trade type and a property type. The
// others must come back untouched.
TEST_F(FileCountsTest, BinderBadgesOfStoredBindersWithTradeAndKind) {
  const auto binder = [&](int64_t trade, int64_t kind, std::vector<std::pair<std::string, std::string>> filters,
                          bool store = true) {
    localdb::Folvan f;
    f.tradeType = trade;
    f.propertyType = kind;
    // 77 is a marker no real count here reaches, so a binder that was skipped can be told from one
    // counted as 0.
    f.count = 77;
    f.user.setTargetId(manager.id);
    if (store) {
      box<localdb::Folvan>().put(f);
      for (const auto& [key, value] : filters) {
        localdb::FolvanFilter stored;
        stored.key = key;
        stored.value1 = value;
        // Needs the id that put wrote into f, so the binder has to be stored before its filters.
        stored.folvan.setTargetId(f.id);
        box<localdb::FolvanFilter>().put(stored);
      }
      // Read again because the filters were stored after the binder; the marker is then set anew
      // on the fresh copy.
      f = *box<localdb::Folvan>().get(f.id);
      f.count = 77;
    }
    return f;
  };
  std::vector<localdb::Folvan> binders{
      binder(1, 50, {}),
      binder(1, 50, {{"meter.area", "50"}}),
      binder(0, 50, {}),
      binder(1, 0, {}),
      binder(1, 50, {}, false),
  };
  signIn(&agent1);
  dao().calculateFolvanCount(binders);
  struct Expected {
    int64_t count;
    std::optional<int64_t> notSeen;
  };
  // The first two agree with other tests for agent1: 4 files of trade 1 and kind 50, and 2 of them
  // once meter.area is filtered by 50.
  const Expected expected[] = {{4, 1}, {2, 1}, {77, std::nullopt}, {77, std::nullopt}, {77, std::nullopt}};
  for (std::size_t i = 0; i < binders.size(); ++i) {
    EXPECT_EQ(binders[i].count, expected[i].count) << "binder " << i;
    EXPECT_EQ(binders[i].notSeenCount, expected[i].notSeen) << "binder " << i;
  }
}

TEST_F(FileCountsTest, MyFilesAndAgentFiles) {
  struct Case {
    const char* name;
    const User* who;
    Names kind50;
    int64_t count;
  };
  const Names all50{"sale_a1", "sale_b", "sale_both", "private_a1", "private_a2", "recycled",
                    "draft",   "archived", "buy_request", "buy_request_far"};
  // The list is limited to kind 50 but the count is not: the manager lists 10 names and counts 14,
  // the agent lists 6 and counts 7. Recycled, draft and archived files belong to the list too.
  const Case cases[] = {
      {"manager", &manager, all50, 14},
      {"vice-manager lists all, counts its own", &vice, all50, 0},
      {"agent", &agent1, {"sale_a1", "private_a1", "recycled", "draft", "archived", "buy_request"}, 7},
  };
  for (const auto& c : cases) {
    signIn(c.who);
    EXPECT_EQ(namesOf(dao().getMyFiles(50)), c.kind50) << c.name;
    EXPECT_EQ(dao().myFilesCount(), c.count) << c.name;
  }
  signIn(&manager);
  // Not tied to one kind: rent_a2 is missing from the kind 50 list above, yet it is returned here.
  EXPECT_EQ(namesOf(dao().getAgentFiles(agent2.id)), (Names{"sale_both", "rent_a2", "private_a2"}));
  signIn(nullptr);
  EXPECT_EQ(dao().myFilesCount(), 0);
  EXPECT_THROW(dao().getMyFiles(50), std::logic_error);
  EXPECT_THROW(dao().getAgentFiles(agent1.id), std::logic_error);
}

// Rows come from toggles whose parent is "property", in the order stored, so the parking toggle
// gives none. A toggle without a title still gets its row, and one without a key becomes code 0
// with the total: 7 + 4 = 11, or 4 + 0 = 4 when narrowed to trade 1.
TEST_F(FileCountsTest, PropertyKindCountsFollowTheFormToggles) {
  const auto toggle = [&](std::optional<int64_t> key, std::string parent, std::optional<std::string> title) {
    localdb::FormToggle t;
    t.key = key;
    t.parentKey = std::move(parent);
    t.title = std::move(title);
    box<localdb::FormToggle>().put(t);
  };
  toggle(50, "property", "آپارتمان");
  toggle(7, "parking", "پارکینگ");
  toggle(51, "property", std::nullopt);
  toggle(std::nullopt, "property", "همه");
  signIn(&agent1);
  const auto rows = [](const std::vector<localdb::PropertyModel>& models) {
    std::vector<std::tuple<int64_t, std::string, int64_t, bool>> out;
    for (const auto& m : models) out.emplace_back(m.code, m.title, m.count, m.selected);
    return out;
  };
  using R = std::tuple<int64_t, std::string, int64_t, bool>;
  EXPECT_EQ(rows(dao().getProperties({})),
            (std::vector<R>{{50, "آپارتمان", 7, false}, {51, "", 4, false}, {0, "همه", 11, false}}));
  EXPECT_EQ(rows(dao().getProperties({}, 1)),
            (std::vector<R>{{50, "آپارتمان", 4, false}, {51, "", 0, false}, {0, "همه", 4, false}}));
}

}  // namespace
}  // namespace filetest
