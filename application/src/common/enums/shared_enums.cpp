/*
 * Converts the shared enums to and from text, integer codes, day positions and bit masks. An
 * enumerator's integer value is its index into the name tables, so each table has to keep the
 * order of its enum. Conversions from outside numbers or names fall back to unknown, while the
 * name lookups rely on being given a declared enumerator.
 */
#include "app/common/enums/shared_enums.h"

#include <array>

namespace app {

namespace {

const std::array<const char*, 5> kFilePageTypeNames = {"fileCreate", "requestCreate", "fileEdit",
                                                       "requestEdit", "unknown"};
const std::array<const char*, 7> kFileListPageTypeNames = {"filtered", "folvan",  "match",  "search",
                                                           "channel",  "rentDue", "unknown"};
const std::array<const char*, 8> kDayNames = {"saturday", "sunday", "monday", "tuesday",
                                              "wednesday", "thursday", "friday", "unknown"};
const std::array<const char*, 5> kIndicatorSizeNames = {"small", "normal", "big", "humongous", "giant"};
const std::array<const char*, 3> kToastStatusNames = {"success", "error", "message"};

QString dotted(const char* enumName, const char* valueName) {
  return QLatin1String(enumName) + QLatin1Char('.') + QLatin1String(valueName);
}

}  // namespace

QString toString(FilePageType v) { return dotted("FilePageType", kFilePageTypeNames[static_cast<int>(v)]); }
QString toString(FileListPageType v) {
  return dotted("FileListPageType", kFileListPageTypeNames[static_cast<int>(v)]);
}
QString toString(Day v) { return dotted("Day", kDayNames[static_cast<int>(v)]); }
QString toString(IndicatorSize v) { return dotted("IndicatorSize", kIndicatorSizeNames[static_cast<int>(v)]); }
QString toString(ToastStatus v) { return dotted("ToastStatus", kToastStatusNames[static_cast<int>(v)]); }

QString name(FileListPageType v) { return QLatin1String(kFileListPageTypeNames[static_cast<int>(v)]); }

// The -1 lies outside the 0 to 3 that filePageTypeFromCode accepts, so unknown survives the trip
// there and back.
int code(FilePageType v) { return v == FilePageType::unknown ? -1 : static_cast<int>(v); }

FilePageType filePageTypeFromCode(int c) {
  return c >= 0 && c <= 3 ? static_cast<FilePageType>(c) : FilePageType::unknown;
}

// Searches the same table that name() reads, so a name it returned maps back to its value. The
// match is case-sensitive, and an empty string ends at unknown.
FileListPageType fileListPageTypeFromName(const QString& n) {
  for (int i = 0; i < static_cast<int>(kFileListPageTypeNames.size()); ++i) {
    if (n == QLatin1String(kFileListPageTypeNames[i])) return static_cast<FileListPageType>(i);
  }
  return FileListPageType::unknown;
}

// Positions count from 1: position 1 gives value 0, 7 gives value 6, and 0 or 8 gives unknown.
Day dayFromPosition(int position) {
  return position >= 1 && position <= 7 ? static_cast<Day>(position - 1) : Day::unknown;
}

// Shifting 2 instead of 1 leaves bit 0 unused, so the bit number equals the position
// dayFromPosition takes: value 0 gives 2, value 6 gives 128.
int dayBit(Day day) { return day == Day::unknown ? 0 : 2 << static_cast<int>(day); }

QString dayText(Day day) {
  static const std::array<QString, 7> texts = {
      QStringLiteral("شنبه"),     QStringLiteral("یک شنبه"),  QStringLiteral("دو شنبه"),
      QStringLiteral("سه شنبه"), QStringLiteral("چهار شنبه"), QStringLiteral("پنج شنبه"),
      QStringLiteral("جمعه")};
  // unknown has no entry among the seven texts, so it must be caught before the indexing.
  return day == Day::unknown ? QString() : texts[static_cast<int>(day)];
}

bool dayInSet(Day day, int daySet) {
  const int bit = dayBit(day);
  // Without the zero test unknown would belong to every set, since daySet & 0 equals 0. A set of 6
  // holds the days with bits 2 and 4.
  return bit != 0 && (daySet & bit) == bit;
}

int indicatorSide(IndicatorSize size) {
  static const std::array<int, 4> sides = {18, 25, 35, 55};
  const int position = static_cast<int>(size);
  return position < 4 ? sides[position] : 85;
}

}  // namespace app
