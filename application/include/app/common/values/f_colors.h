#pragma once

#include <QColor>

#include "app/common/common_export.h"

namespace app {

// The palette. Base swatches are fixed; the semantic, note and shelf colours have a
// day and a night value and are all assigned at once by setColors() from nightMode.
// Views read them at paint time, so a repaint after setColors() shows the new mode; a view that
// keeps a colour keeps it as a LiveColor (live_color.h).
class FOLVAN_APP_EXPORT FColors {
 public:
  // The process-wide night-mode flag; false until start-up sets it.
  static bool nightMode;

  // Assigns every semantic, note and shelf colour from nightMode, then the application palette
  // from them, which views follow (see LiveColor).
  static void setColors();

  // Whether `color` is one of the semantic, note or shelf colours itself (not a copy of one).
  static bool isModeColor(const QColor* color);

  // Base swatches.
  static const QColor light1, light2, light3, light4, light5, light6, light7, light8, light9,
      light10, light11, light12, light13;
  static const QColor dark1, dark2, dark3, dark4, dark5, dark6, dark7, dark8, dark9, dark10,
      dark11, dark12, dark13, dark14, dark15;
  static const QColor accent, white, black;

  // Semantic colours (invalid until setColors() has run once).
  static QColor colorPrimaryDark, chatBg, chatDateBox, fileDetailBg, tableBackground,
      contactBottomSplitter, contactBottomStart, contactBottomEnd, primaryBackground,
      secondaryBackground, tertiaryBackground, splitterLine, primaryTextColor,
      secondaryTextColor, tertiaryTextColor, primaryIconColor, secondaryIconColor,
      tertiaryIconColor, toggleButton, toggleSettingButtonRemove, togglePressedButton,
      toggleTextButton, toggleTextPressedButton, primaryInputBg, secondaryInputBg,
      readonlyInputBg, inputTextHint, tabCount, cardBg, cardTitle, naviTextColor,
      mainMenuIconColor, mainMenuTextColor, agencyDisableColor;

  // The eleven note colours and the seven shelf colours.
  static QColor noteColor1, noteColor2, noteColor3, noteColor4, noteColor5, noteColor6,
      noteColor7, noteColor8, noteColor9, noteColor10, noteColor11;
  static QColor shelveColor0, shelveColor1, shelveColor2, shelveColor3, shelveColor4,
      shelveColor5, shelveColor6;
};

}  // namespace app
