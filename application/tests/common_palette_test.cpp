/*
 * Checks the colours that FColors keeps in static members, whose values follow the static flag
 * nightMode. A test writes the flag, calls setColors() and then reads the members or the
 * application palette, in that order. A table pairs the mode-dependent members with their expected
 * night and day values for the exact checks, while the contrast tests judge text and ground by the
 * ratio between them. Flag and colours are shared by the whole process, so the fixture returns to
 * day mode after each of its tests. The last two tests stand outside the fixture, since they read
 * constants and leave the flag alone.
 */
#include <QApplication>
#include <QColor>
#include <QPalette>

#include "app/common/values/f_colors.h"
#include "app/common/values/font_size.h"

#include <gtest/gtest.h>
#include "contrast_check.h"

namespace {

using app::FColors;

struct ModeRow {
  const char* name;
  // Points at the static colour itself, not at a copy, so one row can be read again after another
  // setColors() and gives the value of the new mode.
  QColor* member;
  // Both values are written without an alpha byte: 0x1A222D has 00 on top. They have to go through
  // QColor::fromRgb(), which ignores that byte and makes the colour opaque.
  QRgb night;
  QRgb day;
};

// Every colour that follows the night-mode flag, with its two values.
const ModeRow kRows[] = {
    {"colorPrimaryDark", &FColors::colorPrimaryDark, 0x1A222D, 0x0D47A1},
    {"chatBg", &FColors::chatBg, 0x111924, 0xE3F2FD},
    {"chatDateBox", &FColors::chatDateBox, 0x0E1623, 0xE3F2FD},
    {"fileDetailBg", &FColors::fileDetailBg, 0x10111C, 0xE0E0E0},
    {"tableBackground", &FColors::tableBackground, 0x222E3A, 0xF5F5F5},
    {"contactBottomSplitter", &FColors::contactBottomSplitter, 0xE0E0E0, 0x2196F3},
    {"contactBottomStart", &FColors::contactBottomStart, 0x173F5F, 0x1565C0},
    {"contactBottomEnd", &FColors::contactBottomEnd, 0x0E324F, 0x0D47A1},
    {"primaryBackground", &FColors::primaryBackground, 0x1A222D, 0xFFFFFF},
    {"secondaryBackground", &FColors::secondaryBackground, 0x1D2733, 0xEFEFEF},
    {"tertiaryBackground", &FColors::tertiaryBackground, 0x1D2733, 0xFFFFFF},
    {"splitterLine", &FColors::splitterLine, 0x0E1623, 0xEDEDED},
    {"primaryTextColor", &FColors::primaryTextColor, 0xFEFEFE, 0x000000},
    {"secondaryTextColor", &FColors::secondaryTextColor, 0xB0BEC5, 0x37474F},
    {"tertiaryTextColor", &FColors::tertiaryTextColor, 0x90A4AE, 0x546E7A},
    {"primaryIconColor", &FColors::primaryIconColor, 0xE1E1E1, 0x1565C0},
    {"secondaryIconColor", &FColors::secondaryIconColor, 0x607D8B, 0x2196F3},
    {"tertiaryIconColor", &FColors::tertiaryIconColor, 0x6ABFFF, 0xFFFFFF},
    {"toggleButton", &FColors::toggleButton, 0x1A222D, 0xE3F2FD},
    {"toggleSettingButtonRemove", &FColors::toggleSettingButtonRemove, 0xE57373, 0xFFEBEE},
    {"togglePressedButton", &FColors::togglePressedButton, 0x0D47A1, 0x0D47A1},
    {"toggleTextButton", &FColors::toggleTextButton, 0xB0BEC5, 0x000000},
    {"toggleTextPressedButton", &FColors::toggleTextPressedButton, 0xFFFFFF, 0xFFFFFF},
    {"primaryInputBg", &FColors::primaryInputBg, 0x1D2733, 0xE3F2FD},
    {"secondaryInputBg", &FColors::secondaryInputBg, 0x1A222D, 0xE3F2FD},
    {"readonlyInputBg", &FColors::readonlyInputBg, 0x3F5263, 0xF5F5F5},
    {"inputTextHint", &FColors::inputTextHint, 0xB0BEC5, 0x0D47A1},
    {"tabCount", &FColors::tabCount, 0x0D47A1, 0xE3F2FD},
    {"cardBg", &FColors::cardBg, 0x111924, 0xFFFFFF},
    {"cardTitle", &FColors::cardTitle, 0x6ABFFF, 0x0D47A1},
    {"naviTextColor", &FColors::naviTextColor, 0xEFEFEF, 0x1565C0},
    {"mainMenuIconColor", &FColors::mainMenuIconColor, 0x6ABFFF, 0xFFFFFF},
    {"mainMenuTextColor", &FColors::mainMenuTextColor, 0xB0BEC5, 0xFFFFFF},
    {"agencyDisableColor", &FColors::agencyDisableColor, 0x774360, 0xFFEBEE},
    {"noteColor1", &FColors::noteColor1, 0x76172D, 0xF9AFA8},
    {"noteColor2", &FColors::noteColor2, 0x692A18, 0xF29F75},
    {"noteColor3", &FColors::noteColor3, 0x7C4A03, 0xFFF8B9},
    {"noteColor4", &FColors::noteColor4, 0x264D3B, 0xE2F6D3},
    {"noteColor5", &FColors::noteColor5, 0x0C635D, 0xB4DED4},
    {"noteColor6", &FColors::noteColor6, 0x256476, 0xD3E4EC},
    {"noteColor7", &FColors::noteColor7, 0x274255, 0xAFCCDC},
    {"noteColor8", &FColors::noteColor8, 0x482E5B, 0xD3BFDB},
    {"noteColor9", &FColors::noteColor9, 0x6D394F, 0xF5E2DC},
    {"noteColor10", &FColors::noteColor10, 0x4B443A, 0xE9E3D3},
    {"noteColor11", &FColors::noteColor11, 0x232428, 0xEFEFF1},
    {"shelveColor0", &FColors::shelveColor0, 0x233451, 0x3C64A7},
    {"shelveColor1", &FColors::shelveColor1, 0x4B2F14, 0xC6813F},
    {"shelveColor2", &FColors::shelveColor2, 0x5C5C5C, 0xBFBFBF},
    {"shelveColor3", &FColors::shelveColor3, 0x5B5649, 0xC6BCA4},
    {"shelveColor4", &FColors::shelveColor4, 0x7A7A7A, 0xDCDCDC},
    {"shelveColor5", &FColors::shelveColor5, 0x4E433C, 0xB29C8F},
    {"shelveColor6", &FColors::shelveColor6, 0x1E1E1E, 0x3D3D3D},
};

class PaletteTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a test that stops in night mode does not hand its
  // colours to the next one.
  void TearDown() override {
    FColors::nightMode = false;
    FColors::setColors();
  }
  static void expectMode(bool night) {
    for (const ModeRow& row : kRows) {
      // QColor equality takes in alpha and the colour model, so a member with the right red, green
      // and blue but some transparency fails here. The alpha check below then names that cause.
      const QColor expected = QColor::fromRgb(night ? row.night : row.day);
      EXPECT_EQ(*row.member, expected) << row.name << (night ? " at night" : " by day");
      EXPECT_EQ(row.member->alpha(), 255) << row.name;
    }
  }
};

// Night goes first and day second, so a member that setColors() assigned in just one of its
// branches would keep a stale value and fail one of the two passes.
TEST_F(PaletteTest, EveryModeColourFollowsTheFlag) {
  FColors::nightMode = true;
  FColors::setColors();
  expectMode(true);
  FColors::nightMode = false;
  FColors::setColors();
  expectMode(false);
}

TEST_F(PaletteTest, SwitchingTwiceRestoresAndRepeatingChangesNothing) {
  FColors::nightMode = false;
  FColors::setColors();
  QList<QColor> day;
  // The list holds copies of the day colours. Keeping the row pointers instead would compare each
  // member with itself later on.
  for (const ModeRow& row : kRows) day << *row.member;

  // Repeating the call must be harmless: a colour computed from its own previous value, say
  // darkened a step, would drift here.
  FColors::setColors();  // same flag again
  for (size_t i = 0; i < std::size(kRows); ++i) EXPECT_EQ(*kRows[i].member, day[i]) << kRows[i].name;

  FColors::nightMode = true;
  FColors::setColors();
  for (size_t i = 0; i < std::size(kRows); ++i) {
    // Some rows are meant not to change. togglePressedButton is 0x0D47A1 on both sides and must
    // still equal its day copy, while chatBg goes from 0xE3F2FD to 0x111924 and must differ.
    // Comparing the two booleans covers both cases in one check.
    const bool sameInBothModes = kRows[i].night == kRows[i].day;
    EXPECT_EQ(*kRows[i].member == day[i], sameInBothModes) << kRows[i].name;
  }
  // Coming back to day has to give the very first values, so nothing set for the night may survive
  // the switch.
  FColors::nightMode = false;
  FColors::setColors();
  for (size_t i = 0; i < std::size(kRows); ++i) EXPECT_EQ(*kRows[i].member, day[i]) << kRows[i].name;
}

TEST_F(PaletteTest, PressedToggleColoursAreTheSameInBothModes) {
  for (bool night : {false, true}) {
    FColors::nightMode = night;
    FColors::setColors();
    // The values are written out here instead of being taken from the table, so an edit to a row
    // of the table cannot loosen this rule unnoticed.
    EXPECT_EQ(FColors::togglePressedButton, QColor(0x0D, 0x47, 0xA1));
    EXPECT_EQ(FColors::toggleTextPressedButton, QColor(Qt::white));
  }
}

// The text colours pages write on the page, card, input and table grounds read at 4.5:1 or more in
// both modes, and so do, by night, the colours Qt's own widgets take from the application palette.
TEST_F(PaletteTest, TextsReadOnTheirGroundsInBothModes) {
  // The arrays are filled once, before the loop over the modes, and so must hold pointers: copies
  // would stay at the colours of the mode that was set before the test. Five texts on ten grounds
  // make 50 pairs in each mode.
  const QColor* const texts[] = {&FColors::primaryTextColor, &FColors::secondaryTextColor, &FColors::cardTitle,
                                 &FColors::inputTextHint, &FColors::toggleTextButton};
  const QColor* const grounds[] = {&FColors::primaryBackground, &FColors::secondaryBackground,
                                   &FColors::tertiaryBackground, &FColors::cardBg, &FColors::fileDetailBg,
                                   &FColors::tableBackground, &FColors::primaryInputBg, &FColors::secondaryInputBg,
                                   &FColors::chatBg, &FColors::toggleButton};
  for (const bool night : {false, true}) {
    FColors::nightMode = night;
    FColors::setColors();
    for (const QColor* text : texts)
      for (const QColor* ground : grounds)
        EXPECT_GE(contrastcheck::ratio(*text, *ground), 4.5) << (night ? "night " : "day ") << text->name().toStdString()
                                                              << " on " << ground->name().toStdString();
    if (!night) continue;  // by day Qt's widgets keep Qt's own palette
    // Fetched after setColors() because palette() returns a value: one taken earlier would still
    // describe the previous mode.
    const QPalette palette = QApplication::palette();
    // The text role comes first and the ground second. Base serves twice, under the typed text and
    // under the placeholder, so both of those colours must stand out from the same ground.
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::WindowText, QPalette::Window},     {QPalette::Text, QPalette::Base},
        {QPalette::ButtonText, QPalette::Button},     {QPalette::ToolTipText, QPalette::ToolTipBase},
        {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::PlaceholderText, QPalette::Base}};
    for (const auto& [text, ground] : pairs)
      EXPECT_GE(contrastcheck::ratio(palette.color(text), palette.color(ground)), 4.5)
          << (night ? "night " : "day ") << text << " on " << ground;
  }
  // By night Qt's own widgets stand on the page's ground, not on a white one.
  FColors::nightMode = true;
  FColors::setColors();
  // Exact equality, not just enough contrast: by night Window must be 0x1A222D and Base 0x1D2733,
  // the values the table gives for these two members.
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), FColors::primaryBackground);
  EXPECT_EQ(QApplication::palette().color(QPalette::Base), FColors::primaryInputBg);
  FColors::nightMode = false;
  FColors::setColors();
  // dark1 is a fixed swatch with the value 0x1A222D, the same as the night primaryBackground. It
  // can therefore still stand for the night ground after the switch back, when primaryBackground
  // itself is already white, and shows that the night palette was withdrawn.
  EXPECT_NE(QApplication::palette().color(QPalette::Window), FColors::dark1);
}

// A picker marks its chosen row with a tick in the primary icon colour on the selection's ground:
// the tick stands out from it by day and by night (3:1, what a mark needs), and so does the row's
// text (4.5:1).
TEST_F(PaletteTest, ThePickersTickAndTextShowOnTheChosenRow) {
  for (const bool night : {false, true}) {
    FColors::nightMode = night;
    FColors::setColors();
    const QPalette palette = QApplication::palette();
    // The Active group is named because a palette can hold another highlight for windows without
    // focus; the text below is read from the same group to make a true pair.
    const QColor row = palette.color(QPalette::Active, QPalette::Highlight);
    EXPECT_GE(contrastcheck::ratio(FColors::primaryIconColor, row), 3)
        << (night ? "night " : "day ") << FColors::primaryIconColor.name().toStdString() << " on " << row.name().toStdString();
    EXPECT_GE(contrastcheck::ratio(palette.color(QPalette::Active, QPalette::HighlightedText), row), 4.5)
        << (night ? "night" : "day");
  }
  FColors::nightMode = false;
  FColors::setColors();
}

// The dim text of descriptions, hints and captions: by night it still reads on every ground it is
// drawn on, and stays dimmer than the secondary text on each of them.
TEST_F(PaletteTest, NightTertiaryTextReadsOnEveryNightGroundBelowTheSecondary) {
  FColors::nightMode = true;
  FColors::setColors();
  // Compared with the grounds of the test for both modes, this list also has chatDateBox, so a
  // ground added to one list is not covered by the other.
  const QColor* const grounds[] = {&FColors::primaryBackground, &FColors::secondaryBackground,
                                   &FColors::tertiaryBackground, &FColors::cardBg, &FColors::fileDetailBg,
                                   &FColors::tableBackground, &FColors::primaryInputBg, &FColors::secondaryInputBg,
                                   &FColors::chatBg, &FColors::chatDateBox, &FColors::toggleButton};
  for (const QColor* ground : grounds) {
    // The colour is held between two limits: light enough to reach 4.5, yet below the secondary
    // text on the same ground. Lightening it to pass the first check can break the second.
    const double tertiary = contrastcheck::ratio(FColors::tertiaryTextColor, *ground);
    EXPECT_GE(tertiary, 4.5) << FColors::tertiaryTextColor.name().toStdString() << " on " << ground->name().toStdString();
    EXPECT_LT(tertiary, contrastcheck::ratio(FColors::secondaryTextColor, *ground)) << ground->name().toStdString();
  }
}

// By night a dialog's card and the page dimmed behind it are both near black: its edge (the blue
// grey swatch) stands out from either at 3:1, the least a control's outline needs.
TEST_F(PaletteTest, ANightDialogsEdgeStandsOutFromItsCardAndTheDimmedPage) {
  FColors::nightMode = true;
  FColors::setColors();
  // Black at 38 % over an opaque colour leaves 62 % of each channel. For 0x1A222D that is 26, 34,
  // 45 times 0.62, or about 16, 21, 28.
  const auto dimmed = [](const QColor& page) {
    const double keep = 1 - 0.38;  // the barrier: black at 38 %
    return QColor::fromRgbF(page.redF() * keep, page.greenF() * keep, page.blueF() * keep);
  };
  // The pages go through the dimming and the cards below do not, because the barrier lies between
  // the page and the dialog. chatBg is checked in both roles.
  for (const QColor* page : {&FColors::primaryBackground, &FColors::secondaryBackground, &FColors::chatBg})
    EXPECT_GE(contrastcheck::ratio(FColors::dark10, dimmed(*page)), 3) << page->name().toStdString();
  for (const QColor* card : {&FColors::cardBg, &FColors::chatBg})
    EXPECT_GE(contrastcheck::ratio(FColors::dark10, *card), 3) << card->name().toStdString();
}

// Uses no fixture: these colours must hold whatever the mode flag says, so the test neither sets
// it nor restores it.
TEST(PaletteSwatches, BaseSwatchesAreFixedAndOpaque) {
  struct Row {
    const QColor& swatch;
    QRgb rgb;
  };
  const Row rows[] = {{FColors::light1, 0xE3F2FD}, {FColors::light7, 0x999999}, {FColors::light13, 0xFFEBEE},
                      {FColors::dark1, 0x1A222D},  {FColors::dark9, 0xB0BEC5},  {FColors::dark15, 0x111924},
                      {FColors::accent, 0x17A81A}, {FColors::white, 0xFFFFFF},  {FColors::black, 0x000000}};
  for (const Row& r : rows) {
    // rgba() includes the alpha byte, so it is added to the expected value: 0x1A222D becomes
    // 0xFF1A222D. A translucent swatch fails too.
    EXPECT_EQ(r.swatch.rgba(), 0xFF000000u | r.rgb);
  }
}

TEST(FontSizeScale, IsTheDesktopScale) {
  const int sizes[] = {app::FontSize::xxSmall, app::FontSize::xSmall, app::FontSize::small, app::FontSize::medium,
                       app::FontSize::big,     app::FontSize::large,  app::FontSize::xLarge, app::FontSize::xxLarge};
  // The array runs from the smallest name to the largest and the position gives the size: xxSmall
  // is 12, medium at index 3 is 18, xxLarge at index 7 is 26. A size added to the array needs the
  // bound 8 raised as well.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(sizes[i], 12 + 2 * i);
}

}  // namespace
