// The visit note: its text form inside a file note, its metadata form inside the chat view,
// and what a reader refuses.

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "app/file/note/model/visit_note_message.h"

#include <gtest/gtest.h>

using app::VisitNoteMessage;
using app::VisitNoteType;
using Json = nlohmann::ordered_json;

namespace {

// A std::string, so that adding a literal to it below joins text.
const std::string kPrefix = VisitNoteMessage::kPrefix;

// Compares whole strings, so a changed key order or an added space fails. The applicant code is
// written twice, also as visitor_name, and an unset applicant_id leaves its key out rather than
// writing null.
TEST(VisitNoteMessage, EncodesCompactJsonInItsKeyOrder) {
  VisitNoteMessage visit{"123", std::nullopt, VisitNoteType::phone, "x", 1000};
  EXPECT_EQ(visit.encode(),
            kPrefix + R"({"applicant_code":"123","visitor_name":"123","visit_type":"phone","description":"x","visit_timestamp":1000})");

  // Once set, the id takes its place between visitor_name and visit_type, not at the end.
  visit.applicantId = "abc";
  EXPECT_EQ(visit.encode(),
            kPrefix +
                R"({"applicant_code":"123","visitor_name":"123","applicant_id":"abc","visit_type":"phone","description":"x","visit_timestamp":1000})");

  // Persian stays as it is, not escaped.
  visit.description = "مشتری پسندید";
  EXPECT_NE(visit.encode().find(R"("description":"مشتری پسندید")"), std::string::npos) << visit.encode();
  EXPECT_EQ(visit.encode().find("\\u"), std::string::npos);
}

// Sends the same visits through both forms and expects equality on all fields. An empty applicant
// id must stay distinct from an absent one, " 7 " must keep its spaces, and zero and negative
// timestamps must survive.
TEST(VisitNoteMessage, ReadsBackWhatItWrites) {
  const std::vector<VisitNoteMessage> visits{
      {"123", std::nullopt, VisitNoteType::phone, "x", 1000},
      {"#51", std::string("5e0000000000000000001005"), VisitNoteType::field, "بازدید انجام شد.\nخط دوم", 1717000000000},
      {"", std::nullopt, VisitNoteType::online, "", 0},
      {" 7 ", std::string(""), VisitNoteType::online, "\"quoted\" \\ slash", -5},
  };
  for (const VisitNoteMessage& visit : visits) {
    SCOPED_TRACE(visit.encode());
    EXPECT_EQ(VisitNoteMessage::tryParse(visit.encode()), visit);
    EXPECT_EQ(VisitNoteMessage::fromMetadata(visit.toMetadata()), visit);

    // The metadata may carry the visit as its JSON text.
    Json textual = visit.toMetadata();
    // dump() turns the visit into a string value, where toMetadata() holds it as a nested object.
    textual["visit"] = visit.toJson().dump();
    EXPECT_EQ(VisitNoteMessage::fromMetadata(textual), visit);
  }
  const Json metadata = visits.front().toMetadata();
  EXPECT_EQ(metadata.dump(),
            R"({"customType":"visit_note","visit":{"applicant_code":"123","visitor_name":"123","visit_type":"phone","description":"x","visit_timestamp":1000}})");
}

// Refusal here means an empty optional, not an exception. The prefix must open the message
// exactly, one JSON object must fill the rest, and the kind and an integer timestamp are required.
TEST(VisitNoteMessage, AMessageThatIsNoReadableVisitGivesNothing) {
  const std::string valid = R"({"applicant_code":"1","visit_type":"field","description":"","visit_timestamp":1000})";
  // Shows that the unaltered text is readable, so the refusals of its variants below come from
  // what was added around it.
  ASSERT_TRUE(VisitNoteMessage::tryParse(kPrefix + valid));
  // A hundred arrays nested in one another: well-formed JSON, but no object.
  std::string deep = kPrefix + std::string(100, '[') + std::string(100, ']');

  // Among the timestamps, 18446744073709551615 is 2^64 - 1, beyond the largest signed 64-bit
  // value, and must be refused rather than wrap to -1. Optional fields are refused too when they
  // hold a wrong type, such as a number for applicant_code.
  const std::vector<std::optional<std::string>> messages{
      std::nullopt,
      std::string(),
      "an ordinary note",
      kPrefix,
      kPrefix + "[]",
      kPrefix + "{bad json",
      kPrefix + valid + "tail",
      " " + kPrefix + valid,
      "__visit_note__" + valid,
      deep,
      kPrefix + R"({"visit_type":"field","visit_timestamp":1000.5})",
      kPrefix + R"({"visit_type":"field","visit_timestamp":"1000"})",
      kPrefix + R"({"visit_type":"field","visit_timestamp":null})",
      kPrefix + R"({"visit_type":"field"})",
      kPrefix + R"({"visit_type":"field","visit_timestamp":18446744073709551615})",
      kPrefix + R"({"visit_timestamp":1000})",
      kPrefix + R"({"visit_type":null,"visit_timestamp":1000})",
      kPrefix + R"({"visit_type":2,"visit_timestamp":1000})",
      kPrefix + R"({"visit_type":"field","visit_timestamp":1000,"applicant_code":5})",
      kPrefix + R"({"visit_type":"field","visit_timestamp":1000,"visitor_name":[]})",
      kPrefix + R"({"visit_type":"field","visit_timestamp":1000,"applicant_id":5})",
      kPrefix + R"({"visit_type":"field","visit_timestamp":1000,"description":{}})",
  };
  for (const auto& message : messages) {
    SCOPED_TRACE(message.value_or("<none>"));
    EXPECT_FALSE(VisitNoteMessage::tryParse(message).has_value());
  }
  // fromJson throws on the missing timestamp, where tryParse gives nothing for the same object.
  EXPECT_THROW(VisitNoteMessage::fromJson(Json::parse(R"({"visit_type":"field"})")), std::invalid_argument);
}

// The tolerant side of the reader: an unknown kind, extra keys, and absent or null optional fields
// still give a visit.
TEST(VisitNoteMessage, ReadsWhatOlderOrOtherWritersLeaveOut) {
  auto read = [](const char* json) { return VisitNoteMessage::tryParse(kPrefix + json); };

  // A kind that is a string but not known reads as field; a kind that is null, a number or missing
  // was refused in the test above.
  auto unknownKind = read(R"({"visit_type":"home","visit_timestamp":1})");
  ASSERT_TRUE(unknownKind);
  EXPECT_EQ(unknownKind->visitType, VisitNoteType::field);

  auto byVisitorName = read(R"({"visitor_name":"55","visit_type":"online","visit_timestamp":1,"extra":[1]})");
  ASSERT_TRUE(byVisitorName);
  EXPECT_EQ(byVisitorName->applicantCode, "55");
  EXPECT_EQ(byVisitorName->visitType, VisitNoteType::online);

  // A null code falls back to the visitor name as well; the code wins when both are there.
  EXPECT_EQ(read(R"({"applicant_code":null,"visitor_name":"9","visit_type":"field","visit_timestamp":1})")->applicantCode, "9");
  EXPECT_EQ(read(R"({"applicant_code":"1","visitor_name":"9","visit_type":"field","visit_timestamp":1})")->applicantCode, "1");

  // Null counts as absent here: the description becomes empty and the id stays unset. An empty
  // code is shown as nothing, without a lone #.
  auto bare = read(R"({"visit_type":"phone","visit_timestamp":-1,"description":null,"applicant_id":null})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->applicantCode, "");
  EXPECT_EQ(bare->formattedApplicantCode(), "");
  EXPECT_EQ(bare->description, "");
  EXPECT_FALSE(bare->applicantId.has_value());
}

// Being visit metadata takes an object with customType "visit_note" and a "visit" key. That says
// nothing about whether the visit reads, so isVisitMetadata can be true where fromMetadata gives
// nothing.
TEST(VisitNoteMessage, TellsVisitMetadataFromOther) {
  const Json visit = VisitNoteMessage{"1", std::nullopt, VisitNoteType::field, "", 1}.toJson();
  EXPECT_FALSE(VisitNoteMessage::isVisitMetadata(std::nullopt));
  EXPECT_FALSE(VisitNoteMessage::isVisitMetadata(Json{{"customType", "visit_note"}}));
  EXPECT_FALSE(VisitNoteMessage::isVisitMetadata(Json{{"customType", "other"}, {"visit", visit}}));
  EXPECT_FALSE(VisitNoteMessage::isVisitMetadata(Json::array()));
  EXPECT_FALSE(VisitNoteMessage::fromMetadata(Json{{"customType", "visit_note"}}).has_value());

  // Whatever "visit" holds, the map is visit metadata; only a map or its JSON text reads.
  for (const Json& held : {Json(5), Json(nullptr), Json("not json"), Json("[]"), Json::array(),
                           Json(R"({"visit_type":"field"})")}) {
    // The last held text is valid JSON for a map, yet it has no timestamp and so does not read
    // either.
    SCOPED_TRACE(held.dump());
    const Json metadata{{"customType", "visit_note"}, {"visit", held}};
    EXPECT_TRUE(VisitNoteMessage::isVisitMetadata(metadata));
    EXPECT_FALSE(VisitNoteMessage::fromMetadata(metadata).has_value());
  }
}

// The shown code is trimmed, loses every # and gets one in front: " #51#2 " becomes "#512". Blank
// codes show nothing, but a lone "#" stays "#".
TEST(VisitNoteMessage, DerivedTextsOfTheCard) {
  const std::vector<std::pair<std::string, std::string>> codes{
      {" #51#2 ", "#512"}, {"512", "#512"}, {"##7", "#7"}, {"", ""}, {"   ", ""}, {"#", "#"}};
  for (const auto& [code, shown] : codes) {
    SCOPED_TRACE(code);
    VisitNoteMessage visit;
    visit.applicantCode = code;
    EXPECT_EQ(visit.formattedApplicantCode(), shown);
  }

  // The safe texts trim spaces, tabs and line breaks at both ends. The timestamp is 29 May 2024,
  // 16:26:40 UTC; the pattern fixes only the year, since day and hour can shift with the machine's
  // time zone. Without the Unicode option \d matches ASCII digits only, so Persian digits would
  // fail.
  VisitNoteMessage visit{"  12 ", std::nullopt, VisitNoteType::field, "\n متن \t", 1717000000000};
  EXPECT_EQ(visit.safeApplicantCode(), "12");
  EXPECT_EQ(visit.safeDescription(), "متن");
  // A Jalali date in 1403 (mid 2024), then two spaces and the time.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^1403/\\d\\d/\\d\\d  \\d\\d:\\d\\d$")).match(visit.formattedDate()).hasMatch())
      << visit.formattedDate().toStdString();
}

}  // namespace
