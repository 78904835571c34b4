#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

#include "app/common/common_export.h"

namespace app {

// A placeholder of a template's text: stored as "[key]", shown to the user as "[label]". The
// texts leave the program with their keys; the server fills them in.
struct SmsPlaceholder {
  const char* key;
  const char* label;
};
FOLVAN_APP_EXPORT const std::array<SmsPlaceholder, 10>& smsPlaceholders();

// Exact replacements of the bracketed keys by their bracketed labels and back; everything else
// passes unchanged.
FOLVAN_APP_EXPORT QString convertPlaceholderKeyToLabel(QString text);
FOLVAN_APP_EXPORT QString convertPlaceholderLabelToKey(QString text);

// The edit dialog's line breaks, given the text and the cursor just after a typed line feed:
// every line feed becomes carriage return and line feed, and two breaks in a row get a blank
// between them (the server takes its lines in this form). The cursor stays right after the
// typed break.
struct FOLVAN_APP_EXPORT SmsEnterRewrite {
  QString text;
  int cursor = 0;
};
FOLVAN_APP_EXPORT SmsEnterRewrite handleEnterKey(const QString& text, int cursor);

// The recipients of a bulk message: each number once, with Persian and Arabic-Indic digits
// turned into ASCII and blanks trimmed before the duplicate test.
class FOLVAN_APP_EXPORT SmsNumbers {
 public:
  static const QString& invalidMessage();  // "تلفن همراه وارد شده معتبر نمی باشد!"
  static QString normalise(const QString& number);
  static bool isMobile(const QString& normalised);

  // A typed number goes to the front; nothing when it is already listed. A number that is no
  // mobile is refused with the message, and the list is unchanged.
  std::optional<QString> addTyped(const QString& typed);
  // A phone-book number goes to the end, unless listed already or empty.
  void addGathered(const QString& number);
  void remove(const QString& number);
  void clear() { numbers_.clear(); }
  const QStringList& all() const { return numbers_; }
  int size() const { return int(numbers_.size()); }

 private:
  QStringList numbers_;
};

}  // namespace app
