/*
 * Checks how tasks are built from JSON, which of them each kind of user can list and count, and
 * how text search, the result limit and removal work. The fixture signs in an account and stores a
 * plain agent and a vice manager under it, so server ids in the JSON lead to known users. Signing
 * in as someone else changes what the same search and count calls return.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>

#include "dao_test_support.h"
#include "local_database/dao/task_dao.h"
#include "local_database/entities/task.h"
#include "local_database/util/get_members.h"

namespace {

using Json = nlohmann::ordered_json;
using localdb::AgentType;
using localdb::User;

class Tasks : public ::testing::Test {
 protected:
  void SetUp() override {
    account = store.signIn("acc");
    agentA = dbtest::agent("ag-a", account, AgentType::agent);
    vice = dbtest::agent("ag-v", account, AgentType::viceManager);
    // Saving gives the agents the ids that the cases compare with the stored links, and lets their
    // server ids be found when a task names them.
    store.users().save(agentA);
    store.users().save(vice);
  }
  localdb::TaskDao& tasks() { return store.db().getDao<localdb::TaskDao>(); }
  static Json task(const std::string& id, Json assigned, int64_t create = 1, const std::string& title = "t") {
    return Json{{"_id", id}, {"title", title}, {"create", create}, {"assignedTo", std::move(assigned)}};
  }
  void signInAs(User& user) { dbtest::signIn(store.users(), user); }
  std::vector<std::string> ids(const std::vector<localdb::Task>& list) {
    std::vector<std::string> out;
    for (const auto& t : list) out.push_back(t.serverId.value_or(""));
    return out;
  }

 public:
  // These are public because a test body is a class derived from Tasks, and its lambdas read them
  // through a plain Tasks reference, which protected access would not allow.
  daotest::Store store;
  User account, agentA, vice;
};

TEST_F(Tasks, BuildsOwnerAssigneesAndCompleter) {
  struct Case {
    const char* name;
    Json doneBy;
    bool done;
    std::function<int64_t(const Tasks&)> completedBy;
  };
  // Id 0 means no link. A task finished by someone who is not stored still counts as done; it just
  // has no completer.
  const Case cases[] = {
      {"open", Json(), false, [](const Tasks&) { return int64_t{0}; }},
      {"done by the account", "acc", true, [](const Tasks& t) { return t.account.id; }},
      {"done by an agent", "ag-a", true, [](const Tasks& t) { return t.agentA.id; }},
      {"done by an unknown agent", "ag-gone", true, [](const Tasks&) { return int64_t{0}; }},
  };
  // The rows share the server id t1, so each save after the first updates the task left by the row
  // before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // "ag-gone" matches no stored user and is dropped. Three names give two links, in the order of
    // the list.
    Json json = task("t1", Json::array({"ag-a", "ag-gone", "ag-v"}));
    if (!c.doneBy.is_null()) json["doneBy"] = c.doneBy;
    const auto saved = tasks().saveTask(json);
    const auto t = *tasks().findByServerId("t1");
    EXPECT_EQ(t.id, saved.id);
    EXPECT_EQ(t.user.targetId(), account.id);
    EXPECT_EQ(t.isDone, c.done);
    EXPECT_EQ(t.completedBy.targetId(), c.completedBy(*this));
    ASSERT_EQ(t.assignedTo.size(), 2u);
    EXPECT_EQ(t.assignedTo[0].id, agentA.id);
    EXPECT_EQ(t.assignedTo[1].id, vice.id);
  }
  // Saved again with a shorter list, the links follow the list.
  tasks().saveTask(task("t1", Json::array({"ag-v", "ag-v"})));
  // Naming ag-v twice gives one link, and the earlier link to ag-a is gone.
  const auto t = *tasks().findByServerId("t1");
  ASSERT_EQ(t.assignedTo.size(), 1u);
  EXPECT_EQ(t.assignedTo[0].id, vice.id);
  // Five saves under one server id, four in the loop and one after it, leave one record.
  EXPECT_EQ(store.db().obxStore().box<localdb::Task>().count(), 1u);
}

TEST_F(Tasks, RequiredKeysFailWithTypeError) {
  EXPECT_THROW(tasks().saveTask(Json{{"_id", "t"}, {"assignedTo", Json::array()}}), localdb::JsonTypeError);
  EXPECT_THROW(tasks().saveTask(Json{{"_id", "t"}, {"create", 1}}), localdb::JsonTypeError);
  EXPECT_THROW(tasks().saveTask(Json{{"create", 1}, {"assignedTo", Json::array()}}), localdb::JsonTypeError);
  EXPECT_THROW(tasks().saveTask(task("t", Json::array({1}))), localdb::JsonTypeError);
  EXPECT_EQ(store.db().obxStore().box<localdb::Task>().count(), 0u);
  // initialSave is more lenient than saveTask: a record without "create", refused in the first
  // check above, gives a task with create 0.
  EXPECT_EQ(tasks().initialSave(Json{{"_id", "t"}, {"assignedTo", Json::array()}}).create, 0);
}

TEST_F(Tasks, AgentsSeeOnlyTheirTasksViceManagerListsAllButCountsOwn) {
  // The create values rise from 1 to 5, and the expected lists run from newest to oldest.
  tasks().saveTask(task("for-a", Json::array({"ag-a"}), 1));
  tasks().saveTask(task("for-v", Json::array({"ag-v"}), 2));
  tasks().saveTask(task("for-both", Json::array({"ag-a", "ag-v"}), 3));
  tasks().saveTask(task("for-none", Json::array(), 4));
  Json done = task("done", Json::array({"ag-a"}), 5);
  done["doneBy"] = "ag-a";
  tasks().saveTask(done);

  struct Case {
    const char* name;
    User* who;
    std::vector<std::string> list;
    int64_t count;
  };
  // The done task is missing from these lists and counts because both calls ask for open ones. The
  // vice manager lists all four open tasks but counts two, for-both and for-v, so the count cannot
  // be taken from the length of the list.
  const Case cases[] = {
      {"manager", &account, {"for-none", "for-both", "for-v", "for-a"}, 4},
      {"agent", &agentA, {"for-both", "for-a"}, 2},
      {"vice manager", &vice, {"for-none", "for-both", "for-v", "for-a"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signInAs(*c.who);
    EXPECT_EQ(ids(tasks().search(false, std::nullopt)), c.list);
    EXPECT_EQ(tasks().getCount(false), c.count);
  }
  signInAs(agentA);
  EXPECT_EQ(ids(tasks().search(true, std::nullopt)), std::vector<std::string>{"done"});
  EXPECT_EQ(tasks().getCount(true), 1);
}

TEST_F(Tasks, TextSearchLimitAndRemovals) {
  std::vector<localdb::Task> many;
  // Creates run from 0 to 104, five more than a search returns. The newest 100 are kept, so the
  // list starts at 104 and ends at 5.
  for (int i = 0; i < 105; ++i)
    many.push_back(tasks().initialSave(task("t" + std::to_string(i), Json::array(), i, "کار " + std::to_string(i))));
  tasks().putMany(many);
  const auto all = tasks().search(false, std::nullopt);
  ASSERT_EQ(all.size(), 100u);
  EXPECT_EQ(all.front().create, 104);
  // The query uses Persian digits while the titles hold the ASCII digits from std::to_string, so
  // the search has to treat both forms as equal. Only one title contains 103.
  EXPECT_EQ(ids(tasks().search(false, "۱۰۳")), std::vector<std::string>{"t103"});

  // t1 is too old to be among the 100 listed, but it is stored and can be removed. The second call
  // finds nothing and returns false.
  EXPECT_TRUE(tasks().removeByServerId("t1"));
  EXPECT_FALSE(tasks().removeByServerId("t1"));
  tasks().removeByUser(account.id);
  EXPECT_EQ(tasks().getCount(false), 0);
}

}  // namespace
