#include "platform/json_input.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/same_json.h"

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

// A checked text is decoded from its bytes without the library's parser: the value must be the
// one the parser gives, type for type, for every odd input a server record may hold.
TEST(JsonInput, ACheckedTextDecodesToWhatTheParserGives) {
  using platform::JsonText;
  const std::string texts[] = {
      // Escapes of every kind, Persian text raw and escaped, a character outside the BMP.
      R"({"s":"a\"b\\c\/d\be\ff\ng\rh\ti","u":"\u0041\u00e9\u06f1\u200c\ud83d\ude00","fa":"خانه ۱۲۳ متری"})",
      R"(["\"","\\","","\u0000x","]}[{",",:"])",
      // Nulls, empty containers, numbers as text, absent and repeated members.
      R"({"a":null,"b":[],"c":{},"d":"123","e":"-4.5","f":[null,{},[]]})",
      R"({"k":1,"j":2,"k":3,"n":{"x":1,"x":[2]}})",
      R"({"":"empty key","\u006b":"escaped k","k":"plain k"})",
      // Numbers at the edges of each type.
      "[0,-0,1,-1,18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809]",
      "[0.0,-0.0,1.5,-2.25e3,1E2,1e-7,6.02214076e+23,0.1,1e-320,123456789012345678901234567890]",
      // Spaces wherever they may stand; scalars alone.
      " {\n \"a\" : [ 1 , true , false , null ] ,\t\"b\" : { \"c\" : \"d\" } } ",
      "true", "false", "null", "\"x\"", "42", "-7", "3.25",
      R"({"_id":"5d0100000000000000000001","type":1,"status":{"pin":true,"delete":false},"dates":{"register":1700000000000,"create":1700000000001},"district":["d1","d2"],"map":{"lat":35.6892,"lng":51.389},"tag_file":[],"media_links":["a.jpg"],"price":null})",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const auto read = JsonText::checked(text);
    ASSERT_TRUE(read);
    EXPECT_TRUE(testsupport::sameJson(read->decode(), nlohmann::ordered_json::parse(text)));
  }
}
