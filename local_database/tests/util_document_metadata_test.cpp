/*
 * Checks how document sources and their optional names are kept as a list of small JSON texts.
 * Server data is encoded into such texts, which are later decoded to a list or a name map, or
 * filtered by source. Malformed entries are skipped when encoding and decoding, but removal leaves
 * them in place.
 */
#include "local_database/util/document_metadata_utils.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace localdb {
namespace {

using Json = nlohmann::ordered_json;
using Texts = std::vector<std::string>;

// Five of the ten entries survive. A bad src drops the whole entry, while an empty or non-text
// name drops only the name. Other members such as size are lost, and src is written first even if
// the server sent name before it.
TEST(DocumentMetadataUtils, EncodesOnlyTextSourcesWithNonEmptyTextNames) {
  const Json server = Json::parse(R"([
    {"src": "a.jpg"},
    {"src": "b.jpg", "name": "سند", "size": 12},
    {"name": "no src"},
    {"src": ""},
    {"src": 5, "name": "x"},
    {"src": "c.jpg", "name": ""},
    {"src": "d.jpg", "name": 7},
    {"name": "first", "src": "e.jpg"},
    "plain text",
    null
  ])");
  const Texts expected = {R"({"src":"a.jpg"})", R"({"src":"b.jpg","name":"سند"})", R"({"src":"c.jpg"})",
                          R"({"src":"d.jpg"})", R"({"src":"e.jpg","name":"first"})"};
  EXPECT_EQ(DocumentMetadataUtils::encodeFromDynamicList(server), expected);
  EXPECT_TRUE(DocumentMetadataUtils::encodeFromDynamicList(Json::array()).empty());
  // An object in place of a list gives an empty result, not an error.
  EXPECT_TRUE(DocumentMetadataUtils::encodeFromDynamicList(Json::object()).empty());
}

TEST(DocumentMetadataUtils, DecodingSkipsMalformedEntriesAndLaterNamesWin) {
  const Texts stored = {R"({"src":"a.jpg","name":"one"})", "not json", "[1,2]", R"({"src":"b.jpg"})",
                        R"({"src":"a.jpg","name":"two"})"};
  const Json list = DocumentMetadataUtils::decodeToListOfMap(stored);
  // Two of the five texts are dropped: one does not parse, the other parses but is not an object.
  // The list keeps both entries for a.jpg.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["name"], "one");
  EXPECT_EQ(list[2]["name"], "two");
  const auto map = DocumentMetadataUtils::decodeToMap(stored);
  // The map holds one name per source, so "two" replaces "one"; b.jpg has no name and gets no
  // entry.
  EXPECT_EQ(map, (std::map<std::string, std::string>{{"a.jpg", "two"}}));

  EXPECT_TRUE(DocumentMetadataUtils::decodeToListOfMap(std::nullopt).empty());
  EXPECT_TRUE(DocumentMetadataUtils::decodeToMap(Texts{"not json"}).empty());
  EXPECT_TRUE(DocumentMetadataUtils::decodeToListOfMap(Texts{"not json"}).empty());
}

TEST(DocumentMetadataUtils, RemoveBySrc) {
  struct Case {
    std::optional<Texts> stored;
    std::string src;
    std::optional<Texts> expected;
  };
  const std::string a = R"({"src":"a.jpg"})";
  const std::string a2 = R"({"src":"a.jpg","name":"n"})";
  const std::string b = R"({"src":"b.jpg"})";
  // Removing the last entry gives `std::nullopt`, but a list that was already empty stays an empty
  // list. All entries with the source go, so {a, b, a2} becomes {b}. A text that cannot be read
  // matches no source and is kept.
  const Case cases[] = {
      {std::nullopt, "a.jpg", std::nullopt},
      {Texts{}, "a.jpg", Texts{}},
      {Texts{a}, "a.jpg", std::nullopt},
      {Texts{a, b, a2}, "a.jpg", Texts{b}},
      {Texts{a, b}, "c.jpg", Texts{a, b}},
      {Texts{"not json"}, "a.jpg", Texts{"not json"}},
      {Texts{"not json", a}, "a.jpg", Texts{"not json"}},
  };
  for (const auto& c : cases) EXPECT_EQ(DocumentMetadataUtils::removeBySrc(c.stored, c.src), c.expected) << c.src;
}

}  // namespace
}  // namespace localdb
