// The stand-in assets the server double's archive carries: every picture the lookups can
// produce, in day and night mode, and every picture and animation the screens read by name,
// must be there and read; each animation must move.

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPixmap>
#include <QSet>

#include <vector>

#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/widget/lottie_view.h"
#include "testsupport/dev_server_world.h"

#include <gtest/gtest.h>
#include "testsupport/paths.h"

namespace {

using app::UtilityLookups;

QString standInDir() {
  return QString::fromStdString(testsupport::standInAssetsDir());
}

// Every picture file the code can ask for in the current mode.
QStringList askedPictures(const QStringList& wallpaperNames) {
  QStringList files;
  // The step is 1000 while the code is below -1 and 1 from then on, so this asks for -3000, -2000,
  // -1000 and then 0 to 60; -1 itself is skipped.
  for (int code = -3000; code <= 60; code += code < -1 ? 1000 : 1) files << UtilityLookups::getFolvanDrawable(code);
  for (int label = 0; label <= 7; ++label) {
    files << UtilityLookups::getFileLabelDrawable(label) << UtilityLookups::getFileDetailLabelDrawable(label);
  }
  // Starts one below and ends one above the 0 to 13 used for shelf types, so the values just
  // outside that range are asked for too.
  for (int i = -1; i <= 14; ++i) {
    files << UtilityLookups::getShelfColorDrawable(i) << UtilityLookups::getBackColorDrawable(i);
    files << UtilityLookups::getFilePreviewDrawable(i);
  }
  for (int type = 0; type <= 13; ++type) {
    files << UtilityLookups::getShelvesDrawable(type) << UtilityLookups::getShelvesDoorDrawable(type)
          << UtilityLookups::getShelvesPreviewDrawable(type);
  }
  for (int banner = 1; banner <= 7; ++banner) files << UtilityLookups::getSignColorDrawable(banner);
  // A window's picture: a shelf's colour index, a binder's colour code, a file's preview number.
  for (const char* value : {"0", "7", "13"}) files << UtilityLookups::getTaskbarIconDrawable("shelf", value);
  for (const char* value : {"0", "20", "48", "60"}) files << UtilityLookups::getTaskbarIconDrawable("folvan", value);
  for (const char* value : {"1", "6", "9"}) files << UtilityLookups::getTaskbarIconDrawable("file", value);
  files << UtilityLookups::getTaskbarIconDrawable("contact", "") << UtilityLookups::getTaskbarIconDrawable("note", "");
  for (const QString& name : wallpaperNames) files << UtilityLookups::getWallpaperDrawableBottomSheet(name);
  // Read by their names in the screens.
  for (const char* name : {"folvan/img_folvan_add", "folvan/img_folvan_broken", "folvan/img_contact_t",
                           "general/img_logo", "general/img_line", "general/img_wall_border", "general/img_wall_brick",
                           "instagram/insta_template_1", "instagram/insta_template_2", "instagram/insta_template_3",
                           "instagram/insta_template_4"})
    files << UtilityLookups::getImage(QLatin1String(name));
  for (const char* name : {"folvan_empty", "bin_empty", "pin_empty", "search_empty", "empty_search", "draft_empty"})
    files << UtilityLookups::assetsRoot() + QStringLiteral("/image/placeholder/") + QLatin1String(name) + QStringLiteral(".webp");
  // A lookup that answers with an empty string names no file, so it is dropped here and not
  // reported as a missing picture.
  files.removeAll(QString());
  files.removeDuplicates();
  return files;
}

const QStringList& animationNames() {
  // Base names only; the test adds the folder and the .json ending. The list is static, so the
  // returned reference stays valid.
  static const QStringList names = {
      "anim_logo_roll", "anim_logo_roll_down", "anim_cloud", "anim_after_rain", "anim_night_day", "anim_day_night",
      "anim_bell", "anim_log_out", "anim_delete_shelf", "anim_delete_from_shelf", "anim_delete",
      "anim_delete_forever", "anim_delete_channel", "anim_delete_district", "anim_delete_from_channel",
      "anim_delete_hashtag", "anim_delete_user", "anim_empty_recyclebin", "anim_copy", "anim_restore",
      "anim_archive", "anim_unarchive", "anim_excel", "anim_reset", "anim_empty_chat", "anim_guitar"};
  return names;
}

TEST(StandinAssets, EveryPictureTheCodeCanAskForIsThereAndReads) {
  // The wallpaper names are the ones the double's version check hands out.
  testsupport::DevServerWorld world;
  ASSERT_TRUE(world.ok()) << world.error().toStdString();
  const auto reply = world.call("POST", QStringLiteral("v1/version/check"),
                                R"({"application_version":233,"assets_version":-1,"structure_version":-1,"wallpapers_version":-1,"platform":64})");
  QStringList walls;
  // A missing key on this path gives an undefined value and in the end an empty array, not a
  // crash. The check for an empty list below is what catches a reply of another shape.
  for (const QJsonValue& w : reply.json()[QStringLiteral("data")][QStringLiteral("wallpapers_version")][QStringLiteral("data")]
                                 [QStringLiteral("walls")]
                                     .toArray())
    walls << w[QStringLiteral("name")].toString();
  ASSERT_FALSE(walls.isEmpty());
  EXPECT_TRUE(walls.contains(QStringLiteral("img_wall_19")));

  // The fatal assertions above come before the root is switched, and up to the restore there are
  // only EXPECTs. An ASSERT in between would return early and leave the changed root and mode to
  // later tests.
  const QString saved = UtilityLookups::assetsRoot();
  UtilityLookups::setAssetsRoot(standInDir());
  QSet<QString> asked;
  for (bool night : {false, true}) {
    app::FColors::nightMode = night;
    for (const QString& file : askedPictures(walls)) {
      // A picture used in both modes goes into the set once, so the counts below are of distinct
      // files.
      asked.insert(file);
      EXPECT_TRUE(QFileInfo::exists(file)) << (night ? "night: " : "day: ") << file.toStdString();
    }
  }
  app::FColors::nightMode = false;
  UtilityLookups::setAssetsRoot(saved);
  // Guards against lookups that answer mostly with empty strings, which would leave the loop above
  // little to check.
  EXPECT_GT(asked.size(), 200);

  // Every stand-in picture decodes.
  QDirIterator it(standInDir() + QStringLiteral("/image"), {QStringLiteral("*.webp")}, QDir::Files,
                  QDirIterator::Subdirectories);
  int pictures = 0;
  while (it.hasNext()) {
    const QString file = it.next();
    // The image is null when the file cannot be read or decoded, which for webp also happens when
    // Qt's plugin for that format is not installed.
    EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();
    ++pictures;
  }
  EXPECT_GE(pictures, asked.size());

  // The splash screen's own pictures are packaged with the program.
  EXPECT_FALSE(QPixmap(QStringLiteral(":/folvan/image/general/img_logo.png")).isNull());
  EXPECT_FALSE(QPixmap(QStringLiteral(":/folvan/image/general/img_line.png")).isNull());
}

// What a drawn picture has and a blank or failed one lacks: a good share of covered pixels and
// more than a flat fill of one or two colours.
struct Coverage {
  double covered = 0;  // share of pixels that are not transparent
  int colours = 0;     // distinct colours among them, counted up to 64
};

// Walks the pixels once, skipping those with an alpha below 16 as good as transparent, and
// collects the colours of the rest. With 2600 of 10000 pixels covered the share is 0.26. An image
// without pixels gives 0 for both values instead of dividing by zero.
Coverage coverageOf(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  QSet<QRgb> colours;
  qint64 covered = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) < 16) continue;
      ++covered;
      // The set stops growing at 64, which keeps it small for large pictures and is still far
      // above the 8 colours the test wants.
      if (colours.size() < 64) colours.insert(pixel);
    }
  const qint64 all = qint64(image.width()) * image.height();
  return {all ? double(covered) / double(all) : 0, int(colours.size())};
}

TEST(StandinAssets, EveryShelfTypeAndSignColourHasADrawnPicture) {
  const QString saved = UtilityLookups::assetsRoot();
  UtilityLookups::setAssetsRoot(standInDir());
  struct Asked {
    QString what;
    QString file;
  };
  // Paths are collected first and examined later, because the lookups need the switched root and
  // mode while reading the files does not. There are 14 types with 5 pictures and 8 signs, 78
  // entries per mode and 156 in all; repeated files stay in, so a failure names the exact request.
  std::vector<Asked> asked;
  for (bool night : {false, true}) {
    app::FColors::nightMode = night;
    const QString mode = night ? QStringLiteral("night ") : QStringLiteral("day ");
    for (int type = 0; type <= 13; ++type) {
      const QString of = QStringLiteral(" of type %1").arg(type);
      asked.push_back({mode + "cabinet" + of, UtilityLookups::getShelvesDrawable(type)});
      asked.push_back({mode + "door" + of, UtilityLookups::getShelvesDoorDrawable(type)});
      asked.push_back({mode + "door preview" + of, UtilityLookups::getShelvesPreviewDrawable(type)});
      asked.push_back({mode + "board" + of, UtilityLookups::getShelfColorDrawable(type)});
      asked.push_back({mode + "wall" + of, UtilityLookups::getBackColorDrawable(type)});
    }
    // 0 is what a shelf without a sign colour shows; the editor offers 1 to 7.
    for (int banner = 0; banner <= 7; ++banner)
      asked.push_back({mode + QStringLiteral("sign of colour %1").arg(banner), UtilityLookups::getSignColorDrawable(banner)});
  }
  // Both globals are back before the loop below, whose fatal assertions may leave the test early.
  app::FColors::nightMode = false;
  UtilityLookups::setAssetsRoot(saved);

  for (const Asked& a : asked) {
    // Adds the description and the path to the failures in this round, as the assertions below
    // carry no message of their own.
    SCOPED_TRACE(a.what.toStdString() + ": " + a.file.toStdString());
    ASSERT_TRUE(QFileInfo::exists(a.file));
    const QImage image(a.file);
    ASSERT_FALSE(image.isNull());
    const Coverage c = coverageOf(image);
    // A picture passes with more than a quarter of its pixels covered and at least 8 colours, so
    // an opaque but flat fill fails on the second check.
    EXPECT_GT(c.covered, 0.25);
    EXPECT_GE(c.colours, 8);
  }
}

TEST(StandinAssets, EveryAnimationIsThereAndMoves) {
  const QSize size(120, 120);
  for (const QString& name : animationNames()) {
    const QString file = standInDir() + QStringLiteral("/lottie/") + name + QStringLiteral(".json");
    ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    // The view is needed only to learn whether the file loads and how many frames it has; the
    // pictures compared below come from renderFile.
    app::LottieView view(file, app::LottieView::Mode::firstFrame);
    ASSERT_TRUE(view.isLoaded()) << name.toStdString();
    ASSERT_GT(view.frameCount(), 1) << name.toStdString();
    const QImage first = app::LottieView::renderFile(file, 0, size);
    // With more than one frame, half the count is at least 1, so this is never frame 0 again: 2
    // frames give frame 1, and 90 give frame 45.
    const QImage middle = app::LottieView::renderFile(file, view.frameCount() / 2, size);
    const auto drawn = [](const QImage& image) {
      int n = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
      return n;
    };
    EXPECT_GT(drawn(first) + drawn(middle), 0) << name.toStdString();
    // The middle frame must show something, while the first may be blank, as in an animation that
    // starts from nothing.
    EXPECT_GT(drawn(middle), 0) << name.toStdString();
    // Both frames are rendered at the same size, so a difference can only come from what is drawn
    // in them.
    EXPECT_NE(first, middle) << name.toStdString();
  }
}

}  // namespace
