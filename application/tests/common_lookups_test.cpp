/*
 * Checks the app's colour, image path, hex text and enum lookups, mostly against tables of
 * expected values written out by hand. The lookups are static calls, and the day or night mode
 * they follow is static state in FColors shared by the whole process. The fixture therefore sets
 * the assets root and day mode before each of its tests and restores day afterwards, and a test
 * that needs night switches through setNight. Image results are compared as complete paths. The
 * groups on colour arithmetic, hex text and enums run without the fixture, so they must not depend
 * on the mode or the assets root.
 */
#include <QColor>

#include "app/common/enums/shared_enums.h"
#include "app/common/util/hex_color.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"

#include <gtest/gtest.h>

namespace {

using app::FColors;
using U = app::UtilityLookups;

class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    U::setAssetsRoot(QStringLiteral("/assets"));
    setNight(false);
  }
  void TearDown() override { setNight(false); }
  // The flag is set before setColors() runs, so whatever that call derives from the mode sees the
  // new value. Setting the flag alone would leave the FColors members as the last call filled
  // them.
  static void setNight(bool night) {
    FColors::nightMode = night;
    FColors::setColors();
  }
  // The name must already carry its folder and any _night or _day ending: "general/img_line_night"
  // becomes "/assets/image/general/img_line_night.webp".
  static QString image(const QString& nameWithSuffix) {
    return QStringLiteral("/assets/image/") + nameWithSuffix + QStringLiteral(".webp");
  }
};

TEST_F(LookupTest, BinderColoursByCode) {
  // Codes 1 to 20 and the two negative codes -2000 and -3000 have their own rows. The last three
  // rows, 0, 21 and -1, fall just outside and get the colour of code 6.
  const struct {
    int code;
    QRgb argb;
  } rows[] = {
      {1, 0xFFE53935},  {2, 0xFFD81B60},  {3, 0xFF8E24AA},  {4, 0xFF5E35B1},  {5, 0xFF3949AB},
      {6, 0xFF1E88E5},  {7, 0xFF039BE5},  {8, 0xFF00ACC1},  {9, 0xFF00897B},  {10, 0xFF43A047},
      {11, 0xFF7CB342}, {12, 0xFFC0CA33}, {13, 0xFFFDD835}, {14, 0xFFFFB300}, {15, 0xFFFB8C00},
      {16, 0xFFF4511E}, {17, 0xFF6D4C41}, {18, 0xFF757575}, {19, 0xFF546E7A}, {20, 0xFF000000},
      {-2000, 0xFF4E342E}, {-3000, 0xC8FFFFFF}, {0, 0xFF1E88E5}, {21, 0xFF1E88E5}, {-1, 0xFF1E88E5},
  };
  // rgba() keeps the alpha channel, which rgb() would report as opaque. Code -3000 needs this, as
  // its white has alpha 0xC8.
  for (const auto& r : rows) EXPECT_EQ(U::getFolvanColor(r.code).rgba(), r.argb) << "code " << r.code;
}

// Numbers are padded to two digits and run up to 48. A code outside the range gives image 01 at
// both ends, so 49 yields 01 and not 48.
TEST_F(LookupTest, BinderImagesClampTheCode) {
  const struct {
    int code;
    const char* name;
  } rows[] = {{0, "folvan/img_folvan_01"}, {49, "folvan/img_folvan_01"}, {7, "folvan/img_folvan_07"},
              {12, "folvan/img_folvan_12"}, {48, "folvan/img_folvan_48"}};
  for (const auto& r : rows) EXPECT_EQ(U::getFolvanDrawable(r.code), image(QLatin1String(r.name))) << r.code;
  setNight(true);
  EXPECT_EQ(U::getFolvanDrawable(3), image("folvan/img_folvan_03_night"));
}

TEST_F(LookupTest, LabelColoursByCode) {
  // The colours are written without alpha because QColor::fromRgb ignores it and returns an opaque
  // colour. Label 9 repeats the row of label 3 in every column.
  const struct {
    int label;
    QRgb labelColor;      // getLabelColor
    QRgb dayBack;         // getBackColorRelativeLabel by day
    QRgb cardTitle;       // getCardTitleColorRelativeLabel
    QRgb dayDivider;      // getDividerColorRelativeLabel by day
  } rows[] = {
      {1, 0xAD1457, 0xFFEBEE, 0xEF9A9A, 0xFFCDD2},
      {2, 0x6A1B9A, 0xEDE7F6, 0xB39DDB, 0xD1C4E9},
      {3, 0x1565C0, 0xE3F2FD, 0x90CAF9, 0xBBDEFB},
      {4, 0x2E7D32, 0xE8F5E9, 0xA5D6A7, 0xC8E6C9},
      {5, 0xF9A825, 0xFFF3E0, 0xFFCC80, 0xFFE0B2},
      {6, 0xEF6C00, 0xFBE9E7, 0xFFAB91, 0xFFCCBC},
      {9, 0x1565C0, 0xE3F2FD, 0x90CAF9, 0xBBDEFB},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(U::getLabelColor(r.label), QColor::fromRgb(r.labelColor)) << r.label;
    EXPECT_EQ(U::getWallpaperColor(r.label), QColor::fromRgb(r.labelColor)) << r.label;
    EXPECT_EQ(U::getBackColorRelativeLabel(r.label), QColor::fromRgb(r.dayBack)) << r.label;
    EXPECT_EQ(U::getCardTitleColorRelativeLabel(r.label), QColor::fromRgb(r.cardTitle)) << r.label;
    EXPECT_EQ(U::getDividerColorRelativeLabel(r.label), QColor::fromRgb(r.dayDivider)) << r.label;
  }
  // The loop above must run by day, since the background and divider columns hold day values. From
  // here the same calls are expected to give shades darkened from a base colour.
  setNight(true);
  // Red shade 300 (#E57373) darkened by half; blue 500 (#2196F3) darkened by 0.6.
  EXPECT_EQ(U::getBackColorRelativeLabel(1), QColor(115, 58, 58));
  // Darkening by 0.6 keeps 0.4 of each channel: 33, 150 and 243 become 13.2, 60 and 97.2, which
  // round to 13, 60 and 97.
  EXPECT_EQ(U::getBackColorRelativeLabel(3), QColor(13, 60, 97));
  // Green shade 300 (#81C784) darkened by 0.6.
  EXPECT_EQ(U::getDividerColorRelativeLabel(4), QColor(52, 80, 53));
  // The card title colour is the same at night as in the table's day row for label 4.
  EXPECT_EQ(U::getCardTitleColorRelativeLabel(4), QColor(0xA5, 0xD6, 0xA7));
}

// At night an image gets the _night ending unless its name is one of the exceptions, here the
// door, the logo and the broken image, or the caller passes false. The file label and preview
// images carry an ending in both modes, _day or _night. Label 9 maps to preview 3, in line with
// the colours those two labels share.
TEST_F(LookupTest, NightVariantsOfImages) {
  setNight(true);
  EXPECT_EQ(U::getImage("shelves/img_shelves03_door"), image("shelves/img_shelves03_door"));
  EXPECT_EQ(U::getImage("general/img_logo"), image("general/img_logo"));
  EXPECT_EQ(U::getImage("general/img_broken"), image("general/img_broken"));
  EXPECT_EQ(U::getImage("general/img_line"), image("general/img_line_night"));
  EXPECT_EQ(U::getImage("general/img_line", false), image("general/img_line"));
  EXPECT_EQ(U::getFileLabelDrawable(1), image("label/img_file_label_red_night"));
  EXPECT_EQ(U::getFileDetailLabelDrawable(7), image("label/img_file_detail_label_blue_night"));
  EXPECT_EQ(U::getFilePreviewDrawable(9), image("file/img_file_preview_3_night"));
  setNight(false);
  EXPECT_EQ(U::getFileLabelDrawable(1), image("label/img_file_label_red_day"));
  EXPECT_EQ(U::getFilePreviewDrawable(6), image("file/img_file_preview_6_day"));
}

TEST_F(LookupTest, NoteColoursByIndex) {
  // The order is deliberately spelled out, because the index does not match the number in the
  // member's name: index 0 is noteColor5 and index 2 is noteColor1.
  QColor* const expected[] = {&FColors::noteColor5, &FColors::noteColor7, &FColors::noteColor1, &FColors::noteColor8,
                              &FColors::noteColor4, &FColors::noteColor3, &FColors::noteColor2, &FColors::noteColor6,
                              &FColors::noteColor9, &FColors::noteColor10, &FColors::noteColor11};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(U::getNoteColor(i), *expected[i]) << i;
  // An index just past either end gives noteColor1, the same colour as index 2.
  EXPECT_EQ(U::getNoteColor(11), FColors::noteColor1);
  EXPECT_EQ(U::getNoteColor(-1), FColors::noteColor1);
}

TEST_F(LookupTest, ShelfColoursAndImagesByCode) {
  // Several codes share one row of results, and 0 and 99 get the same as code 11. The image number
  // is listed separately because it does not follow the colour's number: shelveColor4 goes with
  // "07" and shelveColor0 with "04".
  const struct {
    int code;
    QColor* color;
    const char* nn;
  } rows[] = {{1, &FColors::shelveColor2, "02"},  {2, &FColors::shelveColor3, "03"},  {13, &FColors::shelveColor3, "03"},
              {3, &FColors::shelveColor4, "07"},  {10, &FColors::shelveColor4, "07"}, {12, &FColors::shelveColor4, "07"},
              {4, &FColors::shelveColor5, "05"},  {7, &FColors::shelveColor5, "05"},  {5, &FColors::shelveColor6, "06"},
              {8, &FColors::shelveColor6, "06"},  {6, &FColors::shelveColor0, "04"},  {9, &FColors::shelveColor0, "04"},
              {11, &FColors::shelveColor1, "01"}, {0, &FColors::shelveColor1, "01"},  {99, &FColors::shelveColor1, "01"}};
  // The table holds pointers, so switching after it is built still compares against the night
  // palette. Copied colours would keep their day values.
  setNight(true);
  for (const auto& r : rows) {
    const QString nn = QLatin1String(r.nn);
    EXPECT_EQ(U::getShelvesColor(r.code), *r.color) << r.code;
    // Even at night the shelf image has no ending, while the background image takes _night.
    EXPECT_EQ(U::getShelfColorDrawable(r.code), image("shelf/img_shelf_" + nn)) << r.code;
    EXPECT_EQ(U::getBackColorDrawable(r.code), image("shelves_back/img_back" + nn + "_night")) << r.code;
  }
}

TEST_F(LookupTest, ShelvesCabinetImagesByType) {
  // Types 7 to 13 use the second door and types 1 and 3 the first. Types 3 and 10 share the
  // cabinet img_shelves03 and differ only in the door, as do 1 and 12 with img_shelves01.
  const struct {
    int type;
    const char* base;
    const char* door;
  } rows[] = {{7, "shelves/img_shelves04", "_door2"},  {8, "shelves/img_shelves05", "_door2"},
              {9, "shelves/img_shelves06", "_door2"},  {10, "shelves/img_shelves03", "_door2"},
              {11, "shelves/img_shelves00", "_door2"}, {12, "shelves/img_shelves01", "_door2"},
              {13, "shelves/img_shelves02", "_door2"}, {3, "shelves/img_shelves03", "_door"},
              {1, "shelves/img_shelves01", "_door"}};
  setNight(true);
  for (const auto& r : rows) {
    const QString base = QLatin1String(r.base);
    const QString door = base + QLatin1String(r.door);
    EXPECT_EQ(U::getShelvesDrawable(r.type), image(base + "_night")) << r.type;
    // The door and its preview keep their plain names at night; only the cabinet itself changes.
    EXPECT_EQ(U::getShelvesDoorDrawable(r.type), image(door)) << r.type;
    EXPECT_EQ(U::getShelvesPreviewDrawable(r.type), image(door + "_preview")) << r.type;
  }
}

TEST_F(LookupTest, StatusBarColourInsideShelves) {
  // Types 2 to 7 each have their own colour, while 1 and 8 share one red.
  const struct {
    int type;
    QRgb rgb;
  } rows[] = {{2, 0x4A148C}, {3, 0x0D47A1}, {4, 0x004D40}, {5, 0x33691E},
              {6, 0xFF8F00}, {7, 0x455A64}, {1, 0xD32F2F}, {8, 0xD32F2F}};
  for (const auto& r : rows) EXPECT_EQ(U::getStatusBarColorInsideShelves(r.type), QColor::fromRgb(r.rgb)) << r.type;
}

// The second argument is text that is read as a number where the kind needs one. "60" is beyond
// the last binder image and gives 01, whereas "abc" is no number and gives an empty path. For
// "contact" and an unknown kind the text "x" does no harm.
TEST_F(LookupTest, TaskbarIconsAndOtherImages) {
  EXPECT_EQ(U::getTaskbarIconDrawable("shelf", "8"), image("shelves/img_shelves05"));
  EXPECT_EQ(U::getTaskbarIconDrawable("folvan", "60"), image("folvan/img_folvan_01"));
  EXPECT_EQ(U::getTaskbarIconDrawable("file", "2"), image("file/img_file_preview_2_day"));
  EXPECT_EQ(U::getTaskbarIconDrawable("contact", "x"), image("folvan/img_contact_t"));
  EXPECT_EQ(U::getTaskbarIconDrawable("other", "x"), image("shelves/img_shelves00"));
  EXPECT_EQ(U::getTaskbarIconDrawable("folvan", "abc"), QString());
  EXPECT_EQ(U::getSignColorDrawable(3), image("sign/img_sign_03"));
  // Two digits are a minimum width, so 3 is padded to 03 and 123 stays whole.
  EXPECT_EQ(U::getSignColorDrawable(123), image("sign/img_sign_123"));
  EXPECT_EQ(U::getWallpaperDrawableBottomSheet("w12"), image("wallpaper/w12"));
}

TEST(ColourArithmetic, ChannelsRoundHalfAwayFromZero) {
  // 128 times 2 is 256, which is capped at 255. The next line shows that a doubled # is accepted.
  EXPECT_EQ(U::manipulateColor("#808080", 2), QColor(255, 255, 255));
  EXPECT_EQ(U::manipulateColor("##102030", 0.5), QColor(8, 16, 24));
  EXPECT_EQ(U::manipulateColor2(QColor(10, 20, 30), 1.5), QColor(15, 30, 45));
  // Half of 101 is 50.5 and rounds up to 51. Lightening moves each channel toward 255 instead: 100
  // gains half of the remaining 155, giving 177.5 and so 178.
  EXPECT_EQ(U::darkenColor(QColor(101, 50, 0), 0.5), QColor(51, 25, 0));
  EXPECT_EQ(U::lightenColor(QColor(0, 255, 100), 0.5), QColor(128, 255, 178));
  // Red strongest: red goes toward 200, the others toward 0.
  EXPECT_EQ(U::enrichColor(QColor(100, 50, 50), 0.5), QColor(150, 25, 25));
  // Green and blue tie at 100 here, and green is the one raised, to 150, while blue is halved.
  EXPECT_EQ(U::enrichColor(QColor(50, 100, 100), 0.5), QColor(25, 150, 50));
  EXPECT_EQ(U::enrichColor(QColor(10, 20, 100), 0.5), QColor(5, 10, 150));
  // The result is opaque whatever alpha went in, even with a factor of 0.
  EXPECT_EQ(U::darkenColor(QColor(10, 20, 30, 100), 0).alpha(), 255);
}

TEST(ColourArithmetic, UsernameColourIsStablePerText) {
  const QColor a = U::getColorFromUsername(QStringLiteral("مریم"));
  EXPECT_EQ(a, U::getColorFromUsername(QStringLiteral("مریم")));
  EXPECT_EQ(a.alpha(), 255);
  // This holds for these two texts; it does not show that different texts must differ in colour.
  EXPECT_NE(a, U::getColorFromUsername(QStringLiteral("رضا")));
}

TEST(HexColorText, ReadsAndWrites) {
  // Six digits get full alpha and eight digits start with the alpha. "fff" is not expanded as a
  // short form but read as the plain number 0xFFF, which leaves the alpha at 0.
  const struct {
    const char* text;
    std::optional<QRgb> argb;
  } rows[] = {{"#1e88e5", 0xFF1E88E5}, {"1e88e5", 0xFF1E88E5}, {"#801e88e5", 0x801E88E5},
              {"fff", 0x00000FFF},     {"#zz0000", std::nullopt}, {"", std::nullopt}};
  for (const auto& r : rows) {
    const auto c = app::HexColor::fromHex(QLatin1String(r.text));
    // ASSERT leaves the test on a mismatch, so the expected value is not dereferenced below when
    // it is empty.
    ASSERT_EQ(c.has_value(), r.argb.has_value()) << r.text;
    if (c) {
      EXPECT_EQ(c->rgba(), *r.argb) << r.text;
    }
  }
  EXPECT_EQ(app::HexColor::toHex(QColor(255, 0, 0), false), "#ff0000");
  EXPECT_EQ(app::HexColor::toHex(QColor(255, 0, 0)), "#ffff0000");
  EXPECT_EQ(app::HexColor::toHex(QColor(1, 2, 3, 4)), "#04010203");
}

TEST(HexColorText, DecimalPattern) {
  // The group makes ^ and $ apply to the whole pattern, even if it contains alternatives at its
  // top level.
  const QRegularExpression whole(QStringLiteral("^(?:%1)$").arg(app::decimalRgx().pattern()));
  for (const char* ok : {"12", "-3.5", "+.5", "7.", "0.25"}) EXPECT_TRUE(whole.match(QLatin1String(ok)).hasMatch()) << ok;
  for (const char* bad : {".", "+", "1.2.3", "a1", ""}) EXPECT_FALSE(whole.match(QLatin1String(bad)).hasMatch()) << bad;
}

TEST(SharedEnums, CodesNamesAndDays) {
  using namespace app;
  EXPECT_EQ(filePageTypeFromCode(0), FilePageType::fileCreate);
  EXPECT_EQ(filePageTypeFromCode(3), FilePageType::requestEdit);
  EXPECT_EQ(filePageTypeFromCode(7), FilePageType::unknown);
  // The code of unknown must itself map back to unknown, so a value written out and read again is
  // unchanged.
  EXPECT_EQ(filePageTypeFromCode(code(FilePageType::unknown)), FilePageType::unknown);
  EXPECT_EQ(fileListPageTypeFromName("rentDue"), FileListPageType::rentDue);
  EXPECT_EQ(fileListPageTypeFromName("nothing"), FileListPageType::unknown);
  EXPECT_EQ(fileListPageTypeFromName(QString()), FileListPageType::unknown);
  EXPECT_EQ(name(FileListPageType::folvan), "folvan");
  EXPECT_EQ(toString(FileListPageType::match), "FileListPageType.match");
  EXPECT_EQ(toString(Day::monday), "Day.monday");
  EXPECT_EQ(toString(ToastStatus::error), "ToastStatus.error");
  EXPECT_EQ(toString(IndicatorSize::humongous), "IndicatorSize.humongous");
  EXPECT_EQ(toString(FilePageType::fileEdit), "FilePageType.fileEdit");

  EXPECT_EQ(dayFromPosition(0), Day::unknown);
  EXPECT_EQ(dayFromPosition(8), Day::unknown);
  EXPECT_EQ(dayFromPosition(1), Day::saturday);
  EXPECT_EQ(dayFromPosition(7), Day::friday);
  // Each day must bring a bit not seen before, and the seven together must make up kAllDays
  // exactly.
  int all = 0;
  for (int position = 1; position <= 7; ++position) {
    const int bit = dayBit(dayFromPosition(position));
    EXPECT_EQ(bit & all, 0) << "bits are distinct";
    all |= bit;
  }
  EXPECT_EQ(all, kAllDays);
  EXPECT_EQ(dayText(Day::saturday), QStringLiteral("شنبه"));
  EXPECT_EQ(dayText(Day::friday), QStringLiteral("جمعه"));
  // Subtraction removes a day only because each bit is distinct and present in kAllDays;
  // subtracting a day already absent would disturb other bits.
  const int withoutTwo = kAllDays - dayBit(Day::sunday) - dayBit(Day::friday);
  EXPECT_FALSE(dayInSet(Day::sunday, withoutTwo));
  EXPECT_TRUE(dayInSet(Day::monday, withoutTwo));
  // The unknown day is in no set, not even the full one.
  EXPECT_FALSE(dayInSet(Day::unknown, kAllDays));

  // The index is cast to the enum, so the sizes must stay numbered from 0 in this order.
  const int sides[] = {18, 25, 35, 55, 85};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(indicatorSide(static_cast<IndicatorSize>(i)), sides[i]);
}

}  // namespace
