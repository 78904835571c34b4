/*
 * Checks typed reading of JSON members: each getter accepts its own kind of value and throws
 * `JsonTypeError` for others, without converting between text and numbers. Required getters also
 * throw for a missing or null member, where the nullable ones give nothing. A stricter getter for
 * server ids limits the text as well as the type.
 */
#include "local_database/util/get_members.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace localdb {
namespace {

using Json = nlohmann::ordered_json;

class GetMembersTest : public ::testing::Test {
 protected:
  // Holds near misses on purpose: "big" is the largest unsigned 64-bit value and does not fit a
  // signed one, "real" is whole but written as a float, and "numtext" is a number in text.
  const Json map = Json::parse(R"({
    "text": "۱۲ abc", "int": 3, "big": 18446744073709551615, "real": 3.0, "frac": 2.5,
    "flag": true, "nil": null, "list": ["a", "b"], "mixed": ["a", 1], "obj": {"k": 1},
    "numtext": "3"
  })");
};

TEST_F(GetMembersTest, RequiredGettersReadTheirKindOnly) {
  EXPECT_EQ(GetMembers::getString(map, "text"), "۱۲ abc");  // digits are not touched
  EXPECT_EQ(GetMembers::getInt(map, "int"), 3);
  EXPECT_TRUE(GetMembers::getBool(map, "flag"));
  EXPECT_EQ(GetMembers::getList(map, "list").size(), 2u);
  EXPECT_EQ(GetMembers::getMap(map, "obj").at("k"), 1);

  // key, getter: each must fail with a type error
  const std::pair<const char*, int> failures[] = {
      {"missing", 0}, {"nil", 0}, {"int", 0},                       // getString
      {"numtext", 1}, {"real", 1}, {"frac", 1}, {"big", 1}, {"nil", 1},  // getInt
      {"int", 2}, {"nil", 2},                                      // getBool
      {"obj", 3}, {"missing", 3},                                  // getList
      {"list", 4}, {"nil", 4},                                     // getMap
  };
  // The number beside each key selects the getter in the switch, from 0 for `getString` to 4 for
  // `getMap`. For instance {"real", 1} calls `getInt` on 3.0, which must throw although the value
  // is whole.
  for (const auto& [key, getter] : failures) {
    EXPECT_THROW(
        {
          switch (getter) {
            case 0: GetMembers::getString(map, key); break;
            case 1: GetMembers::getInt(map, key); break;
            case 2: GetMembers::getBool(map, key); break;
            case 3: GetMembers::getList(map, key); break;
            default: GetMembers::getMap(map, key); break;
          }
        },
        JsonTypeError)
        << key << " " << getter;
  }
}

TEST_F(GetMembersTest, NullableGettersGiveNoneForMissingOrNullOnly) {
  // A missing key and an explicit null are treated alike by the whole nullable family.
  for (const char* key : {"missing", "nil"}) {
    EXPECT_FALSE(GetMembers::getStringNullable(map, key));
    EXPECT_FALSE(GetMembers::getIntNullable(map, key));
    EXPECT_FALSE(GetMembers::getBoolNullable(map, key));
    EXPECT_FALSE(GetMembers::getDouble(map, key));
    // The list and map getters answer with a pointer, so their "nothing" is `nullptr` and not an
    // empty optional.
    EXPECT_EQ(GetMembers::getListNullable(map, key), nullptr);
    EXPECT_EQ(GetMembers::getMapNullable(map, key), nullptr);
    EXPECT_FALSE(GetMembers::getListDynamicAsListString(map, key));
  }
  EXPECT_EQ(GetMembers::getIntNullable(map, "int"), 3);
  // `getDouble` widens an integer, the one number conversion allowed here; `getInt` does not
  // accept 3.0 in return.
  EXPECT_EQ(GetMembers::getDouble(map, "int"), 3.0);
  EXPECT_EQ(GetMembers::getDouble(map, "frac"), 2.5);
  EXPECT_EQ(GetMembers::getListDynamicAsListString(map, "list"), (std::vector<std::string>{"a", "b"}));

  // A value of the wrong kind still throws: nullable covers absence, not bad data.
  EXPECT_THROW(GetMembers::getStringNullable(map, "int"), JsonTypeError);
  EXPECT_THROW(GetMembers::getIntNullable(map, "numtext"), JsonTypeError);
  EXPECT_THROW(GetMembers::getBoolNullable(map, "text"), JsonTypeError);
  EXPECT_THROW(GetMembers::getDouble(map, "numtext"), JsonTypeError);
  EXPECT_THROW(GetMembers::getListNullable(map, "obj"), JsonTypeError);
  EXPECT_THROW(GetMembers::getMapNullable(map, "list"), JsonTypeError);
  // One element that is not text refuses the whole list; it is neither skipped nor turned into
  // text.
  EXPECT_THROW(GetMembers::getListDynamicAsListString(map, "mixed"), JsonTypeError);
}

TEST(GetMembers, ANonObjectIsRefused) {
  // The container itself must be an object. Even a null container, here `Json()`, throws, though a
  // null member would give nothing.
  EXPECT_THROW(GetMembers::getStringNullable(Json::array(), "a"), JsonTypeError);
  EXPECT_THROW(GetMembers::getIntNullable(Json(), "a"), JsonTypeError);
}

}  // namespace
}  // namespace localdb

namespace localdb {
namespace {

// The id a server record is stored under must be one a request path can carry again.
TEST(GetMembers, AServerIdIsOnlyWhatARequestCanNameAgain) {
  for (const char* id : {"5e0000000000000000000001", "f-notes", "A_z-9", "x"}) {
    EXPECT_EQ(GetMembers::getServerId(nlohmann::ordered_json{{"_id", id}}), id);
  }
  // 64 characters is the longest id accepted, and the 65 in the refused list is the first length
  // beyond it. The second argument names the member to read in place of the default "_id".
  EXPECT_EQ(GetMembers::getServerId(nlohmann::ordered_json{{"id", std::string(64, 'a')}}, "id"), std::string(64, 'a'));
  // Covers path characters, the empty text, blanks, a letter outside ASCII and values that are not
  // text. The id "x\n" shows that the whole text must fit, including a newline at its end.
  const nlohmann::ordered_json refused[] = {
      "../../x", "", std::string(65, 'a'), "a b", "a/b", "a.b", "آ", "x\n", 12, nullptr,
  };
  for (const auto& id : refused) {
    EXPECT_THROW(GetMembers::getServerId(nlohmann::ordered_json{{"_id", id}}), JsonTypeError) << id.dump();
  }
  // An absent id is an error as well, so a record cannot be read as having an empty one.
  EXPECT_THROW(GetMembers::getServerId(nlohmann::ordered_json::object()), JsonTypeError);
}

}  // namespace
}  // namespace localdb
