/*
 * Checks the Persian words and labels that FormLabels makes from numbers, and the option lists
 * built from the same labels. The amounts go in as text, so the table also covers separators,
 * Persian digits, blanks and text that is no number. The last test clicks a FormStepperView and
 * records what it reports to its callback.
 */
#include <QTest>
#include <QToolButton>

#include "app/common/util/form_labels.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/form_stepper_view.h"

#include <gtest/gtest.h>

namespace {

using app::FormLabels;

TEST(FormLabelsWords, MoneyTextsReadAsTomans) {
  // Text that is no whole number gives an empty string, not a partial reading. The row
  // 5000000000000000001 has nineteen digits and still fits in 64 bits. Its leading 5 is left out,
  // which leaves 1.
  const struct {
    const char* text;
    const char* words;
  } rows[] = {
      {"1250000", "یک میلیون و دویست و پنجاه هزار تومان"},
      {"1,250,000", "یک میلیون و دویست و پنجاه هزار تومان"},
      {"\u06F1\u06F2\u06F5\u06F0\u06F0\u06F0\u06F0", "یک میلیون و دویست و پنجاه هزار تومان"},
      {"0", "صفر تومان"},
      {" 7 ", "هفت تومان"},
      {"19", "نوزده تومان"},
      {"20", "بیست تومان"},
      {"115", "صد و پانزده تومان"},
      {"999", "نهصد و نود و نه تومان"},
      {"1001", "یک هزار و یک تومان"},
      {"2000000000", "دو میلیارد تومان"},
      {"1000000000000000", "یک کوادریلیون تومان"},
      // Digits above the eighteenth are not spoken.
      {"5000000000000000001", "یک تومان"},
      {"", ""},
      {"  ", ""},
      {"12a", ""},
      {"1.5", ""},
      {"99999999999999999999", ""},  // beyond 64 bits
  };
  // The source text is UTF-8, so both sides go through fromUtf8 before they are compared.
  for (const auto& r : rows) EXPECT_EQ(FormLabels::amountWords(QString::fromUtf8(r.text)), QString::fromUtf8(r.words)) << r.text;
}

TEST(FormLabelsCounts, LabelsOfRoomsUnitsFloorsAndYears) {
  EXPECT_EQ(FormLabels::roomLabel(0), QStringLiteral("بدون اتاق"));
  EXPECT_EQ(FormLabels::roomLabel(3), QStringLiteral("3 اتاق"));
  EXPECT_EQ(FormLabels::unitLabel(1), QStringLiteral("تکواحدی"));
  EXPECT_EQ(FormLabels::unitLabel(4), QStringLiteral("4 واحدی"));
  EXPECT_EQ(FormLabels::floorLabel(0), QStringLiteral("طبقه همکف"));
  EXPECT_EQ(FormLabels::floorLabel(-1), QStringLiteral("طبقه -1"));
  EXPECT_EQ(FormLabels::floorAllLabel(12), QStringLiteral("12 طبقه"));
  EXPECT_EQ(FormLabels::ageText(0), QStringLiteral("نوساز"));
  EXPECT_EQ(FormLabels::ageText(1), QStringLiteral("یکسال ساخت"));
  EXPECT_EQ(FormLabels::ageText(25), QStringLiteral("بیست و پنج سال ساخت"));
  EXPECT_EQ(FormLabels::buildYearLabel(1403, 1403), QStringLiteral("نوساز 1403"));
  EXPECT_EQ(FormLabels::buildYearLabel(1405, 1403), QStringLiteral("نوساز 1405"));  // the future is new
  EXPECT_EQ(FormLabels::buildYearLabel(1400, 1403), QStringLiteral("سه سال ساخت - 1400"));
  EXPECT_EQ(FormLabels::buildYearLabel(1358, 1403), QStringLiteral("چهل سال ساخت - 1358"));  // 45 years: held at 40
}

TEST(FormLabelsCounts, OptionListsInOrder) {
  const auto rooms = FormLabels::roomOptions();
  ASSERT_EQ(rooms.size(), 11);
  EXPECT_EQ(rooms.first().value, QStringLiteral("0"));
  EXPECT_EQ(rooms.last().label, QStringLiteral("10 اتاق"));
  const auto units = FormLabels::unitOptions();
  ASSERT_EQ(units.size(), 10);
  EXPECT_EQ(units.first().label, QStringLiteral("تکواحدی"));
  const auto floors = FormLabels::floorOptions();
  // Floors run from -2 to 40, which makes 43 entries and puts the ground floor, 0, at index 2.
  ASSERT_EQ(floors.size(), 43);
  EXPECT_EQ(floors.first().value, QStringLiteral("-2"));
  EXPECT_EQ(floors[2].label, QStringLiteral("طبقه همکف"));
  EXPECT_EQ(floors.last().value, QStringLiteral("40"));
  EXPECT_EQ(FormLabels::floorAllOptions().size(), 40);
  const auto years = FormLabels::buildYearOptions(1403);
  // The years go backwards from the given one through an age of 40: 1403 down to 1363 is 41
  // entries.
  ASSERT_EQ(years.size(), 41);
  EXPECT_EQ(years.first().label, QStringLiteral("نوساز 1403"));
  EXPECT_EQ(years[1].label, QStringLiteral("یکسال ساخت - 1402"));
  EXPECT_EQ(years.last().value, QStringLiteral("1363"));
  EXPECT_EQ(years.last().label, QStringLiteral("چهل سال ساخت - 1363"));
}

TEST(FormStepperViewTest, CountsDownToZeroAndUpWithoutLimit) {
  app::FColors::setColors();
  // Collects the values the stepper reports, in order, so a missing or an extra report shows.
  std::vector<std::int64_t> told;
  app::FormStepperView stepper(localdb::FormInput{}, QStringLiteral("پارکینگ"),
                               [&](std::int64_t v) { told.push_back(v); }, 0);
  stepper.show();
  QTest::mouseClick(stepper.minusButton(), Qt::LeftButton);
  EXPECT_TRUE(told.empty()) << "minus at 0 does nothing";
  EXPECT_EQ(stepper.value(), 0);
  QTest::mouseClick(stepper.plusButton(), Qt::LeftButton);
  QTest::mouseClick(stepper.plusButton(), Qt::LeftButton);
  QTest::mouseClick(stepper.minusButton(), Qt::LeftButton);
  // Two pluses and a minus from 0 report 1, 2, 1. The first minus, at 0, left no entry.
  EXPECT_EQ(told, (std::vector<std::int64_t>{1, 2, 1}));
  stepper.setValue(99);
  QTest::mouseClick(stepper.plusButton(), Qt::LeftButton);
  // Counting goes on from the value that was set, 99, and not from the last one clicked. Just the
  // last report is checked, so this says nothing about whether setValue itself reports.
  EXPECT_EQ(told.back(), 100);
}

}  // namespace
