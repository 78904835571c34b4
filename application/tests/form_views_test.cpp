// The file editor's form views over a real editor state holder (a signed-in small world of the
// server double, a small form of our own): what typing, pasting and choosing send to the holder,
// and what the fields show of its state; day and night pictures into widget-shots/.

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/dialog/base_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/util/decimal_formatter.h"
#include "app/common/widget/f_auto_complete.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_text_field.h"
#include "app/common/widget/form_stepper_view.h"
#include "app/common/widget/form_toggle_view.h"
#include "app/file/create/form_card_view.h"
#include "app/file/create/file_bloc.h"
#include "app/file/create/form_input_view.h"
#include "common_typing.h"
#include "file_editor_test_bed.h"

#include <gtest/gtest.h>

namespace {

using app::FileBloc;
using app::FormCardView;
using app::FormInputView;
using app::FormToggleView;
using app::TextInputAction;
using localdb::FormInput;

// Builds a form input whose title and requestTitle differ, so a test can tell which of them a
// label uses. The length limit is 20 unless the test sets its own.
FormInput input(const std::string& group, const std::string& key, bool currency = false, std::int64_t type = 2) {
  FormInput in;
  in.parentKey = group;
  in.key = key;
  in.title = "عنوان " + key;
  in.requestTitle = "درخواست " + key;
  in.inputType = type;
  in.maxLength = 20;
  in.currency = currency;
  return in;
}

// Returned as a shared pointer because that is what a card's toggle list takes.
std::shared_ptr<localdb::FormToggle> toggle(const std::string& group, std::int64_t key, const char* title) {
  auto t = std::make_shared<localdb::FormToggle>();
  t->parentKey = group;
  t->key = key;
  t->title = title;
  return t;
}

// Builds a titled card without a counter. The toggles get the keys 100, 101, 102 and so on in the
// order of the titles, and the tests find chips by those keys.
localdb::FormCard toggleCard(const std::vector<const char*>& titles, const std::string& group = "feature") {
  localdb::FormCard card;
  card.title = "امکانات";
  std::int64_t key = 100;
  for (const char* title : titles) card.toggles.add(toggle(group, key++, title));
  return card;
}

// A card gets four chips per row when it has exactly four titles, none of them too long and less
// than 30 characters together. Twelve letters still pass and thirteen do not. For example
// 12+12+4+1 = 29 gives four, and one more letter gives three. The trade group gets four with six
// titles, five of them of thirteen letters.
TEST(FormCardLayout, ChipsPerRowFollowTheTitles) {
  const std::string t8(8, 'a'), t4(4, 'b'), t5(5, 'c'), t13(13, 'd'), t12(12, 'e'), t6(6, 'f');
  const struct {
    std::vector<std::string> titles;
    std::string group;
    int perRow;
  } rows[] = {
      {{t8, t4, t4, t5}, "feature", 4},
      {{t13, t4, t4, t5}, "feature", 3},          // one title too long
      {{t12, t12, t4, "bb"}, "feature", 3},       // 30 characters in all
      {{t12, t12, t4, "b"}, "feature", 4},        // 29
      {{t4, t4, t4}, "feature", 3},               // not four
      {{t4, t4, t4, t4, t4}, "feature", 3},
      {{t13, t13, t13, t13, t13, t6}, "trade", 4},  // the trade card
  };
  for (const auto& r : rows) {
    // These pointers borrow from the strings in the row, which outlive the card built from them.
    std::vector<const char*> titles;
    for (const auto& t : r.titles) titles.push_back(t.c_str());
    EXPECT_EQ(FormCardView::chipsPerRow(toggleCard(titles, r.group)), r.perRow) << r.titles.front() << " " << r.group;
  }
  localdb::FormCard untitled = toggleCard({"a", "b"});
  untitled.title = "";
  EXPECT_FALSE(FormCardView::isToggleCard(untitled)) << "no title, no counter: an input card";
  EXPECT_TRUE(FormCardView::isToggleCard(toggleCard({"a"})));
  // A title and a counter are enough for a toggle card, even with no toggles in it.
  localdb::FormCard counter;
  counter.title = "پارکینگ";
  counter.stepper.setTarget(localdb::FormInput{});
  EXPECT_TRUE(FormCardView::isToggleCard(counter));
}

TEST(FormToggleChip, AFixedChipIgnoresTapsAndTheOwnersNewValueWins) {
  auto option = toggle("feature", 7, "انباری");
  int taps = 0;
  // Both chips count into the same variable, so the final count of 1 also shows that the fixed
  // chip never called back.
  FormToggleView fixed(true, true, *option, [&] { ++taps; });
  fixed.resize(120, 40);
  QTest::mouseClick(&fixed, Qt::LeftButton, {}, QPoint(60, 20));
  EXPECT_EQ(taps, 0);
  EXPECT_TRUE(fixed.isChosen());

  FormToggleView chip(false, false, *option, [&] { ++taps; });
  chip.resize(120, 40);
  // The chip changes its own look on the tap, before its owner has answered.
  QTest::mouseClick(&chip, Qt::LeftButton, {}, QPoint(60, 20));
  EXPECT_TRUE(chip.isChosen());
  // Setting the value from outside overrides the tapped look and does not call back, as the count
  // stays at 1.
  chip.setChecked(false);  // the owner's rebuild
  EXPECT_FALSE(chip.isChosen());
  EXPECT_EQ(taps, 1);
}

// Each test starts with a new file in the holder, trade 1 and property type 50 chosen, and an
// empty event log. Views made through view() belong to the fixture and must be gone before the
// holder is.
class FormViewsTest : public fileeditor::FileEditorWorld {
 protected:
  void SetUp() override {
    // A fatal failure in the base only returns from the base's own SetUp. The macro ends this one
    // too, so nothing is built on a half-made world.
    ASSERT_NO_FATAL_FAILURE(FileEditorWorld::SetUp());
    bloc = app::makeBloc<FileBloc>(*app);
    bloc->add(app::FileInitialEvent{app::FileOpenModel::newFile(false).toJson()});
    // The trade and property are chosen only after the opening has finished.
    ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status != app::FileStatus::open; }));
    bloc->add(app::FileTradeSelectedEvent{1});
    bloc->add(app::FilePropertySelectedEvent{50});
    ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().propertyType == 50; }));
    // The events sent above are dropped, so a test counts just its own.
    log->events.clear();
  }
  void TearDown() override {
    while (app::ModalRoute::top()) app::ModalRoute::top()->pop();
    // The views refer to the holder, so they are destroyed first.
    views.clear();
    // Letting go of the holder need not destroy it at once. The QPointer turns null when the
    // object is really gone, and only then is the world beneath it taken down.
    QPointer<FileBloc> gone = bloc.get();
    bloc.reset();
    EXPECT_TRUE(repotest::waitFor([&] { return gone.isNull(); }));
    FileEditorWorld::TearDown();
  }

  // A view on the router's page, shown.
  FormInputView& view(const FormInput& in) {
    // The vector owns the view through a pointer, so the returned reference stays valid while more
    // views are added. Qt takes a deleted child off its parent, so the router does not delete it a
    // second time.
    auto* v = new FormInputView(*bloc, in, TextInputAction::done, router);
    v->setGeometry(10, 10, 400, 90);
    v->show();
    views.emplace_back(v);
    return *v;
  }
  // Counts the reports since the log was last cleared, which is how the tests tell one report from
  // several.
  int changes() const { return log->count("FileInputChangedEvent"); }
  // Reads the value from the holder, not from the field, so a test can compare the two.
  std::string stored(const FormInput& in) const { return bloc->inputValue(in); }

  app::BlocPtr<FileBloc> bloc;
  std::vector<std::unique_ptr<FormInputView>> views;
};

TEST_F(FormViewsTest, TypingIsReportedOncePerPauseInAsciiDigits) {
  // The currency flag is off for this input, yet the field still gives the amount in words, so the
  // words do not hang on that flag.
  const FormInput price = input("price", "price_2");
  FormInputView& v = view(input("price", "price_2"));
  QLineEdit* line = v.field()->lineEdit();
  line->setFocus();
  // The digits are typed in Persian, and the holder must receive 1234 in ASCII.
  app::testing::typeText(line, QStringLiteral("\u06F1\u06F2\u06F3\u06F4"));
  EXPECT_EQ(changes(), 0) << "nothing before the pause";
  ASSERT_TRUE(repotest::waitFor([&] { return changes() == 1; }));
  EXPECT_EQ(stored(price), "1234");
  EXPECT_EQ(v.priceWords(), QStringLiteral("یک هزار و دویست و سی و چهار تومان"));

  // The same value again sends nothing: a key and its deletion within one pause (after the
  // caret, as the focus selected the whole text).
  line->end(false);
  app::testing::typeText(line, QStringLiteral("5"));
  QTest::keyClick(line, Qt::Key_Backspace);
  // Waits three times the pause, so that a second report, if one were due, would be in the log by
  // now.
  QTest::qWait(FormInputView::debounceMs * 3);
  EXPECT_EQ(changes(), 1);
}

TEST_F(FormViewsTest, MoneyIsGroupedWhileTypedAndSentWithoutCommas) {
  const FormInput price = input("price", "price_1", true);
  FormInputView& v = view(price);
  QLineEdit* line = v.field()->lineEdit();
  line->setFocus();
  app::testing::typeText(line, QStringLiteral("1250000"));
  // The commas are put in as the keys arrive, so the text is checked without a wait.
  EXPECT_EQ(line->text(), QStringLiteral("1,250,000"));
  // The words are there before the holder has been told, so they follow the text in the field and
  // not the stored value.
  EXPECT_EQ(v.priceWords(), QStringLiteral("یک میلیون و دویست و پنجاه هزار تومان"));
  ASSERT_TRUE(repotest::waitFor([&] { return changes() == 1; }));
  // The holder keeps bare digits. The commas belong to the field alone.
  EXPECT_EQ(stored(price), "1250000");
  // A new state shows the stored value grouped, and no words for a field that is not a price.
  v.applyState();
  EXPECT_EQ(line->text(), QStringLiteral("1,250,000"));
  EXPECT_TRUE(view(input("meter", "home")).priceWords().isEmpty());
}

// Pasted and typed values in the price, area and mobile fields, with the form's limits (15 for
// money, commas counted; 6 for an area; 11 for a mobile): what the field shows is what is stored,
// and what does not fit or is no number is refused whole, with a message under the field.
TEST_F(FormViewsTest, WhatIsShownIsWhatIsStoredAndTheRestIsRefused) {
  using app::TypedInput;
  FormInput price = input("price", "price_1", true, 1);
  // The limit holds for digits, not for the text shown. Sixteen typed nines stop at fifteen, which
  // the field shows as nineteen characters with the commas.
  price.maxLength = 15;
  FormInput area = input("meter", "area", false, 1);
  area.maxLength = 6;
  FormInput mobile = input("customer", "mobile_1");
  mobile.maxLength = 11;
  // A paste is taken or refused as one piece, while typing is judged key by key. So a pasted text
  // with a letter in it leaves the field empty, but typing 12a keeps 12 and refuses the letter.
  enum How { pasted, typed };
  const struct {
    const FormInput* in;
    How how;
    QString entered;
    QString shown;
    std::string stored;
    // The message reflects the last key. Typing 5- ends with a refusal, while -5 in the area field
    // ends without one, because the accepted 5 came after the refused sign.
    QString refusal;  // empty: accepted
  } rows[] = {
      // The limit is of digits: thirteen digits (seventeen characters with their commas) fit.
      {&price, pasted, QStringLiteral("1,250,000,000,000"), QStringLiteral("1,250,000,000,000"), "1250000000000", {}},
      {&price, pasted, QStringLiteral("1250000000000"), QStringLiteral("1,250,000,000,000"), "1250000000000", {}},
      {&price, pasted, QString(16, QLatin1Char('1')), {}, "", TypedInput::kTooLong.arg(15)},
      {&price, pasted, QString(30, QLatin1Char('9')), {}, "", TypedInput::kTooLong.arg(15)},
      {&price, pasted, QStringLiteral("125,000,000,000"), QStringLiteral("125,000,000,000"), "125000000000", {}},
      {&price, pasted, QStringLiteral("125000000000"), QStringLiteral("125,000,000,000"), "125000000000", {}},
      {&price, pasted, QStringLiteral("۱۲۵٬۰۰۰"), QStringLiteral("125,000"), "125000", {}},
      {&price, pasted, QStringLiteral("-5"), {}, "", TypedInput::kDigitsOnly},
      {&price, pasted, QStringLiteral("12 میلیون"), {}, "", TypedInput::kDigitsOnly},
      {&price, typed, QStringLiteral("1250000"), QStringLiteral("1,250,000"), "1250000", {}},
      {&price, typed, QStringLiteral("12a"), QStringLiteral("12"), "12", TypedInput::kDigitsOnly},
      {&price, typed, QStringLiteral("5-"), QStringLiteral("5"), "5", TypedInput::kDigitsOnly},
      {&price, typed, QStringLiteral("0012"), QStringLiteral("12"), "12", {}},
      {&price, typed, QString(13, QLatin1Char('9')), QStringLiteral("9,999,999,999,999"), "9999999999999", {}},
      {&price, typed, QString(16, QLatin1Char('9')), QStringLiteral("999,999,999,999,999"), "999999999999999",
       TypedInput::kTooLong.arg(15)},
      {&area, pasted, QStringLiteral("-5"), {}, "", TypedInput::kSizeOnly},
      {&area, pasted, QStringLiteral("۸۵٫۵"), QStringLiteral("85.5"), "85.5", {}},
      {&area, pasted, QStringLiteral("1234567"), {}, "", TypedInput::kTooLong.arg(6)},
      {&area, pasted, QStringLiteral("12m"), {}, "", TypedInput::kSizeOnly},
      {&area, typed, QStringLiteral("120"), QStringLiteral("120"), "120", {}},
      {&area, typed, QStringLiteral("-5"), QStringLiteral("5"), "5", {}},
      {&area, typed, QStringLiteral("1.2."), QStringLiteral("1.2"), "1.2", TypedInput::kSizeOnly},
      {&mobile, pasted, QStringLiteral("0912abc3456"), {}, "", TypedInput::kDigitsOnly},
      {&mobile, pasted, QStringLiteral("+98 912-345-6789"), QStringLiteral("09123456789"), "09123456789", {}},
      {&mobile, pasted, QStringLiteral("x09123456789"), {}, "", TypedInput::kDigitsOnly},
      {&mobile, pasted, QStringLiteral("009123456789"), {}, "", TypedInput::kMobileForm},
      {&mobile, pasted, QStringLiteral("09123456789012"), {}, "", TypedInput::kMobileForm},
      {&mobile, typed, QStringLiteral("0912a"), QStringLiteral("0912"), "0912", TypedInput::kDigitsOnly},
      {&mobile, typed, QStringLiteral("1"), {}, "", TypedInput::kMobileForm},
      {&mobile, typed, QStringLiteral("۰۹۱۲"), QStringLiteral("0912"), "0912", {}},
  };
  for (const auto& r : rows) {
    const std::string trace = (r.how == pasted ? "pasted " : "typed ") + r.entered.toStdString();
    SCOPED_TRACE(trace);
    // The rows share three inputs and one holder, so the value left by an earlier row is emptied
    // before the new view reads it.
    bloc->add(app::FileInputChangedEvent{"", *r.in});
    FormInputView& v = view(*r.in);
    // Stops here if the field did not start empty, as old text would mix with what is entered
    // next.
    ASSERT_TRUE(v.text().isEmpty());
    QLineEdit* line = v.field()->lineEdit();
    line->setFocus();
    if (r.how == pasted) {
      // The paste goes through the real clipboard and Ctrl+V, so it takes the path of a user's
      // paste and not that of a direct setText.
      QApplication::clipboard()->setText(r.entered);
      line->selectAll();
      QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    } else {
      app::testing::typeText(line, r.entered);
    }
    EXPECT_EQ(line->text(), r.shown);
    EXPECT_EQ(v.refusal(), r.refusal);
    // Typed text reaches the holder only after the pause, so the stored value is waited for.
    ASSERT_TRUE(repotest::waitFor([&] { return stored(*r.in) == r.stored; })) << "stored " << stored(*r.in);
    // A new state shows the stored value as the field showed it.
    v.applyState();
    EXPECT_EQ(line->text(), r.shown);
    // Deletes this row's view, so the next row does not run with an older view on the same holder.
    views.pop_back();
  }
}

// The owner's name offers the contacts as it is typed; its length (10 here) holds the same way:
// a paste that does not fit is refused whole with the message under the field, never cut, and
// what the field shows is what is stored.
TEST_F(FormViewsTest, TheNameWithSuggestionsTakesAPasteWholeOrRefusesIt) {
  using app::TypedInput;
  FormInput name = input("customer", "name_family", false, 1);
  // Ten characters, counting the space and the non-joiner. The first name below has exactly ten
  // and the second has eleven.
  name.maxLength = 10;
  // The text in the field before each paste. It is selected when the paste comes, so a refusal
  // must also keep the selected text from being removed.
  const QString before = QStringLiteral("علی");
  const struct {
    const char* what;
    QString pasted;
    QString shown;  // what the field shows and the holder stores afterwards
    QString refusal;
  } rows[] = {
      {"as long as allowed", QStringLiteral("مینا تاجیک"), QStringLiteral("مینا تاجیک"), {}},
      {"one past it", QStringLiteral("علی رضاییان"), before, TypedInput::kTooLong.arg(10)},
      {"a long text", QString(300, QChar(0x0628)), before, TypedInput::kTooLong.arg(10)},
      {"two names with a non-joiner", QStringLiteral("می‌نا تاج"), QStringLiteral("می‌نا تاج"), {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Puts the starting name in the holder first, and the new view then shows it from there.
    bloc->add(app::FileInputChangedEvent{before.toStdString(), name});
    FormInputView& v = view(name);
    // The other tests reach the field through lineEdit() alone. The cast makes sure that this row
    // really runs on the field with suggestions.
    ASSERT_TRUE(qobject_cast<app::FAutoComplete*>(v.field())) << "the field that offers contacts";
    QLineEdit* line = v.field()->lineEdit();
    ASSERT_EQ(line->text(), before);
    line->setFocus();
    QApplication::clipboard()->setText(r.pasted);
    line->selectAll();
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(line->text(), r.shown);
    EXPECT_EQ(v.refusal(), r.refusal);
    ASSERT_TRUE(repotest::waitFor([&] { return stored(name) == r.shown.toStdString(); })) << "stored " << stored(name);
    views.pop_back();
  }
}

// A short number is no error while it is being typed, since each number is short at first. It is
// reported when Return ends the entry, and the message goes away as typing continues.
TEST_F(FormViewsTest, AnUnfinishedMobileIsSaidSoWhenTheFieldIsLeft) {
  const FormInput mobile = input("customer", "mobile_1");
  FormInputView& v = view(mobile);
  QLineEdit* line = v.field()->lineEdit();
  line->setFocus();
  app::testing::typeText(line, QStringLiteral("0912"));
  EXPECT_TRUE(v.refusal().isEmpty());
  QTest::keyClick(line, Qt::Key_Return);
  EXPECT_EQ(v.refusal(), app::TypedInput::kMobileIncomplete);
  // The seven digits join the four already there to make the eleven of a full mobile number.
  app::testing::typeText(line, QStringLiteral("3456789"));
  EXPECT_TRUE(v.refusal().isEmpty());
  ASSERT_TRUE(repotest::waitFor([&] { return stored(mobile) == "09123456789"; }));
}

TEST_F(FormViewsTest, APastedMobileIsCleanedAndSentAtOnce) {
  // The limit is the helper's 20 here, so the eleven digits come from the rule for mobiles and not
  // from the form's length.
  const FormInput mobile = input("customer", "mobile_1");
  FormInputView& v = view(mobile);
  // The kind is checked first, because the cleaning below belongs to mobile fields.
  ASSERT_EQ(v.kind(), FormInputView::Kind::mobile);
  QLineEdit* line = v.field()->lineEdit();
  // Spaces, dashes and the plus sign go, and a leading 98 or 0098 becomes 0. So +98 912-345-6789
  // turns into 09123456789, and Persian digits turn into ASCII ones.
  const struct {
    const char* pasted;
    const char* kept;
  } rows[] = {
      {"+98 912-345-6789", "09123456789"},
      {"989123456789", "09123456789"},
      {"00989123456789", "09123456789"},
      {"\u06F0\u06F9\u06F1\u06F2\u06F3\u06F4\u06F5\u06F6\u06F7\u06F8\u06F9", "09123456789"},
  };
  for (const auto& r : rows) {
    // Empties the holder and then the field, because one view serves all the rows.
    bloc->add(app::FileInputChangedEvent{"", mobile});
    v.applyState();
    ASSERT_TRUE(line->text().isEmpty());
    // The emptying above is itself an input change, so the log is cleared before the paste is
    // counted.
    log->events.clear();
    line->setFocus();
    QApplication::clipboard()->setText(QString::fromUtf8(r.pasted));
    line->selectAll();
    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(line->text(), QString::fromUtf8(r.kept)) << r.pasted;
    // Counted straight after the key press with no wait, so a report that came only after the
    // typing pause would fail here.
    EXPECT_EQ(changes(), 1) << "sent without waiting: " << r.pasted;
    EXPECT_EQ(stored(mobile), r.kept) << r.pasted;
  }
  // Deleting two characters at once goes through the same rule.
  log->events.clear();
  // Selects the last two of the eleven digits, which leaves nine. The shorter number is sent at
  // once, just as a paste is.
  line->setSelection(9, 2);
  QTest::keyClick(line, Qt::Key_Delete);
  EXPECT_EQ(changes(), 1);
  EXPECT_EQ(stored(mobile), "091234567");
}

TEST_F(FormViewsTest, ChoicesShowTheirPhrasesAndOptionsApply) {
  const FormInput room = input("info", "room");
  FormInputView& v = view(room);
  ASSERT_EQ(v.kind(), FormInputView::Kind::selection);
  // The text is a phrase made from the stored value, so it can be chosen but not typed.
  EXPECT_TRUE(v.field()->lineEdit()->isReadOnly());
  EXPECT_EQ(v.displayText("0"), QStringLiteral("بدون اتاق"));
  EXPECT_EQ(v.displayText("3"), QStringLiteral("3 اتاق"));
  EXPECT_EQ(view(input("info", "unit_one")).displayText("1"), QStringLiteral("تکواحدی"));
  EXPECT_EQ(view(input("info", "floor_one")).displayText("-1"), QStringLiteral("طبقه -1"));
  // A value that is no number has no phrase, and the field shows nothing instead of the raw text.
  EXPECT_EQ(view(input("info", "floor_one")).displayText("x"), QString());
  EXPECT_EQ(view(input("price", "price_2", true)).displayText("1250000"), QStringLiteral("1,250,000"));

  QTest::mouseClick(v.field()->lineEdit(), Qt::LeftButton);
  // The list is looked for under the window because the dialog is not a child of the field.
  ASSERT_TRUE(repotest::waitFor([&] { return window->findChild<QListWidget*>(QStringLiteral("formOptions")); }));
  auto* list = window->findChild<QListWidget*>(QStringLiteral("formOptions"));
  ASSERT_EQ(list->count(), 11);
  // The options start at 0, so the row at index 3 is also the value 3. The rectangle is in the
  // viewport's coordinates, and that is why the click goes to the viewport.
  const QRect row = list->visualItemRect(list->item(3));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
  // A choice is stored at once, without the pause that typing has.
  EXPECT_EQ(stored(room), "3");
  EXPECT_EQ(v.text(), QStringLiteral("3 اتاق"));
  // The dialog may take a moment to go, so the clear button is tried only after the list has gone.
  ASSERT_TRUE(repotest::waitFor([&] { return !window->findChild<QListWidget*>(QStringLiteral("formOptions")); }));

  // The clear button empties the field and the value.
  ASSERT_TRUE(v.clearButton()->isVisible());
  QTest::mouseClick(v.clearButton(), Qt::LeftButton);
  EXPECT_EQ(stored(room), "");
  EXPECT_TRUE(v.text().isEmpty());
  EXPECT_FALSE(v.clearButton()->isVisible());
}

TEST_F(FormViewsTest, TheDistrictClearButtonClearsThroughTheHolder) {
  // Taking the first district needs a list that is not empty, so the test stops here otherwise.
  ASSERT_FALSE(bloc->state().districts.empty());
  bloc->add(app::FileDistrictsSelectedEvent{std::vector<localdb::District>{bloc->state().districts.front()}});
  FormInputView& v = view(input("district", "title", false, 1));
  EXPECT_FALSE(v.text().isEmpty());
  // Drops the selection made above, so that the one event counted below comes from the button.
  log->events.clear();
  QTest::mouseClick(v.clearButton(), Qt::LeftButton);
  // Districts have an event of their own, and clearing sends it with nothing selected instead of
  // an empty input value.
  EXPECT_EQ(log->count("FileDistrictsSelectedEvent"), 1);
  EXPECT_TRUE(bloc->state().selectedDistricts.empty());
  // The field takes its text from the holder's state, so the emptied selection is applied before
  // the text is checked.
  v.applyState();
  EXPECT_TRUE(v.text().isEmpty());
}

TEST_F(FormViewsTest, LabelsFollowTheTradeAndDirectionsTheKey) {
  FormInputView& name = view(input("customer", "name_family", false, 1));
  // With the trade chosen in SetUp the label is the title. The helper's requestTitle has another
  // first word, so a mix-up would show.
  EXPECT_EQ(name.label(), QStringLiteral("عنوان name_family"));
  EXPECT_EQ(name.field()->lineEdit()->layoutDirection(), Qt::RightToLeft);
  FormInputView& address = view(input("location", "address", false, 1));
  EXPECT_EQ(address.field()->lineEdit()->layoutDirection(), Qt::RightToLeft);
  FormInputView& area = view(input("meter", "area", false, 3));
  // A size is written in digits and reads left to right, unlike the name and the address.
  EXPECT_EQ(area.field()->lineEdit()->layoutDirection(), Qt::LeftToRight);
}

TEST_F(FormViewsTest, ACheckedOptionShowsItsAttachmentsInABubble) {
  // The loan is the second title, so its key is 101, which is the number in the chip's object name
  // below.
  localdb::FormCard card = toggleCard({"آسانسور", "وام", "پارکینگ"});
  auto& loan = card.toggles[1];
  // Both inputs are attached before the view is built from the card.
  auto attached = [](const char* key, bool currency) {
    auto in = std::make_shared<FormInput>(input("price", key, currency));
    return in;
  };
  loan.attachedInputs.add(attached("loan_amount", true));
  loan.attachedInputs.add(attached("price_2", true));
  // This view is not in the fixture's list, so the test deletes it itself at the end.
  auto* view = new FormCardView(*bloc, card, router);
  view->setGeometry(0, 0, 600, 400);
  view->show();
  ASSERT_EQ(view->chips().size(), 3);
  // No option is checked yet, so no bubble is open even though one option has attachments.
  EXPECT_TRUE(view->bubbles().isEmpty());

  FormToggleView* chip = window->findChild<FormToggleView*>(QStringLiteral("formToggle_101"));
  ASSERT_TRUE(chip);
  QTest::mouseClick(chip, Qt::LeftButton);
  EXPECT_EQ(log->count("FileToggleChangeEvent"), 1);
  // The bubble follows the holder's new state, not the click itself, so it is waited for.
  ASSERT_TRUE(repotest::waitFor([&] { return view->bubbles().size() == 1; }));
  const auto inputs = view->bubbles().front()->findChildren<FormInputView*>();
  ASSERT_EQ(inputs.size(), 2);
  EXPECT_EQ(inputs[0]->height(), 100);
  auto* grid = view->bubbles().front()->findChild<QGridLayout*>(QStringLiteral("formAttachedInputs"));
  ASSERT_TRUE(grid);
  // Two attached inputs sit side by side, in two columns of a single row.
  EXPECT_EQ(grid->columnCount(), 2);
  EXPECT_EQ(grid->rowCount(), 1);

  // The chip is looked up again, so the test does not rely on the earlier pointer outliving the
  // change of state.
  chip = window->findChild<FormToggleView*>(QStringLiteral("formToggle_101"));
  QTest::mouseClick(chip, Qt::LeftButton);
  ASSERT_TRUE(repotest::waitFor([&] { return view->bubbles().isEmpty(); }));
  // Goes before TearDown releases the holder that the view refers to.
  delete view;
}

TEST_F(FormViewsTest, TheCardCounterWritesItsInput) {
  localdb::FormCard card;
  card.title = "پارکینگ";
  FormInput parking = input("info", "room");
  parking.title = "تعداد اتاق";
  card.stepper.setTarget(parking);
  // The view is a local, so it is destroyed at the end of the test body and before TearDown.
  FormCardView view(*bloc, card, router);
  view.show();
  ASSERT_TRUE(view.stepper());
  EXPECT_TRUE(view.chips().isEmpty());
  QTest::mouseClick(view.stepper()->plusButton(), Qt::LeftButton);
  // The input had no value, and the counter takes that as 0, so one plus stores 1 with no pause.
  EXPECT_EQ(stored(parking), "1");
  QTest::mouseClick(view.stepper()->minusButton(), Qt::LeftButton);
  // The second minus comes at 0 and sends nothing. That is why three clicks make two events and
  // the stored value stays 0.
  QTest::mouseClick(view.stepper()->minusButton(), Qt::LeftButton);
  EXPECT_EQ(stored(parking), "0");
  EXPECT_EQ(log->count("FileInputChangedEvent"), 2);
}

// The inputs of an offer, day and night.
class FormViewsShots : public FormViewsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FormViewsShots, InputsAndAnOptionDialog) {
  // The mode is set before setColors, so that the colours can follow it, and before any widget of
  // the page is built.
  app::FColors::nightMode = GetParam();
  app::FColors::setColors();
  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots");
  // mkpath also succeeds when the folder is already there, so the day and night runs can share it.
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString mode = GetParam() ? QStringLiteral("night") : QStringLiteral("day");
  // The values are stored before the fields exist, so the fields show them from the start.
  bloc->add(app::FileInputChangedEvent{"1250000", input("price", "price_2", true)});
  // "بدون اتاق": the count 0, in the field and checked in the picker.
  bloc->add(app::FileInputChangedEvent{"0", input("info", "room")});

  auto* page = new QWidget(router);
  page->setLayoutDirection(Qt::RightToLeft);
  // A plain widget paints no background of its own, so the palette colour needs this flag to show
  // in the picture.
  page->setAutoFillBackground(true);
  QPalette pal = page->palette();
  pal.setColor(QPalette::Window, app::FColors::primaryBackground);
  page->setPalette(pal);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(10);
  for (const FormInput& in : {input("customer", "name_family", false, 1), input("customer", "mobile_1"),
                              input("price", "price_2", true), input("info", "room"), input("meter", "area", false, 3)}) {
    column->addWidget(new FormInputView(*bloc, in, TextInputAction::next, page));
  }
  page->setGeometry(0, 0, 460, 520);
  page->show();
  // Lets the event loop run, so that layout and painting are done before the picture is taken.
  QTest::qWait(50);
  EXPECT_TRUE(page->grab().save(dir + QStringLiteral("/form_inputs_%1.png").arg(mode)));

  localdb::FormCard features = toggleCard({"آسانسور", "وام", "پارکینگ", "انباری", "بالکن"});
  features.toggles[1].attachedInputs.add(std::make_shared<FormInput>(input("price", "price_1", true)));
  features.toggles[1].attachedInputs.add(std::make_shared<FormInput>(input("price", "price_2", true)));
  // The second option is checked in the holder before its card is built, so the picture can show
  // the attached inputs.
  bloc->add(app::FileToggleChangeEvent{true, features.toggles[1]});
  FormInput parking = input("info", "parking");
  parking.title = "پارکینگ";
  features.stepper.setTarget(parking);
  auto* card = new FormCardView(*bloc, features, page);
  // The page is 460 wide with margins of 16 on both sides, which leaves 428 for the card.
  card->setFixedWidth(428);
  column->addWidget(card);
  // The page grows from 520 to 980, as the card is added below the five inputs.
  page->setGeometry(0, 0, 460, 980);
  QTest::qWait(50);
  EXPECT_TRUE(page->grab().save(dir + QStringLiteral("/form_card_%1.png").arg(mode)));

  // The object name is made of the input's group and key, and this one is the room count that was
  // set to 0 above.
  auto* floor = page->findChild<FormInputView*>(QStringLiteral("formInput_info_room"));
  ASSERT_TRUE(floor);
  floor->openChooser();
  QTest::qWait(50);
  // The picture is of the whole window, as the dialog lies outside the page.
  EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/form_option_dialog_%1.png").arg(mode)));
  // Closes the dialog before the page that opened it is deleted.
  app::ModalRoute::top()->pop();
  // Deletes the inputs and the card with it, as they are its children, while the holder is still
  // there.
  delete page;
}

// Names the two runs day and night, so a failure tells which mode it belongs to.
INSTANTIATE_TEST_SUITE_P(DayAndNight, FormViewsShots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
