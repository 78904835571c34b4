#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

#include "app/common/common_export.h"

namespace localdb {
struct Wallpapers;
}

namespace app {

// Turns the small integer codes of binders, shelves, labels, notes and wallpapers into
// colours and into the file names of the downloaded images. The application routines
// (`Utility`) derive from this class, so these read as Utility::getFolvanColor(...).
class FOLVAN_APP_EXPORT UtilityLookups {
 public:
  // The folder the downloaded assets are unpacked into; set by start-up.
  static void setAssetsRoot(const QString& path);
  static QString assetsRoot();

  // <assets root>/image/<name><suffix>.webp; the suffix is "_night" in night mode when
  // checkNight is true and the name holds none of "_door", "logo" and "broken".
  static QString getImage(const QString& name, bool checkNight = true);

  static QColor getFolvanColor(int code);
  static QString getFolvanDrawable(int colorCode);

  static QColor getLabelColor(int label);
  static QColor getWallpaperColor(int label) { return getLabelColor(label); }
  static QString getFileLabelDrawable(int label);
  static QString getFileDetailLabelDrawable(int label);
  static QColor getBackColorRelativeLabel(int label);
  static QColor getCardTitleColorRelativeLabel(int label);
  static QColor getDividerColorRelativeLabel(int label);

  static QColor getNoteColor(int index);

  static QColor getShelvesColor(int code);
  static QString getShelfColorDrawable(int code);
  static QString getBackColorDrawable(int code);

  static QString getShelvesDrawable(int type);
  static QString getShelvesDoorDrawable(int type);
  static QString getShelvesPreviewDrawable(int type);
  static QColor getStatusBarColorInsideShelves(int shelvesType);

  static QString getSignColorDrawable(int code);
  static QString getFilePreviewDrawable(int n);
  // Empty when the value is not an integer text (for kinds that read it as one).
  static QString getTaskbarIconDrawable(const QString& iconKind, const QString& value);
  static QString getWallpaperDrawableBottomSheet(const QString& name);
  // "wallpaper/" and the name of the last wallpaper with that id ("null" when none has it).
  static QString getWallpaperDrawable(int64_t id, const std::vector<localdb::Wallpapers>& wallpapers);
  // The type of the last wallpaper with that id; 0 when none has it.
  static int64_t getWallpaperType(int64_t id, const std::vector<localdb::Wallpapers>& wallpapers);

  // Colour arithmetic; results are opaque, channels rounded half away from zero.
  static QColor darkenColor(const QColor& color, double factor);
  static QColor lightenColor(const QColor& color, double factor);
  static QColor enrichColor(const QColor& color, double factor);
  static QColor manipulateColor(const QString& hexColor, double factor);
  static QColor manipulateColor2(const QColor& color, double factor);
  // How far two colours stand apart as the web's accessibility guidelines measure text on its
  // ground: 1 for equal colours up to 21 for black on white (alpha ignored).
  static double contrastRatio(const QColor& a, const QColor& b);
  // `ink` itself where it stands out from `ground` by `least`; otherwise `ink` moved toward black
  // on a light ground (toward white on a dark one) just far enough that it does, so a dimmed text
  // stays as dim as its ground allows. Ink's alpha is kept; `ground` is taken as opaque.
  static QColor readableOn(const QColor& ink, const QColor& ground, double least = 4.5);
  // The same text always gives the same colour.
  static QColor getColorFromUsername(const QString& text);
};

}  // namespace app
