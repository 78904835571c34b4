#pragma once

#include <QString>

#include "app/common/common_export.h"

namespace app {

// Why the file editor page is open; the code travels in the page's open data.
enum class FilePageType { fileCreate, requestCreate, fileEdit, requestEdit, unknown };

// The kind of list a file-details page was opened from; travels by name.
enum class FileListPageType { filtered, folvan, match, search, channel, rentDue, unknown };

// The days of a visit, Saturday first.
enum class Day { saturday, sunday, monday, tuesday, wednesday, thursday, friday, unknown };

// The size of the circular loading spinner, in growing size.
enum class IndicatorSize { small, normal, big, humongous, giant };

// The kind of a toast.
enum class ToastStatus { success, error, message };

// Text forms: the enumeration's name, a dot and the value's name ("Day.monday").
FOLVAN_APP_EXPORT QString toString(FilePageType value);
FOLVAN_APP_EXPORT QString toString(FileListPageType value);
FOLVAN_APP_EXPORT QString toString(Day value);
FOLVAN_APP_EXPORT QString toString(IndicatorSize value);
FOLVAN_APP_EXPORT QString toString(ToastStatus value);

// The value's name alone, as route open data carry it ("rentDue").
FOLVAN_APP_EXPORT QString name(FileListPageType value);

// FilePageType codes: 0 to 3; unknown is -1 and any other code reads as unknown.
FOLVAN_APP_EXPORT int code(FilePageType value);
FOLVAN_APP_EXPORT FilePageType filePageTypeFromCode(int code);

// A missing or unrecognised name reads as unknown.
FOLVAN_APP_EXPORT FileListPageType fileListPageTypeFromName(const QString& name);

// Positions 1 to 7 (Saturday first) give the days; any other position gives unknown.
FOLVAN_APP_EXPORT Day dayFromPosition(int position);
// The day's bit in a visit's day set: Saturday 2, Sunday 4, ..., Friday 128; unknown 0.
FOLVAN_APP_EXPORT int dayBit(Day day);
// The day's Persian name; empty for unknown.
FOLVAN_APP_EXPORT QString dayText(Day day);
// True when the set holds all of the day's bits (never for unknown).
FOLVAN_APP_EXPORT bool dayInSet(Day day, int daySet);
// All seven days: 254, the starting value of a visit.
inline constexpr int kAllDays = 254;

// The spinner's side in logical pixels: 18, 25, 35, 55, then 85.
FOLVAN_APP_EXPORT int indicatorSide(IndicatorSize size);

}  // namespace app
