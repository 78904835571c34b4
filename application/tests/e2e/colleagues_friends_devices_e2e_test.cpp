// On the demo agency: the action bar's colleagues list the agencies around the manager and read
// the next page on scrolling; the friends picker hands two ticked friends to its opener; a device
// the manager signed in from elsewhere is signed out and leaves the list.

#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/colleague/colleague_page.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/device/device_page.h"
#include "app/file/details/file_details_page.h"
#include "app/file/details/model/file_details_open_model.h"
#include "app/friend/friend_page.h"
#include "app/main/main_bloc.h"
#include "app/main/main_view.h"
#include "e2e_harness.h"
#include "working_day_road.h"

#include <gtest/gtest.h>

namespace {

// Signs in and leaves the desktop on the main screen.
app::Router* mainScreen(e2e::E2eApp& app) {
  // A null result stands for a failed start, sign-in or main screen alike, so each caller asserts
  // on it before using the router.
  if (!app.start() || !app.signIn()) return nullptr;
  app::Main* main = app.openMainScreen();
  if (!main) return nullptr;
  // The result of this wait is dropped: if the note count never arrives, the helper still goes on
  // after 15 seconds and leaves the verdict to the caller's own checks.
  app.waitFor([&] { return main->bloc().state().noteCount.has_value(); }, 15000);
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  // The profile page may be pushed over the main screen a moment after it opens. Waiting up to 1.5
  // seconds lets that push happen before the loop pops back to /main; otherwise it could land on
  // top of the page under test. When no push comes, the wait just runs out. The depth check keeps
  // the bottom route from being popped.
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1 && !desktop->location().startsWith(QStringLiteral("/main"))) desktop->pop();
  return desktop;
}

}  // namespace

TEST(ColleaguesFriendsDevicesE2e, TheActionBarsColleaguesListTheNearbyAgenciesAndScrollingReadsPageTwo) {
  e2e::E2eApp app;
  ASSERT_NE(mainScreen(app), nullptr);
  ASSERT_TRUE(app.click(QStringLiteral("mainBarSlot_2")));
  app::ColleaguePage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    // The page is looked up again on each poll and kept in the outer variable, so it is set once
    // the wait succeeds. Exactly 20 entries means one page has been read and the second has not.
    page = app.find<app::ColleaguePage>(QStringLiteral("page_colleagues"));
    return page && page->bloc().state().colleagues.size() == 20;
  }, 15000));
  // Until the rows are laid out the scroll bar has no range. Setting it to a maximum of 0 would
  // then change nothing, no scrolling would be noticed, and the next page would not be asked for.
  app.waitFor([&] { return page->list()->verticalScrollBar()->maximum() > 0; });
  app.shot(QStringLiteral("colleagues_e2e"));
  page->list()->verticalScrollBar()->setValue(page->list()->verticalScrollBar()->maximum());
  // The second page is appended to the first, 20 + 20 = 40; a page that replaced the first would
  // leave the size at 20 and fail here.
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().colleagues.size() == 40; }, 15000));
  EXPECT_EQ(page->bloc().state().page, 2);
}

TEST(ColleaguesFriendsDevicesE2e, TwoTickedFriendsReachTheSlotAsTheirIds) {
  e2e::E2eApp app;
  app::Router* desktop = mainScreen(app);
  ASSERT_NE(desktop, nullptr);
  QStringList handed;
  bool called = false;
  // Set before the friends page is pushed, so the callback is in place when the page submits. It
  // captures two locals by reference and therefore must not outlive this test.
  app::pageResultCallback() = [&](const QVariant& value) {
    handed = value.toStringList();
    called = true;
  };
  desktop->pushNamed(QStringLiteral("friend"));
  app::FriendPage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = app.find<app::FriendPage>(QStringLiteral("page_friend"));
    return page && page->bloc().state().friends.size() == 4;
  }, 15000));
  // The state holds the friends before their rows need be on screen, so the rows are awaited as
  // well; areas[3] below relies on there being four.
  ASSERT_TRUE(app.waitFor([&] { return app.countShown(QStringLiteral("friendRowArea")) == 4; }));
  auto areas = page->findChildren<QWidget*>(QStringLiteral("friendRowArea"));
  QTest::mouseClick(areas[0], Qt::LeftButton);
  QTest::mouseClick(areas[3], Qt::LeftButton);
  // Rows 0 and 3 are matched with entries 0 and 3 of showFriends, which relies on the rows being
  // found in the order the state shows them. The ids are copied now because the page is expected
  // to be gone after the submit.
  const QStringList expected{QString::fromStdString(*page->bloc().state().showFriends[0]->serverId),
                             QString::fromStdString(*page->bloc().state().showFriends[3]->serverId)};
  ASSERT_TRUE(app.click(QLatin1String(app::FriendPage::submitName)));
  // A separate flag tells "called with an empty list" from "not called": the first fails at the
  // comparison below, the second here.
  ASSERT_TRUE(app.waitFor([&] { return called; }));
  // The callback is reached through a shared accessor, so it is cleared before the locals it
  // refers to go out of scope.
  app::pageResultCallback() = nullptr;
  // Both are lists, so the order counts too: the id of row 0 has to come before that of row 3.
  EXPECT_EQ(handed, expected);
  EXPECT_TRUE(app.waitFor([&] { return !app.find<app::FriendPage>(QStringLiteral("page_friend")); }));
}

TEST(ColleaguesFriendsDevicesE2e, ADeviceOfTheManagerSignedOutLeavesTheList) {
  e2e::E2eApp app;
  app::Router* desktop = mainScreen(app);
  ASSERT_NE(desktop, nullptr);
  // The manager's phone, signed in elsewhere.
  ASSERT_FALSE(app.world()
                   .login(QStringLiteral("manager"), QJsonObject{{"app", "Folvan Android"}, {"model", "phone"},
                                                                 {"platform", 128}, {"deviceId", "phone-1"}})
                   .isEmpty());
  // Pushed only after the phone's login, so that the page's first read can already hold both
  // devices: this desktop's session and the phone.
  desktop->pushNamed(QStringLiteral("device_list"), {{QStringLiteral("query"), QStringLiteral("{}")}});
  app::DevicePage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = app.find<app::DevicePage>(QStringLiteral("page_device_list"));
    return page && page->bloc().state().devices.size() == 2;
  }, 15000));
  QWidget* phone = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    // Cards carry their device's server id as a property. The phone's id is looked up in the state
    // and the visible card with the same id is taken, so the test does not depend on the order of
    // the cards.
    for (QWidget* card : page->findChildren<QWidget*>(QLatin1String(app::DevicePage::cardName)))
      if (card->isVisible() && card->property("serverId").toString() ==
                                   QString::fromStdString(*std::find_if(page->bloc().state().devices.begin(),
                                                                        page->bloc().state().devices.end(),
                                                                        [](const api::Device& d) {
                                                                          // The model is the value given at the phone's login
                                                                          // above, and it is what tells that device from the
                                                                          // desktop's own.
                                                                          return d.model == "phone";
                                                                        })->serverId))
        phone = card;
    return phone != nullptr;
  }));
  QTest::mouseClick(phone, Qt::RightButton);
  // The right click leads to a modal route, and the confirm button can only be clicked once that
  // route is up.
  ASSERT_TRUE(app.waitFor([] { return app::ModalRoute::top() != nullptr; }));
  ASSERT_TRUE(app.click(QLatin1String(app::ConfirmBottomSheet::confirmName)));
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().devices.size() == 1; }, 10000));
  // A size of 1 would also result from signing out the wrong device, so the one that remains is
  // checked as well.
  EXPECT_NE(page->bloc().state().devices[0].model, "phone");
}

// An agent's own devices: the page asks agency/device/<his id> and lists them, with no error.
TEST(ColleaguesFriendsDevicesE2e, AnAgentSeesHisOwnDevices) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("agent")));
  ASSERT_NE(app.openMainScreen(), nullptr);
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  // Clears the recorded requests after sign-in and before the push, so that device requests made
  // earlier are not counted as the page's own.
  app.world().del(QStringLiteral("requests"));
  desktop->pushNamed(QStringLiteral("device_list"), {{QStringLiteral("query"), QStringLiteral("{}")}});
  app::DevicePage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = app.find<app::DevicePage>(QStringLiteral("page_device_list"));
    return page && !page->bloc().state().devices.empty();
  }, 15000));
  QJsonArray asked;
  // The filter takes any path with "device" in it, wider than the expected address, so a request
  // to another device address would raise the count or fail the path check.
  for (const QJsonValue& r : app.world().requests(0))
    if (r[QStringLiteral("path")].toString().contains(QStringLiteral("device"))) asked << r;
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0][QStringLiteral("path")].toString().contains(QStringLiteral("agency/device/")));
}

// From a file's details the file goes to the friends ticked, each once: a member of the agency
// and a friend of another agency alike, and the server accepts it.
TEST(ColleaguesFriendsDevicesE2e, AFileSentFromItsDetailsReachesEachTickedFriendOnce) {
  e2e::E2eApp app;
  app::Router* desktop = mainScreen(app);
  ASSERT_NE(desktop, nullptr);
  // The details page takes its model as JSON text in a route parameter, so the test can open it
  // directly, with no list or binder before it.
  app::FileDetailsOpenModel open;
  open.tradeType = 1;
  open.propertyType = 50;
  open.pageType = app::FileListPageType::folvan;
  open.requiresAccessCheck = false;
  open.folvanName = "آپارتمان فروش";
  desktop->pushNamed(QStringLiteral("file_details"), {{QStringLiteral("params"), open.toJsonText()}});
  app::FileDetailsPage* details = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    details = app.find<app::FileDetailsPage>(QStringLiteral("page_file_details"));
    // Both are needed: cards in the pager show that files have been loaded, and the menu icon must
    // be on screen for the click that follows.
    return details && !details->pager()->cards().isEmpty() && app.countShown(QStringLiteral("detailsMenuIcon")) > 0;
  }, 15000));
  ASSERT_TRUE(app.click(QStringLiteral("detailsMenuIcon")));
  ASSERT_TRUE(app.waitFor([&] { return app.countShown(QStringLiteral("detailsMenu_send")) > 0; }));
  ASSERT_TRUE(app.click(QStringLiteral("detailsMenu_send")));
  app::FriendPage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = app.find<app::FriendPage>(QStringLiteral("page_friend"));
    return page && page->bloc().state().friends.size() == 4 && app.countShown(QStringLiteral("friendRowArea")) == 4;
  }, 15000));
  // Every friend of the demo's manager: members and colleagues of other agencies.
  for (QWidget* area : page->findChildren<QWidget*>(QStringLiteral("friendRowArea"))) QTest::mouseClick(area, Qt::LeftButton);
  // Ids are collected before the submit, while the page and its state are still there to read.
  QStringList ticked;
  for (const auto& f : page->bloc().state().friends) ticked << QString::fromStdString(*f->serverId);
  // Emptied right before the submit, so every send request found below comes from this click.
  app.world().del(QStringLiteral("requests"));
  ASSERT_TRUE(app.click(QLatin1String(app::FriendPage::submitName)));
  QJsonArray sent;
  // The assignment inside the condition keeps the requests of the last poll, so the array that
  // ended the wait is the one examined below.
  ASSERT_TRUE(app.waitFor([&] { return !(sent = app.world().requests(0, QStringLiteral("property/send/"))).isEmpty(); }, 10000));
  // One request carries all the receivers; a request per friend would give four here.
  ASSERT_EQ(sent.size(), 1);
  QStringList receivers;
  for (const QJsonValue& r : sent[0][QStringLiteral("body")][QStringLiteral("receivers")].toArray()) receivers << r.toString();
  // The order of receivers does not matter, so both lists are sorted. Sorting keeps duplicates: a
  // friend sent twice makes the lists differ in length, which is how "each once" is checked.
  ticked.sort();
  receivers.sort();
  EXPECT_EQ(receivers, ticked);
  EXPECT_TRUE(app.waitFor([&] {
    for (QWidget* toast : app.window().findChildren<QWidget*>(QStringLiteral("toast")))
      if (toast->accessibleName() == QStringLiteral("ارسال فایل با موفقیت انجام شد.")) return true;
    return false;
  }, 10000));
}

// The same send from details open in their window, as a binder opens them: the confirmation is
// shown over the program's window once the friends' page has gone back to the details; and
// "ارسال" with nobody ticked keeps the friends' page and says whom it needs.
TEST(ColleaguesFriendsDevicesE2e, AFileSentFromDetailsInTheirWindowIsConfirmed) {
  e2e::E2eApp app;
  ASSERT_TRUE(e2e::openBinder(app, QStringLiteral("فروش")));
  app::FileDetailsPage* details = e2e::openFirstFile(app);
  ASSERT_TRUE(details);
  // Without a window around the details this would only repeat the case above, so the test stops
  // here if there is none.
  ASSERT_TRUE(app::WindowScope::of(details)) << "a binder opens its details in a window";
  ASSERT_TRUE(app.waitFor([&] { return app.countShown(QStringLiteral("detailsMenuIcon")) > 0; }));
  ASSERT_TRUE(app.click(QStringLiteral("detailsMenuIcon")));
  ASSERT_TRUE(app.waitFor([&] { return app.countShown(QStringLiteral("detailsMenu_send")) > 0; }));
  ASSERT_TRUE(app.click(QStringLiteral("detailsMenu_send")));
  app::FriendPage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = app.find<app::FriendPage>(QStringLiteral("page_friend"));
    // The number of friends is not fixed in this test; one loaded friend with a row on screen is
    // enough.
    return page && !page->bloc().state().friends.empty() && app.countShown(QStringLiteral("friendRowArea")) > 0;
  }, 15000));
  // Searches the program's own window, not the one holding the details, and wants the toast
  // visible, since a hidden one with the same text would prove nothing. It returns false after 10
  // seconds without a match.
  const auto shownToast = [&](const QString& text) {
    return app.waitFor([&] {
      for (QWidget* toast : app.window().findChildren<QWidget*>(QStringLiteral("toast")))
        if (toast->accessibleName() == text && toast->isVisible()) return true;
      return false;
    }, 10000);
  };
  ASSERT_TRUE(app.click(QLatin1String(app::FriendPage::submitName)));
  EXPECT_TRUE(shownToast(app::FriendBloc::noneChosenMessage()));
  // Comparing pointers also rules out that the page was closed and a new one opened in its place.
  EXPECT_EQ(app.find<app::FriendPage>(QStringLiteral("page_friend")), page) << "nobody ticked: the page stays";

  QWidget* first = nullptr;
  // The loop runs through all rows, but the check on first keeps the earliest visible one.
  for (QWidget* area : page->findChildren<QWidget*>(QStringLiteral("friendRowArea")))
    if (area->isVisible() && !first) first = area;
  ASSERT_TRUE(first);
  QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
  app.world().del(QStringLiteral("requests"));
  ASSERT_TRUE(app.click(QLatin1String(app::FriendPage::submitName)));
  // The request is awaited before the toast, so a send that never left fails here and a missing
  // confirmation fails on the next line.
  ASSERT_TRUE(app.waitFor([&] { return !app.world().requests(0, QStringLiteral("property/send/")).isEmpty(); }, 10000));
  EXPECT_TRUE(shownToast(QStringLiteral("ارسال فایل با موفقیت انجام شد.")));
  app.shot(QStringLiteral("friends_sent_confirmed"));
}
