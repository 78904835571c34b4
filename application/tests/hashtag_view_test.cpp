// The hashtag manager's screen over a signed-in world of the server double: counts and their
// badges, one item in edit mode at a time, the delete confirmation, the rename dialog and what
// follows its closing, typing in the search, opening a hashtag's files, and its pictures in day
// and night mode (<build>/application/widget-shots/hashtag_*.png).

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/f_animated_icon.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_search_bar.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/hashtag/view/hashtag_view.h"
#include "common_typing.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/hashtag_db_api.h"
#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "testsupport/paths.h"

#include <gtest/gtest.h>
#include "widget_shots.h"

using app::HashtagItem;
using app::HashtagPage;
using app::HashtagStatus;
using app::HashtagView;
using repotest::Json;
using repotest::toJson;

namespace {

const std::string kViewUrgent = "5e000000000000000000a501";  // "فوری": on three files, one recycled
const std::string kViewNew = "5e000000000000000000a502";     // "نوساز": on none

using testshots::shotsDir;

// Fixture for the tests below. The page under test is real and reads a real local database, while
// the server is a double and the other routes build blank widgets. Tests therefore drive it by
// clicks and typing and check the bloc state, the widgets and the logged requests.
class HashtagViewTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    // The base set-up comes first, since the app, its database, the server world, the window and
    // the first router used below come from it. The macro leaves this method if the base fails, so
    // nothing below runs on half-built members.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    // The assets root is a process-wide setting, so the old value is kept here and put back in
    // TearDown.
    assetsRoot = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QString::fromStdString(testsupport::standInAssetsDir()));
    // With the animations off, a test can look for a route straight after the press that opens or
    // closes it, with no wait for a transition.
    app::ModalRoute::animate = false;
    app::FScaffold::animate = false;

    // The small world's files, three of them carrying "فوری" (one in the recycle bin).
    const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=1"), {},
                                  QByteArray::fromStdString(db().currentUser()->accessToken.value_or("")));
    ASSERT_EQ(reply.status, 200);
    const Json records = toJson(reply.json()).at("data");
    for (const Json& record : records) {
      // A record that cannot be stored is reported as a failure without ending the loop, so one
      // run names each bad record.
      try {
        localdb::FileDbApi(db()).saveFile(record);
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    }
    // An empty answer would make the loop above pass without storing anything, so the record count
    // is checked too.
    ASSERT_GT(records.size(), 0u) << reply.body.toStdString();
    localdb::HashtagDbApi(db()).saveHashtag(Json{{"_id", kViewUrgent}, {"title", "فوری"}});
    localdb::HashtagDbApi(db()).saveHashtag(Json{{"_id", kViewNew}, {"title", "نوساز"}});
    // Counts the files tagged so far and also picks the recycled one. The first non-draft file
    // sees 0 and goes to the recycle bin, the next two see 1 and 2 and do not, which leaves 3 - 1
    // = 2 files for the badge.
    int tagged = 0;
    auto box = db().obxStore().box<localdb::File>();
    // The loop works on a copy of each file, so the changes reach the database only through the
    // put below.
    for (localdb::File file : box.getAll()) {
      if (tagged == 3 || file.draft) continue;
      file.hashtags = std::vector<std::string>{kViewUrgent};
      file.hashtagNames = "فوری#,#,#,#";
      file.recycleBin = tagged == 0;
      box.put(file);
      ++tagged;
    }
    ASSERT_EQ(tagged, 3) << box.count() << " files";

    std::vector<app::Route> routes = app::routeTable(false);
    for (app::Route& route : routes) {
      // Names and paths of the routes stay, only their builders change: "hashtag" gives the real
      // page and the others a blank widget, so a push can be checked without building its target.
      // The name is captured by value because the route objects are moved into the router later.
      route.build = [this, name = route.name](const app::RouteMatch&) -> QWidget* {
        if (name != QLatin1String("hashtag")) return new QWidget;
        return new HashtagPage(*app);
      };
    }
    // The new router starts at /home, and this entry gives it a blank page to stand on.
    routes.push_back(app::Route{QStringLiteral("home"), QStringLiteral("/home"), {}, app::RouteArg::none,
                                [](const app::RouteMatch&) { return new QWidget; }});
    // The router of the base set-up is replaced by one with the table above. Its parent is the
    // window, so it goes when the window does, and the static key must be pointed at it because
    // the old object is gone.
    delete router;
    router = new app::Router(std::move(routes), QStringLiteral("/home"), QStringLiteral("test"), window.get());
    router->resize(window->size());
    router->show();
    app::Statics::routerKey = router;
    // Drops what set-up itself sent, so that the request counts in the tests cover only their own
    // actions.
    clearRequests();
  }
  void TearDown() override {
    // Open dialogs and sheets are closed while their window still exists. The window goes next,
    // and the short wait lets pending events run before the base class takes down the rest.
    for (app::ModalRoute* route : app::ModalRoute::stack()) route->pop();
    window.reset();
    QTest::qWait(50);
    app::UtilityLookups::setAssetsRoot(assetsRoot);
    SignedInScreen::TearDown();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }

  // Pushes the page and returns it when it is ready to be tested: first the list must show as many
  // items as the state holds, with the status normal, then no item may still need its count.
  // Returns null if the current page is not a HashtagPage, so callers assert on the result.
  HashtagPage* open() {
    router->pushNamed(QStringLiteral("hashtag"));
    auto* page = qobject_cast<HashtagPage*>(router->currentPage());
    if (!page) return nullptr;
    repotest::waitFor([&] { return page->view()->list()->items().size() == int(page->bloc().state().showHashtags.size()) &&
                                   page->bloc().state().status == HashtagStatus::normal; });
    // Counted once drawn.
    repotest::waitFor([&] {
      for (HashtagItem* item : page->view()->list()->items())
        if (item->countNeeded()) return false;
      return true;
    });
    return page;
  }
  // A redraw replaces the items, so a pointer from here holds only until the list is drawn again.
  // Tests that search or rename fetch the item anew.
  static HashtagItem* item(HashtagPage* page, int index) { return page->view()->list()->itemAt(index); }
  // Finds a child of the item by object name and type. The result is null if either does not
  // match.
  template <class T = QWidget>
  static T* part(HashtagItem* item, const char* name) {
    return item->findChild<T*>(QString::fromLatin1(name));
  }
  // Clicks the middle of the widget. It must not be null, since its rectangle is read first.
  static void press(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  // Waits for the edit controls to have slid in or out.
  static bool settled(HashtagItem* item) {
    // The wanted width is fixed from the mode at the time of the call: kSide in edit mode, 0
    // outside it. A control still sliding in is not yet at full width, so tests wait here before
    // pressing one.
    const int want = item->isEditMode() ? app::FAnimatedIcon::kSide : 0;
    return repotest::waitFor([&] { return part(item, HashtagItem::kRemoveName)->width() == want; });
  }
  // The uppermost dialog or sheet, or null. A route that is already closing counts as gone, even
  // if it is still on the stack.
  app::ModalRoute* topRoute() const {
    app::ModalRoute* route = app::ModalRoute::top();
    return route && !route->isClosing() ? route : nullptr;
  }

  QString assetsRoot;
};

TEST(HashtagViewLayout, TheContentStandsInACentredColumn700Wide) {
  struct Case {
    int width;
    int margin;
  };
  // The margin is half of what is left beside 700: (1200 - 700) / 2 = 250 and (1000 - 700) / 2 =
  // 150. At 701 the half pixel is cut to 0, and at 500 the result stays 0 instead of going to
  // -100.
  for (const Case c : {Case{1200, 250}, Case{1000, 150}, Case{701, 0}, Case{700, 0}, Case{500, 0}})
    EXPECT_EQ(HashtagView::sideMargin(c.width), c.margin) << c.width;
}

TEST_F(HashtagViewTest, AHashtagOnFilesShowsItsCountOnceCountedAndKeepsItWhenRedrawn) {
  HashtagPage* page = open();
  ASSERT_TRUE(page);
  HashtagItem* urgent = item(page, 0);
  HashtagItem* none = item(page, 1);
  ASSERT_TRUE(urgent && none);
  EXPECT_EQ(urgent->count(), 2) << "the recycled file is not counted";
  EXPECT_TRUE(part(urgent, HashtagItem::kBadgeName)->isVisible());
  EXPECT_EQ(part<QLabel>(urgent, HashtagItem::kBadgeName)->text(), QStringLiteral("2"));
  EXPECT_EQ(none->count(), 0);
  EXPECT_FALSE(part(none, HashtagItem::kBadgeName)->isVisible());
  // No badge and no gap: the title reaches the edit controls.
  EXPECT_GE(part(none, HashtagItem::kTitleName)->width(),
            part(urgent, HashtagItem::kTitleName)->width() + part(urgent, HashtagItem::kBadgeName)->width());
  // The count found by the item is also kept in the bloc's state, which is what lets a redrawn
  // item start with it.
  EXPECT_EQ(page->bloc().state().hashtags[0].fileCount, 2);

  // Drawn again (any state): new items; the kept count needs no new count.
  page->bloc().add(app::HashtagSearchEvent{QString()});
  HashtagItem* redrawn = item(page, 0);
  ASSERT_TRUE(redrawn);
  EXPECT_NE(redrawn, urgent);
  EXPECT_FALSE(redrawn->countNeeded());
  EXPECT_EQ(redrawn->count(), 2);
  EXPECT_TRUE(item(page, 1)->countNeeded()) << "a count of 0 is asked again";
}

TEST_F(HashtagViewTest, OneItemAtATimeIsInEditMode) {
  HashtagPage* page = open();
  ASSERT_TRUE(page);
  HashtagItem* first = item(page, 0);
  HashtagItem* second = item(page, 1);
  press(part(first, HashtagItem::kMenuName));
  EXPECT_TRUE(first->isEditMode());
  EXPECT_TRUE(settled(first));
  // Only the second item is pressed, yet the first must leave edit mode as well.
  press(part(second, HashtagItem::kMenuName));
  EXPECT_TRUE(second->isEditMode());
  EXPECT_FALSE(first->isEditMode());
  EXPECT_TRUE(settled(first));
  press(part(second, HashtagItem::kMenuName));  // the cross closes it
  EXPECT_FALSE(second->isEditMode());
}

TEST_F(HashtagViewTest, CancellingTheDeleteLeavesTheItemAsItWasAndConfirmingSendsIt) {
  HashtagPage* page = open();
  ASSERT_TRUE(page);
  HashtagItem* first = item(page, 0);
  press(part(first, HashtagItem::kMenuName));
  ASSERT_TRUE(settled(first));
  press(part(first, HashtagItem::kRemoveName));
  // Edit mode ends with the press on remove, before the question in the sheet is answered.
  EXPECT_FALSE(first->isEditMode());
  app::ModalRoute* sheet = topRoute();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::animationName)));
  press(sheet->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::cancelName)));
  EXPECT_FALSE(topRoute());
  EXPECT_FALSE(first->isEditMode());
  // Comparing pointers shows more than comparing contents: a redrawn list would hold a new item
  // with the same title.
  EXPECT_EQ(item(page, 0), first) << "nothing was drawn again";
  for (const Json& entry : requests())
    EXPECT_EQ(entry.at("path").get<std::string>().find("hashtag"), std::string::npos) << entry.dump();

  // The first press on remove closed the edit controls, so they have to be opened and awaited
  // again.
  press(part(first, HashtagItem::kMenuName));
  ASSERT_TRUE(settled(first));
  press(part(first, HashtagItem::kRemoveName));
  ASSERT_TRUE(topRoute());
  press(topRoute()->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::confirmName)));
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().hashtags.size() == 1; }));
  const auto deletes = requests(QString::fromStdString("hashtag/" + kViewUrgent));
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].at("method"), "DELETE");
  EXPECT_EQ(page->view()->list()->items().size(), 1);
}

TEST_F(HashtagViewTest, TheRenameDialogClosedUnsubmittedIsNotOpenedAgainBySearching) {
  HashtagPage* page = open();
  ASSERT_TRUE(page);
  HashtagItem* second = item(page, 1);
  press(part(second, HashtagItem::kMenuName));
  ASSERT_TRUE(settled(second));
  press(part(second, HashtagItem::kEditName));
  EXPECT_FALSE(second->isEditMode());
  app::ModalRoute* dialog = topRoute();
  ASSERT_TRUE(dialog);
  auto* field = dialog->findChild<app::FTextField*>(QString::fromLatin1(app::InputDialog::fieldName));
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), QStringLiteral("نوساز"));
  EXPECT_EQ(page->bloc().state().status, HashtagStatus::edit);

  // Closes the dialog without a submit. The status has to return from edit to normal here, because
  // a status left at edit would let the next state change, such as a search, bring the dialog up
  // again.
  dialog->pop(app::ModalRoute::Ending::barrier);
  EXPECT_EQ(page->bloc().state().status, HashtagStatus::normal);
  app::testing::typeText(page->view()->searchBar()->lineEdit(), QStringLiteral("نو"));
  EXPECT_EQ(page->bloc().state().status, HashtagStatus::normal);
  EXPECT_FALSE(topRoute());
  EXPECT_EQ(page->view()->list()->items().size(), 1);

  // Submitted: the rename is sent with the hashtag's id.
  page->view()->searchBar()->clear();
  // Searching and clearing have redrawn the list, so the item is looked up each time instead of
  // through the earlier pointer.
  press(part(item(page, 1), HashtagItem::kMenuName));
  ASSERT_TRUE(settled(item(page, 1)));
  press(part(item(page, 1), HashtagItem::kEditName));
  dialog = topRoute();
  ASSERT_TRUE(dialog);
  field = dialog->findChild<app::FTextField*>(QString::fromLatin1(app::InputDialog::fieldName));
  field->setText(QStringLiteral("نوساز لوکس"));
  press(dialog->findChild<QWidget*>(QString::fromLatin1(app::InputDialog::submitName)));
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().showHashtags[1].title == "نوساز لوکس"; }));
  const auto puts = requests(QString::fromStdString("hashtag/" + kViewNew));
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].at("method"), "PUT");
  EXPECT_EQ(item(page, 1)->accessibleName(), QStringLiteral("نوساز لوکس"));
}

// A name refused, here or by the server, leaves the dialog open with what was typed and the reason
// under it; a name taken closes it.
TEST_F(HashtagViewTest, ARefusedNameKeepsTheDialogAndItsTextWithTheReason) {
  HashtagPage* page = open();
  ASSERT_TRUE(page);
  press(page->view()->findChild<QWidget*>(QString::fromLatin1(HashtagView::kAddName)));
  app::ModalRoute* dialog = topRoute();
  ASSERT_TRUE(dialog);
  auto* field = dialog->findChild<app::FTextField*>(QString::fromLatin1(app::InputDialog::fieldName));
  auto* reason = dialog->findChild<QLabel*>(QString::fromLatin1(app::InputDialog::refusalName));
  QWidget* submit = dialog->findChild<QWidget*>(QString::fromLatin1(app::InputDialog::submitName));
  ASSERT_TRUE(field && reason && submit);
  EXPECT_FALSE(reason->isVisible());

  // The fault is good for one POST only. The first three cases are refused before anything is sent
  // and do not use it up, so it meets the fourth, and the later submit goes through.
  fault({{"path", "hashtag"}, {"method", "POST"}, {"status", 500}, {"times", 1}});
  const struct {
    const char* typed;
    QString reason;
  } cases[] = {{"", app::HashtagBloc::emptyMessage()},
               {"   ", app::HashtagBloc::emptyMessage()},
               {"فوری", app::HashtagBloc::duplicateMessage()},
               {"تازه", app::HashtagBloc::refusedMessage()}};  // the server's refusal
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    field->setText(QString::fromUtf8(c.typed));
    press(submit);
    // A visible reason alone could be the one from the case before, so the wait also asks that no
    // handler is still running.
    ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().runningHandlers() == 0 && reason->isVisible(); }));
    EXPECT_EQ(topRoute(), dialog) << "the dialog stays";
    EXPECT_EQ(field->text(), QString::fromUtf8(c.typed));
    EXPECT_EQ(reason->text(), c.reason);
  }
  EXPECT_EQ(requests(QStringLiteral("hashtag")).size(), 1u) << "only the last went to the server";

  // Typing again takes the reason away; a name taken closes the dialog and lists it.
  field->lineEdit()->end(false);
  app::testing::typeText(field->lineEdit(), QStringLiteral(" نو"));
  EXPECT_FALSE(reason->isVisible());
  press(submit);
  ASSERT_TRUE(repotest::waitFor([&] { return !topRoute(); }));
  // Two hashtags from set-up and the new one make 3.
  ASSERT_TRUE(repotest::waitFor([&] { return page->view()->list()->items().size() == 3; }));
  EXPECT_EQ(page->bloc().state().hashtags.back().title, "تازه نو");
}

TEST_F(HashtagViewTest, TypingNarrowsTheListAtEveryKeystrokeAndClearingShowsAll) {
  // Saved before the page opens, so that it is in the list from the start.
  localdb::HashtagDbApi(db()).saveHashtag(Json{{"_id", "h-3"}, {"title", "فوق العاده"}});
  HashtagPage* page = open();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->view()->list()->items().size(), 3);
  QLineEdit* line = page->view()->searchBar()->lineEdit();
  // Of the three titles two begin with "ف", and both still match at "فو". At "فوق" only "فوق
  // العاده" is left.
  app::testing::typeText(line, QStringLiteral("ف"));
  EXPECT_EQ(page->view()->list()->items().size(), 2);
  app::testing::typeText(line, QStringLiteral("و"));
  EXPECT_EQ(page->view()->list()->items().size(), 2);
  app::testing::typeText(line, QStringLiteral("ق"));
  EXPECT_EQ(page->view()->list()->items().size(), 1);
  EXPECT_EQ(item(page, 0)->accessibleName(), QStringLiteral("فوق العاده"));
  press(page->view()->searchBar()->clearButton());
  EXPECT_EQ(page->view()->list()->items().size(), 3);
  EXPECT_EQ(page->bloc().state().searchText(), QString());
}

TEST_F(HashtagViewTest, TappingAHashtagOpensItsFiles) {
  HashtagPage* page = open();
  ASSERT_TRUE(page);
  HashtagItem* first = item(page, 0);
  QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, first->height() / 2));
  const QStringList locations = pushed();
  // The first location is the hashtag page pushed by open(), the second comes from the tap.
  ASSERT_EQ(locations.size(), 2);
  EXPECT_TRUE(locations[1].startsWith(QStringLiteral("/main/file_list?"))) << locations[1].toStdString();
  // The filters travel as JSON inside one query parameter, so the value must be fully decoded
  // before it is parsed.
  const QString query = QUrlQuery(QUrl(locations[1]).query()).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
  const Json json = Json::parse(query.toStdString());
  EXPECT_EQ(json.at("page_title"), "فایل های برچسب فوری");
  EXPECT_EQ(json.at("filters"), app::FileListOpenModel::fromHashtag(page->bloc().state().showHashtags[0]).toJson().at("filters"));
  // The comparison above uses the model's own output on both sides of the tap, so these lines also
  // pin down actual keys and values.
  EXPECT_EQ(json.at("filters").at(0).at("key"), "hashtag_id");
  EXPECT_EQ(json.at("filters").at(1).at("value"), Json({{"value_1", "1"}, {"value_2", "16"}}));
  EXPECT_EQ(json.at("filters").at(2).at("key"), "ignore_delete");
}

TEST_F(HashtagViewTest, Shots) {
  QDir().mkpath(shotsDir());
  // The night flag is static and shared with other tests, so it is kept here and restored at the
  // end.
  const bool night = app::FColors::nightMode;
  localdb::HashtagDbApi(db()).saveHashtag(Json{{"_id", "h-3"}, {"title", "مشتری جدی"}});
  for (const bool mode : {false, true}) {
    app::FColors::nightMode = mode;
    // Changing the flag is followed by setColors() before the page is opened, so that the page is
    // built with the colours of this pass.
    app::FColors::setColors();
    const QString suffix = mode ? QStringLiteral("_night") : QStringLiteral("_day");

    HashtagPage* page = open();
    ASSERT_TRUE(page);
    press(part(item(page, 1), HashtagItem::kMenuName));
    ASSERT_TRUE(settled(item(page, 1)));
    EXPECT_TRUE(window->grab().toImage().save(shotsDir() + QStringLiteral("/hashtag_list") + suffix + ".png"));

    press(part(item(page, 1), HashtagItem::kEditName));
    ASSERT_TRUE(topRoute());
    EXPECT_TRUE(window->grab().toImage().save(shotsDir() + QStringLiteral("/hashtag_rename") + suffix + ".png"));
    // Renamed to the name of another: refused in the open dialog.
    topRoute()->findChild<app::FTextField*>(QString::fromLatin1(app::InputDialog::fieldName))->setText(QStringLiteral("فوری"));
    press(topRoute()->findChild<QWidget*>(QString::fromLatin1(app::InputDialog::submitName)));
    // The picture must show the refusal, so it is taken only after the reason has become visible
    // under the field.
    ASSERT_TRUE(repotest::waitFor([&] {
      auto* reason = topRoute()->findChild<QLabel*>(QString::fromLatin1(app::InputDialog::refusalName));
      return reason && reason->isVisible();
    }));
    EXPECT_TRUE(window->grab().toImage().save(shotsDir() + QStringLiteral("/hashtag_rename_refused") + suffix + ".png"));
    // The refused dialog stays open by itself and has to be closed before the list beneath can be
    // used again.
    topRoute()->pop();

    press(part(item(page, 0), HashtagItem::kMenuName));
    ASSERT_TRUE(settled(item(page, 0)));
    press(part(item(page, 0), HashtagItem::kRemoveName));
    ASSERT_TRUE(topRoute());
    // Gives the sheet's animated picture some time in the event loop before the window is grabbed.
    QTest::qWait(100);
    EXPECT_TRUE(window->grab().toImage().save(shotsDir() + QStringLiteral("/hashtag_delete") + suffix + ".png"));
    topRoute()->pop();
    // Leaves the page, so the next pass opens a new one in the other colours.
    router->pop();
  }
  app::FColors::nightMode = night;
  app::FColors::setColors();
}

}  // namespace
