#include "app/common/util/decimal_formatter.h"

#include "local_database/util/util.h"

namespace app {

namespace {

// Digits typed on a Persian keyboard group and parse like any other.
QString normaliseDigits(const QString& text) {
  return QString::fromStdString(localdb::Util::fixNumbers(text.toStdString()));
}

// A "," before every further group of three characters, counted from the right.
QString putComma(const QString& digits) {
  QString out;
  out.reserve(digits.size() + digits.size() / 3);
  const qsizetype n = digits.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char(',');
    out += digits.at(i);
  }
  return out;
}

}  // namespace

TextEditingValue DecimalFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                    const TextEditingValue& newValue) {
  const QString t = normaliseDigits(newValue.text);
  if (!t.isEmpty() && t.count(QLatin1Char('0')) == t.size()) {
    return TextEditingValue{QStringLiteral("0"), -1, -1, -1, -1};
  }
  if (t == normaliseDigits(oldValue.text) && t.contains(QLatin1Char(','))) return newValue;
  QString d = t;
  d.remove(QLatin1Char(','));
  if (t.size() > 1 && t.startsWith(QLatin1Char('0')) && !d.isEmpty()) d.remove(0, 1);
  const QString grouped = putComma(d);
  return TextEditingValue::collapsedAt(grouped, static_cast<int>(grouped.size()));
}

}  // namespace app
