/*
 * Builds a request path piece by piece, checking the variable segments before they are appended. A
 * bad segment leaves the text as it was and records a refusal, so a chain of calls runs on to its
 * end.
 */
#include "api/path.h"

#include <QByteArray>

#include "local_database/util/util.h"

namespace api {

namespace {

std::string encoded(std::string_view value) {
  return QByteArray(value.data(), static_cast<qsizetype>(value.size())).toPercentEncoding().toStdString();
}

}  // namespace

Path& Path::add(const char* literal) {
  text_ += literal;
  return *this;
}

Path& Path::id(std::string_view id) {
  if (!localdb::Util::isServerId(id)) return refuse("id", id);
  text_ += encoded(id);
  return *this;
}

Path& Path::mobile(std::string_view mobile) {
  const std::string digits = localdb::Util::fixNumbers(mobile);
  if (digits.empty() || digits.size() > 32) return refuse("mobile", mobile);
  for (char c : digits) {
    // The test runs on the result of fixNumbers(), so what is appended is plain 0 to 9.
    if (c < '0' || c > '9') return refuse("mobile", mobile);
  }
  text_ += digits;
  return *this;
}

Path& Path::text(std::string_view text) {
  // Percent-encoding leaves dots as they are, so "." and ".." would stay path steps.
  if (text.empty() || text == "." || text == "..") return refuse("text", text);
  text_ += encoded(text);
  return *this;
}

Path& Path::refuse(std::string_view kind, std::string_view value) {
  // The first refusal is kept, and it gives the value's length instead of the value.
  if (refusal_.empty()) {
    refusal_ = "refused " + std::string(kind) + " segment of " + std::to_string(value.size()) +
               " bytes after \"" + text_ + "\"";
  }
  return *this;
}

}  // namespace api
