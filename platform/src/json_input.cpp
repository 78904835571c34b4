#include "platform/json_input.h"

#include <string>

namespace platform {

namespace {

using Json = nlohmann::ordered_json;
using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

// The library's own document builder, stopped at the first array or object past the bound.
class BoundedDom {
 public:
  BoundedDom(Json& result, std::size_t maxDepth) : dom_(result, false), maxDepth_(maxDepth) {}

  bool null() { return dom_.null(); }
  bool boolean(bool value) { return dom_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) { return dom_.number_float(value, text); }
  bool string(Json::string_t& value) { return dom_.string(value); }
  bool binary(Json::binary_t& value) { return dom_.binary(value); }
  bool key(Json::string_t& value) { return dom_.key(value); }

  bool start_object(std::size_t size) { return enter() && dom_.start_object(size); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t size) { return enter() && dom_.start_array(size); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }

  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    return dom_.parse_error(position, token, error);
  }

 private:
  bool enter() { return ++depth_ <= maxDepth_; }

  Dom dom_;
  std::size_t maxDepth_;
  std::size_t depth_ = 0;
};

}  // namespace

Json parseJsonInput(std::string_view text, std::size_t maxDepth) {
  Json result;
  BoundedDom sax(result, maxDepth);
  const bool whole = Json::sax_parse(text.data(), text.data() + text.size(), &sax);
  if (!whole) return Json(Json::value_t::discarded);
  return result;
}

}  // namespace platform
