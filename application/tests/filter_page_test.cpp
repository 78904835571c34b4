// The filter editor's screen and its range cards over a signed-in small world (filter_test_bed.h):
// what shows from the taskbar and from a binder, the width rule, the range cards' kinds (lists,
// money in words, days, reversed ranges), the label and district cards, and saving: the range
// error, the list handed back, the file list of the accessible count and what it hands back.

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include "app/common/dialog/base_dialog.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/form_stepper_view.h"
#include "app/common/widget/form_toggle_view.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/file/filter/bloc/filter_submission.h"
#include "app/file/filter/view/filter_input_card.h"
#include "app/file/list/view/file_list_view.h"
#include "app/navigation/owned_task.h"
#include "common_typing.h"
#include "filter_test_bed.h"
#include "repository/file_repository.h"

#include <gtest/gtest.h>

namespace {

using app::FilterInputCard;
using app::FilterPage;
using app::FilterSubmission;
using localdb::FilterModel;
using localdb::FilterValueModel;

// Keeps the order of the cards, so comparing with a list checks which cards are there and how they
// are sorted in one go.
QStringList names(const QList<FilterInputCard*>& cards) {
  QStringList out;
  for (auto* card : cards) out << card->objectName();
  return out;
}

QString chooserText(QWidget* button) {
  auto* text = button ? button->findChild<QLabel*>(QStringLiteral("filterChooserText")) : nullptr;
  return text ? text->text() : QStringLiteral("<none>");
}

// Sends a real mouse click to the middle of the widget, then runs the events it queued, so callers
// can check the outcome on the next line. The assertion on null leaves only this helper; a caller
// that must not go on wraps the call in ASSERT_NO_FATAL_FAILURE.
void click(QWidget* w) {
  ASSERT_TRUE(w);
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  QCoreApplication::processEvents();
}

// Clicks the row of the open menu with that title.
void chooseRow(const QString& title) {
  // The menu has to be open already: rows are looked up only in the topmost route, so a menu that
  // failed to open ends here and not at a wrong widget.
  app::ModalRoute* route = app::ModalRoute::top();
  ASSERT_TRUE(route);
  for (auto* row : route->content()->findChildren<app::SimpleMenuWidget*>()) {
    if (row->model().title == title) {
      // Returns right after the click, because choosing a row may close the menu and the remaining
      // row pointers could then be stale.
      click(row);
      return;
    }
  }
  FAIL() << "no row " << title.toStdString();
}

// Finds a range card by its condition key, for example "price.price_1" for the object
// "filterInput_price.price_1", or gives null. A render may replace the cards, so look the card up
// again after anything that rebuilds the page.
FilterInputCard* card(FilterPage* page, const char* key) {
  for (auto* c : page->view()->rangeCards())
    if (c->objectName() == QStringLiteral("filterInput_") + QLatin1String(key)) return c;
  return nullptr;
}

// The cast is unchecked, so the field must be an FInputView2, as the ones from
// FilterInputCard::field() are here. Focus goes to the inner line edit before the text is typed
// into it.
void type(QWidget* field, const QString& text) {
  auto* line = static_cast<app::FInputView2*>(field)->lineEdit();
  line->setFocus();
  app::testing::typeText(line, text);
  QCoreApplication::processEvents();
}

// Writes a condition as key=lower..upper. An absent bound shows as ∅, while a bound holding an
// empty string shows as nothing, so "a=5..∅" never had an upper bound and "a=5.." had one that was
// cleared. The tests below rely on that difference.
std::string pageValues(const FilterModel& f) {
  return f.key() + "=" + f.value().value1().value_or("∅") + ".." + f.value().value2().value_or("∅");
}

// Adds nothing to the shared world; it only gives these tests a suite name of their own.
class FilterPageTest : public filtertest::FilterWorld {};

TEST_F(FilterPageTest, FromTheTaskbarTheChoosersComeFirstThenTheCards) {
  FilterPage* page = open(filtertest::taskbarQuery());
  ASSERT_TRUE(page);
  auto* view = page->view();
  EXPECT_EQ(chooserText(view->tradeButton()), QStringLiteral("نوع معامله رو انتخاب کنید"));
  // The property chooser does not exist until a trade is chosen, so this is a null check and not a
  // visibility check.
  EXPECT_FALSE(view->propertyButton());
  EXPECT_TRUE(view->rangeCards().isEmpty());
  EXPECT_FALSE(view->buttonRow()->isVisible());

  click(view->tradeButton());
  ASSERT_NO_FATAL_FAILURE(chooseRow(QStringLiteral("فروش")));
  EXPECT_EQ(chooserText(view->tradeButton()), QStringLiteral("فروش"));
  // Choosing the trade brings up the second chooser only; cards and buttons wait until both
  // choices are made.
  EXPECT_EQ(chooserText(view->propertyButton()), QStringLiteral("نوع ملک رو انتخاب کنید"));
  EXPECT_TRUE(view->rangeCards().isEmpty());
  EXPECT_FALSE(view->buttonRow()->isVisible());

  click(view->propertyButton());
  ASSERT_NO_FATAL_FAILURE(chooseRow(QStringLiteral("آپارتمان")));
  EXPECT_EQ(chooserText(view->propertyButton()), QStringLiteral("آپارتمان"));
  // The comparison is exact, so a card added, dropped or moved for this trade and property breaks
  // it.
  EXPECT_EQ(names(view->rangeCards()),
            (QStringList{"filterInput_date.register", "filterInput_info.room", "filterInput_info.floor_one",
                         "filterInput_info.build_year", "filterInput_meter.area", "filterInput_price.price_1"}));
  EXPECT_TRUE(view->districtCard());
  // Guards the [0] and last() below, which must not be used on a shorter list.
  ASSERT_GE(view->toggleCards().size(), 2);
  EXPECT_EQ(view->toggleCards()[0]->findChildren<app::FormToggleView*>().size(), 4);
  EXPECT_TRUE(view->toggleCards()[0]->findChild<QWidget*>(QStringLiteral("filterStepper")));
  EXPECT_EQ(view->toggleCards().last()->objectName(), QStringLiteral("filterTags")) << "the small world has tags";
  EXPECT_TRUE(view->labelCard());
  EXPECT_TRUE(view->buttonRow()->isVisible());

  // A stepper step is a lower bound of its input.
  page->view()->toggleCards()[0]->findChild<app::FormStepperView*>()->plusButton()->click();
  // One step up from an untouched stepper gives 1 as the lower bound and leaves the upper bound
  // absent. The changed condition is the last in the list.
  EXPECT_EQ(pageValues(page->bloc().state().filters.back()), "info.num_parking=1..∅");

  // Removing the filter goes back to the very first state: both choices are undone and the
  // condition set by the stepper is dropped too.
  click(view->findChild<QWidget*>(QStringLiteral("filterRemove")));
  EXPECT_EQ(chooserText(view->tradeButton()), QStringLiteral("نوع معامله رو انتخاب کنید"));
  EXPECT_FALSE(view->propertyButton());
  EXPECT_TRUE(view->rangeCards().isEmpty());
  EXPECT_FALSE(view->buttonRow()->isVisible());
  EXPECT_TRUE(page->bloc().state().filters.empty());
}

// The choosers by the keyboard alone: Tab reaches each, Space or Enter opens its menu.
TEST_F(FilterPageTest, TabReachesTheChoosersAndSpaceOrEnterOpensThem) {
  FilterPage* page = open(filtertest::taskbarQuery());
  ASSERT_TRUE(page);
  QWidget* top = page->window();
  // Key focus moves only inside an active window, so the test activates it and waits; without this
  // the Tab presses below could go nowhere.
  top->activateWindow();
  QApplication::setActiveWindow(top);
  ASSERT_TRUE(QTest::qWaitForWindowActive(top, 2000));
  // Starts from the page itself each time, so the result does not depend on where the last menu
  // left the focus. The limit of 40 presses ends the loop when the target is not in the tab chain,
  // and the top window takes the key when nothing has focus.
  const auto tabTo = [&](QWidget* target) {
    page->setFocus(Qt::TabFocusReason);
    for (int tab = 0; tab < 40 && QApplication::focusWidget() != target; ++tab)
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : top, Qt::Key_Tab);
    return QApplication::focusWidget() == target;
  };
  ASSERT_TRUE(tabTo(page->view()->tradeButton())) << "Tab does not reach the trade chooser";
  QTest::keyClick(page->view()->tradeButton(), Qt::Key_Space);
  QCoreApplication::processEvents();
  ASSERT_NO_FATAL_FAILURE(chooseRow(QStringLiteral("فروش")));
  EXPECT_EQ(chooserText(page->view()->tradeButton()), QStringLiteral("فروش"));
  ASSERT_TRUE(tabTo(page->view()->propertyButton())) << "Tab does not reach the property chooser";
  // The second chooser is opened with Return where the first used Space, so both keys are covered
  // in one pass.
  QTest::keyClick(page->view()->propertyButton(), Qt::Key_Return);
  QCoreApplication::processEvents();
  ASSERT_NO_FATAL_FAILURE(chooseRow(QStringLiteral("آپارتمان")));
  EXPECT_EQ(chooserText(page->view()->propertyButton()), QStringLiteral("آپارتمان"));
}

TEST_F(FilterPageTest, TheContentIsAtMost700WideAndOptionGroupsTakeFourShortTitlesARow) {
  FilterPage* page = open(filtertest::taskbarQuery());
  ASSERT_TRUE(page);
  choose(page);
  // Beyond 700 the spare width is split between the two sides: (1000 - 700) / 2 = 150. At exactly
  // 700 the margin is 0, and at 500 it stays 0 and does not turn negative.
  const struct {
    int width;
    int margin;
  } widths[] = {{1000, 150}, {700, 0}, {500, 0}};
  for (const auto& w : widths) {
    page->resize(w.width, 700);
    EXPECT_EQ(page->view()->sideMargin(), w.margin) << w.width;
  }
  // Builds toggles with nothing but a title, the one thing that varies between the column checks.
  const auto toggles = [](std::vector<const char*> titles) {
    std::vector<localdb::FormToggle> out;
    for (const char* t : titles) {
      localdb::FormToggle toggle;
      toggle.title = t;
      out.push_back(toggle);
    }
    return out;
  };
  // These four titles have 23 letters together but take 46 bytes in UTF-8, so the limit of under
  // 30 checked next has to count characters, not bytes.
  EXPECT_EQ(app::FilterView::columnsFor(toggles({"آسانسور", "انباری", "بالکن", "استخر"})), 4);
  // 8 + 7 + 7 + 7 = 29 still fits four in a row; one letter more, 8 + 8 + 7 + 7 = 30, drops to
  // three.
  EXPECT_EQ(app::FilterView::columnsFor(toggles({"abcdefgh", "abcdefg", "abcdefg", "abcdefg"})), 4) << "29 together";
  EXPECT_EQ(app::FilterView::columnsFor(toggles({"abcdefgh", "abcdefgh", "abcdefg", "abcdefg"})), 3) << "30 together";
  // Only 16 letters in all, yet three columns: a single title of 13 letters is enough to rule out
  // four, whatever the total is.
  EXPECT_EQ(app::FilterView::columnsFor(toggles({"abcdefghijklm", "a", "b", "c"})), 3);
  // Three short titles get three columns, so the four-column layout also needs enough titles to
  // fill it.
  EXPECT_EQ(app::FilterView::columnsFor(toggles({"a", "b", "c"})), 3);
}

TEST_F(FilterPageTest, FromABinderTheCardsShowAtOnceAndItsConditionsCannotChange) {
  FilterPage* page = open(filtertest::binderQuery());
  ASSERT_TRUE(page);
  auto* view = page->view();
  // A binder brings its trade and property with it, so neither chooser is made and the cards and
  // buttons are there from the start.
  EXPECT_FALSE(view->tradeButton());
  EXPECT_FALSE(view->propertyButton());
  EXPECT_TRUE(view->buttonRow()->isVisible());
  FilterInputCard* price = card(page, "price.price_1");
  ASSERT_TRUE(price);
  EXPECT_TRUE(price->isReadOnly());
  // In field(), words() and the other card calls, true means the lower bound and false the upper
  // one. The binder's range here runs from 100 million to 900 million toman.
  EXPECT_FALSE(price->field(true)->isEnabled());
  EXPECT_EQ(price->field(true)->text(), QStringLiteral("100,000,000"));
  EXPECT_EQ(price->words(false), QStringLiteral("نهصد میلیون تومان"));
  click(price->field(false)->lineEdit());
  EXPECT_TRUE(price->note()) << "a tap on a read-only field shows the note";
  // On an editable card a tap might open something, so the absence of a route shows that the
  // read-only state stops the tap before that point.
  EXPECT_FALSE(app::ModalRoute::top()) << "and nothing else";

  auto* lift = view->findChild<app::FormToggleView*>(QStringLiteral("filterToggle_facilities_1"));
  ASSERT_TRUE(lift);
  click(lift);
  // The check reads the bloc as well as the widget, since a toggle that only changed its own look
  // would not be saved.
  EXPECT_TRUE(page->bloc().state().toggleChecked(1, "facilities"));
  EXPECT_TRUE(lift->isChosen());
  auto* store = view->findChild<app::FormToggleView*>(QStringLiteral("filterToggle_facilities_2"));
  click(store);
  EXPECT_TRUE(page->bloc().state().toggleChecked(2, "facilities"));
  // Read-only is decided card by card: the price is locked, but the area on the same page can
  // still be filled in.
  EXPECT_FALSE(card(page, "meter.area")->isReadOnly());
}

TEST_F(FilterPageTest, TypingKeepsThePageAReversedRangeStopsTheSaveUntilTypedAgain) {
  FilterPage* page = open(filtertest::taskbarQuery());
  ASSERT_TRUE(page);
  choose(page);
  FilterInputCard* price = card(page, "price.price_1");
  ASSERT_TRUE(price);
  // Taken before any typing, as the base for two checks: typing must leave the count alone, and
  // the failed save must raise it.
  const int renders = page->view()->renders();
  type(price->field(true), QStringLiteral("1250000"));
  EXPECT_EQ(page->view()->renders(), renders) << "typing does not rebuild the page";
  // The field shows the number in groups of three while the condition keeps the bare digits,
  // 1250000, as checked below.
  EXPECT_EQ(price->field(true)->text(), QStringLiteral("1,250,000"));
  EXPECT_EQ(price->wordsLabel(true)->text(), QStringLiteral("یک میلیون و دویست و پنجاه هزار تومان"));
  EXPECT_TRUE(price->wordsLabel(true)->isVisible());
  EXPECT_EQ(pageValues(page->bloc().state().filters.back()), "price.price_1=1250000..∅");

  // An upper bound of 200 under a lower bound of 1250000 reverses the range. The card knows it at
  // once, but shows its note only after a save attempt.
  type(price->field(false), QStringLiteral("200"));
  EXPECT_TRUE(price->rangeInvalid());
  EXPECT_FALSE(price->rangeNote()->isVisible()) << "only after a save attempt";
  click(page->view()->findChild<QWidget*>(QStringLiteral("filterSave")));
  EXPECT_TRUE(shownToasts().join(QLatin1Char('\n')).contains(FilterSubmission::kRangeError)) << shownToasts().join(", ").toStdString();
  // The save attempt rebuilt the page, so the card is looked up again before its note is read.
  price = card(page, "price.price_1");
  EXPECT_TRUE(price->rangeNote()->isVisible());
  // No searching dialog means the reversed range stopped the save before any count began.
  EXPECT_FALSE(page->view()->searchingDialog());
  EXPECT_GT(page->view()->renders(), renders) << "the notes rebuild the page";

  type(price->field(false), QStringLiteral("0"));
  EXPECT_FALSE(price->rangeNote()->isVisible()) << "one typed character hides the note";

  // A decimal range in order passes; zero in words.
  FilterInputCard* area = card(page, "meter.area");
  // The bounds have to be compared as numbers: as text, "10" sorts before "2.5" and this valid
  // range would count as reversed.
  type(area->field(true), QStringLiteral("2.5"));
  type(area->field(false), QStringLiteral("10"));
  EXPECT_FALSE(area->rangeInvalid());
  EXPECT_EQ(FilterInputCard::amountWords(QStringLiteral("0")), QStringLiteral("صفر تومان"));
  // Persian digits and the Persian thousands separator are read like plain ones, so this is one
  // million. Empty text gives no words at all, which keeps it apart from a typed zero.
  EXPECT_EQ(FilterInputCard::amountWords(QStringLiteral("۱٬۰۰۰٬۰۰۰")), QStringLiteral("یک میلیون تومان"));
  EXPECT_EQ(FilterInputCard::amountWords(QString()), QString());
}

TEST(FilterInputCardOptions, BuildYearsFloorsAndRoomsAsTheListsShowThem) {
  localdb::FormInput year;
  year.parentKey = "info";
  year.key = "build_year";
  // The second argument is the lower bound already chosen, if there is one, and the third is the
  // current year. Passing a fixed 1403 keeps the labels the same whenever the test runs.
  const auto all = FilterInputCard::options(year, std::nullopt, 1403);
  // Ages 0 to 40 with both ends included make 41 rows, newest first, so the row index is the age:
  // row 21 is 1403 - 21 = 1382, and the last is 1403 - 40 = 1363.
  ASSERT_EQ(all.size(), 41);
  EXPECT_EQ(all.first().label, QStringLiteral("نوساز 1403"));
  EXPECT_EQ(all[1].label, QStringLiteral("یک سال ساخت - 1402"));
  EXPECT_EQ(all[2].label, QStringLiteral("دو سال ساخت - 1401"));
  EXPECT_EQ(all[21].label, QStringLiteral("بیست و یک سال ساخت - 1382"));
  EXPECT_EQ(all.last().label, QStringLiteral("چهل سال ساخت - 1363"));
  // With 1390 as the lower bound the list stops there: 1403 - 1390 + 1 = 14 years, the bound
  // itself included, since a range may begin and end in the same year.
  const auto upper = FilterInputCard::options(year, 1390, 1403);
  ASSERT_EQ(upper.size(), 14);
  EXPECT_EQ(upper.first().value, QStringLiteral("1403"));
  EXPECT_EQ(upper.last().value, QStringLiteral("1390"));

  // The counts follow from the ends: floors -2 to 40 make 43 rows because zero is among them, and
  // rooms 0 to 10 make 11, while total floors and units start at 1.
  const struct {
    const char* key;
    int count;
    const char* first;
    const char* last;
  } lists[] = {{"floor_all", 40, "1 طبقه", "40 طبقه"},
               {"floor_one", 43, "طبقه -2", "طبقه 40"},
               {"unit_one", 10, "تکواحدی", "10 واحدی"},
               {"room", 11, "بدون اتاق", "10 اتاق"}};
  for (const auto& l : lists) {
    localdb::FormInput in;
    in.parentKey = "info";
    in.key = l.key;
    const auto options = FilterInputCard::options(in, std::nullopt, 1403);
    ASSERT_EQ(options.size(), l.count) << l.key;
    EXPECT_EQ(options.first().label, QString::fromUtf8(l.first)) << l.key;
    EXPECT_EQ(options.last().label, QString::fromUtf8(l.last)) << l.key;
  }
  localdb::FormInput floor;
  floor.parentKey = "info";
  floor.key = "floor_one";
  // Floor 0 has a name of its own, ground floor, and is not shown as a number. Text that is not a
  // number gives an empty label.
  EXPECT_EQ(FilterInputCard::optionLabel(floor, QStringLiteral("0"), 1403), QStringLiteral("طبقه همکف"));
  EXPECT_EQ(FilterInputCard::optionLabel(floor, QStringLiteral("x"), 1403), QString());
  // From a lower bound of 38 only 38, 39 and 40 are left.
  EXPECT_EQ(FilterInputCard::options(floor, 38, 1403).size(), 3);
  localdb::FormInput code;
  code.parentKey = "code";
  code.key = "manual";
  EXPECT_TRUE(FilterInputCard::options(code, std::nullopt, 1403).isEmpty()) << "no list, no dialog";
}

TEST_F(FilterPageTest, ListsDaysLabelsAndDistrictsWriteTheirConditions) {
  FilterPage* page = open(filtertest::taskbarQuery());
  ASSERT_TRUE(page);
  choose(page);
  // Held by reference because the checks below read it again after later events; a copy would stay
  // at the choices made so far.
  const auto& state = page->bloc().state();

  // The upper floor is 3; a lower floor of 5 chosen in the list clears it.
  FilterInputCard* floor = card(page, "info.floor_one");
  ASSERT_TRUE(floor);
  floor->applyOption(false, QStringLiteral("3"));
  EXPECT_EQ(floor->field(false)->text(), QStringLiteral("طبقه 3"));
  EXPECT_TRUE(floor->clearButton(false)->isVisible());
  click(floor->field(true)->lineEdit());
  app::ModalRoute* list = app::ModalRoute::top();
  ASSERT_TRUE(list);
  auto* rows = list->content()->findChild<QListWidget*>(QLatin1String(FilterInputCard::optionsName));
  ASSERT_TRUE(rows);
  // value(0) gives null when nothing matches, so a missing row fails the assertion below and does
  // not read past an empty list.
  QListWidgetItem* five = rows->findItems(QStringLiteral("طبقه 5"), Qt::MatchExactly).value(0);
  ASSERT_TRUE(five);
  // Emits the list's signal directly instead of clicking with the mouse, so the row need not be
  // scrolled into view first.
  rows->itemClicked(five);
  QCoreApplication::processEvents();
  // A lower bound of 5 above an upper bound of 3 would be reversed, so the upper one is emptied.
  // It stays as an empty string and is not absent, hence ".." with no ∅ after it.
  EXPECT_EQ(pageValues(state.filters.back()), "info.floor_one=5..");
  EXPECT_EQ(floor->field(true)->text(), QStringLiteral("طبقه 5"));
  EXPECT_EQ(floor->field(false)->text(), QString());
  EXPECT_FALSE(floor->clearButton(false)->isVisible());
  click(floor->clearButton(true));
  // Clearing both bounds leaves the condition in the list with two empty values; it is not taken
  // out.
  EXPECT_EQ(pageValues(state.filters.back()), "info.floor_one=..");

  // One day from its first to its last second, local time.
  FilterInputCard* date = card(page, "date.register");
  ASSERT_TRUE(date);
  const QDate day(2024, 3, 20);
  // Built from local date and time, as the card must do; a midnight in UTC would fail in other
  // time zones.
  const std::int64_t midnight = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
  date->applyDate(true, midnight);
  // The same midnight is passed for both bounds. The card itself moves the upper one to 23:59:59,
  // so a range of one day covers that whole day.
  date->applyDate(false, midnight);
  EXPECT_EQ(pageValues(state.filters.back()), "date.register=" + std::to_string(midnight) + ".." +
                                              std::to_string(QDateTime(day, QTime(23, 59, 59)).toMSecsSinceEpoch()));
  // The field shows the Solar Hijri date: 20 March 2024 is the first day of 1403.
  EXPECT_EQ(date->field(true)->text(), QStringLiteral("1403/01/01"));

  // The chosen label tapped again lets it go.
  auto* three = page->view()->findChild<app::ColorCircle*>(QStringLiteral("filterLabel_3"));
  click(three);
  EXPECT_EQ(pageValues(state.filters.back()), "label=3..∅");
  // The circle is looked up by name again after each tap, since the change of state may have
  // rebuilt the label card.
  EXPECT_TRUE(page->view()->findChild<app::ColorCircle*>(QStringLiteral("filterLabel_3"))->isSelected());
  click(page->view()->findChild<app::ColorCircle*>(QStringLiteral("filterLabel_3")));
  EXPECT_FALSE(state.label);
  // Letting a label go removes its condition entirely, unlike a cleared range, which stays with
  // empty values.
  for (const auto& f : state.filters) EXPECT_NE(f.key(), "label");

  // The last district chip removed takes the condition with it.
  ASSERT_FALSE(state.districts.empty()) << "the small world's districts";
  // Selects a single district by sending the event directly, so chip 0 is the only chip and
  // removing it leaves none.
  page->bloc().add(app::FilterDistrictsSelectedEvent{{state.districts.front()}});
  QCoreApplication::processEvents();
  EXPECT_EQ(state.filters.back().key(), "district_array");
  click(page->view()->findChild<QWidget*>(QStringLiteral("filterDistrictChip_0"))
            ->findChild<QWidget*>(QStringLiteral("filterDistrictRemove")));
  for (const auto& f : state.filters) EXPECT_NE(f.key(), "district_array");
  EXPECT_TRUE(state.selectedDistricts.empty());
}

TEST_F(FilterPageTest, SavingForTheMapHandsTheListBackAndCloses) {
  app::FilterOpenModel model;
  model.tradeType = 1;
  model.propertyType = 50;
  model.returnResults = true;
  model.filters = {FilterModel("facilities", FilterValueModel("2"))};
  QVariant handed;
  // Set before the page is opened and saved, so the result has somewhere to go. The lambda holds a
  // reference to the local variable and is only good for this test.
  app::pageResultCallback() = [&](const QVariant& result) { handed = result; };
  FilterPage* page = open(model.toJsonText());
  ASSERT_TRUE(page);
  // Becomes null if the closing page is deleted, so the wait at the end does not depend on a stale
  // pointer.
  QPointer<FilterPage> alive = page;
  click(page->view()->findChild<QWidget*>(QStringLiteral("filterSave")));
  // The dialog is up as soon as the click returns, but the list comes later, so it has to be
  // waited for.
  EXPECT_TRUE(page->view()->searchingDialog());
  ASSERT_TRUE(repotest::waitFor([&] { return handed.isValid(); }));
  const auto list = handed.value<std::vector<FilterModel>>();
  // The trade and the property become conditions of their own at the front, followed by the one
  // the page was opened with. Their JSON leaves out value_2 because no upper bound is set.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].toJson().dump(), R"({"key":"trade","value":{"value_1":"1"},"enabled":true})");
  EXPECT_EQ(list[1].toJson().dump(), R"({"key":"property","value":{"value_1":"50"},"enabled":true})");
  EXPECT_EQ(pageValues(list[2]), "facilities=2..∅");
  EXPECT_TRUE(repotest::waitFor([&] { return pages->currentPage() != alive.data(); }));
  EXPECT_FALSE(app::ModalRoute::top()) << "the searching dialog has gone";
}

TEST_F(FilterPageTest, SavingOpensTheFileListOfTheCountAndTakesItsConditionsBack) {
  FilterPage* page = open(filtertest::taskbarQuery());
  ASSERT_TRUE(page);
  choose(page);
  page->bloc().add(app::FilterLabelChangedEvent{3});
  QCoreApplication::processEvents();
  click(page->view()->findChild<QWidget*>(QStringLiteral("filterSave")));
  EXPECT_TRUE(page->view()->searchingDialog());
  ASSERT_TRUE(repotest::waitFor([&] { return pushedFileList().has_value(); }));
  const auto json = *pushedFileList();
  const std::vector<FilterModel> label = {FilterModel("label", FilterValueModel("3"))};
  // The expected number is asked from the repository with the same label, property 50 and trade 1,
  // so the title check holds whatever files the small world contains.
  const std::int64_t count = app->fileRepository().getFileCount(label, std::nullopt, 50, 1);
  EXPECT_EQ(json.at("page_title"), "تعداد " + std::to_string(count) + " فایل پیدا شد");
  EXPECT_EQ(json.at("is_search"), true);
  EXPECT_EQ(json.at("requires_access_check"), true);
  // Only the label is among the conditions; here the trade and the property do not travel as
  // entries of this list, unlike in the list handed back for the map.
  EXPECT_EQ(json.at("filters").size(), 1u);
  EXPECT_FALSE(app::ModalRoute::top()) << "the searching dialog has gone";

  // The file list's "change filters" hands its conditions back to the page below it.
  ASSERT_TRUE(app::pageResultCallback());
  // Calls the slot as the file list would. The conditions handed back replace the page's own, so
  // the label chosen above is gone and one condition remains.
  app::pageResultCallback()(QVariant::fromValue(std::vector<FilterModel>{FilterModel("facilities", FilterValueModel("1"))}));
  EXPECT_FALSE(app::pageResultCallback()) << "the slot is emptied";
  ASSERT_EQ(page->bloc().state().filters.size(), 1u);
  EXPECT_EQ(pageValues(page->bloc().state().filters[0]), "facilities=1..∅");
}

TEST_F(FilterPageTest, APageGoneWhileCountingOpensNothing) {
  FilterPage* page = open(filtertest::taskbarQuery());
  ASSERT_TRUE(page);
  choose(page);
  QPointer<app::ModalRoute> searching;
  // Counted before the save, so the wait below can tell when the work started by this page has
  // ended, even if other coroutines are still running.
  const int running = app::ownedCoroutinesRunning();
  click(page->view()->findChild<QWidget*>(QStringLiteral("filterSave")));
  // Kept in a guarded pointer, as the dialog may be deleted while the test still waits for it.
  searching = page->view()->searchingDialog();
  ASSERT_TRUE(searching);
  pages->pop();
  // Deferred deletes are not sure to run in an ordinary processEvents() call, so they are sent by
  // hand: the page must really be gone before the count answers.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(repotest::waitFor([&] { return searching.isNull() || searching->isClosing(); }));
  // The count's answer has come and found its page gone.
  EXPECT_TRUE(repotest::waitFor([&] { return app::ownedCoroutinesRunning() <= running; }));
  // Checked only once the coroutine has ended; any earlier, an empty result would merely mean the
  // count had not answered yet.
  EXPECT_FALSE(pushedFileList());
}

}  // namespace
