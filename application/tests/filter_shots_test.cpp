// Day and night pictures of the filter editor into <build>/application/widget-shots/: the page
// opened from the taskbar before and after the choices, a binder's page with read-only cards, a
// reversed range after a save attempt, a list of values and the searching dialog.

#include <QDir>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "app/common/widget/f_input_view.h"
#include "app/common/widget/form_toggle_view.h"
#include "app/file/filter/view/filter_input_card.h"
#include "common_typing.h"
#include "filter_test_bed.h"

#include <gtest/gtest.h>
#include "contrast_check.h"
#include "widget_shots.h"

namespace {

using testshots::shotsDir;

// Each test runs twice, with false for day colours and true for night.
class FilterShots : public filtertest::FilterWorld, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // Stops here if the world could not be set up, because the window and pages used below come
    // from it.
    ASSERT_NO_FATAL_FAILURE(FilterWorld::SetUp());
    // The flag is set before setColors() and both come before a page is opened, so its widgets are
    // built with the right colours.
    app::FColors::nightMode = GetParam();
    app::FColors::setColors();
    // A fixed size gives the pictures of each run the same dimensions.
    window->resize(1000, 760);
    pages->resize(window->size());
    ASSERT_TRUE(QDir().mkpath(shotsDir()));
  }
  // Waits 60 ms for pending layout and painting, then writes a file such as
  // filter_taskbar_night.png. The texts on show are also checked for contrast, so a picture that
  // saves well can still fail. Both checks are EXPECTs, which lets the test go on to its other
  // pictures.
  void save(const QString& name) {
    QTest::qWait(60);
    const QString path = shotsDir() + QStringLiteral("/filter_%1_%2.png")
                                          .arg(name, GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    const auto illegible = contrastcheck::illegibleTexts(contrastcheck::shownOnTop(window.get()));
    EXPECT_TRUE(illegible.empty()) << path.toStdString() << contrastcheck::describe(illegible);
  }
  // Runs the queued events first so the layout is up to date; otherwise the scroll would aim at an
  // old position. The margin of 200 keeps some of the surroundings in the picture.
  void show(QWidget* entry) {
    auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("filterBody"));
    ASSERT_TRUE(scroll && entry);
    QCoreApplication::processEvents();
    scroll->ensureWidgetVisible(entry, 0, 200);
  }
  static app::FilterInputCard* card(app::FilterPage* page, const QString& key) {
    for (auto* c : page->view()->rangeCards())
      if (c->objectName() == QStringLiteral("filterInput_") + key) return c;
    return nullptr;
  }
  // Passing true types into the lower bound and false into the upper one.
  static void type(app::FilterInputCard* card, bool lower, const QString& text) {
    card->field(lower)->lineEdit()->setFocus();
    app::testing::typeText(card->field(lower)->lineEdit(), text);
  }
};

TEST_P(FilterShots, TheTaskbarPageBeforeAndAfterTheChoices) {
  app::FilterPage* page = open(filtertest::taskbarQuery());
  ASSERT_TRUE(page);
  save(QStringLiteral("taskbar"));
  choose(page);
  type(card(page, QStringLiteral("price.price_1")), true, QStringLiteral("1250000000"));
  // The event takes a whole toggle, so one is built on the spot instead of being looked up among
  // the page's widgets.
  page->bloc().add(app::FilterToggleChangeEvent{true, [] {
                                                  localdb::FormToggle t;
                                                  t.parentKey = "facilities";
                                                  t.key = 2;
                                                  t.title = "انباری";
                                                  return t;
                                                }()});
  page->bloc().add(app::FilterLabelChangedEvent{4});
  // Selects every district the page offers, so the picture shows the district card at its fullest.
  page->bloc().add(app::FilterDistrictsSelectedEvent{page->bloc().state().districts});
  QCoreApplication::processEvents();
  save(QStringLiteral("chosen"));
  // The label card may lie below the visible part of the page, so it is scrolled into view for a
  // second picture.
  ASSERT_NO_FATAL_FAILURE(show(page->view()->labelCard()));
  save(QStringLiteral("chosen_end"));
}

TEST_P(FilterShots, ABindersPageWithReadOnlyCards) {
  app::FilterPage* page = open(filtertest::binderQuery());
  ASSERT_TRUE(page);
  save(QStringLiteral("binder"));
  auto* price = card(page, QStringLiteral("price.price_1"));
  ASSERT_TRUE(price);
  price->tapField(false);
  QTest::qWait(300);  // the note fades in
  save(QStringLiteral("binder_note"));
}

TEST_P(FilterShots, TheRangeErrorAListAndTheSearchingDialog) {
  app::FilterPage* page = open(filtertest::taskbarQuery());
  ASSERT_TRUE(page);
  choose(page);
  auto* price = card(page, QStringLiteral("price.price_1"));
  ASSERT_TRUE(price);
  // A lower bound of 500 million over an upper one of 200 million is reversed, so the save below
  // shows the note and starts no search.
  type(price, true, QStringLiteral("500000000"));
  type(price, false, QStringLiteral("200000000"));
  page->view()->save();
  QCoreApplication::processEvents();
  // Looked up again because the failed save rebuilds the page.
  price = card(page, QStringLiteral("price.price_1"));
  ASSERT_TRUE(price->rangeNote()->isVisible());
  ASSERT_NO_FATAL_FAILURE(show(price));
  save(QStringLiteral("range_error"));

  auto* year = card(page, QStringLiteral("info.build_year"));
  ASSERT_TRUE(year);
  // A year is chosen first, so the list is opened on a field that already has a value.
  year->applyOption(true, QStringLiteral("1395"));
  ASSERT_TRUE(year->openSelection(true));
  save(QStringLiteral("list"));
  while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
  QCoreApplication::processEvents();

  // The reversed range would stop the next save as well, so the upper field is typed into again
  // first.
  type(price, false, QStringLiteral("0"));
  page->view()->save();
  ASSERT_TRUE(page->view()->searchingDialog());
  // Grabs the window directly, since the save() helper would first wait 60 ms and so use up much
  // of the time before the search begins.
  const QString path = shotsDir() + QStringLiteral("/filter_searching_%1.png")
                                        .arg(GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
  // Taken before the search runs (100 ms after the tap).
  EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
  // Waits for the search to end, so it is not still running when the world is torn down.
  EXPECT_TRUE(repotest::waitFor([&] { return pushedFileList().has_value(); }));
}

// Names the two runs "day" and "night" in the test output instead of numbering them.
INSTANTIATE_TEST_SUITE_P(DayAndNight, FilterShots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
