// The friends picker against the small world: what "ارسال" hands back (ticked, hidden, select
// all), search, adding and removing on the server, the find-user dialog's refusals; pictures.

#include <QScopeGuard>
#include <QDir>
#include <QLabel>
#include <QTest>

#include "app/navigation/shell.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/tag_dialogs.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/f_search_bar.h"
#include "app/common/widget/f_text_field.h"
#include "app/friend/friend_page.h"
#include "common_typing.h"
#include "main_shelves_test_bed.h"
#include "repository/friend_repository.h"
#include "testsupport/paths.h"
#include "widget_shots.h"

#include <gtest/gtest.h>

namespace {

using app::FriendBloc;
using app::FriendStatus;
using repotest::Json;
using repotest::waitFor;

// The manager's friends: the other manager (seeded), then two of his agents added here.
class FriendWorld : public mainshelves::SignedInScreen {
 protected:
  // The base set-up is wrapped because a fatal failure inside it returns only from that call;
  // without the wrapper the lines below would run on a world that never signed in. The two agents
  // are added on the server, so with the seeded manager a freshly opened list has three friends.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    app::FColors::setColors();
    app::ModalRoute::animate = false;
    ASSERT_TRUE(repotest::await(app->friendRepository().addFriend(repotest::kAgentAll)));
    ASSERT_TRUE(repotest::await(app->friendRepository().addFriend(repotest::kAgentNone)));
    // Drops the requests of the two adds above, so the tests can expect exact counts for their
    // own.
    clearRequests();
  }
  // Undoes the set-up from the outside in: open routes first, then the callback, the bloc, the
  // process-wide colour and animation settings, and the signed-in world last, since the bloc was
  // built on its `app`.
  void TearDown() override {
    while (app::ModalRoute* route = app::ModalRoute::top()) {
      route->pop();
      // A route that is still on top after its own pop would keep this loop going forever.
      if (app::ModalRoute::top() == route) break;
    }
    // The callback set by slot() captures this fixture, so it must not outlive the test.
    app::pageResultCallback() = nullptr;
    if (bloc) {
      // Releasing the owner may destroy the bloc only later, from the event loop. The QPointer
      // turns null at the real destruction, and waiting for it keeps the bloc from outliving
      // `app`.
      QPointer<FriendBloc> gone = bloc.get();
      bloc.reset();
      EXPECT_TRUE(waitFor([&] { return gone.isNull(); }));
    }
    app::FColors::nightMode = false;
    app::FColors::setColors();
    app::ModalRoute::animate = true;
    SignedInScreen::TearDown();
  }
  // Loads the list as the page would. Both conditions are waited for, because the status alone
  // does not tell that the handler has ended.
  FriendBloc& open() {
    bloc = app::makeBloc<FriendBloc>(*app);
    bloc->add(app::FriendInitialEvent{});
    EXPECT_TRUE(waitFor([&] { return bloc->state().status == FriendStatus::normal && bloc->runningHandlers() == 0; }));
    return *bloc;
  }
  // Adds an event and waits for the bloc to go idle, so the caller may check the state at once. A
  // time-out fails the test, but the assertion returns only from this helper and the caller goes
  // on.
  template <class Event>
  void run(Event event) {
    bloc->add(std::move(event));
    ASSERT_TRUE(waitFor([&] { return bloc->runningHandlers() == 0; }));
  }
  std::vector<Json> sent(const char* method, const QString& path) const {
    std::vector<Json> out;
    for (const Json& entry : requests(path))
      if (entry.at("method") == method) out.push_back(entry);
    return out;
  }
  // Catches what the page hands back.
  void slot() {
    // Forgets what an earlier submit handed back, so a later check of `handed` cannot pass on an
    // old value.
    handed.reset();
    app::pageResultCallback() = [this](const QVariant& value) { handed = value.toStringList(); };
  }
  // Gives the bloc's own record, not a copy, so setting `checked` through the reference is a tick
  // the next submit sees.
  localdb::User& friendOf(const std::string& id) {
    for (const app::FriendPtr& f : bloc->state().friends)
      if (f->serverId == id) return *f;
    ADD_FAILURE() << id;
    // Static, because the reference must stay valid after the return. An unknown id has already
    // failed the test by then.
    static localdb::User none;
    return none;
  }
  // Unset means that nothing was handed back, which differs from an empty list being handed back.
  std::optional<QStringList> handed;
  app::BlocPtr<FriendBloc> bloc;
};

TEST_F(FriendWorld, SendHandsBackTheTickedIdsHiddenOnesIncluded) {
  FriendBloc& b = open();
  EXPECT_EQ(sent("GET", QStringLiteral("friend")).size(), 1u);
  ASSERT_EQ(b.state().friends.size(), 3u);
  ASSERT_TRUE(b.state().searchController);

  struct Case {
    const char* name;
    std::function<void()> act;
    QStringList expected;
  };
  const std::string other = repotest::kOtherManager, all = repotest::kAgentAll, none = repotest::kAgentNone;
  const Case cases[] = {
      {"two ticked, one hidden by the filter",
       [&] {
         // Both are ticked before the search. Filtering by the first one's mobile leaves one row
         // shown, so the second id can only come from a hidden friend.
         friendOf(other).checked = true;
         friendOf(none).checked = true;
         const std::string mobile = *friendOf(other).mobile;
         run(app::FriendSearchEvent{QString::fromStdString(mobile)});
         EXPECT_EQ(b.state().showFriends.size(), 1u);
       },
       {QString::fromStdString(other), QString::fromStdString(none)}},
      {"all, then one unticked",
       [&] {
         run(app::FriendSelectAllEvent{true});
         // Unticks the record behind the bloc's back, so `allFriendsSelected` keeps its old true.
         // The submit has to go by the ticks of the records: three ticked less one gives two ids.
         friendOf(all).checked = false;
         EXPECT_TRUE(b.state().allFriendsSelected);
       },
       {QString::fromStdString(other), QString::fromStdString(none)}},
  };
  // Nobody ticked: nothing is handed back, the page stays and says whom it needs.
  slot();
  run(app::FriendSubmitEvent{});
  EXPECT_EQ(b.state().status, FriendStatus::normal);
  EXPECT_FALSE(handed);
  EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.error|") + app::FriendBloc::noneChosenMessage()))
      << shownToasts().join(',').toStdString();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one bloc, so the ticks and the filter of the case before are cleared first.
    run(app::FriendSelectAllEvent{false});
    run(app::FriendSearchEvent{QString()});
    c.act();
    slot();
    run(app::FriendSubmitEvent{});
    EXPECT_EQ(b.state().status, FriendStatus::close);
    ASSERT_TRUE(handed);
    // The server's order is the order of adding.
    QStringList got = *handed, want = c.expected;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
  // Without a slot the page only closes.
  app::pageResultCallback() = nullptr;
  // The ticks of the last case still stand, so this submit does not end in the refusal for nobody
  // ticked.
  run(app::FriendSubmitEvent{});
  EXPECT_EQ(b.state().status, FriendStatus::close);
}

TEST_F(FriendWorld, SearchMatchesNameOrMobileAsTyped) {
  FriendBloc& b = open();
  const std::string name = *friendOf(repotest::kAgentAll).fullName;
  run(app::FriendSearchEvent{QString::fromStdString(name)});
  ASSERT_EQ(b.state().showFriends.size(), 1u);
  EXPECT_EQ(b.state().showFriends[0]->serverId, repotest::kAgentAll);
  // A piece of the number is enough, and all three mobiles hold this one.
  run(app::FriendSearchEvent{QStringLiteral("0912")});
  EXPECT_EQ(b.state().showFriends.size(), 3u);
  run(app::FriendSearchEvent{QStringLiteral("۰۹۱۲")});
  EXPECT_TRUE(b.state().showFriends.empty()) << "no digit normalisation";
  // The same records: a tick made on a shown row is the friend's.
  run(app::FriendSearchEvent{QString()});
  // With the empty search both lists hold all the friends, so place 0 is the same friend in each.
  // The tick shows up in both because the lists share the records.
  b.state().showFriends[0]->checked = true;
  EXPECT_TRUE(b.state().friends[0]->checked);
}

TEST_F(FriendWorld, AddAndRemoveGoToTheServerAndShowTheWholeList) {
  FriendBloc& b = open();
  // The event filters the list but the text lives in the controller, so the test sets both, as
  // typing would.
  b.state().searchController->text = QStringLiteral("zzz");
  run(app::FriendSearchEvent{QStringLiteral("zzz")});
  EXPECT_TRUE(b.state().showFriends.empty());

  localdb::User found;
  found.serverId = "5e0000000000000000000003";  // the secretary
  found.fullName = "منشی";
  run(app::FriendAddEvent{found});
  const auto adds = sent("POST", QStringLiteral("friend"));
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(adds[0].at("body"), (Json{{"friend_id", *found.serverId}}));
  EXPECT_EQ(b.state().friends.size(), 4u);
  // The add brings all four back into view although "zzz" matches none of them; the typed text
  // itself is left alone, as the check below shows.
  EXPECT_EQ(b.state().showFriends.size(), 4u);
  EXPECT_EQ(b.state().searchController->text, QStringLiteral("zzz"));

  // Refused (already a friend): nothing changes.
  run(app::FriendAddEvent{found});
  EXPECT_EQ(b.state().friends.size(), 4u);

  clearRequests();
  run(app::FriendRemoveEvent{*b.state().friends[0]});
  EXPECT_EQ(sent("DELETE", QStringLiteral("friend/") + QString::fromStdString(repotest::kOtherManager)).size(), 1u);
  EXPECT_EQ(b.state().friends.size(), 3u);
  // Removed twice: the server refuses, the list stays.
  localdb::User gone;
  // The id alone is enough for a removal, since it is what goes into the request's path.
  gone.serverId = repotest::kOtherManager;
  run(app::FriendRemoveEvent{gone});
  EXPECT_EQ(b.state().friends.size(), 3u);
}

// The page: rows ticked by a tap, the find dialog refusing a listed friend's number, pictures.
class FriendPageTest : public FriendWorld, public ::testing::WithParamInterface<bool> {
 protected:
  // The page was built on `app` and must go before the base tears that down. The QPointer makes
  // the delete harmless when no page was opened or its window has already destroyed it.
  void TearDown() override {
    delete page.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FriendWorld::TearDown();
  }
  void openPage() {
    // The colours are set before the page is built, so that it is built in those of the parameter.
    app::FColors::nightMode = GetParam();
    app::FColors::setColors();
    page = new app::FriendPage(*app, QStringLiteral("{\"file_id\":1}"), window.get());
    page->setGeometry(window->rect());
    page->show();
    ASSERT_TRUE(waitFor([&] {
      return page->bloc().state().status == FriendStatus::normal && page->bloc().runningHandlers() == 0;
    }));
  }
  // Widgets waiting for deletion are destroyed and the rest get 60 ms to paint, so neither
  // leftovers nor half-drawn rows are in the picture. The name carries the parameter, for example
  // friend_ticked_night.png, so the two runs do not overwrite each other.
  void save(const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(60);
    ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
    const QString path = testshots::shotsDir() + QStringLiteral("/friend_%1_%2.png")
                                                     .arg(name, GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  }
  QPointer<app::FriendPage> page;
};

TEST_P(FriendPageTest, TappedRowsAreHandedBackAndTheDialogRefusesAListedNumber) {
  ASSERT_NO_FATAL_FAILURE(openPage());
  // The row pointers are taken once and used across both taps, so the page must keep its row
  // widgets when a tick changes.
  auto rows = page->findChildren<QWidget*>(QLatin1String(app::FriendPage::rowName));
  ASSERT_EQ(rows.size(), 3);
  for (int i : {0, 2}) {
    QWidget* area = rows[i]->findChild<QWidget*>(QStringLiteral("friendRowArea"));
    ASSERT_TRUE(area);
    QTest::mouseClick(area, Qt::LeftButton);
  }
  EXPECT_TRUE(page->bloc().state().friends[0]->checked);
  EXPECT_FALSE(page->bloc().state().friends[1]->checked);
  save(QStringLiteral("ticked"));

  // The find dialog: a listed friend's number is refused, nothing sent. The dialog reaches the root
  // repository through the interface's root, which this page has not: it is handed the test's.
  const auto previousRoot = app::shell::repositoryHook();
  app::shell::repositoryHook() = [this](const QWidget*) { return app.get(); };
  // Runs also when an assertion below returns early; otherwise the hook would go on pointing at a
  // destroyed fixture.
  const auto restoreRoot = qScopeGuard([previousRoot] { app::shell::repositoryHook() = previousRoot; });
  QTest::mouseClick(page->findChild<QWidget*>(QLatin1String(app::FriendPage::addName)), Qt::LeftButton);
  ASSERT_TRUE(waitFor([] { return app::ModalRoute::top() != nullptr; }));
  auto* field = app::ModalRoute::top()->findChild<app::FTextField*>(QLatin1String(app::FindUserDialog::fieldName));
  ASSERT_TRUE(field);
  clearRequests();
  app::testing::typeText(field->editor(), QString::fromStdString(*page->bloc().state().friends[0]->mobile));
  QTest::mouseClick(app::ModalRoute::top()->findChild<QWidget*>(QLatin1String(app::FindUserDialog::searchName)),
                    Qt::LeftButton);
  save(QStringLiteral("find_dialog"));
  // A number not listed is asked for: once its search has reached the server, any search of the
  // refused number would have come before it.
  field->setText(QString());
  app::testing::typeText(field->editor(), QStringLiteral("09129998877"));
  QTest::mouseClick(app::ModalRoute::top()->findChild<QWidget*>(QLatin1String(app::FindUserDialog::searchName)),
                    Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !sent("GET", QStringLiteral("friend/search")).empty(); }));
  EXPECT_EQ(sent("GET", QStringLiteral("friend/search")).size(), 1u) << "the listed number was sent";
  app::ModalRoute::top()->pop();

  slot();
  QTest::mouseClick(page->findChild<QWidget*>(QLatin1String(app::FriendPage::submitName)), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return handed.has_value(); }));
  // Rows 0 and 2 were tapped and row 1 was not, which makes two ids.
  EXPECT_EQ(handed->size(), 2);
}

// Runs each page test twice; the parameter is the night mode, false and then true.
INSTANTIATE_TEST_SUITE_P(DayAndNight, FriendPageTest, ::testing::Bool());

}  // namespace
