#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/common/common_export.h"

namespace localdb {
struct Wallpapers;
}

namespace app {

class ModalRoute;

// The sheet in which the user picks the wall's wallpaper and, on wallpapers that take a
// colour, the label colour that tints them. It only reports the choices; the marks (the
// check on the active wallpaper and on the chosen colour) follow the current settings. It
// stays open after a choice.
class FOLVAN_APP_EXPORT WallpaperBottomSheet {
 public:
  using Choice = std::function<void(std::int64_t)>;

  WallpaperBottomSheet(Choice onWallpaper, Choice onColor);

  // Shows the first `count` wallpapers of the list (never more than it holds) in a strip that
  // scrolls sideways, under a bar with the close button; each item is 200 wide and 0.15 of the
  // window's height plus 200 high. A click beside the pictures closes the sheet too.
  QPointer<ModalRoute> show(QWidget* context, std::int64_t count, const std::vector<localdb::Wallpapers>& list);

  // The thumbnail is tinted with the label colour, as the wall is: wallpapers of type 2 and up.
  static bool takesColour(const localdb::Wallpapers& wallpaper);

  static constexpr int kRiseFrom = 400;
  static constexpr int kRiseDelayMs = 200;
  static constexpr const char* sheetName = "wallpaperSheet";
  // The button above the strip that closes the sheet.
  static constexpr const char* closeName = "wallpaperClose";
  // Object names: an item "wallpaperItem_<id>", its label card "wallpaperLabels_<id>", the
  // check on the active wallpaper "wallpaperCheck", a colour "wallpaperColor_<id>_<label>".
  static QString itemName(std::int64_t id);

 private:
  Choice _onWallpaper;
  Choice _onColor;
};

}  // namespace app
