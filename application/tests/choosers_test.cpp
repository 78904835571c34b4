// The district and hashtag choosers, the find-user dialog, the visiting-hours and the
// time-range dialogs: their states, what their rows and buttons do, and creating and finding
// against the server double through the real root repository.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "app/app/app.h"
#include "app/navigation/router.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/tag_dialogs.h"
#include "app/common/dialog/visit_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_search_bar.h"
#include "app/common/widget/f_switch.h"
#include "app/common/widget/wheel_picker.h"
#include "common_typing.h"
#include "frame_test_bed.h"
#include "local_database/models/user_model.h"
#include "repository/account_repository.h"
#include "repository/district_repository.h"
#include "repository/hashtag_repository.h"
#include "repository_test_bed.h"

#include <gtest/gtest.h>

namespace {

using app::DistrictDialog;
using app::FindUserDialog;
using app::HashtagDialog;
using app::ModalRoute;
using app::TagDialogNames;
using app::TimePeriodDialog;
using app::VisitDialog;
using app::VisitInfo;
using localdb::District;
using localdb::Hashtag;

// Without a title the record's title stays unset, which is different from an empty one. The
// chooser tests need such a record to see that it is left out of the list.
District district(std::int64_t id, const char* serverId, std::optional<QString> title) {
  District d;
  d.id = id;
  d.serverId = serverId;
  if (title) d.title = title->toStdString();
  return d;
}

Hashtag hashtag(std::int64_t id, const char* serverId, const QString& title) {
  Hashtag h;
  h.id = id;
  h.serverId = serverId;
  h.title = title.toStdString();
  return h;
}

// Builds new objects at each call, so records from two calls are equal in content but are not the
// same object. The third has no title and is not offered, so the rows shown are d1, d2 and d4,
// numbered 0 to 2.
std::vector<District> sampleDistricts() {
  return {district(1, "d1", QStringLiteral("منطقه 2")), district(2, "d2", QStringLiteral("Saadat Abad")),
          district(3, "d3", std::nullopt), district(4, "d4", QStringLiteral("ونک"))};
}

QStringList titles(const std::vector<District>& list) {
  QStringList out;
  // A record without a title would show up as "-", so one that slipped into the list makes the
  // comparison fail.
  for (const District& d : list) out << QString::fromStdString(d.title.value_or("-"));
  return out;
}

// The notices shown now, by their text.
QStringList toasts() {
  // A notice can outlive the dialog that raised it. Tests that expect the same text more than once
  // mark old notices with the "seen" property, and those are passed over here, so an earlier
  // notice cannot satisfy a later check.
  QStringList shown;
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == QLatin1String("toast") && !w->property("seen").toBool()) shown << w->accessibleName();
  return shown;
}

// Finds a part of the dialog by object name. A null route gives null, so a lookup after the dialog
// has gone is a plain failed check and not a crash. The overload below turns the dialogs' char
// names into strings for this one.
template <typename W = QWidget>
W* part(ModalRoute* route, const QString& name) {
  return route ? route->findChild<W*>(name) : nullptr;
}
template <typename W = QWidget>
W* part(ModalRoute* route, const char* name) {
  return part<W>(route, QString::fromLatin1(name));
}

bool waitUntil(const std::function<bool()>& condition, int ms = 10000) { return repotest::waitFor(condition, ms); }

// Clicks the middle of the widget and then lets pending events run, so rows rebuilt by the click
// are in place when it returns. The widget is not touched after the click, as the click may close
// its dialog. On null the assertion returns from here, and the calling test goes on with the
// failure recorded.
void click(QWidget* widget) {
  ASSERT_TRUE(widget);
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
  frametest::settle();
}

// The pointer turns null once the route is destroyed, and a route that is still on its way out
// already counts as closed.
bool isOpen(const QPointer<ModalRoute>& route) { return route && !route->isClosing(); }

// ---- the chooser's state ----

TEST(TagChooserStateTest, SearchComparesTitlesWithoutCaseAndWithTheDigitsMadeAscii) {
  // The two cases with a non-ASCII 2 use the Persian and the Arabic digit, which are different
  // characters; both have to find the title written with an ASCII 2. An empty text brings back the
  // titled districts, without the third, which has no title.
  struct Case {
    const char* typed;
    QStringList shown;
  };
  const QList<Case> cases = {
      {"", {QStringLiteral("منطقه 2"), QStringLiteral("Saadat Abad"), QStringLiteral("ونک")}},
      {"منطقه ۲", {QStringLiteral("منطقه 2")}},
      {"منطقه ٢", {QStringLiteral("منطقه 2")}},
      {"saadat", {QStringLiteral("Saadat Abad")}},
      {"ABAD", {QStringLiteral("Saadat Abad")}},
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    // A new dialog for each case keeps one search from working on the list left by another. The
    // state filters without being shown, so no window is needed.
    DistrictDialog dialog(sampleDistricts(), true, {}, {});
    dialog.state().search(QString::fromUtf8(c.typed));
    EXPECT_EQ(titles(dialog.state().shown), c.shown) << c.typed;
  }
}

// The two choosers differ in what typing does while a new entry is being named. A district name
// goes on filtering, which brings up an existing district of that name. A hashtag name is taken
// into the text, and the list stays as the last search left it.
TEST(TagChooserStateTest, TypingANewHashtagNameLeavesTheListButANewDistrictNameFiltersIt) {
  DistrictDialog districtsDialog(sampleDistricts(), true, {}, {});
  districtsDialog.state().createMode = true;
  districtsDialog.state().search(QStringLiteral("ونک"));
  EXPECT_EQ(titles(districtsDialog.state().shown), QStringList{QStringLiteral("ونک")});

  HashtagDialog hashtags(true, {hashtag(1, "h1", QStringLiteral("فوری")), hashtag(2, "h2", QStringLiteral("نوساز"))},
                         {}, {});
  hashtags.state().search(QStringLiteral("فور"));
  ASSERT_EQ(hashtags.state().shown.size(), 1u);
  hashtags.state().createMode = true;
  hashtags.state().search(QStringLiteral("نو"));
  ASSERT_EQ(hashtags.state().shown.size(), 1u) << "the list stays as it was";
  EXPECT_EQ(hashtags.state().text, QStringLiteral("نو"));
}

TEST(TagChooserStateTest, APreselectedRecordGivenAsAnotherObjectIsRemovedByItsServerId) {
  // The selection holds other objects: a copy of "ونک" (its local id, another title) and a record
  // of the server id "d1" under another local id.
  const District vanakCopy = district(4, "d4", QStringLiteral("ونک (قدیمی)"));
  const District stranger = district(50, "d1", QStringLiteral("منطقه 2"));
  DistrictDialog dialog(sampleDistricts(), true, {}, {}, {stranger, vanakCopy});
  auto& state = dialog.state();
  const District vanak = sampleDistricts()[3];
  const District second = sampleDistricts()[0];
  EXPECT_TRUE(state.isTicked(vanak)) << "ticks compare local ids";
  EXPECT_FALSE(state.isTicked(second));
  // The passed record and the selected copy share local id 4 and server id d4 but have different
  // titles, so removal does not depend on the whole record being equal. What remains is the
  // stranger with local id 50.
  state.setTicked(vanak, false);
  ASSERT_EQ(state.selected.size(), 1u);
  EXPECT_EQ(state.selected[0].id, 50);
  // Ticking twice leaves two records, the stranger and one "ونک". The one added is the offered
  // record, as its title shows, and not the old copy that was removed.
  state.setTicked(vanak, true);
  state.setTicked(vanak, true);
  ASSERT_EQ(state.selected.size(), 2u) << "a ticked record is not added twice";
  EXPECT_EQ(state.selected[1].title, vanak.title);
}

// ---- the choosers' views ----

class ChooserViewTest : public ::testing::Test {
 protected:
  // Each test gets a bed of its own with a new window, so an open dialog cannot reach the next
  // test.
  void SetUp() override { bed = std::make_unique<frametest::FrameBed>(); }
  void TearDown() override { bed.reset(); }
  std::unique_ptr<frametest::FrameBed> bed;
};

// The last argument switches creation off. Both buttons of the naming mode are then absent from
// the dialog altogether, not just hidden, while submit is still there because several districts
// may be chosen.
TEST_F(ChooserViewTest, WithoutCreationTheTopRowIsTheSearchFieldAlone) {
  QPointer<ModalRoute> route = DistrictDialog(sampleDistricts(), true, {}, {}, {}, false).show(bed->window());
  frametest::settle();
  EXPECT_TRUE(part(route, TagDialogNames::search));
  EXPECT_FALSE(part(route, TagDialogNames::create));
  EXPECT_FALSE(part(route, TagDialogNames::cancel));
  EXPECT_TRUE(part(route, TagDialogNames::submit)->isVisible());
}

// With a single choice the submit button exists but is hidden, and the click on a row does its
// work: it closes the dialog and hands over a list of one. Row 1 is the second district, d2.
TEST_F(ChooserViewTest, SingleChoiceHasNoSubmitAndAClickReturnsThatDistrictAlone) {
  std::vector<std::vector<District>> picked;
  QPointer<ModalRoute> route =
      DistrictDialog(sampleDistricts(), false, {}, [&](const std::vector<District>& list) { picked.push_back(list); })
          .show(bed->window());
  frametest::settle();
  EXPECT_FALSE(part(route, TagDialogNames::submit)->isVisible());
  click(part(route, TagDialogNames::row(1)));
  EXPECT_FALSE(isOpen(route));
  ASSERT_EQ(picked.size(), 1u);
  ASSERT_EQ(picked[0].size(), 1u);
  EXPECT_EQ(picked[0][0].serverId, std::optional<std::string>("d2"));
}

// Follows a selection across a search. It starts with d1 and gains d2 by a click. The search then
// hides d2, but that does not untick it; unticking d1 leaves d2 as the whole result.
TEST_F(ChooserViewTest, RowsTickAndUntickAndSubmitHandsTheSelection) {
  std::vector<District> picked;
  int calls = 0;
  // "منطقه 2" preselected as another object of the same district.
  DistrictDialog dialog(sampleDistricts(), true, {}, [&](const std::vector<District>& list) {
    picked = list;
    ++calls;
  }, {district(1, "d1", QStringLiteral("منطقه دو"))});
  QPointer<ModalRoute> route = dialog.show(bed->window());
  frametest::settle();
  EXPECT_TRUE(part(route, TagDialogNames::row(0))->findChild<app::FCheckBox*>()->value());
  click(part(route, TagDialogNames::row(1)));
  auto* search = part<app::FSearchBar>(route, TagDialogNames::search);
  app::testing::typeText(search->lineEdit(), QStringLiteral("منطقه ۲"));
  frametest::settle();
  // Row names count the rows now shown, not the districts. After the search, row 0 is the one
  // match, and a row 1 no longer exists.
  ASSERT_TRUE(part(route, TagDialogNames::row(0)));
  EXPECT_FALSE(part(route, TagDialogNames::row(1))) << "one district left by the search";
  // Unticking the offered row removes the preselected copy.
  click(part(route, TagDialogNames::row(0)));
  EXPECT_FALSE(part(route, TagDialogNames::row(0))->findChild<app::FCheckBox*>()->value());
  click(part(route, TagDialogNames::submit));
  EXPECT_FALSE(isOpen(route));
  ASSERT_EQ(calls, 1);
  ASSERT_EQ(picked.size(), 1u);
  EXPECT_EQ(picked[0].serverId, std::optional<std::string>("d2")) << "only the district ticked before the search stays";
}

TEST_F(ChooserViewTest, ThePlusButtonNamesANewEntryAndTheCrossGoesBackToBrowsing) {
  QPointer<ModalRoute> route = HashtagDialog(true, {hashtag(1, "h1", QStringLiteral("فوری"))}, {}, {}).show(bed->window());
  frametest::settle();
  auto* search = part<app::FSearchBar>(route, TagDialogNames::search);
  QWidget* cancel = part(route, TagDialogNames::cancel);
  // The cross is always part of this dialog. Its parent is what opens and closes: 0 wide while
  // browsing and 40 while a new entry is being named, so the width tells the mode.
  EXPECT_EQ(cancel->parentWidget()->width(), 0);
  click(part(route, TagDialogNames::create));
  EXPECT_EQ(cancel->parentWidget()->width(), 40);
  EXPECT_TRUE(search->lineEdit()->placeholderText().isEmpty() ||
              search->lineEdit()->placeholderText() == QStringLiteral("نام برچسب"));
  // The cross leaves the naming mode and does not close the dialog.
  click(cancel);
  EXPECT_EQ(cancel->parentWidget()->width(), 0);
  EXPECT_TRUE(isOpen(route));
}

// ---- creating against the server double ----

// The interface root over the test's signed-in root repository, for dialogs that reach it.
class SignedInDialogs : public repotest::SignedInRepository {
 protected:
  // The base comes first, because the root window is built over the repository it signs in; if
  // that fails, the rest is not run. The static switches are set before the router and the window
  // are made, so that both start with them.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInRepository::SetUp());
    app::loadFonts();
    app::FColors::nightMode = false;
    app::FColors::setColors();
    app::Statics::multiWindowsMode = false;
    ModalRoute::animate = false;
    app::FScaffold::animate = false;
    app::Router::animate = false;
    const auto page = [](const app::RouteMatch&) -> QWidget* { return new QWidget; };
    router = new app::Router({app::Route{QStringLiteral("first"), QStringLiteral("/"), QString(), app::RouteArg::none, page}},
                             QStringLiteral("/"), QStringLiteral("single"));
    // Published before the root window is built, so that the window and the dialogs opened in it
    // find a router.
    app::Statics::routerKey = router;
    root = std::make_unique<app::App>(*app, nullptr);
    root->resize(1000, 760);
    root->show();
    root->activateWindow();
    // The keyboard tests need a focused widget, and Qt gives focus within the active window.
    QApplication::setActiveWindow(root.get());
    (void)QTest::qWaitForWindowActive(root.get(), 1000);
  }
  // Takes things down in the reverse order of their making: open dialogs while their window still
  // exists, then the window, then the router, and the signed-in repository last, as the window was
  // built over it. Events are handled in between so that closing work is done before its objects
  // go.
  void TearDown() override {
    for (ModalRoute* route : ModalRoute::stack()) route->pop();
    frametest::settle();
    root.reset();
    delete router;
    app::Statics::routerKey = nullptr;
    frametest::settle();
    SignedInRepository::TearDown();
  }

  std::unique_ptr<app::App> root;
  // A guarded pointer: should the router already have been destroyed with something else, this is
  // null and the delete in TearDown does nothing.
  QPointer<app::Router> router;
};

using ChooserCreationTest = SignedInDialogs;

// The create button has two roles. The first click opens the naming mode, the second sends the
// typed name. The new district comes back through the creation callback alone, and the selection
// callback stays silent. The record handed over has the local id under which it is stored.
TEST_F(ChooserCreationTest, ANewDistrictIsStoredAndHandedBackWithoutASelection) {
  std::vector<District> created;
  int selections = 0;
  QPointer<ModalRoute> route =
      DistrictDialog(sampleDistricts(), true, [&](const District& d) { created.push_back(d); },
                     [&](const std::vector<District>&) { ++selections; })
          .show(root.get());
  frametest::settle();
  click(part(route, TagDialogNames::create));
  app::testing::typeText(part<app::FSearchBar>(route, TagDialogNames::search)->lineEdit(), QStringLiteral("شهرک غرب"));
  frametest::settle();
  click(part(route, TagDialogNames::create));
  ASSERT_TRUE(waitUntil([&] { return !created.empty(); }));
  EXPECT_FALSE(isOpen(route));
  EXPECT_EQ(selections, 0);
  ASSERT_TRUE(created[0].serverId);
  const auto stored = app->districtRepository().findByServerId(*created[0].serverId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->title, std::optional<std::string>("شهرک غرب"));
  EXPECT_EQ(stored->id, created[0].id);
}

// A hashtag added with the keyboard alone: Tab reaches the plus, Space names a new one, and Enter
// in the named field creates it as the tick button would (as it does on a new name at once); while browsing a single choice, Enter
// takes the first row the search leaves.
TEST_F(ChooserCreationTest, TheKeyboardAloneAddsAHashtagAndChoosesADistrict) {
  root->activateWindow();
  QApplication::setActiveWindow(root.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(root.get(), 2000));
  std::vector<Hashtag> created;
  HashtagDialog dialog(true, {hashtag(1, "h1", QStringLiteral("فوری"))}, [&](const Hashtag& h) { created.push_back(h); }, {});
  QPointer<ModalRoute> route = dialog.show(root.get());
  frametest::settle();
  auto* search = part<app::FSearchBar>(route, TagDialogNames::search);
  QWidget* plus = part(route, TagDialogNames::create);
  // Starts from a known place so that the Tab count means something. The loop stops on reaching
  // the plus and gives up after four steps, so a broken tab order fails the assertion below and
  // does not loop on.
  search->lineEdit()->setFocus(Qt::TabFocusReason);
  for (int tab = 0; tab < 4 && QApplication::focusWidget() != plus; ++tab) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), plus) << "Tab does not reach the plus";
  QTest::keyClick(plus, Qt::Key_Space);
  frametest::settle();
  ASSERT_TRUE(dialog.state().createMode);
  // Entering the naming mode has to move the focus from the plus to the field; otherwise the name
  // could not be typed without the mouse.
  ASSERT_EQ(QApplication::focusWidget(), search->lineEdit());
  app::testing::typeText(search->lineEdit(), QStringLiteral("لوکس"));
  QTest::keyClick(search->lineEdit(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !created.empty(); })) << "Enter in the new hashtag's field did nothing";
  EXPECT_EQ(created[0].title, std::optional<std::string>("لوکس"));
  EXPECT_FALSE(isOpen(route));

  // A name no hashtag has, Enter at once: created without the plus.
  route = HashtagDialog(true, {hashtag(1, "h1", QStringLiteral("فوری"))}, [&](const Hashtag& h) { created.push_back(h); }, {})
              .show(root.get());
  frametest::settle();
  search = part<app::FSearchBar>(route, TagDialogNames::search);
  // A chooser opens with its field focused, so the text can be typed straight away. No hashtag
  // matches it, and Enter then creates instead of choosing.
  ASSERT_EQ(QApplication::focusWidget(), search->lineEdit());
  app::testing::typeText(search->lineEdit(), QStringLiteral("ویلایی"));
  frametest::settle();
  QTest::keyClick(search->lineEdit(), Qt::Key_Return);
  // The first hashtag is still in the list, so the second creation shows as a size of two.
  ASSERT_TRUE(waitUntil([&] { return created.size() == 2; })) << "Enter on a new name did nothing before the plus";
  EXPECT_EQ(created[1].title, std::optional<std::string>("ویلایی"));
  EXPECT_FALSE(isOpen(route));

  std::vector<District> chosen;
  route = DistrictDialog(sampleDistricts(), false, {}, [&](const std::vector<District>& c) { chosen = c; }).show(root.get());
  frametest::settle();
  search = part<app::FSearchBar>(route, TagDialogNames::search);
  search->lineEdit()->setFocus(Qt::TabFocusReason);
  // Typing the whole title of the second district leaves it as the first row, which Enter takes.
  // The choice is checked without waiting, since nothing is asked of the server and the callback
  // runs within the key press.
  const QString second = titles(sampleDistricts()).value(1);
  app::testing::typeText(search->lineEdit(), second);
  frametest::settle();
  QTest::keyClick(search->lineEdit(), Qt::Key_Return);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(QString::fromStdString(chosen[0].title.value_or("")), second);
}

TEST_F(ChooserCreationTest, ARefusedHashtagGoesBackToBrowsingWithTheTextAndTicksKept) {
  // One refusal, held back for 300 ms. The delay gives the test time to see the waiting state
  // before the answer ends it.
  fault({{"path", "hashtag"}, {"method", "POST"}, {"status", 400}, {"times", 1}, {"delay", 300}});
  int created = 0;
  HashtagDialog dialog(true, {hashtag(1, "h1", QStringLiteral("فوری")), hashtag(2, "h2", QStringLiteral("نوساز"))},
                       [&](const Hashtag&) { ++created; }, {});
  QPointer<ModalRoute> route = dialog.show(root.get());
  frametest::settle();
  click(part(route, TagDialogNames::row(1)));
  ASSERT_EQ(dialog.state().selected.size(), 1u);
  click(part(route, TagDialogNames::create));
  auto* search = part<app::FSearchBar>(route, TagDialogNames::search);
  app::testing::typeText(search->lineEdit(), QStringLiteral("لوکس"));
  click(part(route, TagDialogNames::create));
  // While the request runs, the waiting sign is shown and submit is hidden, so the dialog cannot
  // be closed with a selection in the middle of a creation.
  EXPECT_TRUE(dialog.state().loading);
  EXPECT_TRUE(part(route, TagDialogNames::loading));
  EXPECT_FALSE(part(route, TagDialogNames::submit)->isVisible()) << "no submit while creating";
  ASSERT_TRUE(waitUntil([&] { return !dialog.state().loading; }));
  frametest::settle();
  // A refusal ends the naming mode but not the dialog. The typed name stays in the field for
  // another try, the tick set before the attempt is still there, and the caller hears of no new
  // hashtag. The single logged request shows that the dialog does not retry by itself.
  EXPECT_TRUE(isOpen(route));
  EXPECT_FALSE(dialog.state().createMode);
  EXPECT_EQ(search->text(), QStringLiteral("لوکس"));
  ASSERT_EQ(dialog.state().selected.size(), 1u);
  EXPECT_EQ(dialog.state().selected[0].id, 2);
  EXPECT_EQ(created, 0);
  EXPECT_EQ(requests("hashtag").size(), 1u);
}

// The chooser's window closes while the server makes the new entry (a window closed in
// multi-window mode, a reset): the answer is stored, and reaches no chooser and no caller.
TEST_F(ChooserCreationTest, AnAnswerAfterTheChoosersWindowClosedReachesNobody) {
  // One row for each chooser. The path serves both to hold the request and to find it in the
  // server's log; the last function asks the repository whether the new entry has arrived.
  struct Case {
    const char* path;
    QString name;
    std::function<QPointer<ModalRoute>(QWidget*, int&)> show;
    std::function<bool()> stored;
  };
  const QString district = QStringLiteral("شهرک غرب");
  const QString tag = QStringLiteral("لوکس");
  const std::vector<Case> cases = {
      {"district", district,
       [](QWidget* window, int& created) {
         return DistrictDialog(sampleDistricts(), true, [&created](const District&) { ++created; }, {}).show(window);
       },
       [&] { return app->districtRepository().findByTitle(district.toStdString()).has_value(); }},
      {"hashtag", tag,
       [](QWidget* window, int& created) {
         return HashtagDialog(true, {hashtag(1, "h1", QStringLiteral("فوری"))}, [&created](const Hashtag&) { ++created; },
                              {})
             .show(window);
       },
       [&] { return app->hashtagRepository().findByTitle(tag.toStdString()).has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The case before this one destroyed the window, so a new one is made over the same
    // repository. The router made in SetUp is still in use.
    if (!root) {
      root = std::make_unique<app::App>(*app, nullptr);
      root->resize(1000, 760);
      root->show();
    }
    // The server double keeps the request open with no time limit, so the window is sure to close
    // before the answer comes.
    fault({{"path", c.path}, {"method", "POST"}, {"hold", true}});
    int created = 0;
    QPointer<ModalRoute> route = c.show(root.get(), created);
    frametest::settle();
    click(part(route, TagDialogNames::create));
    app::testing::typeText(part<app::FSearchBar>(route, TagDialogNames::search)->lineEdit(), c.name);
    click(part(route, TagDialogNames::create));
    // The window may be closed only after the request has reached the server. Closed earlier,
    // there might be no request under way, and the test would not meet the late answer it is
    // about.
    ASSERT_TRUE(waitUntil([&] { return requests(c.path).size() == 1; }));
    root.reset();
    ASSERT_FALSE(route) << "the chooser closes with its window";
    world.del(QStringLiteral("faults"));  // lets the held request go on
    // The stored entry shows that the answer really came in after the window closed. Events are
    // then handled once more, so that a callback still queued would be counted before the check
    // below.
    ASSERT_TRUE(waitUntil(c.stored));
    frametest::settle();
    EXPECT_EQ(created, 0) << "the answer reached the chooser's caller after its window closed";
  }
}

// ---- find user ----

using FindUserTest = SignedInDialogs;

TEST_F(FindUserTest, NumbersThatAreNoMobileOrAlreadyKnownAreRefusedWithoutARequest) {
  // The member is someone already in the caller's list, and the model carries the user's own
  // number, ending in 1. The dialog gets both and can turn these numbers down by itself.
  localdb::User member;
  member.id = 9;
  member.mobile = "09120000004";
  const localdb::UserModel model = app->accountRepository().getCurrentUserModel();
  ASSERT_EQ(model.user.mobile, std::optional<std::string>("09120000001"));
  struct Case {
    QString typed;
    QString notice;
  };
  // A valid number here is eleven plain digits starting with 09. The first six cases break that by
  // a missing zero, a digit too many, dashes, a country code, Persian digits and a leading space.
  // Persian digits are refused here, although the choosers' search accepts them. The last two are
  // well formed but already known.
  const QList<Case> cases = {
      {QStringLiteral("9121234567"), QStringLiteral("تلفن همراه وارد شده معتبر نمی باشد!")},
      {QStringLiteral("091212345678"), QStringLiteral("تلفن همراه وارد شده معتبر نمی باشد!")},
      {QStringLiteral("0912-123-4567"), QStringLiteral("تلفن همراه وارد شده معتبر نمی باشد!")},
      {QStringLiteral("+989121234567"), QStringLiteral("تلفن همراه وارد شده معتبر نمی باشد!")},
      {QStringLiteral("۰۹۱۲۱۲۳۴۵۶۷"), QStringLiteral("تلفن همراه وارد شده معتبر نمی باشد!")},
      {QStringLiteral(" 09121234567"), QStringLiteral("تلفن همراه وارد شده معتبر نمی باشد!")},
      {QStringLiteral("09120000004"), QStringLiteral("شماره مورد نظر در حال حاضر در لیست شما وجود دارد.")},
      {QStringLiteral("09120000001"), QStringLiteral("این شماره همراه متعلق به خود شماست.")},
  };
  // Empties the log of what signing in sent, so that the checks at the end speak of this test
  // alone.
  clearRequests();
  for (const Case& c : cases) {
    QPointer<ModalRoute> route =
        FindUserDialog({}, QStringLiteral("اضافه به بنگاه"), false, {member}, model).show(root.get());
    frametest::settle();
    auto* field = part<app::FInputView2>(route, FindUserDialog::fieldName);
    app::testing::typeText(field->lineEdit(), c.typed);
    click(part(route, FindUserDialog::searchName));
    EXPECT_TRUE(toasts().contains(c.notice)) << c.typed.toStdString() << " " << toasts().join('|').toStdString();
    // The button stays enabled after a refusal, so the number can be corrected and searched again.
    EXPECT_TRUE(part(route, FindUserDialog::searchName)->isEnabled());
    route->pop();
    frametest::settle();
    // Several cases expect the same notice, and it may still be on screen when the next one
    // starts. Marked as seen, it no longer counts in toasts.
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == QLatin1String("toast")) w->setProperty("seen", true);
  }
  // A member's number is refused before the own-number test, also when it is one's own.
  localdb::User self;
  // This number is in the list and is also the user's own, so both refusals would fit. The notice
  // that appears shows which is tested first.
  self.mobile = "09120000001";
  QPointer<ModalRoute> route = FindUserDialog({}, QStringLiteral("اضافه به بنگاه"), false, {self}, model).show(root.get());
  frametest::settle();
  app::testing::typeText(part<app::FInputView2>(route, FindUserDialog::fieldName)->lineEdit(),
                         QStringLiteral("09120000001"));
  click(part(route, FindUserDialog::searchName));
  EXPECT_TRUE(toasts().contains(QStringLiteral("شماره مورد نظر در حال حاضر در لیست شما وجود دارد.")));
  EXPECT_FALSE(toasts().contains(QStringLiteral("این شماره همراه متعلق به خود شماست.")));
  EXPECT_TRUE(requests("agency/find/09121234567").empty());
  EXPECT_TRUE(requests("agency/find/09120000004").empty());
  EXPECT_TRUE(requests("agency/find/09120000001").empty());
}

TEST_F(FindUserTest, AFoundAccountIsShownAcceptedAndHiddenAgainByAnEdit) {
  // Delays the first answer by 400 ms, so that the button's waiting text and the ignored second
  // click can be checked while the search is under way.
  fault({{"path", "agency/find/09120000008"}, {"times", 1}, {"delay", 400}});
  std::vector<localdb::User> selected;
  QPointer<ModalRoute> route =
      FindUserDialog([&](const localdb::User& u) { selected.push_back(u); }, QStringLiteral("اضافه به بنگاه"), false)
          .show(root.get());
  frametest::settle();
  auto* field = part<app::FInputView2>(route, FindUserDialog::fieldName);
  auto* search = part<app::FButton>(route, FindUserDialog::searchName);
  EXPECT_EQ(search->text(), QStringLiteral("بگرد!"));
  app::testing::typeText(field->lineEdit(), QStringLiteral("09120000008"));
  click(search);
  EXPECT_EQ(search->text(), QStringLiteral("لطفا منتظر بمانید ..."));
  EXPECT_FALSE(search->isEnabled());
  // The button is disabled now, so this click must send nothing; the request count below proves
  // it.
  click(search);
  ASSERT_TRUE(waitUntil([&] { return part(route, FindUserDialog::cardName) != nullptr; }));
  EXPECT_EQ(requests("agency/find/09120000008").size(), 1u) << "the second click sent nothing";
  EXPECT_FALSE(search->isEnabled()) << "no new search while a user is shown";
  EXPECT_EQ(search->text(), QStringLiteral("بگرد!"));
  // One digit changed hides the card and lets the search run again.
  QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
  frametest::settle();
  EXPECT_FALSE(part(route, FindUserDialog::cardName));
  EXPECT_TRUE(search->isEnabled());
  // Puts the removed last digit back, so the second search is for the same number. The fault was
  // good for one request, so this answer comes without the delay.
  app::testing::typeText(field->lineEdit(), QStringLiteral("8"));
  click(search);
  ASSERT_TRUE(waitUntil([&] { return part(route, FindUserDialog::acceptName) != nullptr; }));
  click(part(route, FindUserDialog::acceptName));
  EXPECT_FALSE(isOpen(route));
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0].serverId, std::optional<std::string>("5e0000000000000000000008"));
  EXPECT_EQ(selected[0].mobile, std::optional<std::string>("09120000008"));
}

TEST_F(FindUserTest, InFriendModeTheColleaguesAreSearchedAndTheOwnNumberGoesToTheServer) {
  // The third argument selects friend mode, which asks friend/search with the number as a query
  // value, while the other mode puts the number into the path of agency/find. No user list or
  // model is passed here.
  QPointer<ModalRoute> route = FindUserDialog({}, QStringLiteral("افزودن"), true).show(root.get());
  frametest::settle();
  app::testing::typeText(part<app::FInputView2>(route, FindUserDialog::fieldName)->lineEdit(),
                         QStringLiteral("09120000001"));
  click(part(route, FindUserDialog::searchName));
  ASSERT_TRUE(waitUntil([&] { return !requests("friend/search").empty(); }));
  EXPECT_EQ(requests("friend/search")[0]["query"]["mobile"], "09120000001");
  EXPECT_TRUE(requests("agency/find/09120000001").empty());
}

// ---- visiting hours and time ranges ----

class VisitDialogTest : public ::testing::Test {
 protected:
  // Wheels are not animated in these tests, so a wheel stands on its new row as soon as a key or
  // setCurrentIndex has moved it. The switch is static and is turned on again in TearDown.
  void SetUp() override {
    bed = std::make_unique<frametest::FrameBed>();
    app::WheelPicker::animate = false;
  }
  void TearDown() override {
    bed.reset();
    app::WheelPicker::animate = true;
  }
  // The dialog works on the same VisitInfo as the test, through the shared pointer, so a test can
  // read each change from its own copy of the pointer before anything is submitted. Submitted
  // visits are collected in order.
  QPointer<ModalRoute> open(std::shared_ptr<VisitInfo> info, bool readOnly = false) {
    VisitDialog dialog;
    dialog.visitInfo = std::move(info);
    dialog.readOnly = readOnly;
    dialog.onSubmitted = [this](const localdb::Visit& visit) { submitted.push_back(visit); };
    QPointer<ModalRoute> route = dialog.show(bed->window());
    frametest::settle();
    return route;
  }
  // Reads the first label inside the named box. A missing box gives an empty string, which differs
  // from both the prompt and a range and so fails the comparison.
  static QString boxText(ModalRoute* route, const char* name) {
    QWidget* box = part(route, name);
    return box ? box->findChild<QLabel*>()->text() : QString();
  }
  std::unique_ptr<frametest::FrameBed> bed;
  std::vector<localdb::Visit> submitted;
};

TEST_F(VisitDialogTest, ANewVisitOpensFreeOfTimesWithAllDaysAndIsReturnedAsSuch) {
  auto info = std::make_shared<VisitInfo>(VisitInfo::fromVisit(std::nullopt));
  QPointer<ModalRoute> route = open(info);
  EXPECT_FALSE(part<app::FSwitch>(route, VisitDialog::freeName)->value());
  EXPECT_EQ(boxText(route, VisitDialog::morningName), QStringLiteral("انتخاب کنید"));
  EXPECT_EQ(boxText(route, VisitDialog::eveningName), QStringLiteral("انتخاب کنید"));
  // Seven day bits from 2 to 128 add up to 254; the bit of value 1 is not used.
  EXPECT_EQ(info->days, 254);
  click(part(route, VisitDialog::submitName));
  EXPECT_FALSE(isOpen(route));
  ASSERT_EQ(submitted.size(), 1u);
  const localdb::Visit& visit = submitted[0];
  // Nothing was stored before, so the visit goes back with id 0, and the times that were not
  // picked are unset instead of empty strings.
  EXPECT_EQ(visit.id, 0);
  EXPECT_EQ(visit.free, std::optional<bool>(false));
  EXPECT_FALSE(visit.morningFrom || visit.morningTo || visit.eveningFrom || visit.eveningTo);
  EXPECT_EQ(visit.days, std::optional<std::int64_t>(254));
}

// A new VisitInfo starts with all days, 254. Switching Monday and Friday off takes away their two
// bits, 136 together, and leaves 118; clicking them again adds the same bits back.
TEST_F(VisitDialogTest, DayCellsSubtractAndAddTheirBits) {
  auto info = std::make_shared<VisitInfo>();
  QPointer<ModalRoute> route = open(info);
  click(part(route, VisitDialog::dayName(app::Day::monday)));
  click(part(route, VisitDialog::dayName(app::Day::friday)));
  EXPECT_EQ(info->days, 118);
  click(part(route, VisitDialog::dayName(app::Day::monday)));
  click(part(route, VisitDialog::dayName(app::Day::friday)));
  EXPECT_EQ(info->days, 254);
}

TEST_F(VisitDialogTest, FreeLocksTheRangesButKeepsAndReturnsThem) {
  localdb::Visit stored;
  stored.id = 7;
  stored.morningFrom = "08:45";
  stored.morningTo = "11:30";
  // 6 is 2 + 4, two chosen days. The value has to come back unchanged, as the free switch does not
  // touch the days.
  stored.days = 6;
  auto info = std::make_shared<VisitInfo>(VisitInfo::fromVisit(stored));
  QPointer<ModalRoute> route = open(info);
  EXPECT_EQ(boxText(route, VisitDialog::morningName), QStringLiteral("از 08:45 تا 11:30"));
  click(part(route, VisitDialog::freeName));
  EXPECT_TRUE(info->free);
  // The box falls back to its prompt while the visit is free, but the times stay in the VisitInfo
  // behind it. Submitting therefore returns 08:45 and 11:30 together with the free flag, and the
  // id of the stored visit.
  EXPECT_EQ(boxText(route, VisitDialog::morningName), QStringLiteral("انتخاب کنید"));
  click(part(route, VisitDialog::morningName));
  EXPECT_EQ(ModalRoute::top(bed->window()), route) << "a free visit's range cannot be picked";
  click(part(route, VisitDialog::submitName));
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(submitted[0].id, 7);
  EXPECT_EQ(submitted[0].free, std::optional<bool>(true));
  EXPECT_EQ(submitted[0].morningFrom, std::optional<std::string>("08:45"));
  EXPECT_EQ(submitted[0].morningTo, std::optional<std::string>("11:30"));
  EXPECT_EQ(submitted[0].days, std::optional<std::int64_t>(6));
}

TEST_F(VisitDialogTest, ReadOnlyChangesNothingAndHasNoSubmit) {
  auto info = std::make_shared<VisitInfo>();
  // A copy of the values, not of the pointer, so it keeps the state from before the clicks.
  // Comparing the whole object catches a change in any field its equality covers, not just the
  // ones clicked.
  const VisitInfo before = *info;
  QPointer<ModalRoute> route = open(info, true);
  EXPECT_FALSE(part(route, VisitDialog::submitName));
  click(part(route, VisitDialog::freeName));
  click(part(route, VisitDialog::dayName(app::Day::sunday)));
  click(part(route, VisitDialog::eveningName));
  EXPECT_EQ(*info, before);
  // The dialog is still the top route, so the click on the evening box opened no picker.
  EXPECT_EQ(ModalRoute::top(bed->window()), route);
}

TEST_F(VisitDialogTest, TheMorningRangeOpensOnItsDefaultsAndItsResultIsShown) {
  auto info = std::make_shared<VisitInfo>();
  QPointer<ModalRoute> route = open(info);
  click(part(route, VisitDialog::morningName));
  // The picker is a route of its own above the visit dialog. The assertion stops the test if none
  // opened, since the lookups below would then search the wrong route.
  ModalRoute* picker = ModalRoute::top(bed->window());
  ASSERT_NE(picker, route.data());
  auto* fromHour = part<app::WheelPicker>(picker, TimePeriodDialog::fromHourName);
  auto* toHour = part<app::WheelPicker>(picker, TimePeriodDialog::toHourName);
  // Without stored times the morning picker proposes 10 to 11, and its hour wheel runs from 06 to
  // 15.
  EXPECT_EQ(fromHour->currentText(), QStringLiteral("10"));
  EXPECT_EQ(toHour->currentText(), QStringLiteral("11"));
  EXPECT_EQ(fromHour->items().first(), QStringLiteral("06"));
  EXPECT_EQ(fromHour->items().last(), QStringLiteral("15"));
  // One row down on the end's hour wheel by the keyboard: 12:00.
  toHour->setFocus();
  QTest::keyClick(toHour, Qt::Key_Down);
  // Submitting closes the picker alone and writes both ends into the visit: the untouched start as
  // 10:00 and the moved end as 12:00.
  click(part(picker, TimePeriodDialog::submitName));
  EXPECT_EQ(ModalRoute::top(bed->window()), route);
  EXPECT_EQ(info->morningFrom, std::optional<QString>(QStringLiteral("10:00")));
  EXPECT_EQ(info->morningTo, std::optional<QString>(QStringLiteral("12:00")));
  EXPECT_EQ(boxText(route, VisitDialog::morningName), QStringLiteral("از 10:00 تا 12:00"));
}

class TimePeriodTest : public VisitDialogTest {
 protected:
  // Opens the range dialog directly, with no visit dialog below it. The hour limits set the first
  // and last row of both hour wheels, so the row of an hour is that hour less minHour. Accepted
  // ranges are collected as pairs.
  QPointer<ModalRoute> openRange(const QString& from, const QString& to, int minHour, int maxHour) {
    TimePeriodDialog dialog;
    dialog.from = from;
    dialog.to = to;
    dialog.minHour = minHour;
    dialog.maxHour = maxHour;
    dialog.onSelected = [this](const QString& a, const QString& b) { ranges.push_back({a, b}); };
    QPointer<ModalRoute> route = dialog.show(bed->window());
    frametest::settle();
    return route;
  }
  static QString shown(ModalRoute* route, const char* hour, const char* minute) {
    return part<app::WheelPicker>(route, hour)->currentText() + QLatin1Char(':') +
           part<app::WheelPicker>(route, minute)->currentText();
  }
  std::vector<std::pair<QString, QString>> ranges;
};

TEST_F(TimePeriodTest, StoredTimesOpenOnTheirRowsClampedToTheWheels) {
  // The first case fits the wheels as it is. In the second, 05:00 lies before the first hour and
  // opens on 06:00. In the third, minute 20 has no row and opens on 00, not on the nearest
  // quarter, and "x:y" opens on the first rows, 06:00. In the last, 26:00 is held at the final
  // hour, 24:00.
  struct Case {
    QString from, to;
    int minHour, maxHour;
    QString shownFrom, shownTo;
  };
  const QList<Case> cases = {
      {QStringLiteral("08:45"), QStringLiteral("11:30"), 6, 15, QStringLiteral("08:45"), QStringLiteral("11:30")},
      {QStringLiteral("05:00"), QStringLiteral("11:00"), 6, 15, QStringLiteral("06:00"), QStringLiteral("11:00")},
      {QStringLiteral("10:20"), QStringLiteral("x:y"), 6, 15, QStringLiteral("10:00"), QStringLiteral("06:00")},
      {QStringLiteral("17:15"), QStringLiteral("26:00"), 12, 24, QStringLiteral("17:15"), QStringLiteral("24:00")},
  };
  for (const Case& c : cases) {
    QPointer<ModalRoute> route = openRange(c.from, c.to, c.minHour, c.maxHour);
    EXPECT_EQ(shown(route, TimePeriodDialog::fromHourName, TimePeriodDialog::fromMinuteName), c.shownFrom)
        << c.from.toStdString();
    EXPECT_EQ(shown(route, TimePeriodDialog::toHourName, TimePeriodDialog::toMinuteName), c.shownTo)
        << c.to.toStdString();
    route->pop();
    frametest::settle();
  }
}

TEST_F(TimePeriodTest, ARangeWhoseEndIsNotAfterItsStartIsRefusedAndTheDialogStays) {
  // Both times fit the wheels, so the dialog opens on them as given. The order of the two ends is
  // tested on submit, where 10:30 comes before 11:00 and is refused with a notice.
  QPointer<ModalRoute> route = openRange(QStringLiteral("11:00"), QStringLiteral("10:30"), 6, 15);
  click(part(route, TimePeriodDialog::submitName));
  EXPECT_TRUE(isOpen(route));
  EXPECT_TRUE(ranges.empty());
  EXPECT_TRUE(toasts().contains(TimePeriodDialog::refusedText()));
  // Rows count from the first hour, 6, so row 5 is 11 o'clock. With minute row 0 the end is 11:00,
  // equal to the start and still refused; row 1 makes it 11:15, the shortest range these wheels
  // can give.
  part<app::WheelPicker>(route, TimePeriodDialog::toHourName)->setCurrentIndex(11 - 6);
  part<app::WheelPicker>(route, TimePeriodDialog::toMinuteName)->setCurrentIndex(0);
  click(part(route, TimePeriodDialog::submitName));
  EXPECT_TRUE(isOpen(route)) << "an end equal to the start is no range";
  part<app::WheelPicker>(route, TimePeriodDialog::toMinuteName)->setCurrentIndex(1);
  click(part(route, TimePeriodDialog::submitName));
  EXPECT_FALSE(isOpen(route));
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0], std::make_pair(QStringLiteral("11:00"), QStringLiteral("11:15")));
}

// Hour 24 ends the day, so minutes after it have no meaning. The minute wheel is turned to its row
// 3 here, and the result is 24:00 all the same.
TEST_F(TimePeriodTest, TheLastHourOfTheAfternoonIsMidnightWhateverItsMinutes) {
  QPointer<ModalRoute> route = openRange(QStringLiteral("22:30"), QStringLiteral("24:00"), 12, 24);
  part<app::WheelPicker>(route, TimePeriodDialog::toMinuteName)->setCurrentIndex(3);
  click(part(route, TimePeriodDialog::submitName));
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0], std::make_pair(QStringLiteral("22:30"), QStringLiteral("24:00")));
}

TEST(WheelPickerTest, TheWheelTurnsByKeysNotchesAndDragsAndRestsOnARow) {
  app::WheelPicker::animate = false;
  app::WheelPicker wheel({QStringLiteral("00"), QStringLiteral("15"), QStringLiteral("30"), QStringLiteral("45")}, 1);
  // The wheel is given its full height because the mouse steps below use fixed heights within it:
  // 120 and 50 for the drag, 20 for the click above the middle.
  wheel.resize(80, app::WheelPicker::wheelHeight);
  wheel.show();
  QTest::keyClick(&wheel, Qt::Key_Down);
  EXPECT_EQ(wheel.currentText(), QStringLiteral("30"));
  // Two steps from row 2 would lead past the last row. The wheel stops at row 3 and does not start
  // again at the top.
  QTest::keyClick(&wheel, Qt::Key_Down);
  QTest::keyClick(&wheel, Qt::Key_Down);
  EXPECT_EQ(wheel.currentIndex(), 3) << "the last row is the end";
  // Qt counts 120 units to a notch, so 240 is two notches. Turned up, they lead from row 3 back to
  // row 1.
  QWheelEvent up(QPointF(40, 90), wheel.mapToGlobal(QPointF(40, 90)), {}, QPoint(0, 240), Qt::NoButton, {},
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(&wheel, &up);
  EXPECT_EQ(wheel.currentIndex(), 1) << "two notches up";
  // A drag of a row and a bit upwards rests on the next row.
  QTest::mousePress(&wheel, Qt::LeftButton, {}, QPoint(40, 120));
  // The move is built by hand so that it carries the left button as held, which is what makes it a
  // drag. It goes 70 pixels up, from 120 to 50, and on release the wheel settles on a whole row,
  // 2.
  QMouseEvent move(QEvent::MouseMove, QPointF(40, 120 - 70), wheel.mapToGlobal(QPointF(40, 50)), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(&wheel, &move);
  QTest::mouseRelease(&wheel, Qt::LeftButton, {}, QPoint(40, 50));
  EXPECT_EQ(wheel.currentIndex(), 2);
  // A click on the row above the middle turns to it.
  QTest::mouseClick(&wheel, Qt::LeftButton, {}, QPoint(40, 20));
  EXPECT_EQ(wheel.currentIndex(), 1);
  // An index past the end is held at the last row, 3.
  wheel.setCurrentIndex(99);
  EXPECT_EQ(wheel.currentIndex(), 3);
  app::WheelPicker::animate = true;
}

}  // namespace
