#pragma once

// JSON read from outside the program (the server's answers, the live channel's packets and
// notices): parsed once where it arrives, with a bound on nesting, so that nothing built from it
// later (copies, dumps, walks) can recurse deeper than the bound.

#include <QByteArray>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Arrays and objects inside each other. Far above anything the server sends (its deepest
// records nest about ten levels), far below what would strain a recursive walk.
inline constexpr std::size_t kMaxJsonDepth = 64;

// The JSON value of `text`, or a discarded value (`is_discarded()`) when the text is not one
// whole JSON value or nests deeper than `maxDepth`.
nlohmann::ordered_json parseJsonInput(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

// One JSON value read from its text without building it: a large answer (a synchronisation of
// tens of thousands of records) is checked whole once, then its members and items are found by
// scanning the text and decoded one at a time, so that no more than one of them is built at
// once. Only `checked` makes a root; members and items are parts of it. Holds a view: the text
// must outlive the value and its parts.
class JsonText {
 public:
  // The value of `text` when it is one whole JSON value nesting at most `maxDepth` deep (what
  // parseJsonInput accepts), else nothing.
  static std::optional<JsonText> checked(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

  std::string_view text() const { return text_; }
  bool isObject() const { return !text_.empty() && text_.front() == '{'; }
  bool isArray() const { return !text_.empty() && text_.front() == '['; }
  bool isNull() const { return text_ == "null"; }

  // An object's member by its key (the last of a repeated key, as parsing keeps it); nothing for
  // a missing member or when this is no object.
  std::optional<JsonText> member(std::string_view key) const;

  // An object's members found in one pass: each look-up answers as `member` does, without
  // scanning the text again (a delta's data holds a list of megabytes before its other lists).
  class Members {
   public:
    std::optional<JsonText> find(std::string_view key) const;

   private:
    friend class JsonText;
    std::vector<std::pair<std::string, JsonText>> parts_;
  };
  // Empty when this is no object.
  Members members() const;

  // Each item of an array in order; nothing when this is no array.
  void forEachItem(const std::function<void(const JsonText& item)>& each) const;
  // The value built.
  nlohmann::ordered_json decode() const;

 private:
  explicit JsonText(std::string_view text) : text_(text) {}
  std::string_view text_;
};

// A received JSON text kept with its checked root, so that whoever reads it next need not check
// it again (a check reads every byte of a large answer). Copies share the bytes.
class CheckedJsonText {
 public:
  // Nothing when `bytes` is not what `JsonText::checked` accepts.
  static std::optional<CheckedJsonText> checked(QByteArray bytes, std::size_t maxDepth = kMaxJsonDepth);

  const JsonText& root() const { return root_; }
  const QByteArray& bytes() const { return *bytes_; }

 private:
  CheckedJsonText(std::shared_ptr<const QByteArray> bytes, JsonText root)
      : bytes_(std::move(bytes)), root_(root) {}
  std::shared_ptr<const QByteArray> bytes_;
  JsonText root_;
};

}  // namespace platform
