/*
 * Pins down the exact text and yes/no answers of static helpers for digits, amounts, code names,
 * file paths and number formatting. Most tests walk a table of inputs and expected results, and
 * stream the input into the failure message so the failing row can be told apart. The checks are
 * EXPECT ones, so a wrong row does not stop the rows after it. The tests share no state and can
 * run in any order.
 */
#include "local_database/util/util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace localdb {
namespace {

// Row type for the text-to-text tables; tests that need other columns declare their own Case.
struct TextCase {
  std::string input;
  std::string expected;
};

TEST(UtilFixNumbers, MapsPersianAndArabicIndicDigitsOnly) {
  // The two digit sets are different code points even where they look alike, so each has its own
  // full 0-9 row.
  const TextCase cases[] = {
      {"۱۲۳", "123"},
      {"١٢٣", "123"},
      {"۱۲۳٤٥", "12345"},                      // Persian 1-3, Arabic-Indic 4-5
      {"۰۱۲۳۴۵۶۷۸۹", "0123456789"},
      {"٠١٢٣٤٥٦٧٨٩", "0123456789"},
      {"١٤٠٢/٠٧/٠٥", "1402/07/05"},            // a Jalali date typed in Arabic-Indic digits
      {"قیمت ۲۵ میلیون", "قیمت 25 میلیون"},      // letters and blanks stay
      {"۳٫۵", "3٫5"},                          // the Arabic decimal separator stays
      {"abc 123", "abc 123"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Util::fixNumbers(c.input), c.expected) << c.input;
}

TEST(UtilPutComma, GroupsIntegerDigitsKeepingSignAndFraction) {
  EXPECT_EQ(Util::putComma(0), "0");
  EXPECT_EQ(Util::putComma(1000000), "1,000,000");
  EXPECT_EQ(Util::putComma(-5), "");  // a negative number is ignored, no text given
  // The text answers in place of a negative number, just as it does below for an absent one.
  EXPECT_EQ(Util::putComma(-5, "77"), "77");
  // The sign is not counted as a digit: "-123" has three digits and gets no comma. Digits after
  // the point are never grouped.
  const TextCase cases[] = {
      {"12", "12"},
      {"123", "123"},
      {"1234", "1,234"},
      {"1234567", "1,234,567"},
      {"-1234.5", "-1,234.5"},
      {"+1234567.125", "+1,234,567.125"},
      {"-123", "-123"},
      {"1,234", "1,234"},  // already grouped: unchanged
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Util::putComma(std::nullopt, c.input), c.expected) << c.input;
}

TEST(UtilCurrency, ShortensByDigitCountAndDividesExactly) {
  // The digit count picks the divisor before any rounding: "999999999" has nine digits, so it is
  // divided by a million, and 999.999999 rounds to 1000 without moving up a unit. Leading zeros
  // count too: "0001500" is seven digits, and 0.0015 rounds to 0, while "001500" is six and gives
  // 1.5.
  const TextCase base[] = {
      {"99", "99"},          {"500", "500"},        {"1000", "1"},        {"1500", "1.5"},
      {"10500", "10.5"},     {"11500", "11.5"},     {"12345", "12.35"},   {"100000", "100"},
      {"2500000", "2.5"},    {"10500000", "10.5"},  {"999999999", "1000"}, {"1000000000", "1"},
      {"12345678901", "12.35"}, {"-1500", "-1.5"},  {"-1000000", "-1"},    {"+2500", "2.5"},
      {"1004", "1"},  // rounds to whole: no trailing point
      {"0001500", "0"}, {"001500", "1.5"},
  };
  for (const auto& c : base) EXPECT_EQ(Util::getBaseDigit(c.input), c.expected) << c.input;

  // Amounts under a thousand get no unit word but keep the blank that would precede it. "-150" is
  // four characters but three digits, so it stays in that group.
  const TextCase currency[] = {
      {"99", "99 "},
      {"1000", "1 هزار"},
      {"1500", "1.5 هزار"},
      {"2500000", "2.5 میلیون"},
      {"3000000000", "3 میلیارد"},
      {"-1500", "-1.5 هزار"},  // the sign does not push the amount into the next unit
      {"-150", "-150 "},
  };
  for (const auto& c : currency) EXPECT_EQ(Util::getCurrency(c.input), c.expected) << c.input;
}

TEST(UtilCurrency, RejectsTextThatIsNotAWholeNumber) {
  // Persian digits throw as well, so typed text has to go through fixNumbers before it gets here.
  for (const char* bad : {"", "-", "12a", "1.5", "۱۲۳۴", " 1234", "1,000"}) {
    EXPECT_THROW(Util::getBaseDigit(bad), std::invalid_argument) << bad;
    EXPECT_THROW(Util::getCurrency(bad), std::invalid_argument) << bad;
  }
}

TEST(UtilTolerance, PlusAndMinusTenPercentRoundedHalfAwayFromZero) {
  struct Case {
    std::string input, plus, minus;
  };
  // Commas and outer blanks are accepted, and unreadable text gives an empty result instead of an
  // exception. Plus and minus act on the magnitude: "-15" gives -16.5 and -13.5, which round to
  // -17 and -14.
  const Case cases[] = {
      {"15", "17", "14"},  // 16.5 and 13.5
      {"1,000", "1100", "900"},
      {" 200 ", "220", "180"},
      {"2500000", "2750000", "2250000"},
      {"-15", "-17", "-14"},
      {"12.5", "14", "11"},  // 13.75 and 11.25
      {"0", "0", "0"},
      {"", "", ""},
      {"abc", "", ""},
      {"0x10", "", ""},
      {"1e3", "", ""},
      {"NaN", "", ""},
      {"۱۵", "", ""},  // digits must have been normalised first
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Util::calculatePlusPercentOfValue(c.input), c.plus) << c.input;
    EXPECT_EQ(Util::calculateMinusPercentOfValue(c.input), c.minus) << c.input;
  }
  EXPECT_EQ(Util::trimCommaOfString("1,234,567"), "1234567");
  EXPECT_EQ(Util::trimCommaOfString("abc"), "abc");
}

TEST(UtilNames, TradeAndPropertyCodes) {
  struct Case {
    std::optional<std::int64_t> code;
    std::string expected;
  };
  // From 9 on, the expected name is a prefix followed by the name of the code minus 8: 9 pairs
  // with 1 and 16 with 8. For 17 there is no ninth name, so the prefix stands alone with its
  // trailing blank.
  const Case trades[] = {
      {std::nullopt, ""},
      {0, ""},
      {-3, ""},
      {1, "فروش"},
      {2, "اجاره"},
      {3, "مشارکت"},
      {4, "پیش فروش"},
      {5, "متقاضی خرید"},
      {6, "متقاضی اجاره"},
      {7, "متقاضی مشارکت"},
      {8, "متقاضی پیش خرید"},
      {9, "بایگانی فروش"},
      {16, "بایگانی متقاضی پیش خرید"},
      {17, "بایگانی "},
  };
  // The -1 only labels an absent code in the failure message; the call itself receives the empty
  // optional.
  for (const auto& c : trades) EXPECT_EQ(Util::getTradeName(c.code), c.expected) << c.code.value_or(-1);

  // 49 and 69 sit just outside the named codes and give an empty name.
  const Case properties[] = {
      {std::nullopt, ""}, {49, ""},         {50, "آپارتمان"}, {54, "دفترکار"},
      {55, "مغازه"},      {66, "زیر زمین"}, {68, "سوئیت"},    {69, ""},
  };
  for (const auto& c : properties) EXPECT_EQ(Util::getPropertyName(c.code), c.expected) << c.code.value_or(-1);
}

TEST(UtilIsFileImage, PicturesOnlyWhateverTheCase) {
  struct Case {
    std::string path;
    bool image;
  };
  // A query string after the extension does not hide it, and an extension on a directory name does
  // not count.
  const Case cases[] = {
      {"https://cdn.example/a/photo.jpg", true},
      {"/tmp/PHOTO.JPEG", true},
      {"a.png?token=x", true},
      {"a.webp", true},
      {"clip.mp4", false},
      {"clip.MP4", false},
      {"voice.aac", false},
      {"deed.pdf", false},
      {"ab", false},
      {"", false},
      {"dir.jpg/file", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Util::isFileImage(c.path), c.image) << c.path;
}

TEST(StringUtilIsNumeric, IntegersAndDecimalsOnly) {
  struct Case {
    std::string text;
    bool numeric;
  };
  // One digit on either side of the point is enough. Hex, exponents, NaN and Infinity are forms
  // strtod accepts, so a bare strtod check would fail these rows.
  const Case cases[] = {
      {"0", true},     {"-12", true},  {"+7", true},    {"3.25", true},   {".5", true},
      {"5.", true},    {" 42 ", true}, {"", false},     {" ", false},     {".", false},
      {"-", false},    {"0x1F", false}, {"1e5", false}, {"NaN", false},   {"Infinity", false},
      {"1.2.3", false}, {"12a", false}, {"۱۲", false},  {"1 2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(StringUtil::isNumeric(c.text), c.numeric) << c.text;

  // An absent string equals only another absent one; it differs from an empty string.
  EXPECT_TRUE(StringUtil::equals(std::nullopt, std::nullopt));
  EXPECT_FALSE(StringUtil::equals(std::string("a"), std::nullopt));
  EXPECT_FALSE(StringUtil::equals(std::nullopt, std::string("")));
  EXPECT_TRUE(StringUtil::equals(std::string("a"), std::string("a")));
}

TEST(DoubleUtilsToStringPretty, TwoDecimalsTrimmed) {
  struct Case {
    double value;
    std::string expected;
  };
  // 1.005 and 2.675 are stored slightly below their decimal form, so printf with two decimals
  // would give 1.00 and 2.67; the expected 1.01 and -2.68 need rounding on the decimal digits. The
  // tie 0.125 goes away from zero, and -0.001 loses its sign along with its digits.
  const Case cases[] = {
      {2.50, "2.5"},         {2.0, "2"},         {3.00, "3"},          {0.0, "0"},
      {10.0, "10"},          {0.25, "0.25"},     {0.125, "0.13"},      {-0.5, "-0.5"},
      {1234567.0, "1234567"}, {12.345, "12.35"}, {1.005, "1.01"},      {9.999, "10"},
      {-0.001, "0"},         {0.004, "0"},       {-2.675, "-2.68"},    {100.1, "100.1"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(doubleUtils::toStringPretty(c.value), c.expected) << c.value;
}

TEST(IntUtil2FormatNumber, PadsSingleDigits) {
  // Two is a minimum width: longer numbers are not cut.
  EXPECT_EQ(IntUtil2::formatNumber(0), "00");
  EXPECT_EQ(IntUtil2::formatNumber(7), "07");
  EXPECT_EQ(IntUtil2::formatNumber(10), "10");
  EXPECT_EQ(IntUtil2::formatNumber(123), "123");
}

}  // namespace
}  // namespace localdb
