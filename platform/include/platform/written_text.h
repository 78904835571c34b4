#pragma once

#include <QString>

namespace platform {

// Texts written left to right (a path, a file name, a file pattern) set inside right-to-left
// text. Set there as they are, their slashes, dots, stars and brackets move to the other end of
// the run ("root/Documents/folvan/….png/", "تصاویر (png *.jpg … *.gif.*"); set as a
// left-to-right isolate (U+2066 … U+2069) they read as written, whatever stands around them.
inline constexpr char16_t kLeftToRightIsolate = 0x2066;
inline constexpr char16_t kPopDirectionalIsolate = 0x2069;

// `text` as a left-to-right isolate.
QString asWritten(const QString& text);

// A path as the system writes it (its own separators), as a left-to-right isolate.
QString pathAsWritten(const QString& path);

// File dialog name filters ("تصاویر (*.png *.jpg)", several joined by ";;") as a dialog shows
// them: each filter's bracketed patterns as a left-to-right isolate. That isolate stays open to
// the filter's end, which closes it: a filter must end with its closing bracket for the dialog
// to read its patterns. A filter already marked is left as it is.
QString nameFiltersAsWritten(const QString& filters);

}  // namespace platform
