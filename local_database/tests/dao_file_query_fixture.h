/*
 * Builds a fresh database in a temporary directory for each test, fixes the DAO's clock, and
 * stores the users and then the files that point at them by id. Nobody is signed in by SetUp, so a
 * test picks its viewer with signIn before it queries. Results are reduced to sets of server ids,
 * which can be added and subtracted to state what a viewer should see. The order in which files
 * are added also matters, because it sets both their store order and their edit dates.
 */
#pragma once

// A small agency over a real store: a manager, agents of each kind, another account, and
// fifteen files covering private, recycled, draft, archived and other-account cases. Files
// are named by their server id, so expectations read as sets of names.

#include <gtest/gtest.h>

#include "database_test_support.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "local_database/dao/file_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/entities.h"
#include "local_database/folvan_database.h"
#include "local_database/model/query_handles.h"
#include "testsupport/temp_dir.h"

namespace filetest {

using localdb::File;
using localdb::FilterModel;
using localdb::FilterValueModel;
using localdb::User;
using Names = std::set<std::string>;

inline constexpr int64_t kNow = 1'700'000'000'000;
// A day in milliseconds, 24 * 60 * 60 * 1000, the same unit as kNow.
inline constexpr int64_t kDay = 86'400'000;

// Leaving out the second value gives a filter with a single value; ranges such as trades 1 to 16
// pass both.
inline FilterModel filter(std::string key, std::optional<std::string> first,
                          std::optional<std::string> second = std::nullopt) {
  return FilterModel(std::move(key), FilterValueModel(std::move(first), std::move(second)));
}

// The set drops order and repeats, so a test about either has to look at the list itself. Files
// without a server id all fall together under "?".
inline Names namesOf(const std::vector<File>& files) {
  Names out;
  for (const auto& f : files) out.insert(f.serverId.value_or("?"));
  return out;
}

// Names is an alias of a standard set, so argument-dependent look-up does not find these
// operators; code that uses them must be in this namespace or bring them in. The left side is
// taken by value, so the caller's set is unchanged.
inline Names operator+(Names a, const Names& b) {
  a.insert(b.begin(), b.end());
  return a;
}
// Erasing a name that is not in the set does nothing, so b may hold names that a lacks.
inline Names operator-(Names a, const Names& b) {
  for (const auto& n : b) a.erase(n);
  return a;
}

class FileDaoTest : public ::testing::Test {
 protected:
  // The manager must be stored before the agents, whose parent is its id. The files come last
  // because they link to the ids of the manager, the agents and the other account.
  void SetUp() override {
    db_ = std::make_unique<localdb::FolvanDatabase>(dir_.path());
    db_->init();
    // A fixed clock keeps anything the DAO measures from the present the same on every run; the
    // file dates below are counted back from the same kNow.
    dao().setClock([] { return kNow; });
    manager = addUser("m1", localdb::UserType::user, 0, std::nullopt);
    agent1 = addUser("a1", localdb::UserType::agent, manager.id, localdb::AgentType::agent);
    agent2 = addUser("a2", localdb::UserType::agent, manager.id, localdb::AgentType::agent);
    vice = addUser("v1", localdb::UserType::agent, manager.id, localdb::AgentType::viceManager);
    secretary = addUser("s1", localdb::UserType::agent, manager.id, localdb::AgentType::secretary);
    other = addUser("o1", localdb::UserType::user, 0, std::nullopt);
    addFixtureFiles();
  }

  localdb::FolvanDatabase& db() { return *db_; }
  localdb::FileDao& dao() { return db_->getDao<localdb::FileDao>(); }
  template <class T>
  objectstore::Box<T> box() {
    return db_->obxStore().box<T>();
  }

  User addUser(const std::string& serverId, localdb::UserType type, int64_t parent,
               std::optional<localdb::AgentType> agentType) {
    return dbtest::storeUser(*db_, serverId, type, parent, agentType);
  }

  // Makes `u` the signed-in user; nullptr signs everybody out.
  void signIn(const User* u) { dbtest::makeCurrent(*db_, u); }

  // A file of the manager's account dated two days ago; `edit` sets the rest.
  File addFile(const std::string& name, const std::function<void(File&)>& edit = {}) {
    File f;
    f.serverId = name;
    f.user.setTargetId(manager.id);
    f.tradeType = 1;
    f.propertyType = 50;
    f.date = kNow - 2 * kDay;
    // Every added file gets a later edit date than the one before, so newest edit first is the
    // reverse of the order of adding, unless edit sets another date.
    f.editDate = nextEdit_++;
    // Runs after the defaults and before the put, so it can override any of them and its changes
    // are stored.
    if (edit) edit(f);
    box<File>().put(f);
    return f;
  }

  // Tests depend on the exact values and on the order here. A new file that passes the default
  // rules also has to be added to agentDefault, and one with an area changes the expected sort
  // lists.
  void addFixtureFiles() {
    using localdb::FileInfo;
    using localdb::Location;
    // The most fully filled file. Its code 123 is also used by other_account, so a look-up by code
    // must keep to the account.
    addFile("sale_a1", [&](File& f) {
      f.agent.setTargetId(agent1.id);
      f.area = 50;
      f.price2 = 1000;
      f.districts = std::vector<std::string>{"d1"};
      f.toggles = std::vector<std::string>{"parking.1"};
      f.autoCode = 123;
      f.address = "خیابان ولیعصر";
      f.pin = std::vector<std::string>{"a1"};
      f.notSeen = std::vector<std::string>{"a1"};
      f.label = 2;
      FileInfo info;
      info.floor = 3;
      info.numberOfParking = 1;
      f.info.setTarget(info);
      Location location;
      location.lat = 35.70;
      location.lng = 51.40;
      f.location.setTarget(location);
    });
    addFile("sale_b", [&](File& f) {
      // One below sale_a1's 50, so a lower bound of 50 separates the two.
      f.area = 49;
      f.price1 = 7;
      f.price2 = 5000;
      f.districts = std::vector<std::string>{"d2"};
      f.autoCode = 124;
      f.manualCode = "AX-12";
      f.description = "نزدیک مترو";
      f.label = 3;
    });
    addFile("sale_both", [&](File& f) {
      f.agent.setTargetId(agent2.id);
      f.area = 80;
      f.price2 = 1050;
      // In both districts, so it should match a filter for either and still appear once.
      f.districts = std::vector<std::string>{"d1", "d2"};
      f.autoCode = 125;
      f.customerName = "رضا";
    });
    addFile("rent_a2", [&](File& f) {
      f.agent.setTargetId(agent2.id);
      f.tradeType = 2;
      f.propertyType = 51;
      f.area = 120;
      // rent_request repeats these two prices, 100 and 10, with the same property type, while
      // rent_far has the same first price and 20 as the second.
      f.price1 = 100;
      f.price2 = 10;
      f.districts = std::vector<std::string>{"d3"};
      f.hashtags = std::vector<std::string>{"h1"};
      f.autoCode = 300;
      f.setDbAdStatus(1);
    });
    addFile("rent_far", [&](File& f) {
      f.agent.setTargetId(agent1.id);
      f.tradeType = 2;
      f.propertyType = 51;
      f.price1 = 100;
      f.price2 = 20;
      f.autoCode = 301;
    });
    addFile("rent_total", [&](File& f) {
      f.tradeType = 2;
      f.propertyType = 51;
      f.price1 = 500;
      f.price2 = 50;
      // The other fixture files leave totalPrice unset.
      f.totalPrice = 105;
      f.autoCode = 302;
    });
    addFile("private_a1", [&](File& f) {
      f.agent.setTargetId(agent1.id);
      f.isPrivate = true;
      f.autoCode = 401;
    });
    addFile("private_a2", [&](File& f) {
      f.agent.setTargetId(agent2.id);
      f.isPrivate = true;
      f.autoCode = 402;
    });
    addFile("recycled", [&](File& f) {
      f.agent.setTargetId(agent1.id);
      f.recycleBin = true;
      f.autoCode = 500;
    });
    addFile("draft", [&](File& f) {
      f.agent.setTargetId(agent1.id);
      f.draft = true;
    });
    addFile("archived", [&](File& f) {
      f.agent.setTargetId(agent1.id);
      f.tradeType = 9;
      // Far older than the other files, yet agentDefault includes it: neither its age nor trade 9
      // hides it from an unfiltered list.
      f.date = kNow - 400 * kDay;
      f.autoCode = 600;
    });
    addFile("other_account", [&](File& f) {
      f.user.setTargetId(other.id);
      // Shares district d1 as well as code 123 with sale_a1, so a query that forgets the account
      // condition shows an extra name.
      f.districts = std::vector<std::string>{"d1"};
      f.autoCode = 123;
    });
    addFile("buy_request", [&](File& f) {
      f.agent.setTargetId(agent1.id);
      f.tradeType = 5;
      f.price2 = 1100;
      f.districts = std::vector<std::string>{"d1"};
      f.autoCode = 700;
    });
    addFile("buy_request_far", [&](File& f) {
      f.tradeType = 5;
      f.price2 = 2000;
      f.districts = std::vector<std::string>{"d1"};
      f.autoCode = 701;
    });
    addFile("rent_request", [&](File& f) {
      f.tradeType = 6;
      f.propertyType = 51;
      f.price1 = 100;
      f.price2 = 10;
      f.autoCode = 702;
      FileInfo info;
      info.numberOfParking = 2;
      f.info.setTarget(info);
      // Close to sale_a1, 0.01 degrees further in both directions, so one map box can hold both
      // and the trade has to tell them apart.
      Location location;
      location.lat = 35.71;
      location.lng = 51.41;
      f.location.setTarget(location);
    });
  }

  // What an agent of the account sees with no filter: neither recycled nor drafts nor other
  // agents' private files nor other accounts' files.
  static Names agentDefault() {
    // Seen from agent1, since private_a1 is in the set. Eleven of the fifteen files remain;
    // recycled, draft, other_account and private_a2 are left out.
    return {"sale_a1",  "sale_b",     "sale_both",   "rent_a2",         "rent_far",    "rent_total",
            "private_a1", "archived", "buy_request", "buy_request_far", "rent_request"};
  }
  static Names managerDefault() { return agentDefault() + Names{"private_a2"}; }

  // The files a query result selects, FileInfo links included.
  Names select(const localdb::FileQueryResult& result) {
    // Runs the conditions directly on the box, without paging or sorting. Every FileInfo condition
    // is added as a link on the info relation, so a file must satisfy its own condition and the
    // linked ones.
    auto builder = box<File>().query(result.condition);
    for (const auto& info : result.infoConditions) builder.link(localdb::File_.info, info);
    return namesOf(builder.build().find());
  }

  // Copies of the stored records. A test that changes one must put it back in the box for the
  // database to know.
  User manager, agent1, agent2, vice, secretary, other;

 private:
  // Declared before db_ because members are destroyed in reverse order: the database goes first,
  // while its directory still exists.
  testsupport::TempDir dir_;
  std::unique_ptr<localdb::FolvanDatabase> db_;
  // The fifteen fixture files take 1000 to 1014, so a test can place its files ahead of them with
  // any larger date.
  int64_t nextEdit_ = 1000;
};

}  // namespace filetest
