/*
 * Turns numbers into the Persian labels and option lists of a form. numberWords() cuts a number
 * into groups of three digits, words each through groupWords() and adds the scale; amountWords()
 * and ageText() build on it. The option builders pair a number's digits with its label, and the
 * build years are counted back from the current year passed in.
 */
#include "app/common/util/form_labels.h"

#include <QStringList>

#include <algorithm>

#include "local_database/util/util.h"

namespace app {

namespace {

// This table and the next two have no entry for zero, so the word for v sits at index v - 1.
const char* const kHundreds[] = {"صد", "دویست", "سیصد", "چهارصد", "پانصد", "ششصد", "هفتصد", "هشتصد", "نهصد"};
const char* const kBelowTwenty[] = {"یک",    "دو",    "سه",     "چهار",   "پنج",    "شش",   "هفت",
                                    "هشت",   "نه",    "ده",     "یازده",  "دوازده", "سیزده", "چهارده",
                                    "پانزده", "شانزده", "هفده", "هجده", "نوزده"};
const char* const kTens[] = {"ده", "بیست", "سی", "چهل", "پنجاه", "شصت", "هفتاد", "هشتاد", "نود"};
const char* const kScales[] = {"", "هزار", "میلیون", "میلیارد", "تریلیون", "کوادریلیون"};

const QString kAnd = QStringLiteral(" و ");

// 1..999 in words.
QString groupWords(int g) {
  QStringList parts;
  if (g / 100 > 0) parts << QString::fromUtf8(kHundreds[g / 100 - 1]);
  const int r = g % 100;
  // 1 to 19 have words of their own; from 20 on, tens and units are joined, so 342 reads as 300,
  // 40 and 2 linked by kAnd.
  if (r > 0 && r < 20) {
    parts << QString::fromUtf8(kBelowTwenty[r - 1]);
  } else if (r >= 20) {
    QString tens = QString::fromUtf8(kTens[r / 10 - 1]);
    if (r % 10 != 0) tens += kAnd + QString::fromUtf8(kBelowTwenty[r % 10 - 1]);
    parts << tens;
  }
  return parts.join(kAnd);
}

QVector<FormOption> range(std::int64_t from, std::int64_t to, QString (*label)(std::int64_t)) {
  QVector<FormOption> options;
  for (std::int64_t n = from; n <= to; ++n) options.push_back({QString::number(n), label(n)});
  return options;
}

}  // namespace

QString FormLabels::numberWords(std::int64_t n) {
  if (n <= 0) return {};
  QStringList groups;  // most significant first
  // Takes the lowest three digits per turn: 1250000 gives 0, 250 and 1, read as 1 million and 250
  // thousand. The limit of six keeps i inside kScales.
  for (int i = 0; i < 6 && n > 0; ++i, n /= 1000) {
    const int g = int(n % 1000);
    // A zero group has no words, and its scale must not appear either.
    if (g == 0) continue;
    QString text = groupWords(g);
    if (i > 0) text += QLatin1Char(' ') + QString::fromUtf8(kScales[i]);
    groups.prepend(text);
  }
  return groups.join(kAnd);
}

QString FormLabels::amountWords(const QString& text) {
  QString plain = text;
  plain.remove(QLatin1Char(','));
  const std::string digits = localdb::Util::fixNumbers(plain.toStdString());
  const QString trimmed = QString::fromStdString(digits).trimmed();
  if (trimmed.isEmpty()) return {};
  const auto n = localdb::StringUtil::toInt(trimmed.toStdString());
  if (!n) return {};
  // numberWords() returns nothing for zero, so zero gets its own words here.
  if (*n == 0) return QStringLiteral("صفر تومان");
  return numberWords(*n) + QStringLiteral(" تومان");
}

QString FormLabels::roomLabel(std::int64_t rooms) {
  return rooms == 0 ? QStringLiteral("بدون اتاق") : QString::number(rooms) + QStringLiteral(" اتاق");
}

QString FormLabels::unitLabel(std::int64_t units) {
  return units == 1 ? QStringLiteral("تکواحدی") : QString::number(units) + QStringLiteral(" واحدی");
}

QString FormLabels::floorLabel(std::int64_t floor) {
  return floor == 0 ? QStringLiteral("طبقه همکف") : QStringLiteral("طبقه ") + QString::number(floor);
}

QString FormLabels::floorAllLabel(std::int64_t floors) { return QString::number(floors) + QStringLiteral(" طبقه"); }

QString FormLabels::ageText(std::int64_t age) {
  if (age == 0) return QStringLiteral("نوساز");
  if (age == 1) return QStringLiteral("یکسال ساخت");
  return numberWords(age) + QStringLiteral(" سال ساخت");
}

QString FormLabels::buildYearLabel(std::int64_t year, std::int64_t currentYear) {
  // The age is held to 0..40: a year after the current one counts as new, and one 45 years back
  // reads as 40. With 1403 as the current year, 1400 gives the words for 3 years, then the year
  // itself.
  const std::int64_t age = std::clamp<std::int64_t>(currentYear - year, 0, 40);
  if (age == 0) return QStringLiteral("نوساز ") + QString::number(year);
  return ageText(age) + QStringLiteral(" - ") + QString::number(year);
}

QVector<FormOption> FormLabels::roomOptions() { return range(0, 10, &roomLabel); }
QVector<FormOption> FormLabels::unitOptions() { return range(1, 10, &unitLabel); }
QVector<FormOption> FormLabels::floorOptions() { return range(-2, 40, &floorLabel); }
QVector<FormOption> FormLabels::floorAllOptions() { return range(1, 40, &floorAllLabel); }

QVector<FormOption> FormLabels::buildYearOptions(std::int64_t currentYear) {
  QVector<FormOption> options;
  // Newest year first, 41 entries; the last age equals the upper clamp in buildYearLabel().
  for (std::int64_t age = 0; age <= 40; ++age) {
    const std::int64_t year = currentYear - age;
    options.push_back({QString::number(year), buildYearLabel(year, currentYear)});
  }
  return options;
}

}  // namespace app
