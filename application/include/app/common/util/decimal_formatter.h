#pragma once

#include <QString>

#include "app/common/common_export.h"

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

}  // namespace app
