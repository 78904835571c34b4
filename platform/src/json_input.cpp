#include "platform/json_input.h"

#include <algorithm>
#include <charconv>
#include <cstring>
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

// Reads a whole value and keeps nothing but the depth.
class BoundedCheck {
 public:
  explicit BoundedCheck(std::size_t maxDepth) : maxDepth_(maxDepth) {}

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool key(Json::string_t&) { return true; }
  bool start_object(std::size_t) { return ++depth_ <= maxDepth_; }
  bool end_object() {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) { return ++depth_ <= maxDepth_; }
  bool end_array() {
    --depth_;
    return true;
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  std::size_t maxDepth_;
  std::size_t depth_ = 0;
};

// Scanning a text known to be valid JSON: only quotes, brackets and separators matter.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipSpace(std::string_view text, std::size_t at) {
  while (at < text.size() && isSpace(text[at])) ++at;
  return at;
}

// Past the closing quote of the string that opens at `at`.
std::size_t skipString(std::string_view text, std::size_t at) {
  const std::size_t size = text.size();
  for (++at; at < size; ++at) {
    const char c = text[at];
    if (c == '"') return at + 1;
    if (c == '\\') ++at;  // the escaped character
  }
  return size;
}

// Past the value that starts at `at`. A byte at a time: a call per string (the text of a large
// delta holds hundreds of thousands of short ones) cost more than the bytes themselves.
std::size_t skipValue(std::string_view text, std::size_t at) {
  const std::size_t size = text.size();
  const char first = text[at];
  if (first == '"') return skipString(text, at);
  if (first == '{' || first == '[') {
    std::size_t depth = 0;
    bool inString = false;
    for (; at < size; ++at) {
      const char c = text[at];
      if (inString) {
        if (c == '\\') ++at;
        else if (c == '"') inString = false;
        continue;
      }
      switch (c) {
        case '"': inString = true; break;
        case '{':
        case '[': ++depth; break;
        case '}':
        case ']':
          if (--depth == 0) return at + 1;
          break;
        default: break;
      }
    }
    return size;
  }
  while (at < size && !isSpace(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']') ++at;
  return at;
}

// Calls `each(key text with its quotes, value text)` for the members of the object or the items
// of the array (key empty) whose text is `text`.
template <class Each>
void scanParts(std::string_view text, bool object, const Each& each) {
  std::size_t at = skipSpace(text, 1);
  while (at < text.size() && text[at] != (object ? '}' : ']')) {
    std::string_view key;
    if (object) {
      const std::size_t keyEnd = skipString(text, at);
      key = text.substr(at, keyEnd - at);
      at = skipSpace(text, skipSpace(text, keyEnd) + 1);  // past the colon
    }
    const std::size_t end = skipValue(text, at);
    each(key, text.substr(at, end - at));
    at = skipSpace(text, end);
    if (at < text.size() && text[at] == ',') at = skipSpace(text, at + 1);
  }
}

}  // namespace

std::optional<JsonText> JsonText::checked(std::string_view text, std::size_t maxDepth) {
  BoundedCheck check(maxDepth);
  if (!Json::sax_parse(text.data(), text.data() + text.size(), &check)) return std::nullopt;
  const std::size_t start = skipSpace(text, 0);
  return JsonText(text.substr(start, skipValue(text, start) - start));
}

// A key as it reads: the text between its quotes, its escapes undone.
std::string keyOf(std::string_view quoted) {
  const std::string_view raw = quoted.substr(1, quoted.size() - 2);
  if (raw.find('\\') == std::string_view::npos) return std::string(raw);
  return Json::parse(quoted).get<std::string>();
}

std::optional<JsonText> JsonText::member(std::string_view key) const {
  if (!isObject()) return std::nullopt;
  std::optional<JsonText> found;
  scanParts(text_, true, [&](std::string_view quoted, std::string_view value) {
    const std::string_view raw = quoted.substr(1, quoted.size() - 2);
    // A key with escapes is compared as it reads.
    const bool same = raw.find('\\') == std::string_view::npos ? raw == key : keyOf(quoted) == key;
    if (same) found = JsonText(value);
  });
  return found;
}

JsonText::Members JsonText::members() const {
  Members members;
  if (!isObject()) return members;
  scanParts(text_, true, [&](std::string_view quoted, std::string_view value) {
    members.parts_.emplace_back(keyOf(quoted), JsonText(value));
  });
  return members;
}

std::optional<JsonText> JsonText::Members::find(std::string_view key) const {
  // The last of a repeated key.
  for (auto it = parts_.rbegin(); it != parts_.rend(); ++it)
    if (it->first == key) return it->second;
  return std::nullopt;
}

std::optional<CheckedJsonText> CheckedJsonText::checked(QByteArray bytes, std::size_t maxDepth) {
  auto kept = std::make_shared<const QByteArray>(std::move(bytes));
  const auto root = JsonText::checked(std::string_view(kept->constData(), kept->size()), maxDepth);
  if (!root) return std::nullopt;
  return CheckedJsonText(std::move(kept), *root);
}

void JsonText::forEachItem(const std::function<void(const JsonText& item)>& each) const {
  if (!isArray()) return;
  scanParts(text_, false, [&](std::string_view, std::string_view value) { each(JsonText(value)); });
}

namespace {

// Builds the value of a text that `JsonText::checked` accepted, straight from its bytes: no
// check is needed again, and the library's parser (a call per byte, a key looked for among an
// object's members one by one) cost a large delta more than applying its records. Gives exactly
// what `Json::parse` gives: the same number types, escapes undone, and a repeated key keeps its
// first place with its last value (the objects that repeat one are left to the library).
class CheckedBuilder {
 public:
  explicit CheckedBuilder(std::string_view text)
      : p_(text.data()), end_(text.data() + text.size()), keys_(threadKeys()), scratch_(threadScratch()) {}

  // False when an object repeats a key.
  bool value(Json& out) {
    space();
    switch (*p_) {
      case '{': return object(out);
      case '[': return array(out);
      case '"':
        out = Json::string_t();
        string(out.get_ref<Json::string_t&>());
        return true;
      case 't':
        p_ += 4;
        out = true;
        return true;
      case 'f':
        p_ += 5;
        out = false;
        return true;
      case 'n':
        p_ += 4;
        out = nullptr;
        return true;
      default: return number(out);
    }
  }

 private:
  void space() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
  }

  bool object(Json& out) {
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    ++p_;
    space();
    if (*p_ == '}') {
      ++p_;
      return true;
    }
    // Gathered apart first and then moved in at their number: a member of the object's own
    // list (its key const) is copied, not moved, each time the list grows.
    if (depth_ == scratch_.capacity()) return false;  // deeper than any checked text
    if (depth_ == scratch_.size()) scratch_.emplace_back();
    auto& gathered = scratch_[depth_++];
    gathered.clear();
    for (;;) {
      space();
      gathered.emplace_back();
      string(gathered.back().first);
      space();
      ++p_;  // the colon
      if (!value(gathered.back().second)) return false;
      space();
      if (*p_++ == '}') break;
    }
    --depth_;
    members.reserve(gathered.size());
    for (auto& [key, value] : gathered) members.emplace_back(std::move(key), std::move(value));
    // Keys told apart in order, not each against all those before it.
    if (members.size() > 1) {
      keys_.clear();
      for (const auto& member : members) keys_.push_back(&member.first);
      std::sort(keys_.begin(), keys_.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
      for (std::size_t i = 1; i < keys_.size(); ++i)
        if (*keys_[i - 1] == *keys_[i]) return false;
    }
    return true;
  }

  bool array(Json& out) {
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    ++p_;
    space();
    if (*p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      items.emplace_back();
      if (!value(items.back())) return false;
      space();
      if (*p_++ == ']') break;
    }
    return true;
  }

  static unsigned hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
  }

  unsigned hex4() {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 4) | hexDigit(*p_++);
    return v;
  }

  static void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // The string that opens at the cursor, its escapes undone (the check let only sound ones by,
  // a high surrogate always followed by its low one).
  void string(std::string& out) {
    ++p_;
    const char* run = p_;
    const char* close = static_cast<const char*>(std::memchr(p_, '"', static_cast<std::size_t>(end_ - p_)));
    const char* escape = static_cast<const char*>(std::memchr(p_, '\\', static_cast<std::size_t>(close - p_)));
    if (!escape) {
      out.assign(run, close);
      p_ = close + 1;
      return;
    }
    out.assign(run, escape);
    p_ = escape;
    for (;;) {
      const char c = *p_;
      if (c == '"') {
        ++p_;
        return;
      }
      if (c != '\\') {
        out += c;
        ++p_;
        continue;
      }
      ++p_;
      switch (*p_++) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: {  // 'u'
          unsigned code = hex4();
          if (code >= 0xD800 && code <= 0xDBFF) {
            p_ += 2;  // the low surrogate's "\u"
            code = 0x10000 + ((code - 0xD800) << 10) + (hex4() - 0xDC00);
          }
          appendUtf8(out, code);
          break;
        }
      }
    }
  }

  // As the library reads a number: an integer fits a signed (negative) or an unsigned value,
  // else it becomes a double, as does any number with a fraction or an exponent. False for a
  // double out of range (the library's own reading, which the locale does not touch here).
  bool number(Json& out) {
    const char* start = p_;
    bool integer = true;
    while (p_ < end_) {
      const char c = *p_;
      if (c == '.' || c == 'e' || c == 'E') integer = false;
      else if (!(c == '-' || c == '+' || (c >= '0' && c <= '9'))) break;
      ++p_;
    }
    if (integer) {
      if (*start == '-') {
        Json::number_integer_t v = 0;
        if (std::from_chars(start, p_, v).ec == std::errc()) {
          out = v;
          return true;
        }
      } else {
        Json::number_unsigned_t v = 0;
        if (std::from_chars(start, p_, v).ec == std::errc()) {
          out = v;
          return true;
        }
      }
    }
    Json::number_float_t v = 0;
    if (std::from_chars(start, p_, v).ec != std::errc()) return false;
    out = v;
    return true;
  }

  using Gathered = std::vector<std::pair<std::string, Json>>;

  // Kept by the thread from one text to the next, so that decoding a list of records allocates
  // no working lists per record.
  static std::vector<const std::string*>& threadKeys() {
    thread_local std::vector<const std::string*> keys;
    return keys;
  }
  static std::vector<Gathered>& threadScratch() {
    thread_local std::vector<Gathered> scratch = [] {
      std::vector<Gathered> made;
      // Never moved while an outer object's members are gathered (the check bounded the depth).
      made.reserve(kMaxJsonDepth + 1);
      return made;
    }();
    return scratch;
  }

  const char* p_;
  const char* end_;
  std::vector<const std::string*>& keys_;
  // The members being gathered at each depth of objects.
  std::vector<Gathered>& scratch_;
  std::size_t depth_ = 0;
};

}  // namespace

Json JsonText::decode() const {
  Json out;
  if (!text_.empty() && CheckedBuilder(text_).value(out)) return out;
  return Json::parse(text_);
}

Json parseJsonInput(std::string_view text, std::size_t maxDepth) {
  Json result;
  BoundedDom sax(result, maxDepth);
  const bool whole = Json::sax_parse(text.data(), text.data() + text.size(), &sax);
  if (!whole) return Json(Json::value_t::discarded);
  return result;
}

}  // namespace platform
