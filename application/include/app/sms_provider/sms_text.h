#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string>
#include <vector>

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
// turned into ASCII and blanks trimmed before the duplicate test; only mobile numbers (09 and
// nine digits), typed or taken from the phone book. Adding is linear in the numbers added.
class FOLVAN_APP_EXPORT SmsNumbers {
 public:
  static const QString& invalidMessage();  // "تلفن همراه وارد شده معتبر نمی باشد!"
  static QString normalise(const QString& number);
  static bool isMobile(const QString& normalised);

  // Phone-book numbers made ready to add: normalised, mobiles only, each once, in their order.
  // Touches nothing shared: runs on a worker thread.
  struct Gathered {
    QStringList numbers;
    int refused = 0;  // numbers that are no mobile (empty ones not counted)
  };
  static Gathered gather(const std::vector<std::string>& phoneBook);
  // The message for phone-book numbers left out; %1 their count.
  static QString refusedMessage(int refused);

  // A typed number goes to the front; nothing when it is already listed. A number that is no
  // mobile is refused with the message, and the list is unchanged.
  std::optional<QString> addTyped(const QString& typed);
  // A phone-book number goes to the end, unless listed already, empty or no mobile; false when
  // it was no mobile.
  bool addGathered(const QString& number);
  // Numbers from `gather` go to the end, those not listed yet.
  void addAll(const QStringList& gathered);
  void remove(const QString& number);
  void clear() {
    numbers_.clear();
    known_.clear();
  }
  const QStringList& all() const { return numbers_; }
  int size() const { return int(numbers_.size()); }

 private:
  QStringList numbers_;
  QSet<QString> known_;  // the same numbers, for the duplicate test
};

}  // namespace app
