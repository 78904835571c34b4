// The agency members screen and the agent editor's screen over their state holders in the small
// world: rows with their stripes, the ordering header, the menu's entries and their actions, the
// vice manager's access entries, the editor's button texts, back steps and right switches; and
// day and night pictures of both into <build>/application/widget-shots/.

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/common/dialog/bottom_sheets.h"
#include "app/app/app.h"
#include "app/navigation/router.h"
#include "app/app/routes.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/f_switch.h"
#include "app/my_agency/agent/agent_view.h"
#include "app/my_agency/list/my_agency_view.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_search_bar.h"
#include "common_typing.h"
#include "contrast_check.h"
#include "local_database/dao/folvan_dao.h"
#include "local_database/dao/shelves_dao.h"
#include "repository/folvan_repository.h"
#include "repository/shelves_repository.h"
#include "my_agency_test_bed.h"
#include "testsupport/paths.h"

#include <gtest/gtest.h>
#include "widget_shots.h"

using app::AgentPage;
using app::AgentView;
using app::FColors;
using app::MyAgencyBloc;
using app::MyAgencyPage;
using app::MyAgencyView;
using localdb::AgentType;

namespace {

using namespace agencytest;

// Puts both pages into the test window, works them by clicks, view calls and bloc events, and
// reads back rows, button texts, toasts and requests. The member menu and the dialogs are modal
// routes. Selecting a member opens his menu, so many tests send the context menu event, close the
// menu with popAll and then call the view for the entry; the selection outlives the closed menu.
// MyAgencyScreen holds the pages, AgentRoute swaps in a router of its own so that leaving a page
// can be measured, and MyAgencyShots changes colours and assets and grabs the window.
void popAll() {
  while (app::ModalRoute* route = app::ModalRoute::top()) {
    route->pop();
    // Carries out the deletions that popping has only scheduled, so the next look at the top
    // doesn't meet a route that is already on its way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // If the same route is still on top, popping it had no effect, and going on would loop
    // forever.
    if (app::ModalRoute::top() == route) break;
  }
}

class MyAgencyScreen : public AgencyFixture {
 protected:
  void SetUp() override {
    // A fatal failure inside the base SetUp only returns from that function; this macro makes it
    // stop here as well.
    ASSERT_NO_FATAL_FAILURE(AgencyFixture::SetUp());
    // Both flags are static and outlive the test, which is why TearDown sets them back. Without
    // animation, the checks can follow a step directly.
    app::ModalRoute::animate = false;
    app::AgentPageStrip::animate = false;
  }
  void TearDown() override {
    // Order matters: first the open routes, then the pages, then the deletions still queued, and
    // last the base, which takes down the world that the pages were built over.
    popAll();
    delete agency.data();
    delete editor.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::ModalRoute::animate = true;
    app::AgentPageStrip::animate = true;
    AgencyFixture::TearDown();
  }
  MyAgencyPage& showAgency() {
    // Inside the router, which the page's routes are pushed on.
    agency = new MyAgencyPage(*app, router.data());
    agency->setGeometry(window->rect());
    agency->show();
    return *agency;
  }
  AgentPage& showEditor(const app::AgentOpenModel& model) {
    editor = new AgentPage(*app, model.toJsonText(), router.data());
    editor->setGeometry(window->rect());
    editor->show();
    // Lets the events queued by showing the page run before a test reads the view.
    QCoreApplication::processEvents();
    return *editor;
  }
  // Searches the rows that the view holds now, by server id; null when the member has no row, for
  // example because a search hides him.
  app::AgentItem* row(const std::string& serverId) const {
    for (app::AgentItem* item : agency->view()->items())
      if (item->agent().serverId == serverId) return item;
    return nullptr;
  }
  // Guarded pointers, since some tests delete a page themselves; TearDown then deletes null, which
  // does nothing.
  QPointer<MyAgencyPage> agency;
  QPointer<AgentPage> editor;
};

TEST_F(MyAgencyScreen, RowsStripesHeaderArrowsAndTheMenuOpenedByATap) {
  MyAgencyPage& page = showAgency();
  ASSERT_EQ(page.view()->items().size(), 6);
  EXPECT_EQ(row(repotest::kAgentAll)->stripeColor(), app::AgentItem::activeColor());
  EXPECT_EQ(row("5e0000000000000000000006")->stripeColor(), app::AgentItem::inactiveColor());
  // Every avatar shows whole, round, in the box's right end: inside its row and clear of the stripe
  // painted 6 to 9 pixels from the row's right edge.
  for (app::AgentItem* item : page.view()->items()) {
    auto* avatar = item->findChild<app::FNetworkImage*>();
    ASSERT_TRUE(avatar);
    const QRect box = avatar->geometry();
    EXPECT_EQ(box.size(), QSize(35, 35));
    EXPECT_TRUE(item->rect().contains(box)) << item->accessibleName().toStdString();
    // QRect::right() is the last column inside the box. In a row 400 wide the avatar may reach
    // 390, while the stripe takes 391 to 394.
    EXPECT_LE(box.right(), item->width() - 10) << item->accessibleName().toStdString() << " under the stripe";
    EXPECT_GE(box.left(), item->width() / 2) << "the avatar leads, on the right";
  }

  QTest::mouseClick(page.view()->nameTitle(), Qt::LeftButton);
  // The click only starts the change, so the state is awaited before the arrow is read. The three
  // clicks lead from -1 to 1, 2 and 3.
  ASSERT_TRUE(repotest::waitFor([&] { return page.bloc().state().order == 1; }));
  EXPECT_EQ(page.view()->nameTitle()->arrow(), QStringLiteral("up"));
  QTest::mouseClick(page.view()->nameTitle(), Qt::LeftButton);
  ASSERT_TRUE(repotest::waitFor([&] { return page.bloc().state().order == 2; }));
  EXPECT_EQ(page.view()->nameTitle()->arrow(), QStringLiteral("down"));
  QTest::mouseClick(page.view()->kindTitle(), Qt::LeftButton);
  ASSERT_TRUE(repotest::waitFor([&] { return page.bloc().state().order == 3; }));
  // The ordering has moved to the kind title, so the name title must drop its arrow.
  EXPECT_EQ(page.view()->nameTitle()->arrow(), QString());

  app::AgentItem* item = row("5e0000000000000000000006");
  QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
  ASSERT_TRUE(repotest::waitFor([] { return app::ModalRoute::top() != nullptr; }));
  EXPECT_EQ(page.bloc().state().selectedAgent->serverId, "5e0000000000000000000006");
  // An inactive member is offered "فعال" with the open lock, an active one "غیر فعال" with the lock.
  const auto inactive = MyAgencyView::menuItems(item->agent());
  // The entries are checked by position: the status switch comes first and the removal is the
  // eighth and last.
  ASSERT_EQ(inactive.size(), 8);
  EXPECT_EQ(inactive[0].title, QStringLiteral("فعال"));
  EXPECT_EQ(inactive[0].icon, QStringLiteral("lock-open"));
  const auto active = MyAgencyView::menuItems(row(repotest::kAgentAll)->agent());
  EXPECT_EQ(active[0].title, QStringLiteral("غیر فعال"));
  EXPECT_EQ(active[0].icon, QStringLiteral("lock"));
  EXPECT_EQ(active[7].title, QStringLiteral("حذف"));
}

// "غیر فعال" and "فعال" ask first, as removing does: nothing is sent on the entry alone, a
// refusal sends nothing, and the confirmation sends the change.
TEST_F(MyAgencyScreen, ChangingAMembersStatusAsksFirst) {
  MyAgencyPage& page = showAgency();
  const User agent = *member(repotest::kAgentAll);
  const std::string path = "agency/change_status/" + repotest::kAgentAll;
  // The refused round comes first, so the member still has his first status when the confirmed
  // round starts.
  for (const bool confirmed : {false, true}) {
    SCOPED_TRACE(confirmed ? "confirmed" : "refused");
    popAll();
    run(page.bloc(), app::MyAgencyContextMenuEvent{agent});
    // The event has opened the menu; it is closed so that the route awaited below is the question
    // and not the menu.
    popAll();
    clearRequests();
    page.view()->act(MyAgencyView::status, agent.id);
    ASSERT_TRUE(repotest::waitFor([] { return app::ModalRoute::top() != nullptr; }));
    // Gives a request sent too early the chance to go out and be recorded before the check that
    // there is none.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent("PUT", path).empty() && sent("POST", path).empty()) << "sent before the answer";
    // The buttons are found by object name, so the test doesn't depend on their wording.
    const char* answer = confirmed ? app::ConfirmBottomSheet::confirmName : app::ConfirmBottomSheet::cancelName;
    QWidget* button = app::ModalRoute::top()->findChild<QWidget*>(QString::fromLatin1(answer));
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    if (confirmed) {
      EXPECT_TRUE(repotest::waitFor([&] { return !sent("PUT", path).empty() || !sent("POST", path).empty(); }));
    } else {
      // Once the sheet has closed the answer has been taken, and one more round of events gives a
      // wrong request time to show itself.
      ASSERT_TRUE(repotest::waitFor([] { return app::ModalRoute::top() == nullptr; }));
      QCoreApplication::processEvents();
      EXPECT_TRUE(sent("PUT", path).empty() && sent("POST", path).empty());
    }
  }
}

TEST_F(MyAgencyScreen, AViceManagersAccessEntriesOnlySaySoAndEditOpensTheEditorWithItsSlot) {
  MyAgencyPage& page = showAgency();
  const User vice = *member(repotest::kViceManager);
  run(page.bloc(), app::MyAgencyContextMenuEvent{vice});
  popAll();
  clearRequests();
  // False means that no dialog was opened; the two toasts checked below take its place.
  EXPECT_FALSE(page.view()->showFolvanAccess(vice.id));
  EXPECT_FALSE(page.view()->showShelvesAccess(vice.id));
  EXPECT_TRUE(shownToasts().join(QLatin1Char(' ')).contains(MyAgencyView::viceFolvanMessage()));
  EXPECT_TRUE(shownToasts().join(QLatin1Char(' ')).contains(MyAgencyView::viceShelvesMessage()));

  page.view()->act(MyAgencyView::edit, vice.id);
  ASSERT_EQ(pushed().size(), 1);
  // Only the fixed part of the address is compared; the open model follows it as the query.
  EXPECT_TRUE(pushed().front().startsWith(QStringLiteral("/main/my_agency/agent?query=")));
  // The edit entry must have filled the result slot when it pushed the editor, since the editor
  // hands over its result there.
  ASSERT_TRUE(app::pageResultCallback());
  // The editor's answer reloads the list and empties the slot.
  app::pageResultCallback()(QVariant::fromValue(vice));
  // The slot serves for one answer: the callback has emptied it by the time it returns, so a later
  // page can't reach this list through it.
  EXPECT_FALSE(app::pageResultCallback());
  ASSERT_TRUE(repotest::waitFor([&] { return page.bloc().runningHandlers() == 0; }));
  EXPECT_GE(log->count("MyAgencyAgentSaveEvent"), 1);
}

TEST_F(MyAgencyScreen, TheBinderDialogConfirmedTicksAndSendsTheChanges) {
  MyAgencyPage& page = showAgency();
  const User agent = *member(repotest::kAgentNone);
  run(page.bloc(), app::MyAgencyContextMenuEvent{agent});
  popAll();
  ASSERT_TRUE(page.view()->showFolvanAccess(agent.id));
  auto* rows = app::ModalRoute::top();
  ASSERT_TRUE(rows);
  clearRequests();
  QWidget* submit = rows->findChild<QWidget*>(QString::fromLatin1(app::CheckListDialog::submitName));
  ASSERT_TRUE(submit);
  // Submitted as it opened, with no tick changed, so the body carries two empty arrays: the dialog
  // sends differences, not the whole selection.
  QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
  ASSERT_TRUE(repotest::waitFor([&] { return !sent("PUT", "agency/folvan_access").empty(); }));
  EXPECT_EQ(sent("PUT", "agency/folvan_access")[0].at("body"),
            (Json{{"agent_id", repotest::kAgentNone}, {"add", Json::array()}, {"remove", Json::array()}}));
  // The page shows nothing new: an accepted change is said in words, a refused one is not.
  EXPECT_TRUE(repotest::waitFor(
      [&] { return shownToasts().join(QLatin1Char(' ')).contains(MyAgencyBloc::folvanAccessSavedMessage()); }));
}

// Binder and shelf access granted say so once the server accepted them; a refusal says only
// its error.
TEST_F(MyAgencyScreen, AccessGrantedIsSaidInWordsARefusalIsNot) {
  MyAgencyPage& page = showAgency();
  const User agent = *member(repotest::kAgentNone);
  // One row for each kind of access: its path, which dialog to open, and the toast that an
  // accepted change must show.
  const struct {
    const char* path;
    bool binders;
    const QString& said;
  } cases[] = {{"agency/folvan_access", true, MyAgencyBloc::folvanAccessSavedMessage()},
               {"agency/shelf_access", false, MyAgencyBloc::shelvesAccessSavedMessage()}};
  for (const auto& c : cases)
    for (const bool refused : {true, false}) {
      SCOPED_TRACE(std::string(c.path) + (refused ? ", refused" : ", accepted"));
      popAll();
      run(page.bloc(), app::MyAgencyContextMenuEvent{agent});
      popAll();
      // Good for one request, so the accepted round that follows is answered normally.
      if (refused) fault({{"path", c.path}, {"status", 400}, {"times", 1}});
      clearRequests();
      ASSERT_TRUE(c.binders ? page.view()->showFolvanAccess(agent.id) : page.view()->showShelvesAccess(agent.id));
      QWidget* submit = app::ModalRoute::top()->findChild<QWidget*>(QString::fromLatin1(app::CheckListDialog::submitName));
      ASSERT_TRUE(submit);
      QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
      // The request alone is not enough: the message depends on the answer, so the handler must
      // have finished before its absence means anything.
      ASSERT_TRUE(repotest::waitFor([&] { return !sent("PUT", c.path).empty() && page.bloc().runningHandlers() == 0; }));
      if (refused) {
        EXPECT_FALSE(shownToasts().join(QLatin1Char(' ')).contains(c.said));
      } else {
        EXPECT_TRUE(repotest::waitFor([&] { return shownToasts().join(QLatin1Char(' ')).contains(c.said); }));
      }
    }
}

TEST_F(MyAgencyScreen, TheEditorsButtonMovesOnThenSavesAndBackStepsThroughThePages) {
  AgentPage& page = showEditor(app::AgentOpenModel::instance(found(repotest::kOtherManager, "x", "09120000008")));
  app::AgentView* view = page.view();
  ASSERT_TRUE(view->submitButton());
  // Collects the button's text on each of the three pages, to be compared in one go: two that lead
  // on, then the one that saves.
  QStringList texts;
  texts << view->submitButton()->text();
  view->press();
  texts << view->submitButton()->text();
  EXPECT_EQ(view->heading(), QStringLiteral("دسترسی فولوان ها"));
  view->press();
  texts << view->submitButton()->text();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("ادامه"), QStringLiteral("ادامه"), QStringLiteral("ثبت")}));
  EXPECT_EQ(view->shownPage(), 2);
  // True as long as there was a page to step back to. On page 0 it returns false, which leaves the
  // leaving to the caller.
  EXPECT_TRUE(view->back());
  EXPECT_EQ(view->shownPage(), 1);
  EXPECT_TRUE(view->back());
  EXPECT_FALSE(view->back());
  EXPECT_EQ(view->shownPage(), 0);

  // A vice manager's rights do not switch.
  run(page.bloc(), app::AgentTypeChangeEvent{AgentType::viceManager});
  app::SettingSwitch* add = view->rightRows().front();
  // Clicks on the switch itself and not in the middle of the row, so the mask can stay the same
  // only because the right is locked.
  QTest::mouseClick(add, Qt::LeftButton, {}, add->switchRect().center());
  QCoreApplication::processEvents();
  EXPECT_EQ(page.bloc().state().access, 3070);
  EXPECT_EQ(view->submitButton()->text(), QStringLiteral("ادامه"));

  // A search, select all, then the search cleared: every binder shows ticked.
  run(page.bloc(), app::AgentTypeChangeEvent{AgentType::agent});
  view->press();
  // Narrows the page before select all; after the search is cleared, the binders it had hidden
  // must show their ticks too.
  run(page.bloc(), app::AgentAccessSearchEvent{page.bloc().state().folvans.front()->title});
  run(page.bloc(), app::AgentAccessSelectAllEvent{true});
  run(page.bloc(), app::AgentAccessSearchEvent{QString()});
  const auto rows = view->accessRows(1);
  // One row more than there are binders, for select all itself, which the loop below also expects
  // to be ticked.
  ASSERT_EQ(rows.size(), page.bloc().state().folvans.size() + 1);
  for (app::ListCheckBox* r : rows) EXPECT_TRUE(r->value());
}

TEST_F(MyAgencyScreen, EditingShowsOnePageAndSaves) {
  AgentPage& page = showEditor(app::AgentOpenModel::instance(*member(repotest::kAgentNone), true));
  // The button reads as it does on the last adding page, because editing has a single page and the
  // first press saves.
  EXPECT_EQ(page.view()->submitButton()->text(), QStringLiteral("ثبت"));
  EXPECT_EQ(page.view()->heading(), QStringLiteral("نوع کاربر"));
  EXPECT_TRUE(page.view()->accessRows(1).isEmpty());
  // With no page behind it, the first step back is already left to the caller.
  EXPECT_FALSE(page.view()->back());
}

// An empty list says what is empty: an agency of its manager alone, and a search that finds no
// member.
TEST_F(MyAgencyScreen, AnAgencyWithoutMembersAndASearchWithoutResultsSaySo) {
  // Returns an empty text when the label is missing as well as when it is hidden, so one
  // comparison covers both ways of saying nothing.
  const auto said = [&](MyAgencyPage& page) {
    auto* empty = page.view()->findChild<QLabel*>(QString::fromLatin1(MyAgencyView::kEmptyName));
    return empty && empty->isVisibleTo(&page) ? empty->text() : QString();
  };
  removeMembers();
  MyAgencyPage& page = showAgency();
  // Before the load has ended the list has no rows either, so the emptiness counts only in the
  // normal state.
  ASSERT_TRUE(repotest::waitFor([&] { return page.bloc().state().status == app::MyAgencyStatus::normal; }));
  EXPECT_TRUE(page.view()->items().isEmpty());
  EXPECT_EQ(said(page), MyAgencyView::noMembersText());

  storeMember(repotest::kAgentAll, "مریم احمدی", 0);
  // The member was written straight to the store; the refresh makes the list read him.
  run(page.bloc(), app::MyAgencyRefreshEvent{});
  ASSERT_EQ(page.view()->items().size(), 1);
  EXPECT_EQ(said(page), QString()) << "a list with a member says nothing";
  app::testing::typeText(page.view()->searchBar()->lineEdit(), QStringLiteral("ناصر"));
  // Idle handlers alone could be seen before the typed text has started its search, so the empty
  // rows are awaited along with them.
  ASSERT_TRUE(repotest::waitFor([&] { return page.bloc().runningHandlers() == 0 && page.view()->items().isEmpty(); }));
  EXPECT_EQ(said(page), MyAgencyView::noneFoundText());
}

// With no binder and no shelf, the access steps say there is nothing to give: the menu's access
// dialogs, with nothing to tick and nothing to register, and the adding editor's access pages.
// With binders, a search on the editor's page that leaves none says that.
TEST_F(MyAgencyScreen, AccessListsWithNothingToGiveSaySo) {
  AgentPage& full = showEditor(app::AgentOpenModel::instance(found(repotest::kOtherManager, "x", "09120000008")));
  full.view()->press();
  EXPECT_EQ(full.view()->accessEmptyText(1), QString());
  // A query that matches no binder: the page has binders but shows none, which must read
  // differently from having none to give.
  run(full.bloc(), app::AgentAccessSearchEvent{QStringLiteral("هیچ فولوانی چنین نامی ندارد")});
  EXPECT_EQ(full.view()->accessEmptyText(1), MyAgencyView::noneFoundText());
  EXPECT_EQ(full.view()->accessRows(1).size(), 1) << "select all stays over a search";
  // Closed before the binders and shelves are taken away, as the pages that follow must open on
  // the empty store.
  delete editor.data();

  const std::int64_t me = db().currentUser()->id;
  db().getDao<localdb::FolvanDao>().removeByUser(me);
  db().getDao<localdb::ShelvesDao>().removeByUser(me);
  // Asks the repositories that nothing is left, so the empty texts below can't come from a removal
  // that missed something.
  ASSERT_TRUE(app->folvanRepository().getUserFolvans().empty());
  ASSERT_TRUE(app->shelvesRepository().getShelves().empty());

  MyAgencyPage& page = showAgency();
  const User agent = *member(repotest::kAgentNone);
  run(page.bloc(), app::MyAgencyContextMenuEvent{agent});
  popAll();
  const struct {
    bool binders;
    const QString& said;
  } cases[] = {{true, AgentView::noFolvansText()}, {false, AgentView::noShelvesText()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.binders ? "binders" : "shelves");
    ASSERT_TRUE(c.binders ? page.view()->showFolvanAccess(agent.id) : page.view()->showShelvesAccess(agent.id));
    app::ModalRoute* dialog = app::ModalRoute::top();
    ASSERT_TRUE(dialog);
    auto* empty = dialog->findChild<QLabel*>(QString::fromLatin1(app::CheckListDialog::emptyName));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), c.said);
    EXPECT_TRUE(empty->isVisibleTo(dialog));
    // The button and the select all row must not exist at all in an empty dialog; finding them
    // hidden would fail too.
    EXPECT_FALSE(dialog->findChild<QWidget*>(QString::fromLatin1(app::CheckListDialog::submitName)));
    EXPECT_FALSE(dialog->findChild<QWidget*>(QString::fromLatin1(app::CheckListDialog::selectAllName)));
    popAll();
  }
  delete agency.data();

  AgentPage& adding = showEditor(app::AgentOpenModel::instance(found(repotest::kOtherManager, "x", "09120000008")));
  adding.view()->press();
  EXPECT_EQ(adding.view()->accessEmptyText(1), AgentView::noFolvansText());
  // Unlike the fruitless search above, where select all stayed, an agency with no binders gets no
  // such row.
  EXPECT_TRUE(adding.view()->accessRows(1).isEmpty()) << "no select all over nothing";
  EXPECT_FALSE(adding.view()->accessSearch(1)->isVisibleTo(adding.view()));
  adding.view()->press();
  EXPECT_EQ(adding.view()->accessEmptyText(2), AgentView::noShelvesText());
  EXPECT_TRUE(adding.view()->accessRows(2).isEmpty());
  // Nothing chosen, the member is still added.
  clearRequests();
  // The third press, on the last page, is the one that saves.
  adding.view()->press();
  ASSERT_TRUE(repotest::waitFor([&] { return !sent("POST", "agency").empty(); }));
  EXPECT_EQ(sent("POST", "agency")[0].at("body").at("folvan"), Json::array());
}

// The editor reached through its route: the back action (the Escape key's) steps back through the
// adding pages and then leaves; a save leaves too.
class AgentRoute : public MyAgencyScreen {
 protected:
  // Keeps the application's route names and paths but replaces what they build: the agent route
  // gets the real page, every other one a blank widget.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MyAgencyScreen::SetUp());
    std::vector<app::Route> routes = app::routeTable(false);
    for (app::Route& route : routes) {
      // The name is copied into the lambda, because the routes are moved into the router
      // afterwards while the builder lives on.
      route.build = [this, name = route.name](const app::RouteMatch& match) -> QWidget* {
        if (name != QLatin1String("agent")) return new QWidget;
        // Null when the match carries another kind of argument; in that case, and when the query
        // is absent, the page gets an empty text.
        const auto* query = std::get_if<std::optional<QString>>(&match.argument);
        return new AgentPage(*app, query && *query ? **query : QString());
      };
    }
    // A blank start page, so that the editor has something beneath it to leave to.
    routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                                [](const app::RouteMatch&) { return new QWidget; }});
    // The base SetUp has already made a router; it is replaced here through the same pointer.
    delete router;
    router = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("test"), window.get());
    router->resize(window->size());
    router->show();
    // Registers the new router where code outside the test looks for it, such as the back action
    // that the tests call.
    app::Statics::routerKey = router;
  }
  void TearDown() override {
    // The router goes before the base TearDown, and the line after it finishes deletions that were
    // only queued.
    delete router.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MyAgencyScreen::TearDown();
  }
  AgentPage* push(const app::AgentOpenModel& model) {
    router->pushNamed(QStringLiteral("agent"), {{QStringLiteral("query"), model.toJsonText()}});
    // Null if the route did not put an AgentPage on top, which the tests assert before they use
    // it.
    return qobject_cast<AgentPage*>(router->currentPage());
  }
};

TEST_F(AgentRoute, BackStepsThroughTheAddingPagesThenLeaves) {
  AgentPage* page = push(app::AgentOpenModel::instance(found(repotest::kOtherManager, "x", "09120000008")));
  ASSERT_TRUE(page);
  ASSERT_EQ(page->bloc().state().status, app::AgentStatus::normal);
  // Measured with the editor already pushed, so leaving shows as one less and stepping between its
  // pages as no change.
  const int depth = router->depth();
  page->view()->press();
  page->view()->press();
  ASSERT_EQ(page->view()->shownPage(), 2);
  EXPECT_TRUE(app::handleBackAction());
  EXPECT_EQ(page->view()->shownPage(), 1);
  EXPECT_TRUE(app::handleBackAction());
  EXPECT_EQ(page->view()->shownPage(), 0);
  EXPECT_EQ(router->depth(), depth);
  // On page 0 the view has no step left, so this third back action takes the page off the router.
  EXPECT_TRUE(app::handleBackAction());
  EXPECT_EQ(router->depth(), depth - 1);
  // Leaving by going back must not save what was chosen on the way.
  EXPECT_TRUE(sent("POST", "agency").empty());
}

TEST_F(AgentRoute, ASavedMemberLeavesThePageAndAGoneOneSaysSo) {
  // A guarded pointer, since the page is taken away when the save leaves it.
  QPointer<AgentPage> page = push(app::AgentOpenModel::instance(*member(repotest::kAgentNone), true));
  ASSERT_TRUE(page);
  const int depth = router->depth();
  page->view()->press();
  ASSERT_TRUE(repotest::waitFor([&] { return router->depth() == depth - 1; }));

  // The model is made while the member is still stored; after the removal below, member() would
  // return nothing to read from.
  page = push(app::AgentOpenModel::instance(*member(repotest::kAgentAll), true));
  ASSERT_TRUE(localdb::AccountDbApi(db()).removeAgent(repotest::kAgentAll));
  page->view()->press();
  // The first page has gone, so the second stood at the same depth and depth - 1 fits it too.
  ASSERT_TRUE(repotest::waitFor([&] { return router->depth() == depth - 1; }));
  EXPECT_TRUE(shownToasts().join(QLatin1Char(' ')).contains(app::AgentBloc::missingMessage()));
}

// ---- pictures ----

using testshots::shotsDir;

// The parameter is true for night and false for day.
class MyAgencyShots : public MyAgencyScreen, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MyAgencyScreen::SetUp());
    app::loadFonts();
    FColors::nightMode = GetParam();
    // Changing the flag is not enough; the colours are set from it by this call, here and again in
    // TearDown.
    FColors::setColors();
    // Remembered before it is replaced, since the root is shared by the whole program and has to
    // be put back.
    assets = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QDir::cleanPath(QString::fromStdString(testsupport::standInAssetsDir())));
    ASSERT_TRUE(QDir().mkpath(shotsDir()));
  }
  void TearDown() override {
    app::UtilityLookups::setAssetsRoot(assets);
    FColors::nightMode = false;
    FColors::setColors();
    MyAgencyScreen::TearDown();
  }
  // The window as the user sees it once its pictures are in (no spinner over an avatar), and the
  // texts of what is on top, a dialog if one is open, read on their grounds.
  void save(const QString& name) {
    // Runs the event loop first, so that pictures have begun to load; the check below sees only
    // those already marked as loading.
    QTest::qWait(200);
    EXPECT_TRUE(repotest::waitFor([&] {
      // Looked up afresh on each poll, as widgets may come and go while waiting.
      const QList<app::FNetworkImage*> images = window->findChildren<app::FNetworkImage*>();
      return std::none_of(images.cbegin(), images.cend(), [](const app::FNetworkImage* image) {
        return image->isVisible() && image->status() == app::FNetworkImage::Status::loading;
      });
    })) << name.toStdString() << ": a picture still loading";
    const QString mode = GetParam() ? QStringLiteral("night") : QStringLiteral("day");
    const QString path = shotsDir() + QStringLiteral("/my_agency_%1_%2.png").arg(name, mode);
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    app::ModalRoute* dialog = app::ModalRoute::top(window.get());
    // With a dialog open only its content is examined, as the page beneath is covered; otherwise
    // the whole window is.
    const auto illegible = contrastcheck::illegibleTexts(dialog ? dialog->content() : window.get());
    EXPECT_TRUE(illegible.empty()) << name.toStdString() << " " << mode.toStdString() << contrastcheck::describe(illegible);
  }
  QString assets;
};

TEST_P(MyAgencyShots, ListMenuAccessDeleteAndEditor) {
  MyAgencyPage& page = showAgency();
  run(page.bloc(), app::MyAgencyOrderEvent{1});
  save(QStringLiteral("list"));

  const User agent = *member(repotest::kAgentAll);
  run(page.bloc(), app::MyAgencyContextMenuEvent{agent});
  save(QStringLiteral("menu"));
  // Each dialog is closed before the next opens, so no picture shows two of them on top of each
  // other.
  popAll();
  page.view()->showFolvanAccess(agent.id);
  save(QStringLiteral("folvan_access"));
  popAll();
  page.view()->showShelvesAccess(agent.id);
  save(QStringLiteral("shelves_access"));
  popAll();
  // Opens the question only; the picture is taken and it is closed without an answer, so the
  // member stays for the pictures that follow.
  page.view()->confirmRemove();
  save(QStringLiteral("delete"));
  popAll();
  // Removed so that the editor has the window to itself; the agent was copied earlier and stays
  // usable for the editing picture.
  delete agency.data();

  AgentPage& adding = showEditor(app::AgentOpenModel::instance(found(repotest::kOtherManager, "امیر صادقی", "09121000008")));
  save(QStringLiteral("add_0"));
  adding.view()->press();
  save(QStringLiteral("add_1"));
  adding.view()->press();
  save(QStringLiteral("add_2"));
  delete editor.data();

  showEditor(app::AgentOpenModel::instance(agent, true));
  save(QStringLiteral("edit"));
}

// What the empty lists say: an agency without members, a search without results, and, with no
// binder and no shelf, the access dialog and the adding editor's access pages.
TEST_P(MyAgencyShots, EmptyListsSayWhatIsEmpty) {
  removeMembers();
  MyAgencyPage& page = showAgency();
  save(QStringLiteral("empty"));
  storeMember(repotest::kAgentNone, "مریم احمدی", 0);
  run(page.bloc(), app::MyAgencyRefreshEvent{});
  app::testing::typeText(page.view()->searchBar()->lineEdit(), QStringLiteral("ناصر"));
  // Waits for the typed search to have emptied the list, so the picture doesn't catch the row that
  // is still there before it.
  ASSERT_TRUE(repotest::waitFor([&] { return page.bloc().runningHandlers() == 0 && page.view()->items().isEmpty(); }));
  save(QStringLiteral("none_found"));

  const std::int64_t me = db().currentUser()->id;
  db().getDao<localdb::FolvanDao>().removeByUser(me);
  db().getDao<localdb::ShelvesDao>().removeByUser(me);
  // Read from the store and not from the list, where the search still hides him.
  const User agent = *member(repotest::kAgentNone);
  run(page.bloc(), app::MyAgencyContextMenuEvent{agent});
  popAll();
  page.view()->showFolvanAccess(agent.id);
  save(QStringLiteral("folvan_access_empty"));
  popAll();
  delete agency.data();

  AgentPage& adding = showEditor(app::AgentOpenModel::instance(found(repotest::kOtherManager, "امیر صادقی", "09121000008")));
  adding.view()->press();
  save(QStringLiteral("add_1_empty"));
  adding.view()->press();
  save(QStringLiteral("add_2_empty"));
}

// The names end up in the test names, so a failure tells which mode it belongs to.
INSTANTIATE_TEST_SUITE_P(DayNight, MyAgencyShots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
