/*
 * Pins how a filter model moves between JSON, its own value form and a stored filter. Text parsed
 * through `fromJson` comes back from `toJson` with a fixed key order, while `toRequestJson` writes
 * a shorter form. Equality looks at less than the model holds, so tests that care about titles or
 * the default flag check those fields apart from `EXPECT_EQ` on whole models.
 */
#include "local_database/entities/folvan_filter.h"
#include "local_database/models/filter/filter_model.h"
#include "local_database/util/get_members.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace localdb {
namespace {

using Json = nlohmann::ordered_json;

// Compares dumped text, not parsed JSON: `ordered_json` keeps insertion order, so a change in the
// order `toJson` writes its members fails here. In the second case the input order is is_default,
// title, value, key, and value_2 stands before value_1; both levels come out reordered.
TEST(FilterModelJson, ReadsAndWritesInFixedKeyOrder) {
  struct Case {
    const char* input;
    const char* written;
  };
  const Case cases[] = {
      // "enabled" is not read: every model read is switched on
      {R"({"key":"label","value":{"value_1":"3"},"enabled":false})",
       R"({"key":"label","value":{"value_1":"3"},"enabled":true})"},
      {R"({"is_default":true,"title":"منطقه","value":{"value_2":"9","value_1":"1"},"key":"district_ref"})",
       R"({"key":"district_ref","value":{"value_1":"1","value_2":"9"},"enabled":true,"title":"منطقه","is_default":true})"},
      {R"({"key":"price.price_1","value":{"value_2":"500"}})",
       R"({"key":"price.price_1","value":{"value_2":"500"},"enabled":true})"},
      {R"({"key":"k","value":{},"title":null,"is_default":null})", R"({"key":"k","value":{},"enabled":true})"},
  };
  for (const auto& c : cases) {
    const FilterModel model = FilterModel::fromJson(Json::parse(c.input));
    EXPECT_TRUE(model.enabled());
    // A null title or is_default is read as absent and left out on writing, as the last case
    // shows; it is not written back as null.
    EXPECT_EQ(model.toJson().dump(), c.written) << c.input;
  }
}

// Key and value are required, the rest optional, but an optional member of the wrong type is still
// refused and not dropped. Numbers and booleans inside value are not converted to text.
TEST(FilterModelJson, RefusesMissingOrMistypedMembers) {
  for (const char* bad : {
           R"({"value":{}})",
           R"({"key":3,"value":{}})",
           R"({"key":"k"})",
           R"({"key":"k","value":"1"})",
           R"({"key":"k","value":{"value_1":1}})",
           R"({"key":"k","value":{"value_2":true}})",
           R"({"key":"k","value":{},"title":5})",
           R"({"key":"k","value":{},"is_default":"yes"})",
       }) {
    EXPECT_THROW(FilterModel::fromJson(Json::parse(bad)), JsonTypeError) << bad;
  }
}

TEST(FilterModelJson, RequestFormHoldsKeyAndValueOnly) {
  // Title and default flag are set here so that their absence from the request form proves they
  // are left out, not merely unset.
  const FilterModel model("label", FilterValueModel("2"), "برچسب", true);
  EXPECT_EQ(model.toRequestJson().dump(), R"({"key":"label","value":{"value_1":"2"}})");
  EXPECT_EQ(model.toString(), "{key: label, value: {value_1: 2}, enabled: true, title: برچسب, is_default: true}");
}

TEST(FilterModelEquality, KeyAndValuesOnly) {
  // The title is given so that the cases can differ from it: another title, or none, must still
  // compare equal.
  const FilterModel base("district_ref", FilterValueModel("1", "2"), "الف");
  struct Case {
    FilterModel other;
    bool equal;
  };
  const Case cases[] = {
      {FilterModel("district_ref", FilterValueModel("1", "2"), "ب", true, false), true},
      {FilterModel("district_ref", FilterValueModel("1", "2")), true},
      {FilterModel("district_ref", FilterValueModel("01", "2"), "الف"), false},
      {FilterModel("district_ref", FilterValueModel("1"), "الف"), false},
      {FilterModel("hashtag_ref", FilterValueModel("1", "2"), "الف"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(base == c.other, c.equal) << c.other.toString();
  EXPECT_EQ(FilterValueModel(), FilterValueModel(std::nullopt, std::nullopt));
  // An empty string is a value that was given and differs from no value at all.
  EXPECT_NE(FilterValueModel(""), FilterValueModel());
}

TEST(FilterModelCopies, CopyWithReplacesOnlyWhatIsGiven) {
  const FilterModel base("label", FilterValueModel("1", "2"), "عنوان", true);

  const FilterModel same = base.copyWith();
  // This equality covers only key and values, so the title and default flag need the two checks
  // below.
  EXPECT_EQ(same, base);
  EXPECT_EQ(same.title(), "عنوان");
  EXPECT_EQ(same.isDefault(), true);

  // An empty `std::optional<std::string>` counts as a given argument and clears the title; leaving
  // the argument out, or passing a bare `std::nullopt`, keeps it.
  const FilterModel untitled = base.copyWith(std::optional<std::string>());
  EXPECT_FALSE(untitled.title());
  EXPECT_EQ(untitled.toJson().dump(), R"({"key":"label","value":{"value_1":"1","value_2":"2"},"enabled":true,"is_default":true})");

  // Uses both forms at once: the outer `std::nullopt` keeps the title, and the inner one keeps
  // value_1, while the empty optional clears value_2. The values ("1", "2") therefore become
  // ("1").
  const FilterModel revalued = base.copyWith(std::nullopt, base.value().copyWith(std::nullopt, std::optional<std::string>()));
  EXPECT_EQ(revalued.value(), FilterValueModel("1"));
  EXPECT_EQ(revalued.title(), "عنوان");

  EXPECT_EQ(FilterValueModel("1", "2").copyWith(std::optional<std::string>("5")), FilterValueModel("5", "2"));
  EXPECT_EQ(FilterValueModel("1", "2").copyWith(std::optional<std::string>()), FilterValueModel(std::nullopt, "2"));
}

TEST(FilterModelCopies, FromStoredBinderFilter) {
  // The key is left unset at first to show that the model then holds an empty key instead of
  // failing.
  FolvanFilter stored;
  stored.value1 = "10";
  const FilterModel model = FilterModel::fromFolvanFilter(stored);
  EXPECT_EQ(model.key(), "");
  EXPECT_EQ(model.value(), FilterValueModel("10"));
  EXPECT_TRUE(model.enabled());
  EXPECT_FALSE(model.title());
  EXPECT_FALSE(model.isDefault());

  stored.key = "price.price_2";
  stored.value2 = "20";
  EXPECT_EQ(FilterModel::fromFolvanFilter(stored).toJson().dump(),
            R"({"key":"price.price_2","value":{"value_1":"10","value_2":"20"},"enabled":true})");
}

}  // namespace
}  // namespace localdb
