/*
 * Turns the numeric codes kept in records into colours and image paths, and does the colour
 * arithmetic the screens share. Most lookups first map a code through a small table, such as
 * labelInfo, shelfImageNumber or cabinetNumber, and hand a name to getImage, which puts the assets
 * root in front and the night suffix behind. setAssetsRoot must therefore run before any path is
 * asked for. FColors::nightMode is read at each call, so results obtained earlier do not follow a
 * theme change. Unknown codes mostly fall back to a default rather than fail.
 */
#include "app/common/util/utility_lookups.h"

#include "local_database/entities/wallpapers.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cmath>
#include <random>

#include "app/common/values/f_colors.h"
#include "app/common/values/material_colors.h"

namespace app {

namespace {

using M = MaterialSwatch;

QString& assetsRootRef() {
  static QString root;
  return root;
}

// Rounds and then limits to 0 to 255, since QColor turns invalid when a component lies outside
// that range.
int channel(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }

// Two swatches are kept because they differ for some labels: label 1 is pink as a label but red on
// a card.
struct LabelInfo {
  const char* name;
  M labelSwatch;  // getLabelColor, shade 800
  M cardSwatch;
};

LabelInfo labelInfo(int label) {
  switch (label) {
    case 1: return {"red", M::pink, M::red};
    case 2: return {"purple", M::purple, M::deepPurple};
    case 4: return {"green", M::green, M::green};
    case 5: return {"yellow", M::yellow, M::orange};
    case 6: return {"orange", M::orange, M::deepOrange};
    // Label 3 has no case of its own and comes out blue, like any unknown label.
    default: return {"blue", M::blue, M::blue};
  }
}

QString labelDrawable(const char* prefix, int label) {
  return UtilityLookups::getImage(QLatin1String(prefix) + QLatin1String(labelInfo(label).name) +
                                  (FColors::nightMode ? QString() : QStringLiteral("_day")));
}

// Shelf colour code to its number in the image names.
int shelfImageNumber(int code) {
  // Several codes share a picture: 3, 10 and 12 all give 7. getShelvesColor switches on this
  // result too, so a change here moves both picture and colour.
  switch (code) {
    case 1: return 2;
    case 2: case 13: return 3;
    case 3: case 10: case 12: return 7;
    case 4: case 7: return 5;
    case 5: case 8: return 6;
    case 6: case 9: return 4;
    default: return 1;
  }
}

// Cabinet types 7 to 13 carry their own numbers; -1 for the other types.
int cabinetNumber(int type) {
  switch (type) {
    case 7: return 4;
    case 8: return 5;
    case 9: return 6;
    case 10: return 3;
    case 11: return 0;
    case 12: return 1;
    case 13: return 2;
    default: return -1;
  }
}

// Pads to the width used in the file names: 7 becomes "07" and 12 stays "12".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

void UtilityLookups::setAssetsRoot(const QString& path) { assetsRootRef() = path; }
QString UtilityLookups::assetsRoot() { return assetsRootRef(); }

// Builds the path without checking that the file exists. Names holding "_door", "logo" or "broken"
// never get the night suffix, whatever checkNight says.
QString UtilityLookups::getImage(const QString& name, bool checkNight) {
  const bool noVariant = name.contains(QLatin1String("_door")) || name.contains(QLatin1String("logo")) ||
                         name.contains(QLatin1String("broken"));
  const QString suffix = FColors::nightMode && checkNight && !noVariant ? QStringLiteral("_night") : QString();
  return assetsRootRef() + QStringLiteral("/image/") + name + suffix + QStringLiteral(".webp");
}

QColor UtilityLookups::getFolvanColor(int code) {
  // The order is the mapping: code 1 is the first entry and 19 the last, so reordering would
  // recolour existing records.
  static const M swatches[] = {M::red,       M::pink,       M::purple, M::deepPurple, M::indigo,
                               M::blue,      M::lightBlue,  M::cyan,   M::teal,       M::green,
                               M::lightGreen, M::lime,      M::yellow, M::amber,      M::orange,
                               M::deepOrange, M::brown,     M::grey,   M::blueGrey};
  if (code >= 1 && code <= 19) return materialColor(swatches[code - 1], 600);
  if (code == 20) return QColor(0, 0, 0);
  if (code == -2000) return materialColor(M::brown, 800);
  // The one translucent result; code that paints with it must allow for the ground showing
  // through.
  if (code == -3000) return QColor(255, 255, 255, 200);
  return materialColor(M::blue, 600);
}

QString UtilityLookups::getFolvanDrawable(int colorCode) {
  // Codes outside 1 to 48 use picture 1, so 49 gives "img_folvan_01".
  const int code = colorCode < 1 || colorCode > 48 ? 1 : colorCode;
  return getImage(QStringLiteral("folvan/img_folvan_") + twoDigits(code));
}

QColor UtilityLookups::getLabelColor(int label) { return materialColor(labelInfo(label).labelSwatch, 800); }

QString UtilityLookups::getFileLabelDrawable(int label) { return labelDrawable("label/img_file_label_", label); }

QString UtilityLookups::getFileDetailLabelDrawable(int label) {
  return labelDrawable("label/img_file_detail_label_", label);
}

QColor UtilityLookups::getBackColorRelativeLabel(int label) {
  // By day the palest shade of the card swatch serves; at night each label has its own shade and
  // amount of darkening.
  if (!FColors::nightMode) return materialColor(labelInfo(label).cardSwatch, 50);
  switch (label) {
    case 1: return darkenColor(materialColor(M::red, 300), 0.5);
    case 2: return darkenColor(materialColor(M::deepPurple, 200), 0.6);
    case 4: return darkenColor(materialColor(M::green, 200), 0.6);
    case 5: return darkenColor(materialColor(M::orange, 200), 0.6);
    case 6: return darkenColor(materialColor(M::deepOrange, 400), 0.5);
    default: return darkenColor(materialColor(M::blue, 500), 0.6);
  }
}

QColor UtilityLookups::getCardTitleColorRelativeLabel(int label) {
  return materialColor(labelInfo(label).cardSwatch, 200);
}

QColor UtilityLookups::getDividerColorRelativeLabel(int label) {
  const M swatch = labelInfo(label).cardSwatch;
  return FColors::nightMode ? darkenColor(materialColor(swatch, 300), 0.6) : materialColor(swatch, 100);
}

QColor UtilityLookups::getNoteColor(int index) {
  // Holds pointers rather than copies, so a change to the FColors values shows at the next call.
  // The order is the mapping: index 0 is noteColor5, and an index outside 0 to 10 gives
  // noteColor1.
  static QColor* const order[] = {&FColors::noteColor5, &FColors::noteColor7, &FColors::noteColor1,
                                  &FColors::noteColor8, &FColors::noteColor4, &FColors::noteColor3,
                                  &FColors::noteColor2, &FColors::noteColor6, &FColors::noteColor9,
                                  &FColors::noteColor10, &FColors::noteColor11};
  return index >= 0 && index <= 10 ? *order[index] : FColors::noteColor1;
}

QColor UtilityLookups::getShelvesColor(int code) {
  // The cases are image numbers, not codes: code 3 becomes image 7 and so shelveColor4.
  switch (shelfImageNumber(code)) {
    case 2: return FColors::shelveColor2;
    case 3: return FColors::shelveColor3;
    case 7: return FColors::shelveColor4;
    case 5: return FColors::shelveColor5;
    case 6: return FColors::shelveColor6;
    case 4: return FColors::shelveColor0;
    default: return FColors::shelveColor1;
  }
}

QString UtilityLookups::getShelfColorDrawable(int code) {
  return getImage(QStringLiteral("shelf/img_shelf_") + twoDigits(shelfImageNumber(code)), false);
}

QString UtilityLookups::getBackColorDrawable(int code) {
  return getImage(QStringLiteral("shelves_back/img_back") + twoDigits(shelfImageNumber(code)));
}

namespace {
// Types 4 and 7 both end in "img_shelves04": they share the cabinet picture and differ only in the
// door suffix added by the callers.
QString cabinetBase(int type) {
  const int n = cabinetNumber(type);
  return n >= 0 ? QStringLiteral("shelves/img_shelves") + twoDigits(n)
                : QStringLiteral("shelves/img_shelves0") + QString::number(type);
}
}  // namespace

QString UtilityLookups::getShelvesDrawable(int type) { return getImage(cabinetBase(type)); }

QString UtilityLookups::getShelvesDoorDrawable(int type) {
  // Types with a number of their own use the "_door2" pictures. Either suffix contains "_door", so
  // getImage gives the same picture day and night.
  return getImage(cabinetBase(type) + (cabinetNumber(type) >= 0 ? QStringLiteral("_door2") : QStringLiteral("_door")));
}

QString UtilityLookups::getShelvesPreviewDrawable(int type) {
  return getImage(cabinetBase(type) + (cabinetNumber(type) >= 0 ? QStringLiteral("_door2_preview")
                                                                : QStringLiteral("_door_preview")));
}

QColor UtilityLookups::getStatusBarColorInsideShelves(int shelvesType) {
  switch (shelvesType) {
    case 2: return materialColor(M::purple, 900);
    case 3: return materialColor(M::blue, 900);
    case 4: return materialColor(M::teal, 900);
    case 5: return materialColor(M::lightGreen, 900);
    case 6: return materialColor(M::amber, 800);
    case 7: return materialColor(M::blueGrey, 700);
    default: return materialColor(M::red, 700);
  }
}

QString UtilityLookups::getSignColorDrawable(int code) {
  return getImage(QStringLiteral("sign/img_sign_") + twoDigits(code), false);
}

QString UtilityLookups::getFilePreviewDrawable(int n) {
  // Anything outside 1 to 6 shows preview 3.
  const int k = n >= 1 && n <= 6 ? n : 3;
  return getImage(QStringLiteral("file/img_file_preview_") + QString::number(k) +
                  (FColors::nightMode ? QString() : QStringLiteral("_day")));
}

QString UtilityLookups::getTaskbarIconDrawable(const QString& iconKind, const QString& value) {
  if (iconKind == QLatin1String("contact")) return getImage(QStringLiteral("folvan/img_contact_t"));
  const bool known = iconKind == QLatin1String("shelf") || iconKind == QLatin1String("folvan") ||
                     iconKind == QLatin1String("file");
  // Unknown kinds are settled before the value is read, so they get a general picture even when
  // the value is no number.
  if (!known) return getImage(QStringLiteral("shelves/img_shelves00"));
  bool ok = false;
  const int n = value.trimmed().toInt(&ok);
  // A known kind whose value is not a number gives an empty path, which callers must expect.
  if (!ok) return QString();
  if (iconKind == QLatin1String("shelf")) return getShelvesDrawable(n);
  if (iconKind == QLatin1String("folvan")) return getFolvanDrawable(n);
  return getFilePreviewDrawable(n);
}

QString UtilityLookups::getWallpaperDrawableBottomSheet(const QString& name) {
  return getImage(QStringLiteral("wallpaper/") + name);
}

namespace {
// The last entry with the id wins, as the loop runs to the end. The pointer leads into the
// caller's vector and is good only while that vector is unchanged; it is null without a match.
const localdb::Wallpapers* lastWallpaper(int64_t id, const std::vector<localdb::Wallpapers>& wallpapers) {
  const localdb::Wallpapers* found = nullptr;
  for (const localdb::Wallpapers& w : wallpapers)
    if (w.id == id) found = &w;
  return found;
}
}  // namespace

QString UtilityLookups::getWallpaperDrawable(int64_t id, const std::vector<localdb::Wallpapers>& wallpapers) {
  const localdb::Wallpapers* w = lastWallpaper(id, wallpapers);
  // Without a match, or without a name, the name reads "null": a file that is not there.
  const QString name = w && w->name ? QString::fromStdString(*w->name) : QStringLiteral("null");
  return getImage(QStringLiteral("wallpaper/") + name);
}

int64_t UtilityLookups::getWallpaperType(int64_t id, const std::vector<localdb::Wallpapers>& wallpapers) {
  const localdb::Wallpapers* w = lastWallpaper(id, wallpapers);
  // A missing wallpaper gives 0, the same as one whose type is 0.
  return w ? w->type : 0;
}

// Moves each channel toward black by the share f: 200 with f = 0.6 becomes 80. Alpha is not
// carried over, so the result is opaque.
QColor UtilityLookups::darkenColor(const QColor& c, double f) {
  return QColor(channel(c.red() * (1 - f)), channel(c.green() * (1 - f)), channel(c.blue() * (1 - f)));
}

// Moves each channel toward white by the share f: 100 with f = 0.5 gives 177.5, rounded to 178.
QColor UtilityLookups::lightenColor(const QColor& c, double f) {
  const auto up = [f](int v) { return channel(v + (255 - v) * f); };
  return QColor(up(c.red()), up(c.green()), up(c.blue()));
}

QColor UtilityLookups::enrichColor(const QColor& c, double f) {
  const int r = c.red(), g = c.green(), b = c.blue();
  const auto strong = [f](int v) { return channel(v + (200 - v) * f); };
  const auto weak = [f](int v) { return channel(v * (1 - f)); };
  if (r >= g && r >= b) return QColor(strong(r), weak(g), weak(b));
  if (g >= r && g >= b) return QColor(weak(r), strong(g), weak(b));
  return QColor(weak(r), weak(g), strong(b));
}

namespace {
// The WCAG relative luminance, from 0 for black to 1 for white. Each channel is made linear before
// weighting, and alpha is ignored.
double lookupsLuminance(const QColor& c) {
  const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}
}  // namespace

// Runs from 1 for equal luminance to 21 for black on white, (1 + 0.05) / (0 + 0.05). The order of
// the arguments does not matter.
double UtilityLookups::contrastRatio(const QColor& a, const QColor& b) {
  const double la = lookupsLuminance(a), lb = lookupsLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Returns the ink unchanged when it already reaches the ratio; otherwise mixes it toward black or
// white, whichever stands out more from the ground, only as far as needed.
QColor UtilityLookups::readableOn(const QColor& ink, const QColor& ground, double least) {
  if (contrastRatio(ink, ground) >= least) return ink;
  const QColor toward = contrastRatio(Qt::black, ground) >= contrastRatio(Qt::white, ground) ? QColor(Qt::black)
                                                                                              : QColor(Qt::white);
  const auto mix = [&](int step) {
    const double t = step / 256.0;
    QColor c(channel(ink.red() + (toward.red() - ink.red()) * t), channel(ink.green() + (toward.green() - ink.green()) * t),
             channel(ink.blue() + (toward.blue() - ink.blue()) * t));
    // The three-channel constructor makes an opaque colour, so the ink's alpha is put back.
    c.setAlpha(ink.alpha());
    return c;
  };
  // The least step toward the far end that reads; at the far end the best the ground allows.
  int low = 0, high = 256;
  // Throughout, low is a step that fails and high one that passes or the untested far end. Halving
  // works because an ink that fails at step 0 can cross the wanted ratio only once on its way; 256
  // steps take 8 rounds.
  while (high - low > 1) {
    const int mid = (low + high) / 2;
    (contrastRatio(mix(mid), ground) >= least ? high : low) = mid;
  }
  return mix(high);
}

QColor UtilityLookups::manipulateColor(const QString& hexColor, double factor) {
  QString s = hexColor;
  s.remove(QLatin1Char('#'));
  // Reads pairs as red, green and blue, so the text must not begin with an alpha pair. A missing
  // or unreadable pair counts as 0.
  const auto part = [&s](int from) { return s.mid(from, 2).toInt(nullptr, 16); };
  return manipulateColor2(QColor(part(0), part(2), part(4)), factor);
}

// A factor below 1 darkens and one above 1 brightens: 51 at 0.5 gives 26. Only the upper end is
// limited, so the factor must not be negative.
QColor UtilityLookups::manipulateColor2(const QColor& c, double factor) {
  const auto scale = [factor](int v) { return std::min(255, static_cast<int>(std::lround(v * factor))); };
  return QColor(scale(c.red()), scale(c.green()), scale(c.blue()));
}

QColor UtilityLookups::getColorFromUsername(const QString& text) {
  // A digest rather than qHash: the same text must give the same colour in every run.
  const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5);
  // All 16 digest bytes feed the seed, so names that differ by one letter still get unrelated
  // colours.
  std::seed_seq seed(digest.begin(), digest.end());
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  // Drawn in separate initialisers to fix the order; as constructor arguments the calls could run
  // in any order and swap the channels.
  const int r = byte(generator), g = byte(generator), b = byte(generator);
  return QColor(r, g, b);
}

}  // namespace app
