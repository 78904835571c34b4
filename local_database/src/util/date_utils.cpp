#include "local_database/util/date_utils.h"

#include "local_database/util/util.h"

#include <calendar/date_util.h>

#include <stdexcept>

namespace localdb {

namespace {

// The range of the platform's date type; beyond it a moment has no local date at all.
constexpr std::int64_t kMaxMillis = 8'640'000'000'000'000;

std::int64_t checkedMoment(std::int64_t millis) {
  if (millis > kMaxMillis || millis < -kMaxMillis) {
    throw std::out_of_range("moment outside the date range: " + std::to_string(millis));
  }
  return millis;
}

}  // namespace

std::string DateUtils::getDate(std::optional<std::int64_t> millis) {
  if (!millis) return {};
  return calendar::DateUtil::getDate(checkedMoment(*millis)).toStdString();
}

std::string DateUtils::getTime(std::optional<std::int64_t> millis) {
  if (!millis) return {};
  return calendar::DateUtil::getTime(checkedMoment(*millis)).toStdString();
}

std::string DateUtils::formatNumber(std::int64_t number) { return IntUtil2::formatNumber(number); }

}  // namespace localdb
