// The shelf editor's state holder over a signed-in world of the server double: what each
// argument opens, the agents' ticks and search, and what a save sends, stores and hands back.

#include <QTest>

#include "app/shelves/shelves_bloc.h"
#include "app/shelves/shelves_open_model.h"
#include "local_database/dao/user_dao.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/account_repository.h"
#include "repository/shelves_repository.h"

#include <gtest/gtest.h>

using app::ShelvesBloc;
using app::ShelvesStatus;
using repotest::Json;

namespace {

// Holds one editor state holder at a time and drives it with events, as the page would. The tests
// then read back its state, the requests the server double received and the shelf stored locally.
// Opening replaces the holder, and teardown waits for the last one to be destroyed before the base
// fixture takes the app down.
class ShelvesBlocTest : public mainshelves::SignedInScreen {
 protected:
  void TearDown() override {
    // The callback is global and the tests install lambdas that capture their locals by reference,
    // so it is cleared before the waiting below can run a late handler.
    app::pageResultCallback() = nullptr;
    // A closed holder lives on until its running handlers end; the repository must outlive it.
    QPointer<ShelvesBloc> gone = bloc.get();
    bloc.reset();
    // A QPointer turns null when its object is destroyed, so this waits for the real end and not
    // just for the handle's release. A test that never opened a holder passes at once.
    EXPECT_TRUE(repotest::waitFor([&] { return gone.isNull(); }));
    SignedInScreen::TearDown();
  }

  // The tests read the state straight after this call, so the initial event must have set it by
  // the time add returns. A reference from an earlier call is dead once the holder is replaced.
  ShelvesBloc& open(const QString& query) {
    bloc = app::makeBloc<ShelvesBloc>(*app);
    bloc->add(app::ShelvesInitialEvent{query});
    return *bloc;
  }
  // The open model carries local database ids while the double's shelves are known by server id,
  // hence the translation. Returns 0 when no local shelf has that server id.
  std::int64_t localIdOf(const std::string& serverId) const {
    for (const auto& model : app->shelvesRepository().getShelves())
      if (model.shelf.serverId == serverId) return model.shelf.id;
    return 0;
  }
  // An agent without a server id gives an empty string instead of being skipped, so the result has
  // one entry per agent, in the repository's order.
  std::vector<std::string> agentServerIds() const {
    std::vector<std::string> ids;
    for (const localdb::User& agent : app->accountRepository().getUserAgents()) ids.push_back(agent.serverId.value_or(""));
    return ids;
  }
  // Loading is part of the condition: waiting for close also requires that the save is no longer
  // marked as running, unless the caller asks for true.
  bool waitForStatus(ShelvesStatus status, bool loading = false) const {
    return repotest::waitFor([&] { return bloc->state().status == status && bloc->state().loading == loading; });
  }

  app::BlocPtr<ShelvesBloc> bloc;
};

TEST(ShelvesOpenModel, WritesTheIdOnlyWhenSetAndReadsAnythingElseAsANewShelf) {
  // The exact text is compared, so the key order and the missing blanks count too.
  EXPECT_EQ(app::ShelvesOpenModel{}.toJson(), QStringLiteral(R"({"first_shelves":false})"));
  EXPECT_EQ((app::ShelvesOpenModel{true, 12}.toJson()), QStringLiteral(R"({"first_shelves":true,"shelves_id":12})"));

  // Fields are judged one by one: a null flag reads as false while the id 5 beside it is kept, but
  // an id given as the string "5" is dropped.
  struct Case {
    const char* text;
    app::ShelvesOpenModel expected;
  };
  const Case cases[] = {
      {R"({"first_shelves":true,"shelves_id":12})", {true, 12}},
      {R"({"shelves_id":5,"first_shelves":null})", {false, 5}},
      {"{}", {}},
      {"null", {}},  // the route's text when the parameter is missing
      {"", {}},
      {"[1,2]", {}},
      {R"({"shelves_id":"5"})", {}},
      {R"({"first_shelves":"yes"})", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::ShelvesOpenModel::fromJson(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST_F(ShelvesBlocTest, ANewShelfStartsWithDefaultColoursAndTheAgencyAgentsOnOffer) {
  bloc = app::makeBloc<ShelvesBloc>(*app);
  // Before the initial event there is no name controller, so nothing may use it until the status
  // has become normal.
  EXPECT_EQ(bloc->state().status, ShelvesStatus::open);
  EXPECT_FALSE(bloc->state().nameController);

  // No stored shelf has the id 987654. It must open as a new shelf with no id, not as an edit of a
  // missing one.
  for (const QString query : {QStringLiteral("{}"), QStringLiteral(R"({"first_shelves":true})"),
                              QStringLiteral(R"({"shelves_id":987654})"), QStringLiteral("null")}) {
    // This reference points into the current holder and dies when the next round opens another.
    const auto& state = open(query).state();
    SCOPED_TRACE(query.toStdString());
    EXPECT_EQ(state.status, ShelvesStatus::normal);
    ASSERT_TRUE(state.nameController);
    EXPECT_EQ(state.nameController->text, QString());
    EXPECT_EQ(state.color, 3);
    EXPECT_EQ(state.bannerColor, 3);
    EXPECT_FALSE(state.shelvesId);
    EXPECT_TRUE(state.checkAccess);  // the manager has agents
    // Only one of the four queries names the flag, and there it is true, so looking for the key in
    // the text gives the expected value.
    EXPECT_EQ(state.firstShelves, query.contains(QLatin1String("first_shelves")));
    EXPECT_FALSE(state.agents.empty());
    EXPECT_EQ(state.showAgents.size(), state.agents.size());
  }
}

TEST_F(ShelvesBlocTest, AnExistingShelfLoadsItsNameAndColoursWithoutTheAgentPage) {
  const auto& state = open(app::ShelvesOpenModel{false, localIdOf(repotest::kRentShelf)}.toJson()).state();
  EXPECT_EQ(state.status, ShelvesStatus::normal);
  EXPECT_EQ(state.nameController->text, QStringLiteral("اجاره"));
  // The two stored colours differ, so a mix-up of shelf colour and banner colour would show here.
  EXPECT_EQ(state.color, 1);
  EXPECT_EQ(state.bannerColor, 2);
  EXPECT_EQ(state.shelvesId, localIdOf(repotest::kRentShelf));
  // This manager does have agents, so it is the existing shelf that turns the agent page off.
  EXPECT_FALSE(state.checkAccess);
}

// Keeps the helpers and the teardown and changes only who is signed in, which is what empties the
// agent list.
class ShelvesBlocLoneManagerTest : public ShelvesBlocTest {
 protected:
  QString role() const override { return QStringLiteral("other-manager"); }  // an agency of one
};

TEST_F(ShelvesBlocLoneManagerTest, AManagerWithoutAgentsIsNotOfferedTheAgentPage) {
  const auto& state = open(QStringLiteral("{}")).state();
  EXPECT_EQ(state.status, ShelvesStatus::normal);
  EXPECT_FALSE(state.checkAccess);
  EXPECT_TRUE(state.agents.empty());
}

TEST_F(ShelvesBlocTest, SearchShowsNamesContainingTheTextAndAnEmptySearchShowsEveryone) {
  // An agent the server never named (no server id, no name).
  localdb::User unnamed;
  // The parent link to the current user is what makes this record one of the manager's agents. It
  // is saved before the editor opens so that the loaded list contains it.
  unnamed.parent.setTargetId(app->accountRepository().getCurrentUserModel().user.id);
  app->folvanDatabase().getDao<localdb::UserDao>().save(unnamed);

  open(QStringLiteral("{}"));
  const std::size_t everyone = bloc->state().agents.size();
  // A missing name becomes "-", so the unnamed agent can be spotted in the shown list.
  const auto names = [&] {
    QStringList shown;
    for (const auto& agent : bloc->state().showAgents) shown << QString::fromStdString(agent.fullName.value_or("-"));
    return shown;
  };
  bloc->add(app::ShelvesAccessSearchEvent{QStringLiteral("مشاور")});
  // Without this check the loop below would also pass on an empty result.
  EXPECT_FALSE(names().isEmpty());
  for (const QString& name : names()) EXPECT_TRUE(name.contains(QStringLiteral("مشاور"))) << name.toStdString();
  EXPECT_FALSE(names().contains(QStringLiteral("-")));

  bloc->add(app::ShelvesAccessSearchEvent{QStringLiteral("نمونه")});
  // The text stands at the end of both names, so the search has to match anywhere and not just at
  // the start. The order is checked as well.
  EXPECT_EQ(names(), (QStringList{QStringLiteral("معاون نمونه"), QStringLiteral("منشی نمونه")}));

  bloc->add(app::ShelvesAccessSearchEvent{QString()});
  EXPECT_EQ(bloc->state().showAgents.size(), everyone);
  EXPECT_TRUE(names().contains(QStringLiteral("-")));
}

TEST_F(ShelvesBlocTest, ABlankNameIsRefusedAndNothingIsSent) {
  open(QStringLiteral("{}"));
  clearRequests();
  // Three blanks must be refused like an empty name, so the name is judged without its surrounding
  // blanks.
  for (const QString name : {QString(), QStringLiteral("   ")}) {
    bloc->state().nameController->text = name;
    bloc->add(app::ShelvesSubmitEvent{});
    EXPECT_FALSE(bloc->state().loading);
  }
  // The check for no requests means something only once the handlers have ended; before that a
  // request could still follow.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->runningHandlers() == 0; }));
  EXPECT_TRUE(requests(QStringLiteral("shelf")).empty());
  EXPECT_EQ(bloc->state().status, ShelvesStatus::normal);
  EXPECT_TRUE(repotest::waitFor([&] { return shownToasts().contains(QStringLiteral("ToastStatus.error|") + ShelvesBloc::kEmptyName); }));
}

TEST_F(ShelvesBlocTest, TwoQuickSubmitsCreateOneShelfWithTheTickedAgentsAndHandItBack) {
  open(QStringLiteral("{}"));
  const std::vector<std::string> agents = agentServerIds();
  ASSERT_GE(agents.size(), 3u);
  // Everyone ticked, then the search hides some: hidden agents stay ticked and are sent.
  bloc->add(app::ShelvesAccessSelectAllEvent{true});
  bloc->add(app::ShelvesAccessSearchEvent{QStringLiteral("معاون")});
  // If the search hid nobody, the test would say nothing about hidden agents.
  ASSERT_LT(bloc->state().showAgents.size(), bloc->state().agents.size());
  // The shelf colour travels as "type" and the banner colour as "color", so the 7 and the 5 chosen
  // here come back under those keys in the body below.
  bloc->add(app::ShelvesColorEvent{7});
  bloc->add(app::ShelvesBannerColorEvent{5});
  bloc->state().nameController->text = QStringLiteral("  کمد شمال  ");

  std::vector<repository::ShelvesModel> handed;
  app::pageResultCallback() = [&](const QVariant& result) {
    // The result is stored before the callback is cleared, because clearing it may destroy this
    // lambda and its captures.
    handed.push_back(result.value<repository::ShelvesModel>());
    app::pageResultCallback() = nullptr;  // as an opener does, while being called
  };
  clearRequests();
  bloc->add(app::ShelvesSubmitEvent{});
  // Loading is already set when add returns. The second submit finds it set and is dropped, which
  // is why a single POST is expected.
  EXPECT_TRUE(bloc->state().loading);
  bloc->add(app::ShelvesSubmitEvent{});
  ASSERT_TRUE(waitForStatus(ShelvesStatus::close));

  const auto sent = requests(QStringLiteral("shelf"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "POST");
  // Objects compare without regard to key order but arrays do not, so the access list must follow
  // the agents' order. The name arrives without its outer blanks.
  EXPECT_EQ(sent[0]["body"], (Json{{"type", 7}, {"color", 5}, {"name", "کمد شمال"}, {"access", agents}}));
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].shelf.title, "کمد شمال");
  // A positive local id shows that the shelf was stored before it was handed back, and the lookup
  // below relies on it.
  ASSERT_GT(handed[0].shelf.id, 0);
  const auto stored = app->shelvesRepository().findByLocalId(handed[0].shelf.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->type, 7);
  EXPECT_EQ(stored->bannerColor, 5);
}

TEST_F(ShelvesBlocTest, UntickedAgentsAndAgentsWithoutAServerIdAreLeftOutOfTheAccess) {
  localdb::User unnamed;
  unnamed.fullName = "بی شناسه";
  unnamed.parent.setTargetId(app->accountRepository().getCurrentUserModel().user.id);
  app->folvanDatabase().getDao<localdb::UserDao>().save(unnamed);

  open(QStringLiteral("{}"));
  bloc->add(app::ShelvesAccessSelectAllEvent{true});
  // A copy, because the event below changes the lists and the id is needed again after the save.
  const localdb::User first = bloc->state().agents.front();
  // The tick has to change in the full list, which the save reads, and in the shown list, which
  // the page draws.
  bloc->add(app::ShelvesAccessCheckedEvent{0, first.id, false});
  EXPECT_FALSE(bloc->state().agents.front().checked);
  EXPECT_FALSE(bloc->state().showAgents.front().checked);
  bloc->state().nameController->text = QStringLiteral("کمد");
  app::pageResultCallback() = nullptr;  // nobody waits for the result: the editor still closes
  clearRequests();
  bloc->add(app::ShelvesSubmitEvent{});
  ASSERT_TRUE(waitForStatus(ShelvesStatus::close));

  std::vector<std::string> expected;
  // The expected access is rebuilt from the final state: everyone but the unticked agent, less
  // those without a server id.
  for (const auto& agent : bloc->state().agents)
    if (agent.id != first.id && agent.serverId) expected.push_back(*agent.serverId);
  const auto sent = requests(QStringLiteral("shelf"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["body"]["access"], Json(expected));
}

TEST_F(ShelvesBlocTest, AnEditSendsNameAndColoursToTheShelfWithoutAccess) {
  const std::int64_t id = localIdOf(repotest::kSaleShelf);
  open(app::ShelvesOpenModel{false, id}.toJson());
  // Everyone is ticked on purpose: the body expected below has no "access" key even so.
  bloc->add(app::ShelvesAccessSelectAllEvent{true});
  bloc->add(app::ShelvesColorEvent{12});
  bloc->state().nameController->text = QStringLiteral("فروش ویژه");
  clearRequests();
  bloc->add(app::ShelvesSubmitEvent{});
  ASSERT_TRUE(waitForStatus(ShelvesStatus::close));

  // The shelf as the server holds it is read first; the edit goes over it.
  const auto sent = requests(QStringLiteral("shelf/") + QString::fromStdString(repotest::kSaleShelf));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["method"], "GET");
  EXPECT_EQ(sent[1]["method"], "PUT");
  // Only the shelf colour was changed, to 12; the banner colour goes out with its stored value 1.
  EXPECT_EQ(sent[1]["body"], (Json{{"type", 12}, {"color", 1}, {"name", "فروش ویژه"}}));
  EXPECT_EQ(app->shelvesRepository().findByLocalId(id)->title, "فروش ویژه");
}

TEST_F(ShelvesBlocTest, AFailedSaveLeavesTheEditorOpenForAnotherTry) {
  open(QStringLiteral("{}"));
  bloc->state().nameController->text = QStringLiteral("کمد");
  bool handed = false;
  app::pageResultCallback() = [&](const QVariant&) { handed = true; };
  // The fault is used up by one POST, so the second submit reaches a working server.
  fault({{"path", "shelf"}, {"method", "POST"}, {"status", 500}, {"times", 1}});
  bloc->add(app::ShelvesSubmitEvent{});
  // Loading is set as soon as the submit is added, so this wait cannot pass before the request has
  // been tried.
  ASSERT_TRUE(repotest::waitFor([&] { return !bloc->state().loading; }));
  EXPECT_EQ(bloc->state().status, ShelvesStatus::normal);
  EXPECT_FALSE(handed);

  // The same holder is submitted again without reopening it or retyping the name.
  bloc->add(app::ShelvesSubmitEvent{});
  ASSERT_TRUE(waitForStatus(ShelvesStatus::close));
  EXPECT_TRUE(handed);
}

}  // namespace
