/*
 * Holds the application's colours and switches them between day and night. The constants stay
 * fixed, while the mode-dependent members are filled from a table that pairs each with a night and
 * a day value. A caller sets nightMode and then calls setColors(), which rewrites those members,
 * installs a matching application palette and last of all has live views take the new values. That
 * order matters, since the night palette is built from the members just written. Until the first
 * setColors() the mode-dependent members are invalid QColors.
 */
#include "app/common/values/f_colors.h"

#include <QApplication>
#include <QPalette>
#include <QRgb>

#include "common/values/live_colors_retake.h"

namespace app {

// Flip this and call setColors() together. A colour follower created in between would note the new
// mode while holding the old colours, and would then skip the retake.
bool FColors::nightMode = false;

// QColor ignores the alpha byte of a QRgb given to this constructor, so the six-digit values come
// out opaque. The table's values go through QColor::fromRgb(), which does the same.
const QColor FColors::light1{QRgb(0xE3F2FD)}, FColors::light2{QRgb(0xE0E0E0)}, FColors::light3{QRgb(0xF5F5F5)},
    FColors::light4{QRgb(0x2196F3)}, FColors::light5{QRgb(0x1565C0)}, FColors::light6{QRgb(0x0D47A1)},
    FColors::light7{QRgb(0x999999)}, FColors::light8{QRgb(0xEFEFEF)}, FColors::light9{QRgb(0xEDEDED)},
    FColors::light10{QRgb(0xFEFEFE)}, FColors::light11{QRgb(0x37474F)}, FColors::light12{QRgb(0x546E7A)},
    FColors::light13{QRgb(0xFFEBEE)};
const QColor FColors::dark1{QRgb(0x1A222D)}, FColors::dark2{QRgb(0x10111C)}, FColors::dark3{QRgb(0x222E3A)},
    FColors::dark4{QRgb(0x173F5F)}, FColors::dark5{QRgb(0x0E324F)}, FColors::dark6{QRgb(0x222222)},
    FColors::dark7{QRgb(0x1D2733)}, FColors::dark8{QRgb(0x0E1623)}, FColors::dark9{QRgb(0xB0BEC5)},
    FColors::dark10{QRgb(0x607D8B)}, FColors::dark11{QRgb(0xE1E1E1)}, FColors::dark12{QRgb(0x6ABFFF)},
    FColors::dark13{QRgb(0xB71C1C)}, FColors::dark14{QRgb(0x3F5263)}, FColors::dark15{QRgb(0x111924)};
const QColor FColors::accent{QRgb(0x17A81A)}, FColors::white{QRgb(0xFFFFFF)}, FColors::black{QRgb(0x000000)};

QColor FColors::colorPrimaryDark, FColors::chatBg, FColors::chatDateBox, FColors::fileDetailBg,
    FColors::tableBackground, FColors::contactBottomSplitter, FColors::contactBottomStart,
    FColors::contactBottomEnd, FColors::primaryBackground, FColors::secondaryBackground,
    FColors::tertiaryBackground, FColors::splitterLine, FColors::primaryTextColor,
    FColors::secondaryTextColor, FColors::tertiaryTextColor, FColors::primaryIconColor,
    FColors::secondaryIconColor, FColors::tertiaryIconColor, FColors::toggleButton,
    FColors::toggleSettingButtonRemove, FColors::togglePressedButton, FColors::toggleTextButton,
    FColors::toggleTextPressedButton, FColors::primaryInputBg, FColors::secondaryInputBg,
    FColors::readonlyInputBg, FColors::inputTextHint, FColors::tabCount, FColors::cardBg,
    FColors::cardTitle, FColors::naviTextColor, FColors::mainMenuIconColor,
    FColors::mainMenuTextColor, FColors::agencyDisableColor;
QColor FColors::noteColor1, FColors::noteColor2, FColors::noteColor3, FColors::noteColor4,
    FColors::noteColor5, FColors::noteColor6, FColors::noteColor7, FColors::noteColor8,
    FColors::noteColor9, FColors::noteColor10, FColors::noteColor11;
QColor FColors::shelveColor0, FColors::shelveColor1, FColors::shelveColor2, FColors::shelveColor3,
    FColors::shelveColor4, FColors::shelveColor5, FColors::shelveColor6;

namespace {

// Points at the static member itself, so one row serves both to write the colour and to recognise
// it by its address.
struct ModeColor {
  QColor* member;
  QRgb night;
  QRgb day;
};

// One row per mode-dependent colour: night value, then day value.
const ModeColor kModeColors[] = {
    {&FColors::colorPrimaryDark, 0x1A222D, 0x0D47A1},
    {&FColors::chatBg, 0x111924, 0xE3F2FD},
    {&FColors::chatDateBox, 0x0E1623, 0xE3F2FD},
    {&FColors::fileDetailBg, 0x10111C, 0xE0E0E0},
    {&FColors::tableBackground, 0x222E3A, 0xF5F5F5},
    {&FColors::contactBottomSplitter, 0xE0E0E0, 0x2196F3},
    {&FColors::contactBottomStart, 0x173F5F, 0x1565C0},
    {&FColors::contactBottomEnd, 0x0E324F, 0x0D47A1},
    {&FColors::primaryBackground, 0x1A222D, 0xFFFFFF},
    {&FColors::secondaryBackground, 0x1D2733, 0xEFEFEF},
    {&FColors::tertiaryBackground, 0x1D2733, 0xFFFFFF},
    {&FColors::splitterLine, 0x0E1623, 0xEDEDED},
    {&FColors::primaryTextColor, 0xFEFEFE, 0x000000},
    {&FColors::secondaryTextColor, 0xB0BEC5, 0x37474F},
    // Night: blue grey 300, the dimmest blue grey that still reads at 4.5:1 on the lightest night ground
    // (the table's), and still below the secondary text.
    {&FColors::tertiaryTextColor, 0x90A4AE, 0x546E7A},
    {&FColors::primaryIconColor, 0xE1E1E1, 0x1565C0},
    {&FColors::secondaryIconColor, 0x607D8B, 0x2196F3},
    {&FColors::tertiaryIconColor, 0x6ABFFF, 0xFFFFFF},
    {&FColors::toggleButton, 0x1A222D, 0xE3F2FD},
    {&FColors::toggleSettingButtonRemove, 0xE57373, 0xFFEBEE},
    {&FColors::togglePressedButton, 0x0D47A1, 0x0D47A1},
    {&FColors::toggleTextButton, 0xB0BEC5, 0x000000},
    {&FColors::toggleTextPressedButton, 0xFFFFFF, 0xFFFFFF},
    {&FColors::primaryInputBg, 0x1D2733, 0xE3F2FD},
    {&FColors::secondaryInputBg, 0x1A222D, 0xE3F2FD},
    {&FColors::readonlyInputBg, 0x3F5263, 0xF5F5F5},
    {&FColors::inputTextHint, 0xB0BEC5, 0x0D47A1},
    {&FColors::tabCount, 0x0D47A1, 0xE3F2FD},
    {&FColors::cardBg, 0x111924, 0xFFFFFF},
    {&FColors::cardTitle, 0x6ABFFF, 0x0D47A1},
    {&FColors::naviTextColor, 0xEFEFEF, 0x1565C0},
    {&FColors::mainMenuIconColor, 0x6ABFFF, 0xFFFFFF},
    {&FColors::mainMenuTextColor, 0xB0BEC5, 0xFFFFFF},
    {&FColors::agencyDisableColor, 0x774360, 0xFFEBEE},
    {&FColors::noteColor1, 0x76172D, 0xF9AFA8},
    {&FColors::noteColor2, 0x692A18, 0xF29F75},
    {&FColors::noteColor3, 0x7C4A03, 0xFFF8B9},
    {&FColors::noteColor4, 0x264D3B, 0xE2F6D3},
    {&FColors::noteColor5, 0x0C635D, 0xB4DED4},
    {&FColors::noteColor6, 0x256476, 0xD3E4EC},
    {&FColors::noteColor7, 0x274255, 0xAFCCDC},
    {&FColors::noteColor8, 0x482E5B, 0xD3BFDB},
    {&FColors::noteColor9, 0x6D394F, 0xF5E2DC},
    {&FColors::noteColor10, 0x4B443A, 0xE9E3D3},
    {&FColors::noteColor11, 0x232428, 0xEFEFF1},
    {&FColors::shelveColor0, 0x233451, 0x3C64A7},
    {&FColors::shelveColor1, 0x4B2F14, 0xC6813F},
    {&FColors::shelveColor2, 0x5C5C5C, 0xBFBFBF},
    {&FColors::shelveColor3, 0x5B5649, 0xC6BCA4},
    {&FColors::shelveColor4, 0x7A7A7A, 0xDCDCDC},
    {&FColors::shelveColor5, 0x4E433C, 0xB29C8F},
    {&FColors::shelveColor6, 0x1E1E1E, 0x3D3D3D},
};

// What Qt's own widgets fall back on where a view sets no colour of its own (scroll areas' grounds,
// plain labels, line edits, combo boxes, menus, tool tips and Qt's dialogs): in night mode the
// night page colours, so that nothing shows a white ground or dark text on a dark page; in day mode
// the palette the application started with.
QPalette nightPalette(const QPalette& day) {
  // Starting from a copy means that a role not set below keeps its day colour.
  QPalette p = day;
  // Writes all three groups, so that inactive windows and disabled widgets do not stay in day
  // colours.
  const auto all = [&p](QPalette::ColorRole role, const QColor& color) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      p.setColor(group, role, color);
  };
  // The members read from here on hold night values only because setColors() filled them before
  // asking for the palette.
  all(QPalette::Window, FColors::primaryBackground);
  all(QPalette::Base, FColors::primaryInputBg);
  all(QPalette::AlternateBase, FColors::secondaryBackground);
  all(QPalette::Button, FColors::secondaryBackground);
  all(QPalette::ToolTipBase, FColors::secondaryBackground);
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::ToolTipText})
    all(role, FColors::primaryTextColor);
  // Has to follow the loop above, which also writes the Disabled group and would undo this dimmer
  // colour. Tool tip text is left at full strength.
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, FColors::dark10);
  all(QPalette::PlaceholderText, FColors::secondaryTextColor);
  all(QPalette::BrightText, FColors::white);
  all(QPalette::Link, FColors::cardTitle);
  all(QPalette::LinkVisited, FColors::cardTitle);
  all(QPalette::Highlight, FColors::light5);
  all(QPalette::HighlightedText, FColors::white);
  // The bevels and frames Qt's style draws from these.
  all(QPalette::Light, FColors::dark14);
  all(QPalette::Midlight, FColors::dark3);
  all(QPalette::Mid, FColors::dark8);
  all(QPalette::Dark, FColors::dark15);
  all(QPalette::Shadow, FColors::black);
  return p;
}

// By day the palette the application started with, but for the selection: a pale blue row with
// dark text, on which the pickers' dark blue tick of the chosen row still shows (on the style's
// strong blue it did not).
QPalette dayPalette(const QPalette& started) {
  QPalette p = started;
  // The Disabled group is left out and keeps the selection colours of the starting palette.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Highlight, FColors::light1);
    p.setColor(group, QPalette::HighlightedText, FColors::black);
  }
  return p;
}

void applyApplicationPalette() {
  // With no application object, or only a QCoreApplication, the cast gives null and there is no
  // widget palette to set. Standing before the static below, this check also keeps such an early
  // call from fixing the day palette too soon.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  // Captured once, on the first call that gets this far, and reused for later switches. Read
  // afresh each time, it would return whatever the previous call installed, so a change from night
  // to day would start from night colours. That first call therefore has to come before other code
  // replaces the application palette.
  static const QPalette day = QApplication::palette();
  QApplication::setPalette(FColors::nightMode ? nightPalette(day) : dayPalette(day));
}

}  // namespace

void FColors::setColors() {
  // For chatBg this stores 0x111924 at night and 0xE3F2FD by day. Code that reads the member later
  // sees the new value, but a QColor copied from it earlier does not change.
  for (const ModeColor& c : kModeColors) *c.member = QColor::fromRgb(nightMode ? c.night : c.day);
  applyApplicationPalette();
  // Comes last because followers read the members again here; any earlier and they would take the
  // old mode's colours. Followers already in this mode do nothing, so a repeat call with nightMode
  // unchanged leaves their widgets alone.
  retakeLiveColors();
}

// Compares addresses, not colour values. &FColors::chatBg gives true, but the address of a copy
// gives false, and so does &FColors::white, although primaryBackground has the same value by day.
// Null matches no row.
bool FColors::isModeColor(const QColor* color) {
  for (const ModeColor& c : kModeColors)
    if (c.member == color) return true;
  return false;
}

}  // namespace app
