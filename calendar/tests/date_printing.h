#pragma once

#include "calendar/date.h"

#include <ostream>

// Readable failure messages for the date values.
namespace calendar {

inline void PrintTo(const Jalali& date, std::ostream* os) { *os << date.toString().toStdString(); }
inline void PrintTo(const Gregorian& date, std::ostream* os) { *os << date.toString().toStdString(); }

}  // namespace calendar
