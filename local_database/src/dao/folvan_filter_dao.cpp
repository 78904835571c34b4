/*
 * Writes the Persian title of a binder from its filters. getTitle chooses by the filter key:
 * reference keys are looked up in their own tables, date keys become a range, a district list is
 * split and looked up, and other numeric values go to toggleOrInputTitle, which asks the form for
 * a toggle or an input. Text that fits none of these is returned unchanged. getChronologicalTitle
 * and getFilterTitle join the parts with spaces and differ in how they treat a record that is not
 * found.
 */
#include "local_database/dao/folvan_filter_dao.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "dao/reference_titles.h"
#include "local_database/dao/city_dao.h"
#include "local_database/dao/district_dao.h"
#include "local_database/dao/form_dao.h"
#include "local_database/dao/hashtag_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/util/date_utils.h"
#include "local_database/util/util.h"

namespace localdb {

namespace {

// Empty parts keep their space: "a", "" and "b" give two spaces between a and b.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ' ';
    out += parts[i];
  }
  return out;
}

bool isNumeric(const std::optional<std::string>& text) { return text && StringUtil::isNumeric(*text); }

// The text as an optionally signed decimal integer, or none.
std::optional<int64_t> toInteger(std::string_view text) {
  text = StringUtil::trimmed(text);
  std::string digits(text);
  if (digits.empty()) return std::nullopt;
  std::size_t start = (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
  if (start == digits.size()) return std::nullopt;
  for (std::size_t i = start; i < digits.size(); ++i) {
    if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
  }
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(digits.c_str(), &end, 10);
  if (errno == ERANGE) return std::nullopt;
  return static_cast<int64_t>(value);
}

double toReal(const std::string& text) { return std::strtod(std::string(StringUtil::trimmed(text)).c_str(), nullptr); }

// A date filter value: the Jalali date of an integer millisecond text, else the empty date.
std::string dateOf(const std::string& text) {
  auto millis = toInteger(text);
  if (!millis) return {};
  try {
    return DateUtils::getDate(*millis);
  } catch (const std::out_of_range&) {
    return {};  // beyond the calendar's range: written as no date, like any unreadable value
  }
}

// The whole-number text the amount forms read. A value written with a fraction is rounded
// to the nearest whole toman first.
std::string wholeText(const std::string& text, double value) {
  std::string_view plain = StringUtil::trimmed(text);
  // "+250" becomes "250", and an integer text stays as written, without the detour through a
  // double and its loss of digits. "1200.6" takes the path below and becomes "1201".
  if (toInteger(plain)) return std::string(plain[0] == '+' ? plain.substr(1) : plain);
  // The largest double has 309 digits before the point, so with sign and terminator it fits in
  // this buffer.
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", std::round(value));
  return buffer;
}

}  // namespace

FolvanFilterDao::FolvanFilterDao(FolvanDatabase& db, UserDao& userDao) : CollectionDao(db, userDao) {}

// A filter without a first value has an empty title and is not treated as missing. nullIfMissing
// matters for the hashtag, district, city and agent keys: when the record is not found, the result
// is none if it is set and an empty text if not.
std::optional<std::string> FolvanFilterDao::getTitle(const FolvanFilter& filter, int64_t tradeType,
                                                     bool nullIfMissing) const {
  if (!filter.value1) return std::string();
  const std::string& value1 = *filter.value1;
  const std::string key = filter.key.value_or("");
  const std::optional<std::string> missing = nullIfMissing ? std::nullopt : std::optional<std::string>("");

  if (key == "hashtag_ref") {
    auto hashtag = HashtagDao(database(), userDao()).findByServerId(value1);
    return hashtag ? hashtag->title.value_or("") : missing;
  }
  if (key == "district_ref") {
    auto district = DistrictDao(database(), userDao()).findByServerId(value1);
    return district ? district->title.value_or("") : missing;
  }
  if (key == "city_ref") {
    auto city = CityDao(database(), userDao()).findByServerId(value1);
    return city ? city->title.value_or("") : missing;
  }
  if (key == "agent_ref") {
    auto agent = userDao().findByServerId(value1, UserType::agent);
    return agent ? agent->fullName.value_or("") : missing;
  }
  if (key == "date" || key == "date.register") {
    std::vector<std::string> parts{"تاریخ"};
    const bool lower = isNumeric(filter.value1);
    const bool upper = isNumeric(filter.value2);
    if (lower && upper) {
      // Two numeric bounds read "between x and y", a single one "from x" or "to y". With neither,
      // the title is the bare word for date.
      parts.insert(parts.end(), {"بین", dateOf(value1), "و", dateOf(*filter.value2)});
    } else {
      if (lower) parts.insert(parts.end(), {"از", dateOf(value1)});
      if (upper) parts.insert(parts.end(), {"تا", dateOf(*filter.value2)});
    }
    return join(parts);
  }
  if (key == "district_array") {
    DistrictDao districts(database(), userDao());
    const std::string_view separator(reference_titles::kSeparator);
    std::vector<std::string> titles;
    std::size_t start = 0;
    while (start <= value1.size()) {
      std::size_t end = value1.find(separator, start);
      // Without a further separator the piece runs to the end of the text, and the next start lies
      // beyond it, which ends the loop. Empty pieces are skipped, and so are unknown districts,
      // even when nullIfMissing is set.
      if (end == std::string::npos) end = value1.size();
      if (end > start) {
        if (auto district = districts.findByServerId(value1.substr(start, end - start))) {
          titles.push_back(district->title.value_or(""));
        }
      }
      start = end + separator.size();
    }
    return join(titles);
  }
  if (StringUtil::isNumeric(value1)) return toggleOrInputTitle(filter, tradeType);
  return value1;
}

std::string FolvanFilterDao::toggleOrInputTitle(const FolvanFilter& filter, int64_t tradeType) const {
  // The caller must have made sure that value1 is present; getTitle does so before it calls.
  const std::string& value1 = *filter.value1;
  const std::string key = filter.key.value_or("");
  FormDao form(database());
  // Toggle keys are looked for in texts of up to four characters only; longer numbers go straight
  // to the inputs. The whole filter key, dots included, serves as the toggle's parent key.
  if (value1.size() <= 4) {
    if (auto toggle = form.findToggleByKeys(toInteger(value1).value_or(0), key)) {
      return toggle->title.value_or("");
    }
  }
  const std::size_t dot = key.find('.');
  if (dot == std::string::npos) return {};
  const std::size_t secondEnd = key.find('.', dot + 1);
  const std::string parentKey = key.substr(0, dot);
  // The first part of the key names the parent and the second the input; later parts are ignored.
  // "price.price_1" asks for input "price_1" under "price". A key without a dot has no input and
  // gives an empty title.
  const std::string inputKey =
      key.substr(dot + 1, secondEnd == std::string::npos ? std::string::npos : secondEnd - dot - 1);
  auto input = form.findInputByKeys(inputKey, parentKey);
  if (!input) return {};

  const double lower = toReal(value1);
  std::optional<double> upper;
  if (filter.value2 && !filter.value2->empty() && StringUtil::isNumeric(*filter.value2)) {
    upper = toReal(*filter.value2);
    // An upper value too large for a double is read as infinity; it is set to 0 and written as
    // such, so no infinity reaches the formatting.
    if (std::isinf(*upper)) upper = 0.0;
  }

  std::vector<std::string> parts{FormDao::getInputTitle(*input, tradeType)};
  if (upper) {
    if (input->currency) {
      const std::string upperText = *upper == 0.0 ? std::string("0") : wholeText(*filter.value2, *upper);
      parts.insert(parts.end(), {Util::getBaseDigit(wholeText(value1, lower)), "تا", Util::getCurrency(upperText)});
    } else {
      parts.insert(parts.end(), {doubleUtils::toStringPretty(lower), "تا", doubleUtils::toStringPretty(*upper)});
    }
  } else {
    // Without an upper bound, inputs of filter type 2 get the word for "from" before the amount;
    // others show the amount alone.
    if (input->filterType == 2) parts.push_back("از");
    parts.push_back(input->currency ? Util::getCurrency(wholeText(value1, lower)) : doubleUtils::toStringPretty(lower));
  }
  return join(parts);
}

// The binder's own name wins when it has one. Otherwise trade and property names come first, then
// the filters in their order; a filter whose record is gone adds an empty part instead of failing
// the title.
std::string FolvanFilterDao::getChronologicalTitle(const Folvan& folvan) const {
  if (folvan.name && !folvan.name->empty()) return *folvan.name;
  std::vector<std::string> parts{Util::getTradeName(folvan.tradeType), Util::getPropertyName(folvan.propertyType)};
  for (const auto& filter : folvan.filters) {
    parts.push_back(getTitle(filter, folvan.tradeType, false).value_or(""));
  }
  return join(parts);
}

// Stops at the first missing record and returns none, marking the caller's binder as broken. The
// mark is set on the object in memory; nothing is saved here.
std::optional<std::string> FolvanFilterDao::getFilterTitle(Folvan& folvan, bool nullIfMissing) const {
  std::vector<std::string> titles;
  for (const auto& filter : folvan.filters) {
    auto title = getTitle(filter, folvan.tradeType, nullIfMissing);
    if (!title) {
      folvan.broken = true;
      return std::nullopt;
    }
    titles.push_back(std::move(*title));
  }
  return join(titles);
}

}  // namespace localdb
