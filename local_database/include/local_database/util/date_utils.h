#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace localdb {

// Date and clock texts of moments given in milliseconds since the epoch, read in local time.
class DateUtils {
 public:
  // Jalali "yyyy/mm/dd", e.g. "1402/07/05"; empty for no moment.
  // Throws std::out_of_range beyond 8.64e15 ms either side of the epoch.
  static std::string getDate(std::optional<std::int64_t> millis);
  // "HH:mm" on the 24-hour clock; empty for no moment. Same range as getDate.
  static std::string getTime(std::optional<std::int64_t> millis);
  // "0" in front of numbers below 10 ("05"), the plain decimal otherwise.
  static std::string formatNumber(std::int64_t number);
};

}  // namespace localdb
