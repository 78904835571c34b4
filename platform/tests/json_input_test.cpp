#include "platform/json_input.h"

#include <gtest/gtest.h>

#include <string>

using platform::kMaxJsonDepth;
using platform::parseJsonInput;

namespace {

// `depth` containers inside each other, arrays and objects in turn, around a 1.
std::string nested(size_t depth) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += i % 2 ? "{\"k\":" : "[";
  text += "1";
  for (size_t i = depth; i-- > 0;) text += i % 2 ? "}" : "]";
  return text;
}

}  // namespace

TEST(JsonInput, ReadsWhatNestsUpToTheBoundAndRefusesTheRest) {
  const auto deepest = parseJsonInput(nested(kMaxJsonDepth));
  ASSERT_FALSE(deepest.is_discarded());
  EXPECT_EQ(deepest.dump(), nested(kMaxJsonDepth));
  EXPECT_EQ(parseJsonInput(R"({"a":[1,{"b":"متن"}],"c":null})").dump(), R"({"a":[1,{"b":"متن"}],"c":null})");
  EXPECT_TRUE(parseJsonInput("3").is_number_unsigned());

  const std::string refused[] = {
      nested(kMaxJsonDepth + 1),
      nested(300000),
      std::string(300000, '['),          // never closed
      "[1] [2]",                         // two values
      "{\"a\":1",                        // cut short
      "",
      "{\"a\":1}x",
  };
  for (const std::string& text : refused) EXPECT_TRUE(parseJsonInput(text).is_discarded()) << text.substr(0, 20);
  EXPECT_TRUE(parseJsonInput(nested(3), 2).is_discarded());
  EXPECT_FALSE(parseJsonInput(nested(3), 3).is_discarded());
}

// A text scanned for its members and items must find exactly what decoding it would: strings
// holding brackets, quotes and escapes, spaces anywhere, escaped and repeated keys.
TEST(JsonInput, ATextIsReadByMemberAndItemAsItsDecodedValue) {
  using platform::JsonText;
  const std::string texts[] = {
      R"({"a":[1,{"b":"]}[{\","}],"c":null,"d":"x\\"})",
      " { \"a\" :\n[ 1 ,\t{ \"b\" : \"}\" } , [ ] , { } , -2.5e3 , true ] , \"c\" : { \"a\" : [ ] } } ",
      R"({"\u0061":[{"k":"v"}],"a":["the last a",2],"\"q\"":{"a":"inner"}})",
      R"({"a":[],"e":{}})",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const auto read = JsonText::checked(text);
    ASSERT_TRUE(read);
    const nlohmann::ordered_json whole = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(read->decode(), whole);
    ASSERT_TRUE(read->isObject());
    // Found one at a time or all in one pass alike.
    const JsonText::Members members = read->members();
    for (const auto& [key, value] : whole.items()) {
      const auto member = read->member(key);
      ASSERT_TRUE(member) << key;
      EXPECT_EQ(member->decode(), value) << key;
      const auto found = members.find(key);
      ASSERT_TRUE(found) << key;
      EXPECT_EQ(found->text(), member->text()) << key;
    }
    EXPECT_FALSE(read->member("missing"));
    EXPECT_FALSE(members.find("missing"));
    const auto list = read->member("a");
    ASSERT_TRUE(list && list->isArray());
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    list->forEachItem([&](const JsonText& item) { items.push_back(item.decode()); });
    EXPECT_EQ(items, whole.at("a"));
  }
  // What parsing refuses is never read.
  for (const std::string& text : {nested(kMaxJsonDepth + 1), std::string("{\"a\":1"), std::string("{\"a\":1}x"), std::string()})
    EXPECT_FALSE(JsonText::checked(text)) << text.substr(0, 20);
  EXPECT_TRUE(JsonText::checked(" null ")->isNull());
  EXPECT_FALSE(JsonText::checked("[1]")->members().find("1"));
}

// A received text is checked once and handed on with its root, which views the kept bytes.
TEST(JsonInput, ACheckedTextKeepsItsBytesAndRoot) {
  using platform::CheckedJsonText;
  auto kept = CheckedJsonText::checked(QByteArray(R"( {"data":{"a":[1,2]},"timestamp":5} )"));
  ASSERT_TRUE(kept);
  const CheckedJsonText copy = *kept;
  kept.reset();
  EXPECT_EQ(copy.root().text(), R"({"data":{"a":[1,2]},"timestamp":5})");
  EXPECT_EQ(copy.root().members().find("timestamp")->decode(), 5);
  EXPECT_EQ(copy.bytes().trimmed(), QByteArray(R"({"data":{"a":[1,2]},"timestamp":5})"));
  EXPECT_FALSE(CheckedJsonText::checked(QByteArray(R"({"data":)")));
  EXPECT_FALSE(CheckedJsonText::checked(QByteArray::fromStdString(nested(kMaxJsonDepth + 1))));
}
