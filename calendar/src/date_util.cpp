/*
 * Translates between epoch milliseconds and Jalali texts by way of local QDateTime values. Going
 * out, a moment becomes a local Jalali day that a formatter writes; coming back, a text is split
 * and parsed, checked by the Jalali constructor and turned into the start of that local day, so a
 * time of day is not carried over.
 */
#include "calendar/date_util.h"

#include "calendar/date.h"
#include "calendar/date_formatter.h"

#include <QDateTime>
#include <QStringList>

#include <limits>

namespace calendar {

namespace {

QDateTime localTime(std::int64_t time) { return QDateTime::fromMSecsSinceEpoch(time, Qt::LocalTime); }

// A whole decimal number: optional sign and ASCII digits, surrounding blanks allowed.
std::optional<std::int64_t> parseWholeNumber(const QString& text) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
    negative = t.at(i) == QLatin1Char('-');
    ++i;
  }
  // Empty text or a lone sign holds no number.
  if (i == t.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < t.size(); ++i) {
    const char16_t c = t.at(i).unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    // Tested before the multiplication, since signed overflow is undefined; a number too large for
    // 64 bits yields nothing instead.
    if (value > (std::numeric_limits<std::int64_t>::max() - (c - u'0')) / 10) return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  return negative ? -value : value;
}

}  // namespace

QString DateUtil::formatNumber(std::int64_t value) {
  const QString text = QString::number(static_cast<qlonglong>(value));
  return value < 10 ? QLatin1Char('0') + text : text;
}

QString DateUtil::getDate(std::optional<std::int64_t> time, bool withHour) {
  if (!time) return {};
  const QDateTime local = localTime(*time);
  const JalaliFormatter f = Jalali::fromDateTime(local).formatter();
  QString text = f.yyyy() + QLatin1Char('/') + f.mm() + QLatin1Char('/') + f.dd();
  if (withHour) text += QStringLiteral("  ") + getTime(*time);
  return text;
}

QString DateUtil::getTime(std::int64_t time) {
  const QTime clock = localTime(time).time();
  return formatNumber(clock.hour()) + QLatin1Char(':') + formatNumber(clock.minute());
}

std::int64_t DateUtil::getJalaliYear(std::int64_t time) { return Jalali::fromDateTime(localTime(time)).year(); }

std::int64_t DateUtil::getTimestamp(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('/'));
  if (parts.size() < 3) return -1;
  // Leading zeros are accepted, so 1402/07/09 and 1402/7/9 give the same moment.
  const auto year = parseWholeNumber(parts.at(0));
  const auto month = parseWholeNumber(parts.at(1));
  const auto day = parseWholeNumber(parts.at(2));
  if (!year || !month || !day) return -1;
  try {
    // The constructor does the range checks: 1402/7/31 parses well but throws, which becomes -1.
    return Jalali(*year, *month, *day).toDateTime().toMSecsSinceEpoch();
  } catch (const DateException&) {
    return -1;
  }
}

std::int64_t DateUtil::getTimestampByJalaliYear(std::int64_t year) {
  return Jalali(year, 1, 1).toDateTime().toMSecsSinceEpoch();
}

}  // namespace calendar
