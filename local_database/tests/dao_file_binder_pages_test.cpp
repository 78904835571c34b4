// Binder pages read from the file summary give the pages a plain reading of the records gives:
// two stores with the same files, one whose summary the badge counts have built and one whose
// summary was never built, answer every page alike, before and after further writes.

#include <gtest/gtest.h>

#include <objectstore/summary.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "database_test_support.h"

#include "local_database/dao/file_dao.h"
#include "local_database/entities/entities.h"
#include "local_database/folvan_database.h"
#include "testsupport/temp_dir.h"

namespace {

using localdb::File;
using localdb::FilterModel;
using localdb::FilterValueModel;

// Both texts are taken by value and moved into the model. Leaving out `second` passes nullopt, so
// the filter carries a first value alone.
FilterModel filter(std::string key, std::optional<std::string> first,
                   std::optional<std::string> second = std::nullopt) {
  return FilterModel(std::move(key), FilterValueModel(std::move(first), std::move(second)));
}

// One store with a manager and an agent of its own. The test keeps two of these in step and
// compares their pages. `dir` is declared before `db`, so the store is destroyed first and its
// directory object outlives it.
struct Agency {
  testsupport::TempDir dir;
  std::unique_ptr<localdb::FolvanDatabase> db;
  localdb::User manager, agent;

  Agency() {
    db = std::make_unique<localdb::FolvanDatabase>(dir.path());
    db->init();
    // The manager is stored first because the agent's record takes `manager.id` as its parent.
    manager = dbtest::storeUser(*db, "m1", localdb::UserType::user, 0, std::nullopt);
    agent = dbtest::storeUser(*db, "a1", localdb::UserType::agent, manager.id,
                              localdb::AgentType::agent);
  }
  localdb::FileDao& dao() { return db->getDao<localdb::FileDao>(); }
  objectstore::Box<File> files() { return db->obxStore().box<File>(); }
};

// Files of a few trades and kinds, with the fields binder filters read; the same sequence in
// every agency (local ids included).
std::vector<File> randomFiles(std::mt19937& rng, const Agency& a, int count, int& serial) {
  // Draws 0 to n - 1, so `n` must be above zero. The number of draws differs from file to file (an
  // area takes a second draw only when the first is not 0), but equal seeds keep two agencies in
  // step.
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<File> out;
  for (int i = 0; i < count; ++i) {
    File f;
    // `serial` belongs to the caller and runs on between calls: 3000 files end at f2999 and the
    // next batch starts at f3000, so names never repeat within an agency.
    f.serverId = "f" + std::to_string(serial++);
    f.user.setTargetId(a.manager.id);
    if (pick(2)) f.agent.setTargetId(a.agent.id);
    f.tradeType = 1 + pick(2);
    f.propertyType = pick(5) == 0 ? 51 : 50;  // a big group: pages read in the summary's order
    // 3000 files share 50 edit dates, about 60 to a date, so a border between pages of 50 often
    // falls among equal dates and the tie order shows in the result.
    f.editDate = 1000 + pick(50);  // ties: store order decides
    f.date = 5000 + pick(30);
    f.isPrivate = pick(6) == 0;
    f.recycleBin = pick(15) == 0;
    f.draft = pick(20) == 0;
    f.autoCode = serial;
    // About one file in eight keeps no area, and likewise no price, so the filters and sorts on
    // these fields also meet missing values.
    if (pick(8)) f.area = 40 + pick(200);
    if (pick(8)) f.price2 = (1 + pick(40)) * 1000;
    // Districts run from d0 to d5, which is why the case that filters on d99 finds nothing.
    f.districts = std::vector<std::string>{"d" + std::to_string(pick(6))};
    if (pick(3) == 0) f.toggles = std::vector<std::string>{"parking.1"};
    f.address = pick(4) == 0 ? "خیابان میرداماد" : "خیابان ونک";
    out.push_back(std::move(f));
  }
  return out;
}

// A file without a server id still yields an entry, so two lists differ in length only when the
// pages do.
std::vector<std::string> names(const std::vector<File>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.serverId.value_or("?"));
  return out;
}

TEST(FileBinderPages, PagesFromTheSummaryEqualPagesFromTheRecords) {
  Agency counted, plain;
  // Each agency needs its own generator and serial. A shared one would deal the draws out between
  // the stores, and their files would differ.
  std::mt19937 rngCounted(23), rngPlain(23);
  int serialCounted = 0, serialPlain = 0;
  const auto addFiles = [&](int n) {
    auto a = randomFiles(rngCounted, counted, n, serialCounted);
    auto b = randomFiles(rngPlain, plain, n, serialPlain);
    counted.files().putMany(a);
    plain.files().putMany(b);
  };
  addFiles(3000);

  // The badges of one binder build the counted agency's summary.
  localdb::Folvan binder;
  binder.tradeType = 1;
  binder.propertyType = 50;
  binder.user.setTargetId(counted.manager.id);
  counted.db->obxStore().box<localdb::Folvan>().put(binder);
  // The copy is made after `put`, so it carries the id the store gave the binder.
  std::vector<localdb::Folvan> binders{binder};

  struct Case {
    const char* name;
    std::vector<FilterModel> filters;
    std::optional<std::string> search;
    std::optional<std::string> sortField;
    std::optional<std::string> sortOrder;
  };
  // The names say what each case is for. The files get no info part, so the sort by info.room has
  // no values to go by and rests on how ties are ordered.
  const std::vector<Case> cases{
      {"no filter, newest edit first", {}, std::nullopt, std::nullopt, std::nullopt},
      {"area and districts by price", {filter("meter.area", "60", "180"), filter("district_array", "d1#,#,#,#d2")},
       std::nullopt, "price.price_2", "desc"},
      {"price from zero, unpriced too", {filter("price.price_2", "", "20000")}, std::nullopt, "meter.area", "asc"},
      {"a toggle by code", {filter("parking", "1")}, std::nullopt, "code.auto", "desc"},
      {"a search the summary cannot read", {filter("meter.area", "50")}, std::string("میرداماد"),
       std::nullopt, std::nullopt},
      {"nothing left", {filter("district_array", "d99")}, std::nullopt, std::nullopt, std::nullopt},
      {"all by price, newest price first", {}, std::nullopt, "price.price_2", "desc"},
      {"all by area", {}, std::nullopt, "meter.area", "asc"},
      {"all by register date", {}, std::nullopt, "date.register", "desc"},
      {"all by a field the summary does not hold", {}, std::nullopt, "info.room", "desc"},
  };
  const auto expectSamePages = [&](const std::string& when) {
    for (localdb::User* viewer : {&counted.manager, &counted.agent}) {
      const bool asManager = viewer == &counted.manager;
      dbtest::makeCurrent(*counted.db, viewer);
      // The same role has to be signed in to both stores, since what a page shows can depend on
      // the viewer. The agent comes last and stays signed in when this helper returns.
      dbtest::makeCurrent(*plain.db, asManager ? &plain.manager : &plain.agent);
      for (const auto& c : cases) {
        for (int64_t trade : {1, 2}) {
          for (int64_t page = 1; page <= 3; ++page) {
            const auto got = counted.dao().getFiles(c.filters, c.search, c.sortField, c.sortOrder,
                                                    page, 50, trade);
            const auto want = plain.dao().getFiles(c.filters, c.search, c.sortField, c.sortOrder,
                                                   page, 50, trade);
            // Server ids are compared in sequence, so a wrong order fails as well as a wrong file.
            // EXPECT lets the remaining combinations run after a mismatch.
            EXPECT_EQ(names(got), names(want))
                << c.name << ", trade " << trade << ", page " << page
                << (asManager ? " for the manager" : " for the agent") << ", " << when;
          }
        }
      }
    }
  };

  dbtest::makeCurrent(*counted.db, &counted.manager);
  counted.dao().calculateFolvanCount(binders);
  ASSERT_TRUE(objectstore::summaryInfo<File>(counted.db->obxStore()).built);
  // Were this summary built too, both sides could answer from a summary and the comparison would
  // prove little.
  EXPECT_FALSE(objectstore::summaryInfo<File>(plain.db->obxStore()).built);
  expectSamePages("as stored");

  // Changed fields, removals and new files: the summary follows every commit.
  for (Agency* a : {&counted, &plain}) {
    // Restarting from seed 5 for each agency makes both change and remove the same files, provided
    // `getAll` returns them in the same order.
    std::mt19937 rng(5);
    auto all = a->files().getAll();
    std::vector<int64_t> gone;
    for (auto& f : all) {
      if (rng() % 5 == 0) f.area = 40 + static_cast<double>(rng() % 200);
      if (rng() % 7 == 0) f.propertyType = 51;
      if (rng() % 9 == 0) f.recycleBin = !f.recycleBin;
      if (rng() % 11 == 0) gone.push_back(f.id);
    }
    // The put comes before the removal because `all` still holds the files listed in `gone`. Put
    // last, it would write them again.
    a->files().putMany(all);
    a->files().removeMany(gone);
  }
  addFiles(300);
  counted.dao().calculateFolvanCount(binders);
  expectSamePages("after writes");

  // Inside a write transaction the uncommitted files count, which the summary does not hold.
  counted.db->obxStore().runInTransaction(objectstore::TxMode::Write, [&] {
    // The two transactions belong to different stores. They are nested so that both are still
    // open, with the 40 new files uncommitted on each side, while the pages are compared.
    plain.db->obxStore().runInTransaction(objectstore::TxMode::Write, [&] {
      addFiles(40);
      expectSamePages("inside a write");
    });
  });
}

}  // namespace
