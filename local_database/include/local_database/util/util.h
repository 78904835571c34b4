#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace localdb {

// Numbers, trade and property codes and document paths as the user sees them.
// Texts are UTF-8. Stateless; safe from any thread.
class Util {
 public:
  // Persian (U+06F0..U+06F9) and Arabic-Indic (U+0660..U+0669) digits to ASCII digits;
  // every other character is kept. The one digit mapping of the whole program.
  static std::string fixNumbers(std::string_view text);

  // Groups the integer digits of `c` (when given and not negative) or else of `currency`
  // in threes with ","; a leading sign and any fraction or tail are kept as they are.
  static std::string putComma(std::optional<std::int64_t> c = std::nullopt, std::string_view currency = {});

  // The amount shortened to thousands, millions or billions by its number of digits, divided
  // exactly and written by doubleUtils::toStringPretty; fewer than four digits come back as given.
  // Throws std::invalid_argument unless the text is an optionally signed run of ASCII digits.
  static std::string getBaseDigit(std::string_view digits);

  // getBaseDigit, one blank and the unit word ("هزار", "میلیون", "میلیارد", or none below 1000).
  static std::string getCurrency(std::string_view digits);

  // The matching tolerance: the value plus or minus 10 %, rounded half away from zero;
  // commas are ignored; the empty text when the value is not a number.
  static std::string calculatePlusPercentOfValue(std::string_view value);
  static std::string calculateMinusPercentOfValue(std::string_view value);

  static std::string trimCommaOfString(std::string_view text);

  // Persian names of the trade (1..8, archived +8) and property (50..68) codes; empty when unknown.
  static std::string getTradeName(std::optional<std::int64_t> code);
  static std::string getPropertyName(std::optional<std::int64_t> code);

  // A server identifier: 1 to 64 of A-Z, a-z, 0-9, '_' and '-'. Only such an id can name its
  // record in a request path, so a record stored under any other could never be edited or
  // removed.
  static bool isServerId(std::string_view id);

  // The one list of what is a picture, by extension, for every layer: what the store takes as a
  // file's thumbnail and cover, what the pages show as a picture and the pickers offer. Lower
  // case, without the dot.
  static const std::vector<std::string_view>& pictureExtensions();
  // An extension (with or without its dot, any letter case) of that list.
  static bool isPictureExtension(std::string_view extension);
  // True when the path or address ends in a picture extension (any letter case); a query or
  // fragment after the path is ignored.
  static bool isFileImage(std::string_view path);
};

class StringUtil {
 public:
  // Plain equality where two absent texts are equal and an absent text equals no text.
  static bool equals(const std::optional<std::string>& a, const std::optional<std::string>& b);
  // An optionally signed decimal integer or decimal fraction, white space around allowed.
  static bool isNumeric(std::string_view text);
  // The text without the ASCII white space around it.
  static std::string_view trimmed(std::string_view text);
  // The whole text as an optionally signed ('+' or '-') decimal integer of ASCII digits that
  // fits 64 bits; none for anything else, white space included.
  static std::optional<std::int64_t> toInt(std::string_view text);
};

// Named as the rest of the program calls it.
class doubleUtils {
 public:
  // Two decimals, halves away from zero, then trailing zeros and a bare decimal point dropped:
  // 2.50 -> "2.5", 3.0 -> "3", 0.125 -> "0.13".
  static std::string toStringPretty(double value);
};

class IntUtil2 {
 public:
  // The same text as DateUtils::formatNumber: "07" for 7, "12" for 12.
  static std::string formatNumber(std::int64_t number);
};

}  // namespace localdb
