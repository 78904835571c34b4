#pragma once

#include <string>
#include <string_view>

namespace api {

// The part of a request URL after the version prefix, built from pieces so that no outside
// text can change which resource a request reaches. Fixed pieces are literals written in the
// code; every piece that comes from a record or from the user goes through `id`, `mobile` or
// `text`, which percent-encode it as one segment and refuse what is not of its kind. A path
// with a refused piece is not sent at all (Connection::send reports the failure).
//
//   Path("contact/").add("/").id(contactId)          ->  contact//<id>  (sent as contact/<id>)
//   Path("channel/link_validator/").text(linkName)
class Path {
 public:
  // A fixed piece. Only for literals of the code: slashes and the rest are kept as they are.
  Path(const char* literal) : text_(literal) {}  // NOLINT: implicit, so send("province", ...) reads well

  // Appends another fixed piece.
  Path& add(const char* literal);
  // A server identifier: 1 to 64 of A-Z, a-z, 0-9, '_' and '-'.
  Path& id(std::string_view id);
  // A mobile number: after the digit normalisation, 1 to 32 ASCII digits.
  Path& mobile(std::string_view mobile);
  // Any non-empty text as one segment, percent-encoded; "." and ".." are refused.
  Path& text(std::string_view text);

  bool ok() const { return refusal_.empty(); }
  // Why a piece was refused (its kind and length, never its value), for the debug log.
  const std::string& refusal() const { return refusal_; }
  // The path as it is sent, before slashes are collapsed.
  const std::string& str() const { return text_; }

 private:
  Path& refuse(std::string_view kind, std::string_view value);

  std::string text_;
  std::string refusal_;
};

}  // namespace api
