// Note colours in both palettes, file-code links in note texts, the editors' line-break rule and
// their open models.

#include <nlohmann/json.hpp>

#include "app/common/util/hex_color.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/note/bloc/note_create_bloc.h"
#include "app/note/model/note_open_models.h"
#include "app/note/util/note_util.h"

#include <gtest/gtest.h>

using app::FColors;

namespace {

// The palette is static state shared by the whole test program, so a test that went to night would
// pass it on to later ones; the return to day in TearDown() also happens when an assertion fails
// midway.
class NightSwitch : public ::testing::Test {
 protected:
  void setNight(bool night) {
    // setColors() takes no argument, so the flag has to be set before it for the colours to follow
    // the new mode.
    FColors::nightMode = night;
    FColors::setColors();
  }
  void TearDown() override { setNight(false); }
};

// Gives six digits without alpha, as in "#afccdc", the form the table below is written in; the
// open models' texts carry eight.
QString hex(const QColor& c) { return app::HexColor::toHex(c, false); }

}  // namespace

TEST_F(NightSwitch, StoredColoursShowInTheActivePaletteAndOthersAsTheyStand) {
  EXPECT_EQ(app::getColor(std::optional<QString>()), "#274255");
  // This colour and the next are mapped to palette entries, while "#ABCDEF" belongs to none and
  // only has its letters lowered.
  EXPECT_EQ(app::getColor(std::optional<QString>(QStringLiteral("#FFCDD2"))), "#f9afa8");
  EXPECT_EQ(app::getColor(std::optional<QString>(QStringLiteral("#90CAF9"))), "#afccdc");
  EXPECT_EQ(app::getColor(std::optional<QString>(QStringLiteral("#ABCDEF"))), "#abcdef");
  struct Case {
    bool night;
    const char* stored;
    const char* back;
    const char* title;
  };
  // "#f9afa8" and "#76172d" are two variants of one colour. By day the first is the background and
  // the second the title, by night they change places, and it doesn't matter which was stored.
  // "#123456" has no such partner and stays the background in both modes. The two rows without a
  // usable colour take colour 7's background but a plain black or white title.
  const Case cases[] = {
      {false, nullptr, "#afccdc", "#274255"},  // none is colour 7
      {true, nullptr, "#274255", "#afccdc"},
      {true, "#f9afa8", "#76172d", "#f9afa8"},
      {false, "#f9afa8", "#f9afa8", "#76172d"},
      {false, "#76172d", "#f9afa8", "#76172d"},
      {false, "#123456", "#123456", "#ffffff"},
      {true, "#123456", "#123456", "#ffffff"},
      // A light colour of no palette takes a dark title, by day and by night.
      {true, "#ffcc80", "#ffcc80", "#000000"},
      {false, "#ffcc80", "#ffcc80", "#000000"},
      {false, "", "#afccdc", "#000000"},      // no colour at all: colour 7
      {true, "سبز", "#274255", "#ffffff"},
  };
  for (const Case& c : cases) {
    setNight(c.night);
    // A null pointer becomes an absent colour, while "" stays a present but empty one; the table
    // expects different titles for them.
    const auto stored = c.stored ? std::optional<QString>(QString::fromUtf8(c.stored)) : std::nullopt;
    const QString color = app::getColor(stored);
    EXPECT_EQ(hex(app::getBackColor(color)), c.back) << (c.stored ? c.stored : "none") << " night " << c.night;
    EXPECT_EQ(hex(app::getTitleColor(color)), c.title) << (c.stored ? c.stored : "none") << " night " << c.night;
  }
}

TEST(NoteLinks, FileCodesAreCutOutOfTheTextWithTheirDigitsMadeAscii) {
  using Runs = std::vector<app::TextRun>;
  struct Case {
    const char* text;
    Runs runs;
  };
  // A code is a # directly followed by digits and ends at the first other character, so "#3a"
  // gives the link "#3" and the plain run "a". In "##7" only the second # opens a code. Empty text
  // still gives one empty plain run.
  const Case cases[] = {
      {"see #125 and #3a", {{"see ", false}, {"#125", true}, {" and ", false}, {"#3", true}, {"a", false}}},
      {"# 12", {{"# 12", false}}},
      {"##", {{"##", false}}},
      {"#x", {{"#x", false}}},
      {"end #", {{"end #", false}}},
      {"##7", {{"#", false}, {"#7", true}}},
      {"#۱۲۵", {{"#125", true}}},
      {"", {{"", false}}},
  };
  for (const Case& c : cases) {
    const auto runs = app::linkText(QString::fromUtf8(c.text));
    EXPECT_EQ(runs, c.runs) << c.text;
  }
  const QString html = app::linkHtml(app::linkText(QStringLiteral("a <b> #12")), Qt::black);
  EXPECT_TRUE(html.contains(QStringLiteral("href=\"#12\""))) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;"))) << "plain runs are escaped";
}

TEST(NoteEnterRule, BreaksBecomePairsAndAnEmptyLineHoldsASpace) {
  // Enter at the end of a two-letter text.
  auto first = app::applyEnterRule(QStringLiteral("ab\n"), 3);
  // The rule gets the text with the line feed already typed. The bare feed at index 2 becomes a
  // pair, one character more, so the caret moves from 3 to 4.
  ASSERT_TRUE(first);
  EXPECT_EQ(first->text, QStringLiteral("ab\r\n"));
  EXPECT_EQ(first->caret, 4);
  // Enter again.
  auto second = app::applyEnterRule(first->text + QStringLiteral("\n"), 5);
  ASSERT_TRUE(second);
  // The empty line gains a space and the new feed a carriage return: two characters more, so the
  // caret goes from 5 to 7.
  EXPECT_EQ(second->text, QStringLiteral("ab\r\n \r\n"));
  EXPECT_EQ(second->caret, 7);
  // Nothing without a line feed before the caret, at caret 0, or when nothing changes.
  EXPECT_FALSE(app::applyEnterRule(QStringLiteral("a\nb"), 3));
  EXPECT_FALSE(app::applyEnterRule(QStringLiteral("\n"), 0));
  EXPECT_FALSE(app::applyEnterRule(QString(), 0));
  // The feed before the caret already has its carriage return, so a text the rule has rewritten is
  // not changed again.
  EXPECT_FALSE(app::applyEnterRule(QStringLiteral("ab\r\n"), 4));
}

TEST_F(NightSwitch, EditorOpenModelsWriteTheActiveVariantAndReadBack) {
  using Json = nlohmann::ordered_json;
  // An ordered_json keeps the keys in the order of the text, so begin() is the first key written.
  // The unset note id, title and body are left out, which leaves two.
  const Json fresh = Json::parse(app::NoteCreateOpenModel{}.toJsonText().toStdString());
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh.begin().key(), "color");
  EXPECT_EQ(fresh.at("color"), "#ffafccdc") << "no colour is colour 7 by day";
  EXPECT_TRUE(fresh.at("date").is_number_integer());

  setNight(true);
  app::NoteCreateOpenModel model{4, QStringLiteral("#f9afa8"), 1700000000000, QStringLiteral("t"), QStringLiteral("b")};
  const QString text = model.toJsonText();
  EXPECT_EQ(text.toStdString(),
            R"({"color":"#ff76172d","date":1700000000000,"note_id":4,"title":"t","body":"b"})");
  const auto back = app::NoteCreateOpenModel::fromJsonText(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->noteId, 4);
  // Reading back keeps the night variant as written, not the "#f9afa8" the model started from.
  EXPECT_EQ(back->color, QStringLiteral("#ff76172d"));
  EXPECT_FALSE(app::NoteCreateOpenModel::fromJsonText(QStringLiteral("{\"date\":1}"))) << "colour is required";

  EXPECT_EQ(app::TaskCreateOpenModel{}.toJsonText(), QStringLiteral("{}"));
  EXPECT_EQ(app::TaskCreateOpenModel{9}.toJsonText(), QStringLiteral("{\"note_id\":9}"));
  EXPECT_EQ(app::TaskCreateOpenModel::fromJsonText(QStringLiteral("{\"note_id\":9}")).noteId, 9);
  // Unlike the note model, which answers with nothing, unreadable text here still gives a model,
  // only without an id.
  EXPECT_FALSE(app::TaskCreateOpenModel::fromJsonText(QStringLiteral("nonsense")).noteId);
}
