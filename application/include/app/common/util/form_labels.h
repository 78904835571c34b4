#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

#include "app/common/common_export.h"

namespace app {

// One entry of a form's choice list: what is stored (a whole number in ASCII digits) and what
// the list shows.
struct FormOption {
  QString value;
  QString label;
};

// The phrases the file editor and the filter editor show for money and for the counted
// choices of a property (rooms, units on a floor, floors), and their choice lists.
class FOLVAN_APP_EXPORT FormLabels {
 public:
  // Persian words for n ≥ 1, read in groups of three digits; only the lowest eighteen digits
  // are spoken. Empty for 0 and below.
  static QString numberWords(std::int64_t n);
  // The amount of a money text in words followed by " تومان"; commas and Persian digits are
  // accepted. Empty for an empty text or one that is not a whole number.
  static QString amountWords(const QString& text);

  static QString roomLabel(std::int64_t rooms);
  static QString unitLabel(std::int64_t units);
  static QString floorLabel(std::int64_t floor);
  static QString floorAllLabel(std::int64_t floors);
  // How old a building of that age is: "نوساز", "یکسال ساخت", "<words> سال ساخت".
  static QString ageText(std::int64_t age);
  // A build year with the building's age in `currentYear`; the age is held between 0 and 40.
  static QString buildYearLabel(std::int64_t year, std::int64_t currentYear);

  static QVector<FormOption> roomOptions();
  static QVector<FormOption> unitOptions();
  static QVector<FormOption> floorOptions();
  static QVector<FormOption> floorAllOptions();
  // The current year and the forty before it, newest first.
  static QVector<FormOption> buildYearOptions(std::int64_t currentYear);
};

}  // namespace app
