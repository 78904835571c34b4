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
