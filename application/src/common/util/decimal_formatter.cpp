/*
 * Groups numbers with commas while they are typed, and checks form input against a rule chosen
 * from the input's group and key. Apart from free text, typed values first have their digits
 * normalised, then are stripped of separators where the rule allows them, and then tested. A check
 * yields the text to show and the text to store, or the reason for a refusal. It runs on
 * unfinished input too, so a mobile number that passes may still be incomplete; isMobile tests the
 * whole number.
 */
#include "app/common/util/decimal_formatter.h"

#include "local_database/entities/form_input.h"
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
    // For "1234567" the comma falls where 6 and 3 characters remain, giving "1,234,567". The test
    // on i keeps "123" from starting with a comma.
    if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char(',');
    out += digits.at(i);
  }
  return out;
}

}  // namespace

TextEditingValue DecimalFormatter::formatEditUpdate(const TextEditingValue& oldValue,
                                                    const TextEditingValue& newValue) {
  const QString t = normaliseDigits(newValue.text);
  // A run of zeros such as "000" collapses to one "0". The emptiness test is needed because an
  // empty text also has a zero count equal to its size.
  if (!t.isEmpty() && t.count(QLatin1Char('0')) == t.size()) {
    return TextEditingValue{QStringLiteral("0"), -1, -1, -1, -1};
  }
  // An edit that leaves grouped text unchanged is returned as it came, so merely moving the caret
  // does not throw it to the end.
  if (t == normaliseDigits(oldValue.text) && t.contains(QLatin1Char(','))) return newValue;
  QString d = t;
  d.remove(QLatin1Char(','));
  // One leading zero is dropped once something follows it, so typing 5 after "0" gives "5".
  if (t.size() > 1 && t.startsWith(QLatin1Char('0')) && !d.isEmpty()) d.remove(0, 1);
  const QString grouped = putComma(d);
  return TextEditingValue::collapsedAt(grouped, static_cast<int>(grouped.size()));
}

const QString TypedInput::kDigitsOnly = QStringLiteral("لطفا فقط عدد وارد نمایید.");
const QString TypedInput::kSizeOnly = QStringLiteral("لطفا فقط عدد وارد نمایید (با یک ممیز در صورت نیاز).");
// check fills %1 with the field's limit.
const QString TypedInput::kTooLong = QStringLiteral("این مقدار بیش از %1 نویسه است و در این فیلد جا نمی‌شود.");
const QString TypedInput::kMobileForm = QStringLiteral("شماره همراه باید با 09 شروع شود و 11 رقم باشد.");
const QString TypedInput::kMobileIncomplete = QStringLiteral("شماره همراه کامل نیست: 11 رقم با 09 در ابتدا.");

namespace {

constexpr int kTypedMobileDigits = 11;

// Empty text passes, which is what lets a number field be cleared under each of the rules that use
// this test.
bool typedAllDigits(const QString& text) {
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

TypedCheck typedRefused(QString why) { return TypedCheck{{}, {}, std::move(why)}; }

TypedCheck typedAccepted(const QString& shown, const QString& stored) {
  return TypedCheck{shown, stored.toStdString(), {}};
}

// A limit of zero or less means no limit.
bool typedFits(const QString& shown, int maxLength) { return maxLength <= 0 || shown.size() <= maxLength; }

// A pasted number as people write it: "+98 912-345 (6789)" is 09123456789.
QString typedMobileDigits(QString text) {
  static const QString separators = QStringLiteral(" -()\u00A0");
  for (const QChar c : separators) text.remove(c);
  // "+98" is rewritten at any length, but the forms without a plus only at full length: 4 + 10 =
  // 14 characters for "0098" and 2 + 10 = 12 for "98". A shorter number that merely begins with 98
  // is left alone.
  if (text.startsWith(QStringLiteral("+98"))) text = QStringLiteral("0") + text.mid(3);
  else if (text.size() == 14 && text.startsWith(QStringLiteral("0098"))) text = QStringLiteral("0") + text.mid(4);
  else if (text.size() == 12 && text.startsWith(QStringLiteral("98"))) text = QStringLiteral("0") + text.mid(2);
  return text;
}

}  // namespace

TypedRule TypedInput::ruleOf(const localdb::FormInput& input) {
  const std::string group = input.parentKey.value_or(std::string());
  const std::string key = input.key.value_or(std::string());
  // rfind with position 0 is a prefix test, so "mobile1" and "mobile2" both match. The order of
  // these tests matters: a currency input in the price group becomes an amount, and the other
  // price inputs become plain digits.
  if ((group == "customer" || group == "guard") && key.rfind("mobile", 0) == 0) return TypedRule::mobile;
  if (input.currency) return TypedRule::amount;
  if (group == "price" || (group == "code" && key == "manual")) return TypedRule::digits;
  if (group == "meter") return TypedRule::size;
  return TypedRule::text;
}

TypedCheck TypedInput::check(TypedRule rule, const QString& typed, int maxLength) {
  switch (rule) {
    case TypedRule::text:
      if (!typedFits(typed, maxLength)) return typedRefused(kTooLong.arg(maxLength));
      return typedAccepted(typed, typed);
    case TypedRule::digits: {
      const QString digits = normaliseDigits(typed);
      if (!typedAllDigits(digits)) return typedRefused(kDigitsOnly);
      if (!typedFits(digits, maxLength)) return typedRefused(kTooLong.arg(maxLength));
      return typedAccepted(digits, digits);
    }
    case TypedRule::amount: {
      QString digits = normaliseDigits(typed);
      digits.remove(QLatin1Char(','));
      digits.remove(QChar(0x066C));  // the Arabic thousands separator
      if (!typedAllDigits(digits)) return typedRefused(kDigitsOnly);
      // Leading zeros say nothing; a zero alone stays.
      qsizetype zeros = 0;
      while (zeros + 1 < digits.size() && digits.at(zeros) == QLatin1Char('0')) ++zeros;
      // "0050" becomes "50". For "000" the loop stops one short of the end, leaving "0".
      digits.remove(0, zeros);
      // The limit is of digits: the commas that group them take no room of it.
      if (!typedFits(digits, maxLength)) return typedRefused(kTooLong.arg(maxLength));
      // Only this rule shows and stores different texts: "1,500,000" on screen, "1500000" in the
      // store.
      const QString shown = putComma(digits);
      return typedAccepted(shown, digits);
    }
    case TypedRule::size: {
      QString number = normaliseDigits(typed);
      number.replace(QChar(0x066B), QLatin1Char('.'));  // the Arabic decimal separator
      const qsizetype point = number.indexOf(QLatin1Char('.'));
      const QString whole = point < 0 ? number : number.left(point);
      const QString fraction = point < 0 ? QString() : number.mid(point + 1);
      // The split is at the first point, so a second one lands in the fraction and is refused as a
      // non-digit. "12." passes with an empty fraction, while ".5" is refused because the point
      // comes first.
      if (!typedAllDigits(whole) || !typedAllDigits(fraction) || point == 0) return typedRefused(kSizeOnly);
      if (!typedFits(number, maxLength)) return typedRefused(kTooLong.arg(maxLength));
      return typedAccepted(number, number);
    }
    case TypedRule::mobile: {
      const QString digits = typedMobileDigits(normaliseDigits(typed));
      if (!typedAllDigits(digits)) return typedRefused(kDigitsOnly);
      // The country's form sets the length, whatever the form's own limit says.
      if (digits.size() > kTypedMobileDigits || (!digits.isEmpty() && digits.at(0) != QLatin1Char('0')) ||
          (digits.size() > 1 && digits.at(1) != QLatin1Char('9')))
        return typedRefused(kMobileForm);
      // Beginnings such as "0", "09" and "0912" are accepted so that the number can be typed; "08"
      // and "19" are refused at once.
      return typedAccepted(digits, digits);
    }
  }
  // Each case above returns, so this is reached only by a value that matches none of them.
  return typedRefused(kDigitsOnly);
}

bool TypedInput::isMobile(const std::string& digits) {
  // The length is tested first, so the first two characters exist when they are read. Digits must
  // already be ASCII, as nothing is normalised here.
  if (digits.size() != kTypedMobileDigits || digits[0] != '0' || digits[1] != '9') return false;
  for (const char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace app
