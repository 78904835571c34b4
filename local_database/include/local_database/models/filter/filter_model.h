#pragma once

#include "local_database/models/filter/filter_value_model.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace localdb {

class FolvanDatabase;
struct FolvanFilter;

// One condition on files: a key of the file query's vocabulary, its values and the title under
// which it is shown. Only setTitle changes a model after it is made.
class FilterModel {
 public:
  FilterModel(std::string key, FilterValueModel value, std::optional<std::string> title = std::nullopt,
              std::optional<bool> isDefault = std::nullopt, bool enabled = true);

  const std::string& key() const { return key_; }
  const FilterValueModel& value() const { return value_; }
  const std::optional<std::string>& title() const { return title_; }
  // A fixed condition that a page carries into a filter screen, shown locked there.
  const std::optional<bool>& isDefault() const { return isDefault_; }
  bool enabled() const { return enabled_; }

  // Requires the text "key" and the object "value"; reads the optional "title" and
  // "is_default"; `enabled` is always true. Throws JsonTypeError on a missing or mistyped member.
  static FilterModel fromJson(const nlohmann::ordered_json& json);
  // A stored binder filter: its key (empty when none) and values, enabled, no title.
  static FilterModel fromFolvanFilter(const FolvanFilter& filter);

  // "key", "value", "enabled", then "title" and "is_default" when present.
  nlohmann::ordered_json toJson() const;
  // What the server receives: "key" and "value" only.
  nlohmann::ordered_json toRequestJson() const;
  // The diagnostic text form: {key: district_ref, value: {value_1: 12}, enabled: true}.
  std::string toString() const;

  // Sets the title that the binder-filter titles give this condition for the trade type;
  // none when a hashtag, district, city or agent it refers to is not stored.
  void setTitle(std::int64_t tradeType, FolvanDatabase& db);

  // An outer value replaces the field; key, isDefault and enabled are kept.
  FilterModel copyWith(std::optional<std::optional<std::string>> title = std::nullopt,
                       std::optional<FilterValueModel> value = std::nullopt) const;

  // Key and values only: title, isDefault and enabled do not count.
  bool operator==(const FilterModel& other) const { return key_ == other.key_ && value_ == other.value_; }

 private:
  std::string key_;
  FilterValueModel value_;
  std::optional<std::string> title_;
  std::optional<bool> isDefault_;
  bool enabled_ = true;
};

}  // namespace localdb
