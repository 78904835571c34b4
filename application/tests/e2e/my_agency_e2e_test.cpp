// The agency members on the demo agency: the manager opens "بنگاه من" from the drawer and sees
// the demo members, adds 09121000008 as an agent with one binder (listed after the save, and that
// binder's stored access holds him), switches him inactive from his menu (his stripe turns red)
// and removes him. An agent who opens the route by name gets the refusal.

#include <QLineEdit>
#include <QTest>

#include "app/app/bootstrap.h"
#include "app/common/dialog/tag_dialogs.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/main/main_view.h"
#include "app/my_agency/agent/agent_view.h"
#include "app/my_agency/list/my_agency_view.h"
#include "e2e_harness.h"
#include "local_database/dao/folvan_dao.h"
#include "local_database/folvan_database.h"
#include "repository/application_repository.h"

#include <gtest/gtest.h>

namespace {

// No demo member may have this number: the test checks that before adding it, and afterwards finds
// the new member's row by it.
constexpr const char* kNewMobile = "09121000008";

// Hidden pages of the type are skipped, so null means that none is on show. The second test relies
// on this to see that the refused page has gone.
template <class T>
T* shown(e2e::E2eApp& app) {
  for (T* page : app.window().findChildren<T*>())
    if (page->isVisible()) return page;
  return nullptr;
}

// The point is in the widget's own coordinates, so it fits list rows, menu rows and buttons alike.
void press(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// Looks through the rows as they are at the time of the call. The waits call it anew on each pass,
// so a row replaced when the list updates is still found, and null means that the member is not
// listed.
app::AgentItem* rowOf(app::MyAgencyPage* page, const std::string& mobile) {
  for (app::AgentItem* item : page->view()->items())
    if (item->agent().mobile == mobile) return item;
  return nullptr;
}

// The rows of the menu on top, in order.
QList<app::SimpleMenuWidget*> menuRows() {
  // Only the topmost route is searched, so rows of a menu beneath it are not counted. With no
  // route open the list is empty, and a wait for a given number of rows simply goes on.
  app::ModalRoute* top = app::ModalRoute::top();
  return top ? top->findChildren<app::SimpleMenuWidget*>() : QList<app::SimpleMenuWidget*>{};
}

}  // namespace

// The list page stays in use from start to end, while the find-user dialog, the editor, the menus
// and the confirmation sheets open over it and close again. Most steps are checked on the widgets
// or bloc state of the page concerned; the binder's access is read back from the local database.
// The order matters: the member must be saved before he has a server id to look for, and must be
// listed before his menu can be opened.
TEST(MyAgencyE2e, TheManagerAddsSwitchesAndRemovesAMember) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  app::Main* main = app.openMainScreen();
  ASSERT_TRUE(main);

  ASSERT_TRUE(app.click("mainAvatar"));
  // The item is looked for only in an open drawer, so the click that follows does not go to a
  // drawer still closed.
  ASSERT_TRUE(app.waitFor([&] { return main->body()->frame()->isDrawerOpen() && app.find("mainDrawerItem_0"); }));
  ASSERT_TRUE(app.click("mainDrawerItem_0"));
  app::MyAgencyPage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = shown<app::MyAgencyPage>(app);
    return page && page->bloc().state().status == app::MyAgencyStatus::normal;
  }, 15000));
  // The demo's seven members.
  ASSERT_TRUE(app.waitFor([&] { return page->view()->items().size() == 7; }));
  EXPECT_FALSE(rowOf(page, kNewMobile));
  app.shot(QStringLiteral("my_agency_demo"));

  // Add 09121000008 through the find-user dialog.
  ASSERT_TRUE(app.click(QString::fromLatin1(app::MyAgencyView::kNewName)));
  app::FInputView2* field = nullptr;
  ASSERT_TRUE(app.waitFor(
      [&] { return (field = app.find<app::FInputView2>(QString::fromLatin1(app::FindUserDialog::fieldName))); }));
  field->lineEdit()->setFocus();
  field->lineEdit()->setText(QString::fromLatin1(kNewMobile));
  ASSERT_TRUE(app.click(QString::fromLatin1(app::FindUserDialog::searchName)));
  // The accept button is awaited after the search, since the dialog has to find the user before he
  // can be accepted.
  ASSERT_TRUE(app.waitFor([&] { return app.find(QString::fromLatin1(app::FindUserDialog::acceptName)) != nullptr; }, 10000));
  ASSERT_TRUE(app.click(QString::fromLatin1(app::FindUserDialog::acceptName)));

  app::AgentPage* editor = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    editor = shown<app::AgentPage>(app);
    return editor && editor->bloc().state().status == app::AgentStatus::normal;
  }, 10000));
  // Read before anything in the editor is touched, so these are the values a new member starts
  // with.
  EXPECT_EQ(editor->bloc().state().type, localdb::AgentType::agent);
  EXPECT_EQ(editor->bloc().state().access, 960);
  // The same button serves three times: it leads from page 0 to page 1, from 1 to 2, and on page 2
  // it saves. Waiting for each page keeps two presses from falling on the same one.
  press(editor->view()->submitButton());
  ASSERT_TRUE(app.waitFor([&] { return editor->view()->shownPage() == 1; }));
  const auto rows = editor->view()->accessRows(1);
  ASSERT_GE(rows.size(), 2);  // select all, then the binders
  press(rows.at(1));
  // Row 0 is "select all", so row 1 belongs to the first entry of showFolvans, and the check on
  // isChecked confirms that pairing. The entry's data must hold a std::string, or the cast throws;
  // it is the server id by which the binder is looked up below.
  const std::string binder = std::any_cast<std::string>(editor->bloc().state().showFolvans.front()->data);
  ASSERT_TRUE(editor->bloc().state().showFolvans.front()->isChecked);
  press(editor->view()->submitButton());
  ASSERT_TRUE(app.waitFor([&] { return editor->view()->shownPage() == 2; }));
  app.shot(QStringLiteral("my_agency_editor_shelves"));
  press(editor->view()->submitButton());

  ASSERT_TRUE(app.waitFor([&] { return rowOf(page, kNewMobile) != nullptr; }, 15000));
  app::AgentItem* added = rowOf(page, kNewMobile);
  // A missing id becomes an empty string, so the next assertion covers both cases. The binder's
  // access list is searched for this id, not for the mobile number.
  const std::string serverId = added->agent().serverId.value_or("");
  ASSERT_FALSE(serverId.empty());
  const auto stored =
      app::rootRepository()->folvanDatabase().getDao<localdb::FolvanDao>().findByServerId(binder);
  // Both the binder and its access list can be absent, and both are dereferenced right after.
  ASSERT_TRUE(stored && stored->access);
  EXPECT_NE(std::find(stored->access->begin(), stored->access->end(), serverId), stored->access->end());
  // The colour before the switch, so that the inactive colour seen later is known to be a change.
  EXPECT_EQ(added->stripeColor(), app::AgentItem::activeColor());

  // His menu's status entry, once confirmed, turns his stripe red.
  press(added);
  // The menu rows are picked by position, so the full count of 8 is awaited first: row 0 is the
  // status entry and row 7, the last, removes the member.
  ASSERT_TRUE(app.waitFor([&] { return menuRows().size() == 8; }));
  press(menuRows().at(0));
  ASSERT_TRUE(app.waitFor([&] { return app.find(QStringLiteral("confirmSheetConfirm")) != nullptr; }));
  ASSERT_TRUE(app.click(QStringLiteral("confirmSheetConfirm")));
  ASSERT_TRUE(app.waitFor([&] {
    // The row is looked up again on each pass and checked for null, because the list may change
    // while the new status arrives.
    app::AgentItem* item = rowOf(page, kNewMobile);
    return item && item->stripeColor() == app::AgentItem::inactiveColor();
  }, 10000));
  app.shot(QStringLiteral("my_agency_inactive"));

  // Removing him takes him off.
  press(rowOf(page, kNewMobile));
  ASSERT_TRUE(app.waitFor([&] { return menuRows().size() == 8; }));
  press(menuRows().at(7));
  ASSERT_TRUE(app.waitFor([&] { return app.find(QStringLiteral("confirmSheetConfirm")) != nullptr; }));
  ASSERT_TRUE(app.click(QStringLiteral("confirmSheetConfirm")));
  ASSERT_TRUE(app.waitFor([&] { return rowOf(page, kNewMobile) == nullptr; }, 10000));
  // Back to the seven demo members: only the added one has gone.
  EXPECT_EQ(page->view()->items().size(), 7);
  app.stop();
}

// Login 4 is used as the agent, where the manager's test takes login 0. The route is pushed
// straight from the main screen, past the drawer, so it is the page itself that has to refuse. The
// refusal shows in two ways, first a toast with the bloc's message and then the page's
// disappearance.
TEST(MyAgencyE2e, AnAgentIsRefusedAndThePageCloses) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(4).toObject()));
  app::Main* main = app.openMainScreen();
  ASSERT_TRUE(main);
  app::Utility::pushPage2(main, QStringLiteral("بنگاه من"), QStringLiteral("my_agency"), QStringLiteral("icon"),
                          QStringLiteral("my_agency"));
  ASSERT_TRUE(app.waitFor([&] {
    // Polling for the toast starts right after the push and comes before the check on the page,
    // since a toast is shown only for a while. Its text is read from the accessible name.
    for (QWidget* toast : app.window().findChildren<QWidget*>(QStringLiteral("toast")))
      if (toast->accessibleName() == app::MyAgencyBloc::deniedMessage()) return true;
    return false;
  }, 10000));
  EXPECT_TRUE(app.waitFor([&] { return shown<app::MyAgencyPage>(app) == nullptr; }, 10000));
  app.stop();
}
