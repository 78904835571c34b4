/*
 * Checks what a signed-in user may do with files and agency data, over a real database holding one
 * agency and a separate lone manager. The fixture stores the users first and then builds files
 * linked to them; a test gets its view through `as`, which signs a user in and wraps the current
 * user in a `UserModel`. Sign-in is state of the shared database, so DAO questions answer for
 * whoever was signed in last. The same address rule is checked twice, as a question on the model
 * and as a query condition.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database_test_support.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/file.h"
#include "local_database/enums/agent_access.h"
#include "local_database/folvan_database.h"
#include "local_database/model/query_handles.h"
#include "local_database/models/user_model.h"
#include "testsupport/temp_dir.h"

namespace {

using dbtest::account;
using dbtest::agent;
using localdb::AgentAccess;
using localdb::AgentType;
using localdb::File;
using localdb::FolvanDatabase;
using localdb::User;
using localdb::UserDao;
using localdb::UserModel;

// Compared word for word in the tests below, so a change of the text shown to users has to be made
// here too.
const std::string kRefusal = "دسترسی شما به این بخش توسط مدیریت محدود شده است.";

// Combines rights into one access mask by or-ing their codes; an empty list gives 0, which is a
// mask without rights and not an absent mask.
int64_t bits(std::initializer_list<AgentAccess> rights) {
  int64_t mask = 0;
  for (auto r : rights) mask |= localdb::code(r);
  return mask;
}

// One agency: a manager with a vice-manager, a secretary, an agent without rights
// and one holding only `edit`; files of each, requests and archived ones.
class Rights : public ::testing::Test {
 protected:
  void SetUp() override {
    db = std::make_unique<FolvanDatabase>(dir.path());
    db->init();
    dao = &db->getDao<UserDao>();
    // The manager has to be stored before the agents, because they are built from the saved copy
    // and refer to it as their parent.
    manager = store(account("m"));
    vice = store(agent("v", manager, AgentType::viceManager));
    secretary = store(agent("s", manager, AgentType::secretary));
    plain = store(agent("a", manager));
    editor = store(agent("e", manager, AgentType::agent, bits({AgentAccess::edit})));
    // An agent without a server id, stored to prove that two absent ids are never taken as a
    // match.
    nameless = store(agent(std::nullopt, manager));
    // Belongs to another agency and has no agents, which gives the tests a manager who must not
    // count as "we" and for whom `hasAgent` is false.
    loneManager = store(account("lone"));

    // These files stay in memory with links to stored users; only the address condition test puts
    // them in a box. The first argument is the trade type: 1 and 2 act as offers here, 5 as a
    // request and 9 as an archived file.
    ofPlain = file(1, plain);
    ofEditor = file(1, editor);
    ofSecretary = file(2, secretary);
    requestOfPlain = file(5, plain);
    archivedOfPlain = file(9, plain);
    unassigned = file(1, std::nullopt);
    ofNameless = file(1, nameless);
    ownedByManager = file(1, std::nullopt);
    ownedByManager.user.setTargetId(manager.id);  // by id only, read from the store
  }

  // Takes the user by value and returns that same copy after saving, so the result carries the id
  // that later links such as `setTargetId(manager.id)` depend on.
  User store(User u) {
    dao->save(u);
    return u;
  }
  File file(int64_t tradeType, const std::optional<User>& agentOfFile) {
    File f;
    f.tradeType = tradeType;
    // Without an agent the link is left unset, which is how the unassigned file is made.
    if (agentOfFile) f.agent.setTarget(*agentOfFile);
    return f;
  }
  // The signed-in user's view, as the pages build it.
  UserModel as(std::optional<User> who) {
    // Builds the model on an empty `User` and returns before touching the database, so a sign-in
    // made earlier in the same test stays in place.
    if (!who) return UserModel(User{}, *dao);
    // The sign-in has to come first: `currentUser` is read back from the database, so the model
    // holds the stored user and not the caller's copy.
    dbtest::signIn(*dao, *who);
    return UserModel(*db->currentUser(), *dao);
  }

  // Declared before the database so that it is destroyed after it; members go in reverse order,
  // and the database was opened on this path.
  testsupport::TempDir dir;
  std::unique_ptr<FolvanDatabase> db;
  // Borrowed from the database and valid only as long as `db` lives.
  UserDao* dao = nullptr;
  User manager, vice, secretary, plain, editor, nameless, loneManager;
  File ofPlain, ofEditor, ofSecretary, requestOfPlain, archivedOfPlain, unassigned, ofNameless,
      ownedByManager;
};

TEST_F(Rights, FileQuestionsByRole) {
  using Question = std::function<bool(const UserModel&)>;
  // `canEditFile` returns the refusal text, or nothing when editing is allowed, so the answer is
  // negated to fit the yes-or-no table. The file is captured by reference; that works because the
  // files are fixture members and outlive the table.
  const auto allowsEdit = [](const File& f) {
    return Question([&f](const UserModel& m) { return !m.canEditFile(f).has_value(); });
  };
  const auto deletes = [](const File& f) {
    return Question([&f](const UserModel& m) { return m.canDeleteFile(f); });
  };
  const auto archives = [](const File& f) {
    return Question([&f](const UserModel& m) { return m.canArchiveFile(f); });
  };
  const auto shares = [](const File& f) {
    return Question([&f](const UserModel& m) { return m.canShareFile(f); });
  };
  const auto seesAddress = [](const File& f) {
    return Question([&f](const UserModel& m) { return m.canSeeFileAddress(f); });
  };
  // Like editing, adding answers with a refusal or nothing, but it depends on no file and so needs
  // no wrapper.
  const Question adds = [](const UserModel& m) { return !m.canAddFile().has_value(); };

  struct Case {
    const char* name;
    std::optional<User> signedIn;
    Question question;
    bool expected;
  };
  // Each row stands alone: it names who signs in, what is asked and the answer. Read the rows in
  // pairs, since a right is mostly shown by one file that passes beside one that fails, such as an
  // agent's own offer beside a colleague's. Sharing has limits of its own: being a manager, or
  // owning the file, does not open a request or an archived file.
  const Case cases[] = {
      // The manager with no access mask at all.
      {"manager adds", manager, adds, true},
      {"manager edits an agent's file", manager, allowsEdit(ofPlain), true},
      {"manager deletes an agent's file", manager, deletes(ofPlain), true},
      {"manager archives an agent's file", manager, archives(ofPlain), true},
      {"manager shares an offer", manager, shares(ofPlain), true},
      {"manager sees an address", manager, seesAddress(ofPlain), true},
      {"manager shares no request", manager, shares(requestOfPlain), false},
      {"manager shares no archived file", manager, shares(archivedOfPlain), false},
      // The vice-manager is at manager level whatever its bits.
      {"vice adds", vice, adds, true},
      {"vice edits", vice, allowsEdit(ofPlain), true},
      {"vice deletes", vice, deletes(ofPlain), true},
      {"vice shares an offer", vice, shares(ofEditor), true},
      {"vice shares no request", vice, shares(requestOfPlain), false},
      // An agent without any access.
      {"agent cannot add", plain, adds, false},
      {"agent cannot edit another's file", plain, allowsEdit(ofEditor), false},
      {"agent edits its own file", plain, allowsEdit(ofPlain), true},
      {"agent cannot delete another's file", plain, deletes(ofEditor), false},
      {"agent deletes its own file", plain, deletes(ofPlain), true},
      {"agent shares its own offer", plain, shares(ofPlain), true},
      {"agent shares no other offer", plain, shares(ofEditor), false},
      {"agent shares no own request", plain, shares(requestOfPlain), false},
      {"agent shares no own archived file", plain, shares(archivedOfPlain), false},
      {"agent does not see another's address", plain, seesAddress(ofEditor), false},
      {"agent sees its own address", plain, seesAddress(ofPlain), true},
      {"agent sees the address of a secretary's file", plain, seesAddress(ofSecretary), true},
      {"agent cannot edit an unassigned file", plain, allowsEdit(unassigned), false},
      // An agent holding only `edit`.
      {"editor edits another's file", editor, allowsEdit(ofPlain), true},
      {"editor cannot delete another's file", editor, deletes(ofPlain), false},
      {"editor deletes its own file", editor, deletes(ofEditor), true},
      // The secretary is below manager level but shares every offer.
      {"secretary shares any offer", secretary, shares(ofPlain), true},
      {"secretary shares no archived file", secretary, shares(archivedOfPlain), false},
      {"secretary cannot edit another's file", secretary, allowsEdit(ofPlain), false},
      // An absent server id never makes a file one's own.
      {"agent without id does not own a file of an agent without id", nameless, allowsEdit(ofNameless), false},
      {"agent without id does not own an unassigned file", nameless, deletes(unassigned), false},
      // Nobody signed in.
      {"nobody adds", std::nullopt, adds, false},
      {"nobody edits", std::nullopt, allowsEdit(ofPlain), false},
      {"nobody deletes", std::nullopt, deletes(ofPlain), false},
      {"nobody shares", std::nullopt, shares(ofPlain), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Signs in afresh for each row with a user, so one row's role cannot leak into the next.
    EXPECT_EQ(c.question(as(c.signedIn)), c.expected);
  }
}

// The table above only sees whether there is a refusal; this pins its text, and that an allowed
// edit gives `std::nullopt` and not an empty string.
TEST_F(Rights, RefusalsCarryTheText) {
  EXPECT_EQ(as(std::nullopt).canAddFile(), kRefusal);
  EXPECT_EQ(as(std::nullopt).canEditFile(ofPlain), kRefusal);
  EXPECT_EQ(as(plain).canAddFile(), kRefusal);
  EXPECT_EQ(as(plain).canEditFile(ofEditor), kRefusal);
  EXPECT_EQ(as(plain).canEditFile(ofPlain), std::nullopt);
}

// Models are built directly from a user here, without signing in, so these answers come from the
// given user and the stored agency. `userId` is the agency's id: a manager gives its own, a member
// its manager's.
TEST_F(Rights, RolesAndTheAgency) {
  struct Case {
    const char* name;
    User user;
    bool isManager, isManagerLevel, isSecretary;
    std::string userId;
  };
  // Never stored, so the lone manager still has no agents when `hasAgent` is asked at the end.
  User orphan = agent("o", loneManager);
  orphan.parent.setTargetId(9999);  // its agency is not stored
  const Case cases[] = {
      {"manager", manager, true, true, false, "m"},
      {"vice-manager", vice, false, true, false, "m"},
      {"secretary", secretary, false, false, true, "m"},
      {"agent", plain, false, false, false, "m"},
      {"agent of an unknown agency", orphan, false, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserModel model(c.user, *dao);
    EXPECT_EQ(model.isManager(), c.isManager);
    EXPECT_EQ(model.isManagerLevel(), c.isManagerLevel);
    EXPECT_EQ(model.isSecretary(), c.isSecretary);
    EXPECT_EQ(model.userId(), c.userId);
  }
  // When the agency cannot be found, `manager()` falls back to the user itself, whereas `userId()`
  // gives an empty string for the same user.
  EXPECT_EQ(UserModel(orphan, *dao).manager().serverId, "o");
  EXPECT_EQ(UserModel(plain, *dao).manager().id, manager.id);
  EXPECT_TRUE(UserModel(manager, *dao).hasAgent());
  // An agent gets the answer for its agency, not for agents of its own.
  EXPECT_TRUE(UserModel(plain, *dao).hasAgent());
  EXPECT_FALSE(UserModel(loneManager, *dao).hasAgent());
}

TEST_F(Rights, IsWeNamesTheSignedInAgency) {
  EXPECT_FALSE(as(std::nullopt).isWe(manager));
  EXPECT_TRUE(as(manager).isWe(manager));
  EXPECT_FALSE(as(manager).isWe(loneManager));
  // A member of the agency recognises the manager as "we", whatever its role; without an argument,
  // `isWe` asks about the model's own user.
  for (const User& member : {vice, secretary, plain}) {
    UserModel model = as(member);
    EXPECT_TRUE(model.isWe(manager));
    EXPECT_FALSE(model.isWe());  // the agent itself is not the agency
  }
  // A signed-in manager without an id does not make every id-less user "we".
  User idlessBoss = store(account(std::nullopt));
  EXPECT_FALSE(as(idlessBoss).isWe(account(std::nullopt)));
  // Holds even for the manager's own record: without an id there is nothing to match.
  EXPECT_FALSE(as(idlessBoss).isWe());
}

TEST_F(Rights, AccessBitsOfTheModelUser) {
  // One mask for each right, so a row can show that a bit opens its own question and leaves the
  // other three closed.
  const int64_t sensitive = bits({AgentAccess::sensitiveInfo});
  const int64_t phoneBook = bits({AgentAccess::phoneBook});
  const int64_t search = bits({AgentAccess::advancedSearch});
  const int64_t lock = bits({AgentAccess::lockDevice});
  struct Case {
    const char* name;
    std::optional<int64_t> access;
    bool sensitiveInfo, phoneBookRight, advancedSearch, deviceLocked;
  };
  const Case cases[] = {
      {"none", std::nullopt, false, false, false, false},
      {"sensitive info", sensitive, true, false, false, false},
      {"phone book", phoneBook, false, true, false, false},
      {"advanced search", search, false, false, true, false},
      {"locked to one device", lock, false, false, false, true},
      {"all of them", sensitive | phoneBook | search | lock, true, true, true, true},
  };
  // Reuses the same server id for each row and changes only the access, then reads it back through
  // the sign-in.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    User u = agent("bits", manager, AgentType::agent, c.access);
    UserModel model = as(u);
    EXPECT_EQ(model.canSeeSensitiveInfo(), c.sensitiveInfo);
    EXPECT_EQ(model.canSeePhoneBook(), c.phoneBookRight);
    EXPECT_EQ(model.canUseAdvancedSearch(), c.advancedSearch);
    EXPECT_EQ(model.deviceLocked(), c.deviceLocked);
    // The file belongs to another agent, so only the sensitive-info right can open its address;
    // with an own file the check would pass without it.
    EXPECT_EQ(model.canSeeFileAddress(ofEditor), c.sensitiveInfo);
  }
  // The manager was stored without a mask, so these answers come from the role and not from bits.
  UserModel boss = as(manager);
  EXPECT_TRUE(boss.canSeeSensitiveInfo());
  EXPECT_TRUE(boss.canSeePhoneBook());
  EXPECT_TRUE(boss.canUseAdvancedSearch());
  EXPECT_TRUE(boss.canDelete());
  EXPECT_FALSE(as(plain).canDelete());
}

// Queries select by the rule the pages ask: for every user and file the condition holds exactly
// where canSeeFileAddress does.
TEST_F(Rights, TheAddressConditionSelectsWhatTheAddressQuestionAllows) {
  auto box = db->obxStore().box<File>();
  // Copies of the fixture files, chosen to cover own, foreign, secretary's, unassigned and id-less
  // cases.
  std::vector<File> files{ofPlain, ofEditor, ofSecretary, requestOfPlain, unassigned, ofNameless, ownedByManager};
  // Loops by reference because `put` writes the new id into the object, and the query below finds
  // each file by that id.
  for (File& f : files) box.put(f);
  const User sensitive = store(agent("x", manager, AgentType::agent, bits({AgentAccess::sensitiveInfo})));
  const User phoneBook = store(agent("p", manager, AgentType::agent, bits({AgentAccess::phoneBook})));
  for (const User& who : {manager, vice, secretary, plain, editor, sensitive, phoneBook}) {
    const UserModel model = as(who);
    // An empty condition means no restriction, so it counts as selecting the file.
    const auto condition = dao->fileAddressCondition(model.user);
    for (const File& f : files) {
      // Joining the rule with one file's id leaves a count of 1 if the rule accepts that file and
      // 0 if not. For the plain agent this must give 1 for the secretary's file and 0 for the
      // editor's, matching the table of file questions.
      const bool selected = !condition || box.query(*condition & localdb::File_.id.equals(f.id)).build().count() == 1;
      EXPECT_EQ(selected, model.canSeeFileAddress(f)) << who.serverId.value_or("") << ", file " << f.id;
    }
  }
}

TEST_F(Rights, OwnershipIsReadThroughStoredLinks) {
  // The manager's own files are those whose owner is the manager; the link holds only an id.
  EXPECT_FALSE(dao->isMyFile(ownedByManager));  // nobody signed in
  // Called only for its sign-in; the model is thrown away because `isMyFile` asks the DAO about
  // the current user.
  as(manager);
  EXPECT_TRUE(dao->isMyFile(ownedByManager));
  // The file's agent works for the manager, but that alone does not make it the manager's own.
  EXPECT_FALSE(dao->isMyFile(ofPlain));  // owner unset
  as(plain);
  EXPECT_TRUE(dao->isMyFile(ofPlain));
  EXPECT_FALSE(dao->isMyFile(ownedByManager));
}

}  // namespace
