// Account and agent notices against the server double: what they store, when they sign this
// client out (always before their topic is posted), and what they do with nobody signed in.

#include "local_database/enums/agent_access.h"
#include "notification_test_support.h"

namespace notifytest {
namespace {

using NotificationAccount = Notifications;
using broadcast::SignOutReason;

// The record has two ids: the outer _id is the membership, while the account's own id sits inside
// agent_ref. Tests must pick the one a notice or payload uses.
Json agentRecord(const std::string& accountId, const std::string& mobile, int64_t access) {
  return Json{{"_id", membershipOf(accountId)},
              {"agent_ref", {{"_id", accountId}, {"mobile", mobile}, {"name_family", "مشاور"}}},
              {"access", access},
              {"type", 0},
              {"status", {{"type", 1}}}};
}

// One server id can belong to several stored users, so the search goes on until it meets the one
// of type agent. Empty when there is none.
std::optional<localdb::User> agentOf(localdb::FolvanDatabase& db, const std::string& serverId) {
  for (auto& user : localdb::AccountDbApi(db).findUsersByServerId(serverId))
    if (user.userType == localdb::UserType::agent) return user;
  return std::nullopt;
}

TEST_F(NotificationAccount, KickAndLoginNoticesSignOutOnlyThisDesktopAccount) {
  signInAndJoin(QStringLiteral("agent-all-rights"));
  // Another platform, then this one naming only the manager's own account: this agent stays.
  notify("account_notify", "kick", Json{{"platform", 128}, {"user_id", kManager}, {"agent_id", kAgentAll}}, 600);
  // This notice names the right platform but no agent_id, so it concerns the manager's own login
  // and not the agent who is signed in under that manager.
  notify("account_notify", "login", Json{{"platform", 64}, {"user_id", kManager}}, 700);
  drain();
  EXPECT_EQ(calls, (std::vector<std::string>{"post account_notify", "post account_notify"}));

  notify("account_notify", "kick", Json{{"platform", 64}, {"user_id", kManager}, {"agent_id", kAgentAll}}, 800);
  drain();
  // The two earlier posts came without a logout. The third notice matches in platform, user and
  // agent, and its logout stands before its post.
  EXPECT_EQ(calls, (std::vector<std::string>{"post account_notify", "post account_notify", "logout",
                                             "post account_notify"}));
  EXPECT_EQ(posts.back().payload, (Json{{"type", "kick"}, {"id", ""}}));
  EXPECT_EQ(signOutReasons, std::vector<SignOutReason>{SignOutReason::sessionEnded});
}

TEST_F(NotificationAccount, ManagerNotices) {
  signInAndJoin();
  // Reads the user from the store at each call, so the second count reflects whatever the notices
  // wrote.
  const auto hiddenToggles = [&] { return localdb::AccountDbApi(*db).getCurrentUser(false)->invisibleToggles.size(); };
  const size_t togglesBefore = hiddenToggles();

  // The setting names another manager, so the hidden toggles must keep their number, yet the topic
  // is still posted.
  notify("account_notify", "setting", Json{{"user_id", kOtherManager}, {"setting", {{"form", "[]"}}}}, 900);
  notify("account_notify", "login_popup", Json::object(), 1000);
  notify("account_notify", "kick", Json{{"platform", 64}, {"user_id", kManager}}, 1100);
  drain();

  EXPECT_EQ(hiddenToggles(), togglesBefore);
  // Each post follows its own effect: nothing for the foreign setting, the popup for login_popup,
  // the logout for the kick.
  EXPECT_EQ(calls, (std::vector<std::string>{"post account_notify", "login popup", "post account_notify", "logout",
                                             "post account_notify"}));
  EXPECT_EQ(posts[0].payload, (Json{{"type", "setting"}, {"id", ""}}));
}

TEST_F(NotificationAccount, AgentStatusSignsOutOnlyTheAgentItNames) {
  signInAndJoin(QStringLiteral("agent-all-rights"));
  // The other agent has to be stored first, or its status notice below would have no record to
  // change.
  notify("account_notify", "agent_create", agentRecord(kAgentNone, "09120000005", 64));
  drain();
  ASSERT_TRUE(agentOf(*db, kAgentNone));

  // The outer agent_ref is an object and the inner one is the account id of the agent whose status
  // changes.
  notify("account_notify", "agent_status", Json{{"agent_ref", {{"agent_ref", kAgentNone}, {"status", {{"type", 2}}}}}});
  drain();
  EXPECT_EQ(agentOf(*db, kAgentNone)->status, 2);
  EXPECT_EQ(count("logout"), 0);

  notify("account_notify", "agent_status", Json{{"agent_ref", {{"agent_ref", kAgentAll}, {"status", {{"type", 2}}}}}});
  drain();
  EXPECT_EQ(count("logout"), 1);
  EXPECT_EQ(signOutReasons, std::vector<SignOutReason>{SignOutReason::deactivated}) << "said why";
  EXPECT_EQ(calls.back(), "post account_notify");
  // A status change, even one that signs the agent out, must not ask for a delta.
  EXPECT_EQ(count("sync"), 0);
}

TEST_F(NotificationAccount, RemovingTheSignedInAgentSignsItOut) {
  signInAndJoin(QStringLiteral("agent-all-rights"));
  ASSERT_TRUE(agentOf(*db, kAgentAll));
  // The notice carries both ids: the account id tells whether the signed-in agent is meant, and
  // the membership id is what the posted payload repeats.
  notify("account_notify", "agent_remove",
         Json{{"remove", {{"_id", membershipOf(kAgentAll)}, {"agent_ref", kAgentAll}}}});
  drain();
  EXPECT_FALSE(agentOf(*db, kAgentAll));
  EXPECT_EQ(calls, (std::vector<std::string>{"logout", "post account_notify"}));
  EXPECT_EQ(signOutReasons, std::vector<SignOutReason>{SignOutReason::removed}) << "said why";
  EXPECT_EQ(posts.back().payload, (Json{{"type", "agent_remove"}, {"id", membershipOf(kAgentAll)}}));
}

TEST_F(NotificationAccount, DeviceLockForTheSignedInAgentSignsItOut) {
  signInAndJoin(QStringLiteral("agent-all-rights"));
  // The lock is one bit among the access rights, so it is added to the other rights with an or.
  const int64_t lock = localdb::code(localdb::AgentAccess::lockDevice);
  notify("account_notify", "agent_edit", agentRecord(kAgentAll, "09120000004", 2174));
  // The lock is set here, but on another agent's record, so it must not end this session. The edit
  // before it names the signed-in agent without the lock.
  notify("account_notify", "agent_create", agentRecord(kAgentNone, "09120000005", 64 | lock));
  drain();
  EXPECT_EQ(count("logout"), 0);

  notify("account_notify", "agent_edit", agentRecord(kAgentAll, "09120000004", 2174 | lock));
  drain();
  EXPECT_EQ(calls.back(), "post account_notify");
  EXPECT_EQ(count("logout"), 1);
  EXPECT_EQ(signOutReasons, std::vector<SignOutReason>{SignOutReason::sessionEnded});
  // An edit posts the account id, whereas the removal of an agent posts the membership id.
  EXPECT_EQ(posts.back().payload, (Json{{"type", "agent_edit"}, {"id", kAgentAll}}));
  // The changed rights are stored even though the same notice signs the agent out.
  EXPECT_EQ(agentOf(*db, kAgentAll)->access, 2174 | lock);
}

// A delta brings what new rights open and takes what they close: asked for when the signed-in
// member's rights or type changed, not for another member's nor for her rights as they stand.
TEST_F(NotificationAccount, OnlyAChangeOfTheSignedInMembersRightsOrTypeAsksForADelta) {
  signInAndJoin(QStringLiteral("agent-all-rights"));
  // Each row is compared with the state the rows before it left, so their order matters. Taking 16
  // away from 2174 leaves 2158, a change; setting 2174 again is a change as well. The last two
  // rows keep the rights and change only the type, 0 to 2 and back.
  const struct {
    const char* what;
    std::string agent;
    int64_t access;
    int64_t type;
    bool asks;
  } steps[] = {
      {"her rights as they stand", kAgentAll, 2174, 0, false},
      {"another member's rights", kAgentNone, 2, 0, false},
      {"a right of hers taken away", kAgentAll, 2174 & ~16, 0, true},
      {"given back", kAgentAll, 2174, 0, true},
      {"made vice-manager", kAgentAll, 2174, 2, true},
      {"agent again", kAgentAll, 2174, 0, true},
  };
  for (const auto& step : steps) {
    // The sync count adds up over the whole test, so each row is judged by its difference.
    const int before = count("sync");
    Json record = agentRecord(step.agent, step.agent == kAgentAll ? "09120000004" : "09120000005", step.access);
    record["type"] = step.type;
    notify("account_notify", "agent_edit", record);
    drain();
    EXPECT_EQ(count("sync") - before, step.asks ? 1 : 0) << step.what;
  }
}

TEST_F(NotificationAccount, UploadedImageReachesEveryRecordOfTheAccount) {
  signInAndJoin(QStringLiteral("agent-all-rights"));
  const std::string image = "https://cdn.example/profile.jpg";
  // The notice arrives as upload_notify, but the topic that tells about it is account_notify. It
  // names the manager while an agent is signed in.
  notify("upload_notify", "account", Json{{"_id", kManager}, {"profile_image", image}}, 900);
  drain();
  const auto users = localdb::AccountDbApi(*db).findUsersByServerId(kManager);
  // Without a stored user the loop below would pass without checking anything.
  ASSERT_FALSE(users.empty());
  for (const auto& user : users) EXPECT_EQ(user.image, image);
  EXPECT_EQ(postsOf("account_notify").back().payload, (Json{{"type", "account"}, {"id", kManager}}));
}

TEST_F(NotificationAccount, NoticesForTheSignedInAccountWaitForOne) {
  signInAndJoin();
  // Signs out in the store only. The socket stays joined, so the notices below still arrive.
  localdb::AccountDbApi(*db).logout();
  ASSERT_FALSE(db->currentUser());
  notify("account_notify", "kick", Json{{"platform", 64}, {"user_id", kManager}});
  notify("account_notify", "setting", Json{{"user_id", kManager}, {"setting", {{"form", "[]"}}}});
  notify("account_notify", "agent_status", Json{{"agent_ref", {{"agent_ref", kAgentAll}, {"status", {{"type", 2}}}}}});
  drain();
  // Neither stored nor retried; only the status notice, which needs nobody, is posted.
  EXPECT_EQ(calls, (std::vector<std::string>{"post account_notify"}));
  EXPECT_EQ(posts.back().payload, (Json{{"type", "agent_status"}, {"id", ""}}));
}

}  // namespace
}  // namespace notifytest
