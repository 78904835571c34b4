// Districts and the activity report on the demo agency: from the main screen the drawer's
// "محلات" opens the district page with the demo's districts and their file counts, where a
// district is added and renamed through the server; the drawer's "گزارش کار" opens the
// manager's report, whose start is moved back through the date picker to take in the demo's
// files, and whose totals then match the files the server holds.

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <map>

#include "app/app/bootstrap.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/dialog/f_date_picker.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/widget/f_animated_icon.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_text_field.h"
#include "app/common/widget/p_calendar_date_picker.h"
#include "app/district/district_view.h"
#include "app/main/main_view.h"
#include "app/report/report_view.h"
#include "calendar/date.h"
#include "e2e_harness.h"
#include "local_database/folvan_database.h"
#include "repository/application_repository.h"

#include <gtest/gtest.h>

namespace {

using app::DistrictItem;
using app::DistrictPage;

// Finds a page by its type instead of its object name. Hidden instances are passed over, and null
// means none is visible yet, which lets callers poll it inside waitFor.
template <class T>
T* shown(e2e::E2eApp& app) {
  for (T* page : app.window().findChildren<T*>())
    if (page->isVisible()) return page;
  return nullptr;
}

// Null when no item has the title, so the same lookup serves to wait for a district to appear
// after it is added and after it is renamed.
DistrictItem* itemTitled(DistrictPage* page, const QString& title) {
  for (DistrictItem* item : page->view()->list()->items())
    if (item->accessibleName() == title) return item;
  return nullptr;
}

// A route that is still closing counts as none; otherwise a dialog on its way out could be taken
// for the next one and receive its text.
app::ModalRoute* topRoute() {
  app::ModalRoute* route = app::ModalRoute::top();
  return route && !route->isClosing() ? route : nullptr;
}

// The widget must not be null, since its rectangle is read to find the point to click.
void press(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

// Fills in and submits the input dialog on top. False means that no dialog came up or that its
// field or button was not found; what the submit leads to is left for the caller to await.
bool submitDialog(e2e::E2eApp& app, const QString& text) {
  if (!app.waitFor([] { return topRoute() != nullptr; })) return false;
  auto* field = topRoute()->findChild<app::FTextField*>(QString::fromLatin1(app::InputDialog::fieldName));
  auto* submit = topRoute()->findChild<QWidget*>(QString::fromLatin1(app::InputDialog::submitName));
  if (!field || !submit) return false;
  field->setText(text);
  press(submit);
  return true;
}

// Reads the whole request log, which this test does not clear, so a size of 1 means one such
// request since the log began, not since the last step.
std::vector<QJsonObject> sent(e2e::E2eApp& app, const QString& method) {
  std::vector<QJsonObject> out;
  for (const QJsonValue& entry : app.world().requests(0)) {
    const QJsonObject e = entry.toObject();
    if (e.value("method").toString() == method && e.value("path").toString().contains(QStringLiteral("/district")))
      out.push_back(e);
  }
  return out;
}

// The demo's files as the server lists them to the signed-in manager.
QJsonArray demoFiles(e2e::E2eApp& app) {
  repository::ApplicationRepository* root = app::rootRepository();
  if (!root) return {};
  // The access token comes from the stored current user, so this must be called after sign-in.
  // Only page 1 is read, and a reply without a data array gives an empty result.
  const auto token = QByteArray::fromStdString(root->folvanDatabase().currentUser()->accessToken.value_or(""));
  const auto reply = app.world().call("GET", QStringLiteral("v1/initial/property?page=1"), {}, token);
  return reply.json().toObject().value("data").toArray();
}

// The item's name is built from its id, so 3 gives mainDrawerItem_3. The click waits until the
// drawer is open and the item can be found.
bool openDrawerItem(e2e::E2eApp& app, app::Main* main, int id) {
  const QString name = QStringLiteral("mainDrawerItem_%1").arg(id);
  if (!app.click("mainAvatar")) return false;
  if (!app.waitFor([&] { return main->body()->frame()->isDrawerOpen() && app.find(name); })) return false;
  return app.click(name);
}

}  // namespace

TEST(DistrictReportE2e, TheDrawerOpensTheDistrictsWithCountsAndTheManagersReport) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  app::Main* main = app.openMainScreen();
  ASSERT_TRUE(main);
  // Read once and used twice, for the district counts and for the report's totals; adding and
  // renaming a district in between does not touch the files.
  const QJsonArray files = demoFiles(app);
  ASSERT_FALSE(files.isEmpty());

  // Districts, counted as the server's live files name them (a binned file is not counted).
  std::map<QString, int> named;
  for (const QJsonValue& file : files)
    for (const QJsonValue& d : file.toObject().value("district").toArray()) {
      // A file counts once for each district it names, so one naming two districts adds 1 to both;
      // a deleted file adds nothing to any of them.
      if (file.toObject().value("status").toObject().value("delete").toBool()) continue;
      // An entry may be a whole district object or just its id; both forms end up under the same
      // key.
      const QJsonValue id = d.isObject() ? d.toObject().value("_id") : d;
      ++named[id.toString()];
    }
  ASSERT_TRUE(openDrawerItem(app, main, 3));
  DistrictPage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = shown<DistrictPage>(app);
    return page && page->bloc().state().status == app::DistrictStatus::normal;
  }, 10000));
  const std::size_t demoDistricts = page->bloc().state().districts.size();
  ASSERT_GE(demoDistricts, 12u);
  // The counts are filled in after the list itself, so the comparison waits until no item still
  // needs one.
  ASSERT_TRUE(app.waitFor([&] {
    const auto items = page->view()->list()->items();
    return items.size() == int(demoDistricts) && std::none_of(items.begin(), items.end(), [](DistrictItem* i) { return i->countNeeded(); });
  }));
  int withFiles = 0;
  for (DistrictItem* item : page->view()->list()->items()) {
    // A district that no file names is missing from the map, and the lookup then yields 0, which
    // is the count expected for it.
    EXPECT_EQ(item->count(), named[QString::fromStdString(item->district().serverId.value_or(""))])
        << item->accessibleName().toStdString();
    withFiles += item->count() > 0;
  }
  // Guards against an empty match: if every count were 0 on both sides, the loop above would pass
  // without showing anything.
  EXPECT_GT(withFiles, 0);
  app.shot(QStringLiteral("district_demo"));

  // Add one, then rename it.
  ASSERT_TRUE(app.click(QString::fromLatin1(app::DistrictView::kAddName)));
  ASSERT_TRUE(submitDialog(app, QStringLiteral("محله آزمایشی")));
  ASSERT_TRUE(app.waitFor([&] { return itemTitled(page, QStringLiteral("محله آزمایشی")) != nullptr; }, 10000));
  ASSERT_EQ(sent(app, QStringLiteral("POST")).size(), 1u);
  // A new district is expected at the end of the state's list; its id is kept to check the address
  // of the rename.
  const std::string created = page->bloc().state().districts.back().serverId.value_or("");
  DistrictItem* item = itemTitled(page, QStringLiteral("محله آزمایشی"));
  press(item->findChild<QWidget*>(QString::fromLatin1(DistrictItem::kToggleName)));
  auto* edit = item->findChild<QWidget*>(QString::fromLatin1(DistrictItem::kEditName));
  // The toggle reveals the edit button by widening it, so the press waits for its full width.
  ASSERT_TRUE(app.waitFor([&] { return edit->width() == app::FAnimatedIcon::kSide; }));
  press(edit);
  ASSERT_TRUE(submitDialog(app, QStringLiteral("محله تازه")));
  ASSERT_TRUE(app.waitFor([&] { return itemTitled(page, QStringLiteral("محله تازه")) != nullptr; }, 10000));
  const auto puts = sent(app, QStringLiteral("PUT"));
  ASSERT_EQ(puts.size(), 1u);
  // The id in the path shows that the rename went to the district just created; the size check
  // below shows that it did not add another.
  EXPECT_EQ(puts[0].value("path").toString(), QStringLiteral("/v1/district/") + QString::fromStdString(created));
  EXPECT_EQ(page->bloc().state().districts.size(), demoDistricts + 1);
  app.shot(QStringLiteral("district_renamed"));

  // The manager's report: every file of the agency registered in the period.
  ASSERT_TRUE(openDrawerItem(app, main, 7));
  app::ReportPage* report = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    report = shown<app::ReportPage>(app);
    return report && report->bloc().state().status == app::ReportStatus::normal;
  }, 10000));
  ASSERT_TRUE(report->bloc().state().user);
  EXPECT_FALSE(report->bloc().state().user->parent.targetId()) << "the agency manager";

  // The demo's files were registered in 2024: the start goes back to 1 Dey 1402.
  press(report->findChild<QWidget*>(QString::fromLatin1(app::ReportView::kStartName)));
  ASSERT_TRUE(app.waitFor([] { return topRoute() != nullptr; }));
  auto* calendar = topRoute()->findChild<app::PCalendarDatePicker*>();
  ASSERT_TRUE(calendar);
  const calendar::Jalali target(1402, 10, 1);
  // Year and month are joined into one number so that they compare across a year's end: 1402/10 is
  // 1402 * 12 + 10 = 16834 and 1403/1 is 16837, which takes three steps back.
  while (calendar->displayedMonth().year() * 12 + calendar->displayedMonth().month() >
         target.year() * 12 + target.month()) {
    const auto before = calendar->displayedMonth();
    press(calendar->findChild<QWidget*>(QString::fromLatin1(app::PCalendarDatePicker::previousName)));
    // Each press waits for the month to change; otherwise the loop would read the old month, press
    // again and could go past the target.
    ASSERT_TRUE(app.waitFor([&] { return !(calendar->displayedMonth() == before); }));
  }
  ASSERT_TRUE(app.waitFor([&] { return !calendar->dayCellRect(target).isEmpty(); }));
  const QPoint day = calendar->dayCellRect(target).center();
  // The click has to go to the child widget lying under the day, so the point is mapped from the
  // calendar's coordinates to that child's own.
  QWidget* cell = calendar->childAt(day);
  ASSERT_TRUE(cell);
  QTest::mouseClick(cell, Qt::LeftButton, {}, cell->mapFrom(calendar, day));
  // Submitting before the calendar has taken the day could hand over the earlier date.
  ASSERT_TRUE(app.waitFor([&] { return calendar->selectedDate() == target; }));
  press(topRoute()->findChild<QWidget*>(QString::fromLatin1(app::FDatePicker::submitName)));
  // Waits for the quick filter to read -1 and for a count above zero, so the totals are not
  // compared before the chosen period is in place and has figures.
  ASSERT_TRUE(app.waitFor([&] { return report->bloc().state().quickFilterOption == -1 &&
                                       report->bloc().state().registerCount > 0; }, 10000));
  const auto& state = report->bloc().state();
  EXPECT_EQ(state.startDate, target.toDateTime().toMSecsSinceEpoch());
  std::int64_t registered = 0;
  std::int64_t archived = 0;
  for (const QJsonValue& value : files) {
    const QJsonObject file = value.toObject();
    const qint64 date = file.value("dates").toObject().value("register").toInteger();
    const int trade = file.value("trade_ref").toInt();
    // Follows the report's period with both ends included: a file registered exactly at startDate
    // or endDate still counts, a deleted one does not.
    if (file.value("status").toObject().value("delete").toBool() || date < state.startDate || date > state.endDate)
      continue;
    // Each comparison adds 0 or 1. Trade 3 raises only the registered total, trade 12 only the
    // archived one, and 0 or 17 neither.
    registered += trade >= 1 && trade <= 8;
    archived += trade >= 9 && trade <= 16;
  }
  EXPECT_EQ(state.registerCount, registered);
  EXPECT_EQ(state.archiveCount, archived);
  EXPECT_FALSE(state.reports.empty());
  app.shot(QStringLiteral("report_demo"));
  app.stop();
}
