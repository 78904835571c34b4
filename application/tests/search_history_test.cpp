/*
 * Exercises the search history through its static functions, first as a stored list and then as a
 * popup above a search box. Each fixture test points those functions at a preferences object in a
 * fresh temporary folder, and entries added there are read back newest first. The popup tests open
 * a real window, find the popup's layer by object name and follow it from showing to removal.
 * Preferences and colour mode are shared by the whole process, so a test that sets them has to put
 * them back.
 */
#include <QLabel>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>

#include <QDir>

#include "app/common/util/history_list.h"
#include "app/common/values/f_colors.h"
#include "app/common/util/search_history.h"
#include "local_database/config.h"
#include "testsupport/temp_dir.h"
#include "contrast_check.h"
#include "widget_shots.h"

#include <gtest/gtest.h>

namespace {

using app::SearchHistory;

class SearchHistoryTest : public ::testing::Test {
 protected:
  // The preferences are loaded before they are handed over, so the first query of a test already
  // has a store behind it.
  void SetUp() override {
    config.load(dir.path());
    SearchHistory::usePreferences(&config);
  }
  // The history functions are static and outlive the fixture, so the pointer is withdrawn while
  // config still exists.
  void TearDown() override { SearchHistory::usePreferences(nullptr); }

  // Declared before config because members are destroyed in reverse order: the preferences go
  // first, then the folder they were loaded from.
  testsupport::TempDir dir;
  localdb::Config config;
};

TEST_F(SearchHistoryTest, AddingTrimsPutsFirstAndMovesRepeats) {
  EXPECT_TRUE(SearchHistory::loadHistory().isEmpty());
  // Blanks are cut at both ends before storing; the tab after the same word further down shows
  // that other whitespace counts too.
  EXPECT_EQ(SearchHistory::addQuery(QStringLiteral("  ونک ")), QStringList{QStringLiteral("ونک")});
  SearchHistory::addQuery(QStringLiteral("تجریش"));
  const QStringList three = SearchHistory::addQuery(QStringLiteral("پونک"));
  EXPECT_EQ(three, (QStringList{"پونک", "تجریش", "ونک"}));
  EXPECT_EQ(SearchHistory::loadHistory(), three);

  // The second, then the third again: first, length unchanged.
  EXPECT_EQ(SearchHistory::addQuery(QStringLiteral("تجریش")), (QStringList{"تجریش", "پونک", "ونک"}));
  EXPECT_EQ(SearchHistory::addQuery(QStringLiteral("ونک\t")), (QStringList{"ونک", "تجریش", "پونک"}));
  // Comparison is exact: another case is another entry.
  EXPECT_EQ(SearchHistory::addQuery(QStringLiteral("Vanak")).size(), 4);
  EXPECT_EQ(SearchHistory::addQuery(QStringLiteral("vanak")).size(), 5);

  // What was written survives a new preferences object over the same file.
  config.sync();
  localdb::Config again;
  again.load(dir.path());
  // The second object reads the folder by itself, so equality here means the order reached the
  // disk and not just memory.
  EXPECT_EQ(again.searchHistory(), SearchHistory::loadHistory());
}

TEST_F(SearchHistoryTest, BlanksWriteNothingAndReturnTheListAsItWas) {
  SearchHistory::addQuery(QStringLiteral("ونک"));
  const QStringList given{QStringLiteral("الف"), QStringLiteral("ب")};
  // A null string, plain spaces and mixed whitespace all count as blank. Each is tried with and
  // without a given list, since the answer is the stored list in one case and the given one in the
  // other.
  for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral(" \t\n")}) {
    EXPECT_EQ(SearchHistory::addQuery(blank), QStringList{QStringLiteral("ونک")});
    EXPECT_EQ(SearchHistory::addQuery(blank, given), given);
  }
  // The given list came back above but must not have replaced the stored one.
  EXPECT_EQ(SearchHistory::loadHistory(), QStringList{QStringLiteral("ونک")});
}

TEST_F(SearchHistoryTest, AGivenListIsWhatGetsWritten) {
  SearchHistory::addQuery(QStringLiteral("stored"));
  // A given list takes the place of the stored one as the base, so "stored" is gone afterwards
  // instead of being merged in.
  const QStringList result = SearchHistory::addQuery(QStringLiteral("new"), QStringList{QStringLiteral("mine")});
  EXPECT_EQ(result, (QStringList{"new", "mine"}));
  EXPECT_EQ(SearchHistory::loadHistory(), result);
}

TEST_F(SearchHistoryTest, KeepsAHundredEntriesDroppingTheOldest) {
  QStringList list;
  // Adds 0 to 99, each in front of the last, which leaves "0" at the end as the oldest. The next
  // entry, "100", pushes it out and "1" becomes the last.
  for (int i = 0; i < 100; ++i) list = SearchHistory::addQuery(QString::number(i));
  ASSERT_EQ(list.size(), 100);
  EXPECT_EQ(list.last(), "0");
  list = SearchHistory::addQuery(QStringLiteral("100"));
  EXPECT_EQ(list.size(), 100);
  EXPECT_EQ(list.first(), "100");
  EXPECT_EQ(list.last(), "1");
  // A repeat of an entry inside the list keeps the length.
  EXPECT_EQ(SearchHistory::addQuery(QStringLiteral("50")).size(), 100);
}

TEST(SearchHistoryWithoutStore, UnloadedPreferencesReadEmptyAndStillAnswer) {
  localdb::Config unloaded;
  SearchHistory::usePreferences(&unloaded);
  EXPECT_TRUE(SearchHistory::loadHistory().isEmpty());
  EXPECT_EQ(SearchHistory::addQuery(QStringLiteral(" x ")), QStringList{QStringLiteral("x")});
  // The preferences object is local to this test, so the static pointer has to be cleared before
  // it goes out of scope.
  SearchHistory::usePreferences(nullptr);
}

// The expected heights fit 56 per entry, or 72 for none, limited to 300 and to the anchor's top
// less 8, and not below zero. Three entries give 168; ten would need 560 and get 300, or 192 when
// the anchor is at 200; an anchor at 9 leaves 1.
TEST(SearchHistoryPopup, HeightFollowsEntriesAndTheRoomAboveTheAnchor) {
  const struct {
    int entries;
    int anchorTop;
    int height;
  } cases[] = {
      {0, 500, 72},  {3, 500, 168}, {5, 500, 280}, {10, 500, 300}, {10, 200, 192},
      {5, 100, 92},  {0, 50, 42},   {3, 8, 0},     {3, 0, 0},      {3, 9, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SearchHistory::anchoredHeight(c.entries, c.anchorTop), c.height)
        << c.entries << " entries, anchor at " << c.anchorTop;
  }
}

// A window with a search box far enough down for a popup above it.
struct AnchorWindow {
  explicit AnchorWindow(int anchorTop) {
    window.resize(600, 700);
    anchor = new QLabel(QStringLiteral("جستجو"), &window);
    anchor->setGeometry(50, anchorTop, 300, 40);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
  }
  // Searched anew at each call, so it answers null once the layer has been deleted and no stale
  // pointer is kept.
  QWidget* layer() const { return window.findChild<QWidget*>(QStringLiteral("anchoredHistory")); }
  QWidget window;
  // Owned by the window as its child, so it needs no deletion here.
  QLabel* anchor;
};

TEST_F(SearchHistoryTest, PopupStandsOnTheAnchorAndReportsTheChoiceAfterItGoes) {
  for (const char* q : {"یک", "دو", "سه"}) SearchHistory::addQuery(QString::fromUtf8(q));
  AnchorWindow w(400);
  QString chosen;
  bool layerGoneFirst = false;
  SearchHistory::showAnchoredHistory(w.anchor, [&](const QString& entry) {
    chosen = entry;
    // Hidden is accepted as well as deleted, because the layer may still await deletion when the
    // choice is reported. The wait at the end of the test covers the deletion itself.
    layerGoneFirst = !w.layer() || !w.layer()->isVisible();
  });
  QWidget* layer = w.layer();
  ASSERT_NE(layer, nullptr);
  auto* list = layer->findChild<app::HistoryList*>();
  ASSERT_NE(list, nullptr);
  // Three entries make 168, so the list starts at 232 and its lower edge meets the anchor's top at
  // 400, with the anchor's left edge and width.
  EXPECT_EQ(list->geometry(), QRect(50, 400 - 168, 300, 168));
  const auto rows = list->findChildren<app::HistoryRow*>();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[1]->text(), QStringLiteral("دو"));
  QTest::mouseClick(rows[1], Qt::LeftButton);
  EXPECT_EQ(chosen, QStringLiteral("دو"));
  EXPECT_TRUE(layerGoneFirst);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.layer() == nullptr; }));
}

TEST_F(SearchHistoryTest, PopupGoesOnAClickElsewhereAndShowsTheEmptyText) {
  AnchorWindow w(300);
  bool called = false;
  SearchHistory::showAnchoredHistory(w.anchor, [&](const QString&) { called = true; });
  ASSERT_NE(w.layer(), nullptr);
  auto* empty = w.layer()->findChild<QLabel*>(QStringLiteral("historyEmpty"));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text(), QStringLiteral("تاریخچهای برای نمایش وجود ندارد."));
  EXPECT_EQ(w.layer()->findChild<app::HistoryList*>()->height(), 72);
  // The list spans 50 to 350 across and ends at the anchor's top, 300, so this point is clear of
  // it on both axes.
  QTest::mouseClick(w.layer(), Qt::LeftButton, {}, QPoint(500, 650));
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.layer() == nullptr; }));
  EXPECT_FALSE(called);
}

// The empty history's words read on the popup, by day and by night.
TEST_F(SearchHistoryTest, TheEmptyTextReadsDayAndNight) {
  // Saving a picture does not create missing folders, so the folder has to be there first.
  QDir().mkpath(testshots::shotsDir());
  for (const bool night : {false, true}) {
    SCOPED_TRACE(night ? "night" : "day");
    app::FColors::nightMode = night;
    app::FColors::setColors();
    {
      // The inner block destroys this window before the colour mode changes for the next round.
      AnchorWindow w(300);
      // A page of the mode's colour behind, as the program has.
      w.window.setStyleSheet(QStringLiteral("background: %1;").arg(app::FColors::primaryBackground.name()));
      SearchHistory::showAnchoredHistory(w.anchor, [](const QString&) {});
      ASSERT_NE(w.layer(), nullptr);
      ASSERT_TRUE(QTest::qWaitFor([&] { return w.layer()->isVisible(); }));
      EXPECT_TRUE(w.window.grab().save(testshots::shotsDir() +
                                       QStringLiteral("/search_history_empty_%1.png").arg(night ? "night" : "day")));
      // The whole window is checked, but just the findings for the empty text count here.
      const auto illegible = contrastcheck::named(contrastcheck::illegibleTexts(&w.window), {QStringLiteral("historyEmpty")});
      EXPECT_TRUE(illegible.empty()) << contrastcheck::describe(illegible);
      // Without the label there would be no finding either, so its presence is checked too.
      EXPECT_NE(w.layer()->findChild<QLabel*>(QStringLiteral("historyEmpty")), nullptr);
    }
  }
  // The colours are static, so day mode is restored for whatever test runs next in this process.
  app::FColors::nightMode = false;
  app::FColors::setColors();
}

TEST_F(SearchHistoryTest, NoPopupWhenTheAnchorTouchesTheTop) {
  SearchHistory::addQuery(QStringLiteral("یک"));
  // With its top at 0 the anchor leaves no height at all, and no layer is made even though there
  // is an entry to show.
  AnchorWindow w(0);
  SearchHistory::showAnchoredHistory(w.anchor, [](const QString&) {});
  EXPECT_EQ(w.layer(), nullptr);
}

}  // namespace
