/*
 * Helpers for number text, amounts, Persian labels for numeric codes, image file names and simple
 * parsing. getBaseDigit and doubleUtils::toStringPretty both end in prettyDecimal and so share one
 * rounding rule, while the two percent functions share tolerance(). Parsing here knows ASCII
 * digits only, so text with Persian or Arabic-Indic digits must pass through fixNumbers first.
 * Several functions answer unusable input with an empty text or nullopt, but getBaseDigit and
 * getCurrency throw std::invalid_argument.
 */
#include "local_database/util/util.h"

#include <calendar/date_util.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace localdb {

namespace {

// Plain comparison also takes negative chars, as UTF-8 bytes can be, for which std::isdigit is
// undefined.
bool isAsciiDigit(char ch) { return ch >= '0' && ch <= '9'; }

bool isBlank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }

// The number of digits of an optionally signed run of ASCII digits; throws otherwise.
std::size_t checkedDigitCount(std::string_view text) {
  std::size_t start = 0;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) start = 1;
  // Refuses an empty text and a lone sign, which the loop would otherwise let through.
  bool ok = start < text.size();
  for (std::size_t i = start; ok && i < text.size(); ++i) ok = isAsciiDigit(text[i]);
  if (!ok) throw std::invalid_argument("not a whole number: " + std::string(text));
  return text.size() - start;
}

// Rounds the decimal number whole.fraction to two places, halves away from zero, and writes it
// without trailing zeros or a bare point; a result of zero carries no sign.
std::string prettyDecimal(bool negative, std::string whole, std::string fraction) {
  if (whole.empty()) whole = "0";
  // The third decimal alone decides, since later digits cannot move a value across the half. It
  // must be read before resize cuts it off.
  const bool roundUp = fraction.size() > 2 && fraction[2] >= '5';
  fraction.resize(2, '0');
  std::string digits = whole + fraction;
  if (roundUp) {
    // Carries the increment leftwards over nines. For 9.996 the digits 999 become 000, then a
    // leading 1 makes 1000, which splits into 10 and 00 and is written as 10.
    std::size_t i = digits.size();
    while (i > 0) {
      --i;
      if (digits[i] != '9') {
        ++digits[i];
        break;
      }
      digits[i] = '0';
      if (i == 0) digits.insert(digits.begin(), '1');
    }
  }
  whole = digits.substr(0, digits.size() - 2);
  // Drops leading zeros but leaves at least one digit, so 000 becomes 0; the min also covers
  // find_first_not_of returning npos.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
  fraction = digits.substr(digits.size() - 2);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string out = whole;
  if (!fraction.empty()) out += '.' + fraction;
  // Looks at the rounded text, so -0.001 gives 0 and not -0.
  if (negative && out.find_first_not_of("0.") != std::string::npos) out.insert(out.begin(), '-');
  return out;
}

// Multiplies by factor and rounds to a whole number: "1,000" with 1.1 gives "1100". Text that is
// not numeric gives an empty result.
std::string tolerance(std::string_view value, double factor) {
  const std::string plain(StringUtil::trimmed(Util::trimCommaOfString(value)));
  // strtod alone would also accept forms such as "1e5", "inf" or a number followed by letters.
  if (!StringUtil::isNumeric(plain)) return {};
  const double result = std::round(std::strtod(plain.c_str(), nullptr) * factor);
  if (!std::isfinite(result)) return {};
  if (result == 0) return "0";  // no "-0" for a small negative value
  // The largest finite double has 309 digits in fixed notation, so it fits.
  std::array<char, 400> buffer{};
  const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), result, std::chars_format::fixed).ptr;
  return std::string(buffer.data(), end);
}

}  // namespace

// Accepts 1 to 64 characters from ASCII letters, digits, '_' and '-'.
bool Util::isServerId(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::string Util::fixNumbers(std::string_view text) {
  // In UTF-8 the Persian digits are DB B0..DB B9 and the Arabic-Indic ones D9 A0..D9 A9;
  // a lead byte never appears inside another character, so a byte scan is exact.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A lead byte at the very end has no partner and is copied unchanged.
    if (i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (lead == 0xDB && next >= 0xB0 && next <= 0xB9) {
        out += static_cast<char>('0' + (next - 0xB0));
        // Skips the second byte of the pair, as two bytes become one digit.
        ++i;
        continue;
      }
      if (lead == 0xD9 && next >= 0xA0 && next <= 0xA9) {
        out += static_cast<char>('0' + (next - 0xA0));
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// A non-negative c takes precedence; when c is absent or negative, the currency text is grouped
// instead.
std::string Util::putComma(std::optional<std::int64_t> c, std::string_view currency) {
  // Passing nullopt makes the inner call take the text path, so the recursion is one level deep.
  if (c && *c >= 0) return putComma(std::nullopt, std::to_string(*c));
  if (currency.empty()) return {};
  std::size_t begin = 0;
  if (currency[0] == '-' || currency[0] == '+') begin = 1;
  std::size_t end = begin;
  while (end < currency.size() && isAsciiDigit(currency[end])) ++end;
  std::string out(currency.substr(0, begin));
  const std::size_t digits = end - begin;
  for (std::size_t i = 0; i < digits; ++i) {
    // Counts from the right: with 1234567 a comma goes in where six and three digits remain,
    // giving 1,234,567.
    if (i > 0 && (digits - i) % 3 == 0) out += ',';
    out += currency[begin + i];
  }
  // Grouping stops at the first non-digit and the rest is copied as it is, so 1234.5678 becomes
  // 1,234.5678.
  out += currency.substr(end);
  return out;
}

// Scales an amount to thousands, millions or billions by its digit count: 1250000 has seven
// digits, is split into 1 and 250000, and gives 1.25.
std::string Util::getBaseDigit(std::string_view digits) {
  const std::size_t count = checkedDigitCount(digits);
  // Short amounts are returned unchanged, a plus sign included; longer ones lose the plus.
  if (count < 4) return std::string(digits);
  const std::size_t power = count <= 6 ? 3 : count <= 9 ? 6 : 9;
  // Shifting the decimal point in the text divides exactly, whatever the length of the amount.
  const std::string plain(digits.substr(digits.size() - count));
  const std::size_t split = plain.size() - power;
  return prettyDecimal(digits[0] == '-', plain.substr(0, split), plain.substr(split));
}

std::string Util::getCurrency(std::string_view digits) {
  std::string out = getBaseDigit(digits) + ' ';
  const std::size_t count = checkedDigitCount(digits);
  // These limits must match the powers chosen in getBaseDigit, or the word would not fit the
  // number.
  if (count > 9) {
    out += "میلیارد";
  } else if (count > 6) {
    out += "میلیون";
  } else if (count > 3) {
    out += "هزار";
  }
  return out;
}

std::string Util::calculatePlusPercentOfValue(std::string_view value) { return tolerance(value, 1.1); }

std::string Util::calculateMinusPercentOfValue(std::string_view value) { return tolerance(value, 0.9); }

std::string Util::trimCommaOfString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch != ',') out += ch;
  }
  return out;
}

std::string Util::getTradeName(std::optional<std::int64_t> code) {
  if (!code) return {};
  static constexpr std::array<std::string_view, 8> names = {
      "فروش", "اجاره", "مشارکت", "پیش فروش",
      "متقاضی خرید", "متقاضی اجاره", "متقاضی مشارکت", "متقاضی پیش خرید"};
  std::int64_t kind = *code;
  std::string out;
  // Codes above 8 repeat the same names with a prefix: 12 becomes 4 and gives the fourth name
  // after it.
  if (kind > 8) {
    kind -= 8;
    out = "بایگانی ";
  }
  // Keeps the index inside the table; zero and negative codes leave the text empty.
  if (kind >= 1 && kind <= 8) out += names[static_cast<std::size_t>(kind - 1)];
  return out;
}

std::string Util::getPropertyName(std::optional<std::int64_t> code) {
  static constexpr std::array<std::string_view, 19> names = {
      "آپارتمان", "ویلا", "حیاط دار", "زمین", "دفترکار", "مغازه", "مستغلات",
      "کلنگی", "انبار", "هتل", "باغ", "دامداری", "مرغداری", "کارخانه",
      "کارگاه", "سوله", "زیر زمین", "سالن", "سوئیت"};
  // Codes 50 to 68 map to indexes 0 to 18, so a new name needs both the array size and the upper
  // bound raised.
  if (!code || *code < 50 || *code > 68) return {};
  return std::string(names[static_cast<std::size_t>(*code - 50)]);
}

const std::vector<std::string_view>& Util::pictureExtensions() {
  // Entries must be lower case and without a dot, because isPictureExtension compares them in that
  // form.
  static const std::vector<std::string_view> list = {"jpg", "jpeg", "png", "bmp", "gif", "heic", "heif", "webp"};
  return list;
}

bool Util::isPictureExtension(std::string_view extension) {
  // Drops one leading dot, so ".JPG" and "jpg" are both accepted.
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  std::string lower(extension);
  for (char& ch : lower) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  const auto& list = pictureExtensions();
  return !lower.empty() && std::find(list.begin(), list.end(), lower) != list.end();
}

bool Util::isFileImage(std::string_view path) {
  // Cuts a query or fragment first, as a dot or slash inside it would mislead the searches below.
  path = path.substr(0, path.find_first_of("?#"));
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "a.png/file" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return false;
  return isPictureExtension(path.substr(dot + 1));
}

// Two absent texts are equal, but an absent one differs from an empty one.
bool StringUtil::equals(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a == b; }

std::string_view StringUtil::trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  // The view still points into the caller's text, which must outlive it.
  return text;
}

std::optional<std::int64_t> StringUtil::toInt(std::string_view text) {
  // from_chars does not accept a leading plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, so "12a" and " 5" fail, as does a value that overflows 64
  // bits.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool StringUtil::isNumeric(std::string_view text) {
  text = StringUtil::trimmed(text);
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  std::size_t digits = 0;
  bool point = false;
  for (char ch : text) {
    if (isAsciiDigit(ch)) {
      ++digits;
    } else if (ch == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // Accepts "5." and ".5", but not a lone point or sign.
  return digits > 0;
}

std::string doubleUtils::toStringPretty(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  // The shortest decimal that reads back as `value` is rounded in decimal, so 12.345 gives
  // 12.35 as a user expects, not 12.34 from its binary neighbour.
  std::array<char, 400> buffer{};
  // The sign is passed separately to prettyDecimal, so the text holds only digits and perhaps a
  // point.
  const auto end =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value), std::chars_format::fixed).ptr;
  const std::string text(buffer.data(), end);
  const std::size_t point = text.find('.');
  // Whole values are written without a point, so the fraction is empty and 12.0 gives 12.
  if (point == std::string::npos) return prettyDecimal(value < 0, text, {});
  return prettyDecimal(value < 0, text.substr(0, point), text.substr(point + 1));
}

std::string IntUtil2::formatNumber(std::int64_t number) {
  return calendar::DateUtil::formatNumber(number).toStdString();
}

}  // namespace localdb
