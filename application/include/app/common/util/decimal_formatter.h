#pragma once

#include <QString>

#include <string>

#include "app/common/common_export.h"

namespace localdb {
struct FormInput;
}

namespace app {

// The state of a text field: its text, the selection (-1 when no caret is set) and the
// composing range of the input method (-1 when empty).
struct FOLVAN_APP_EXPORT TextEditingValue {
  QString text;
  int selectionBase = -1;
  int selectionExtent = -1;
  int composingBase = -1;
  int composingExtent = -1;

  static TextEditingValue collapsedAt(const QString& text, int caret) {
    return TextEditingValue{text, caret, caret, -1, -1};
  }
  bool operator==(const TextEditingValue&) const = default;
};

// Groups the thousands of an amount with "," while it is typed.
class FOLVAN_APP_EXPORT DecimalFormatter {
 public:
  static TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                           const TextEditingValue& newValue);
};

}  // namespace app

#include <functional>

namespace app {

// An input formatter: given the value before and after an edit, the value to show.
using InputFormatter = std::function<TextEditingValue(const TextEditingValue& oldValue,
                                                      const TextEditingValue& newValue)>;

// What a typed field accepts: the one check that both the form's fields and the editor's state
// holder apply, so that what a field shows is what is stored and sent.
enum class TypedRule {
  text,     // anything, up to the field's length
  digits,   // ASCII digits only
  amount,   // money: digits, shown grouped with "," (the commas count towards the length)
  size,     // an area: digits with at most one decimal point, never negative
  mobile,   // a mobile number in the country's form, 09 and nine digits; a beginning of one while typed
};

// The outcome of one check: what the field shows and what is stored, or why it was refused.
struct FOLVAN_APP_EXPORT TypedCheck {
  QString shown;
  std::string stored;
  QString refusal;  // empty when accepted; otherwise the message shown under the field
  bool accepted() const { return refusal.isEmpty(); }
};

class FOLVAN_APP_EXPORT TypedInput {
 public:
  // The rule of a form input, by its group and key.
  static TypedRule ruleOf(const localdb::FormInput& input);

  // Checks a typed or pasted text; `maxLength` counts what the field shows (0 or less: no limit).
  // Persian and Arabic-Indic digits become ASCII first; a pasted mobile loses its blanks, dashes,
  // brackets and country code. A value that does not fit is refused, never cut.
  static TypedCheck check(TypedRule rule, const QString& typed, int maxLength);

  // A whole mobile number: 09 and nine more ASCII digits.
  static bool isMobile(const std::string& digits);

  static const QString kDigitsOnly;      // letters, signs or other characters in a number
  static const QString kSizeOnly;        // the same for an area, which may hold one decimal point
  static const QString kTooLong;         // %1: the field's length
  static const QString kMobileForm;      // not the beginning of a mobile number
  static const QString kMobileIncomplete;
};

}  // namespace app
