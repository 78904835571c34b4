/*
 * Checks how an amount is grouped by thousands while it is edited, first on the bare formatter and
 * then through a real line edit. The formatter tests hand over an old and a new edit value and
 * read the text, caret and composing range that come back. The widget tests share a fixture whose
 * field is already in amount mode and shown; simulated keys go into its line edit, and the field's
 * text, the caret and the reported changes are read afterwards. Switching amount mode off, or
 * setting the length limit before it, is covered on the same widget class.
 */
#include <QLineEdit>
#include <QTest>

#include "app/common/util/decimal_formatter.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/f_input_view.h"

#include <gtest/gtest.h>

namespace {

using app::DecimalFormatter;
using app::TextEditingValue;

TEST(DecimalFormatterEdits, GroupsAndCleansTheText) {
  const struct {
    const char* before;
    const char* after;
    const char* shown;
  } rows[] = {
      {"", "1", "1"},
      {"123,456", "1234567", "1,234,567"},
      {"0", "05", "5"},
      {"", "0", "0"},
      {"0", "00", "0"},
      {"00", "000", "0"},
      {"1,000", "1,00", "100"},
      {"12,345", "129,345", "129,345"},
      {"1", "", ""},
      {"", "\u06F1\u06F2\u06F3\u06F4", "1,234"},          // Persian digits
      {"", "\u0669\u0668\u0667\u0666\u0665", "98,765"},  // Arabic-Indic digits
  };
  // The caret goes in at 0 and 1, so a result caret at the end of a longer text was put there by
  // the formatter. For "1,000" cut to "1,00" the old comma is dropped and the digits 100 need
  // none.
  for (const auto& r : rows) {
    const TextEditingValue result = DecimalFormatter::formatEditUpdate(
        TextEditingValue::collapsedAt(QString::fromUtf8(r.before), 0),
        TextEditingValue::collapsedAt(QString::fromUtf8(r.after), 1));
    EXPECT_EQ(result.text, QString::fromUtf8(r.shown)) << r.after;
    if (result.text == QLatin1String("0")) {
      EXPECT_EQ(result.selectionBase, -1) << "no caret is set for a lone zero";
    } else {
      EXPECT_EQ(result.selectionBase, result.text.size()) << r.after;
      EXPECT_EQ(result.selectionExtent, result.text.size()) << r.after;
    }
    EXPECT_EQ(result.composingBase, -1);
  }
}

TEST(DecimalFormatterEdits, AMoveOfTheCaretKeepsTheValue) {
  // The two values differ in the caret alone. Were the text formatted again here, the caret would
  // jump from 2 back to 6 and could not be moved inside an amount.
  const TextEditingValue before = TextEditingValue::collapsedAt(QStringLiteral("12,345"), 6);
  const TextEditingValue after = TextEditingValue::collapsedAt(QStringLiteral("12,345"), 2);
  EXPECT_EQ(DecimalFormatter::formatEditUpdate(before, after), after);
}

class AmountFieldTest : public ::testing::Test {
 protected:
  // The field member is built before this runs, so the colours are filled in after its
  // construction but before it is shown.
  void SetUp() override {
    app::FColors::setColors();
    field.setAmount(true);
    field.resize(300, 50);
    field.show();
  }
  app::FInputView2 field{QStringLiteral("مبلغ")};
};

TEST_F(AmountFieldTest, TypingGroupsThousandsWithTheCaretAtTheEnd) {
  QStringList reported;
  field.setChangeAction([&](const QString& t) { reported << t; });
  QTest::keyClicks(field.lineEdit(), QStringLiteral("1234567"));
  EXPECT_EQ(field.text(), QStringLiteral("1,234,567"));
  // Seven digits and two commas put the end of the text at 9.
  EXPECT_EQ(field.lineEdit()->cursorPosition(), 9);
  EXPECT_EQ(reported.last(), QStringLiteral("1,234,567"));

  // Removing the 7 leaves "1,234,56", which is grouped anew, so both commas shift.
  QTest::keyClick(field.lineEdit(), Qt::Key_Backspace);
  EXPECT_EQ(field.text(), QStringLiteral("123,456"));
}

// A limit of 15 is of digits: the commas that group them do not take their room, so a
// thirteenth digit is kept (it was lost to the commas), and so is the fifteenth.
TEST_F(AmountFieldTest, TheLengthLimitCountsDigitsNotCommas) {
  // Thirteen digits need four commas, 17 characters in all, and fifteen digits make 19. A plain
  // limit of 15 characters would stop the typing earlier.
  field.setMaxLength(15);
  QTest::keyClicks(field.lineEdit(), QString(13, QLatin1Char('9')));
  EXPECT_EQ(field.text(), QStringLiteral("9,999,999,999,999"));
  QTest::keyClicks(field.lineEdit(), QStringLiteral("99"));
  EXPECT_EQ(field.text(), QStringLiteral("999,999,999,999,999"));
  // Set before amount mode, as the filter page does, the limit is the same.
  app::FInputView2 later{QStringLiteral("مبلغ")};
  later.setMaxLength(15);
  later.setAmount(true);
  EXPECT_EQ(later.lineEdit()->maxLength(), field.lineEdit()->maxLength());
  app::FInputView2 plain{QStringLiteral("متن")};
  // Outside amount mode the limit reaches the line edit unchanged, with no room added for commas.
  plain.setMaxLength(15);
  EXPECT_EQ(plain.lineEdit()->maxLength(), 15);
}

TEST_F(AmountFieldTest, ZerosCollapseToOneZero) {
  QTest::keyClicks(field.lineEdit(), QStringLiteral("000"));
  EXPECT_EQ(field.text(), QStringLiteral("0"));
  // The 5 lands behind the zero as "05", and the leading zero is dropped.
  QTest::keyClicks(field.lineEdit(), QStringLiteral("5"));
  EXPECT_EQ(field.text(), QStringLiteral("5"));
}

TEST_F(AmountFieldTest, AnEditInTheMiddleLeavesTheCaretAtTheEnd) {
  QTest::keyClicks(field.lineEdit(), QStringLiteral("12345"));
  ASSERT_EQ(field.text(), QStringLiteral("12,345"));
  // Position 2 lies between the 2 and the comma, so the 9 makes "129,345". The caret then stands
  // at 7, the end, and not at 3 behind the typed digit.
  field.lineEdit()->setCursorPosition(2);
  QTest::keyClicks(field.lineEdit(), QStringLiteral("9"));
  EXPECT_EQ(field.text(), QStringLiteral("129,345"));
  EXPECT_EQ(field.lineEdit()->cursorPosition(), 7);
}

TEST_F(AmountFieldTest, GivenFormattersAreIgnoredInAmountMode) {
  int calls = 0;
  // Appends an x and counts its runs, so a single call would show both in the text and in the
  // counter.
  field.setInputFormatters({[&](const TextEditingValue&, const TextEditingValue& v) {
    ++calls;
    return TextEditingValue::collapsedAt(v.text + QStringLiteral("x"), 0);
  }});
  QTest::keyClicks(field.lineEdit(), QStringLiteral("1000"));
  EXPECT_EQ(field.text(), QStringLiteral("1,000"));
  EXPECT_EQ(calls, 0);

  // The formatters given earlier were kept and work again without being set anew. One key gives
  // one call, so clearing the line edit from code runs none.
  field.setAmount(false);
  field.lineEdit()->clear();
  QTest::keyClicks(field.lineEdit(), QStringLiteral("1"));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(field.text(), QStringLiteral("1x"));
}

}  // namespace
