/*
 * Converts bracketed placeholders in SMS text between keys and Persian labels, rewrites line
 * breaks while following the cursor, and keeps a list of mobile numbers without repeats. Both
 * conversions walk the same table, so they undo each other. In SmsNumbers, numbers_ holds the
 * order and known_ answers whether a number is already there; the methods here change the two
 * together. gather() touches neither: it filters a phone book into a separate result whose numbers
 * suit addAll().
 */
#include "app/sms_provider/sms_text.h"

#include "app/common/util/decimal_formatter.h"

#include "local_database/util/util.h"

namespace app {

const std::array<SmsPlaceholder, 10>& smsPlaceholders() {
  static const std::array<SmsPlaceholder, 10> table = {{
      {"gender", "آقا/خانم"},
      {"ownerName", "نام مالک"},
      {"tradeName", "نوع معامله"},
      {"realEstateName", "نام املاک"},
      {"fileCode", "کدفایل"},
      {"district", "محله"},
      {"price", "قیمت"},
      {"agentName", "نام مشاور"},
      {"agentPhone", "شماره همراه مشاور"},
      {"officeAddress", "آدرس دفتر املاک"},
  }};
  return table;
}

namespace {

QString bracketed(const char* word) { return QLatin1Char('[') + QString::fromUtf8(word) + QLatin1Char(']'); }

}  // namespace

QString convertPlaceholderKeyToLabel(QString text) {
  // The brackets are part of the match, so "[price]" is replaced while a bare "price" in the text
  // stays. No label equals a key, so an earlier replacement is not caught by a later one.
  for (const SmsPlaceholder& p : smsPlaceholders()) text.replace(bracketed(p.key), bracketed(p.label));
  return text;
}

QString convertPlaceholderLabelToKey(QString text) {
  for (const SmsPlaceholder& p : smsPlaceholders()) text.replace(bracketed(p.label), bracketed(p.key));
  return text;
}

// Returns the rewritten text with the cursor's new place. For "a\n\n" with the cursor at 3, step
// one gives "a\r\n\r\n" and 5, and step two gives "a\r\n \r\n" and 6. Running it again on that
// result changes nothing.
SmsEnterRewrite handleEnterKey(const QString& text, int cursor) {
  // Step one: lone line feeds become CR LF; the cursor follows the characters before it.
  QString crlf;
  crlf.reserve(text.size() + 8);
  int at = -1;
  for (int i = 0; i < text.size(); ++i) {
    if (i == cursor) at = int(crlf.size());
    const QChar c = text.at(i);
    if (c == QLatin1Char('\n') && (i == 0 || text.at(i - 1) != QLatin1Char('\r'))) crlf += QLatin1Char('\r');
    crlf += c;
  }
  // A cursor at the end, or outside the text, never matched an index above and is put at the end.
  if (at < 0) at = int(crlf.size());
  // Step two: a blank between two breaks in a row; one put before the cursor moves it on.
  QString out;
  out.reserve(crlf.size() + 8);
  int moved = at;
  for (int i = 0; i < crlf.size(); ++i) {
    out += crlf.at(i);
    const bool pair = crlf.at(i) == QLatin1Char('\n') && i >= 1 && crlf.at(i - 1) == QLatin1Char('\r') &&
                      i + 2 < crlf.size() && crlf.at(i + 1) == QLatin1Char('\r') && crlf.at(i + 2) == QLatin1Char('\n');
    if (pair) {
      out += QLatin1Char(' ');
      // The blank lands at index i + 1 of the CR LF text. With the cursor exactly there, between
      // the two breaks, it stays in front of the blank.
      if (i + 1 < at) ++moved;
    }
  }
  return {out, moved};
}

const QString& SmsNumbers::invalidMessage() {
  static const QString text = QStringLiteral("تلفن همراه وارد شده معتبر نمی باشد!");
  return text;
}

QString SmsNumbers::normalise(const QString& number) {
  return QString::fromStdString(localdb::Util::fixNumbers(number.toStdString())).trimmed();
}

bool SmsNumbers::isMobile(const QString& normalised) {
  // Exactly eleven characters: nothing before or after (no break, no header), never a long run.
  return normalised.size() == 11 && TypedInput::isMobile(normalised.toStdString());
}

// Blank entries are skipped without being counted; refused counts every invalid entry, repeats
// included. The first appearance of a valid number sets its place.
SmsNumbers::Gathered SmsNumbers::gather(const std::vector<std::string>& phoneBook) {
  Gathered out;
  QSet<QString> seen;
  seen.reserve(qsizetype(phoneBook.size()));
  out.numbers.reserve(qsizetype(phoneBook.size()));
  for (const std::string& raw : phoneBook) {
    const QString number = QString::fromStdString(localdb::Util::fixNumbers(raw)).trimmed();
    if (number.isEmpty()) continue;
    if (!isMobile(number)) {
      ++out.refused;
      continue;
    }
    if (!seen.contains(number)) {
      seen.insert(number);
      out.numbers.append(number);
    }
  }
  return out;
}

QString SmsNumbers::refusedMessage(int refused) {
  return QStringLiteral("%1 شماره از دفترچه تلفن معتبر نبود و اضافه نشد.").arg(refused);
}

// An empty result means accepted, which includes a number already listed; that one keeps its
// place. New typed numbers go to the front, while gathered ones go to the end.
std::optional<QString> SmsNumbers::addTyped(const QString& typed) {
  const QString number = normalise(typed);
  if (!isMobile(number)) return invalidMessage();
  if (!known_.contains(number)) {
    known_.insert(number);
    numbers_.prepend(number);
  }
  return std::nullopt;
}

bool SmsNumbers::addGathered(const QString& number) {
  const QString normalised = normalise(number);
  if (normalised.isEmpty()) return true;
  if (!isMobile(normalised)) return false;
  if (!known_.contains(normalised)) {
    known_.insert(normalised);
    numbers_.append(normalised);
  }
  return true;
}

// Expects numbers already normalised and checked, as gather() returns them; only repeats are
// filtered here.
void SmsNumbers::addAll(const QStringList& gathered) {
  for (const QString& number : gathered) {
    if (known_.contains(number)) continue;
    known_.insert(number);
    numbers_.append(number);
  }
}

// The number must be in its normalised form, since the lookup compares the exact string.
void SmsNumbers::remove(const QString& number) {
  if (known_.remove(number)) numbers_.removeAll(number);
}

}  // namespace app
