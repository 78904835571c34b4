#pragma once

// Date texts of the pages: every moment is held as epoch milliseconds and shown as a
// Jalali date in the process's local time zone.

#include <QString>

#include <cstdint>
#include <optional>

namespace calendar {

class DateUtil {
 public:
  // yyyy/mm/dd of the local day, e.g. "1402/07/09"; with withHour, two spaces and
  // hh:mm follow. The empty text for no time.
  static QString getDate(std::optional<std::int64_t> time = std::nullopt, bool withHour = false);
  // hh:mm of the local time.
  static QString getTime(std::int64_t time);
  static std::int64_t getJalaliYear(std::int64_t time);
  // Epoch milliseconds of the start of the local Jalali day written year/month/day;
  // -1 when the text is not such a date.
  static std::int64_t getTimestamp(const QString& text);
  // Epoch milliseconds of the start of 1 Farvardin of the year, local time;
  // DateException for a year outside -61 .. 3177.
  static std::int64_t getTimestampByJalaliYear(std::int64_t year);
  // "0" in front of numbers below 10.
  static QString formatNumber(std::int64_t value);
};

}  // namespace calendar
