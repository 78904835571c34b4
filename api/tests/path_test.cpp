/*
 * Pins how outside text becomes part of a request path and how request bodies are normalised and
 * encoded. The path tests chain Path builders and look at the accepted text or the refusal, while
 * the others call functions of Connection directly on literal input, so no test here sends a
 * request.
 */
#include <gtest/gtest.h>

#include "api/connection.h"
#include "api/path.h"

namespace {

using api::Json;
using api::Path;

// A null text on an accepted row means only acceptance is checked.
struct SegmentCase {
  const char* name;
  Path path;
  bool ok;
  const char* text;  // the path when accepted
};

// Every outside text enters a path as one checked, percent-encoded segment.
TEST(Path, SegmentsAreCheckedAndEncoded) {
  const std::string longId(65, 'a');
  // The base and add() go in as written, which is why the first row keeps its double slash, while
  // id(), mobile() and text() check their argument. The last row adds a harmless piece after a
  // refused id: the path must stay refused.
  const SegmentCase cases[] = {
      {"plain id", Path("contact/").add("/").id("65a1b2c3d4e5f60718293a4b"), true, "contact//65a1b2c3d4e5f60718293a4b"},
      {"id with _ and -", Path("note/").id("a_B-9"), true, "note/a_B-9"},
      {"64 characters", Path("note/").id(std::string(64, 'z')), true, nullptr},
      {"65 characters", Path("note/").id(longId), false, nullptr},
      {"empty id", Path("note/").id(""), false, nullptr},
      {"traversal", Path("contact/").id("a/../b"), false, nullptr},
      {"dot dot", Path("contact/").id(".."), false, nullptr},
      {"query in id", Path("property/edit/").id("x?y"), false, nullptr},
      {"persian letters in id", Path("note/").id("یادداشت"), false, nullptr},
      {"mobile with persian digits", Path("agency/find/").mobile("۰۹۱۲۳۴۵۶۷۸۹"), true, "agency/find/09123456789"},
      {"mobile with a plus", Path("agency/find/").mobile("+989123456789"), false, nullptr},
      {"mobile with a slash", Path("agency/find/").mobile("0912/345"), false, nullptr},
      {"text encoded", Path("channel/link_validator/").text("a b/?#&"), true,
       "channel/link_validator/a%20b%2F%3F%23%26"},
      {"text persian", Path("channel/link_validator/").text("کانال"), true,
       "channel/link_validator/%DA%A9%D8%A7%D9%86%D8%A7%D9%84"},
      {"text dot", Path("channel/link_validator/").text("."), false, nullptr},
      {"text dot dot", Path("channel/link_validator/").text(".."), false, nullptr},
      {"text empty", Path("channel/link_validator/").text(""), false, nullptr},
      {"refusal sticks", Path("note/").id("..").add("/x"), false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.path.ok(), c.ok);
    // The null test comes first because the 64-character row has no text to compare.
    if (c.ok && c.text) EXPECT_EQ(c.path.str(), c.text);
    if (!c.ok) {
      EXPECT_FALSE(c.path.refusal().empty());
    }
  }
}

// The refusal names the kind of segment, never its value (it goes to the debug log).
TEST(Path, RefusalKeepsTheValueOut) {
  const Path p = Path("agency/find/").mobile("0912secret");
  // Stops here if the number is accepted, since the search below would prove nothing without a
  // refusal.
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.refusal().find("secret"), std::string::npos);
}

// Persian and Arabic-Indic digits both become ASCII, in keys as well as values, while real numbers
// keep their type: "٤٥" turns into the text "45", but 6 stays a number. Comparing dumps also fixes
// the key order.
TEST(CheckNumbers, DigitsOfKeysAndTextsAtAnyDepth) {
  const Json in = Json::parse(R"({"title":"یادداشت ۱۲","tags":{"کد۳":["٤٥", 6]},"n":7,"f":1.5,"b":true,"z":null})");
  const Json out = api::Connection::checkNumbers(in);
  EXPECT_EQ(out.dump(), R"({"title":"یادداشت 12","tags":{"کد3":["45",6]},"n":7,"f":1.5,"b":true,"z":null})");
}

TEST(CheckNumbers, InvalidUtf8Throws) {
  Json in = Json::object();
  in["t"] = std::string("\xff\xfe");
  EXPECT_THROW(api::Connection::checkNumbers(in), nlohmann::json::exception);
}

// Unlike checkNumbers, the form body keeps Persian digits: ۱۲ is sent as %DB%B1%DB%B2. A space
// becomes %20 and a plus %2B, and the repeated pics[] fields both survive in their given order.
TEST(FormBody, FieldsInOrderPercentEncoded) {
  const QByteArray body = api::Connection::formBody(
      {{"channel", "@a"}, {"text", "قیمت ۱۲ + ۳ & نقد"}, {"pics[]", "http://x/1.jpg"}, {"pics[]", "2"}});
  EXPECT_EQ(body.toStdString(),
            "channel=%40a&text=%D9%82%DB%8C%D9%85%D8%AA%20%DB%B1%DB%B2%20%2B%20%DB%B3%20%26%20%D9%86%D9%82%D8%AF"
            "&pics%5B%5D=http%3A%2F%2Fx%2F1.jpg&pics%5B%5D=2");
}

}  // namespace
