// Renders the decorations, the search history and the floating search menu in day and night
// mode, right to left, into <build>/application/widget-shots/<name>_<mode>.png.

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QTest>

#include "app/common/overlay/modal_route.h"
#include "app/common/util/search_history.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/door.h"
#include "app/common/widget/f_animated_icon.h"
#include "app/common/widget/fab_menu.h"
#include "local_database/config.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>
#include "testsupport/paths.h"
#include "widget_shots.h"

namespace {

using app::FColors;

using testshots::shotsDir;

// The stand-in asset pictures the server double hands out.
QString standInAssets() { return QString::fromStdString(testsupport::standInAssetsDir()); }

// The parameter is the night flag, so each test body runs once per palette. Colours, search
// history and route animation are static settings: SetUp() points them at this test and TearDown()
// puts them back.
class PeriphShots : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(app::loadFonts());
    FColors::nightMode = GetParam();
    // The palette has to be in place before a test builds its widgets, since page() copies its
    // background from FColors at that moment.
    FColors::setColors();
    ASSERT_TRUE(QDir().mkpath(shotsDir()));
    config.load(dir.path());
    // The history keeps its queries in a Config loaded from a temporary folder, so the pictures
    // don't depend on what earlier runs searched for.
    app::SearchHistory::usePreferences(&config);
    app::ModalRoute::animate = false;
    app::UtilityLookups::setAssetsRoot(standInAssets());
  }
  void TearDown() override {
    // The history was given a pointer to a member of this fixture, so it has to let go before the
    // fixture is destroyed.
    app::SearchHistory::usePreferences(nullptr);
    app::ModalRoute::animate = true;
    FColors::nightMode = false;
    FColors::setColors();
  }

  // A page in the primary background of the given size.
  static std::unique_ptr<QWidget> page(int width, int height) {
    // Without a parent this is a window of its own. The caller's unique_ptr owns it, and with it
    // the widgets the tests create with a bare new, once they are its children or in its layout.
    auto w = std::make_unique<QWidget>();
    w->setLayoutDirection(Qt::RightToLeft);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, FColors::primaryBackground);
    w->setPalette(pal);
    w->resize(width, height);
    return w;
  }

  // Shows the window if the test hasn't, lets the event loop run for waitMs and then renders the
  // widget with its children. A failed ASSERT leaves only this helper, so the test goes on to its
  // next picture.
  void save(QWidget& w, const char* name, int waitMs = 50) {
    if (!w.isVisible()) w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w)) << name;
    QTest::qWait(waitMs);
    const QImage image = w.grab().toImage();
    // The mode is part of the name, as in "door_night.png", so the two runs don't overwrite each
    // other.
    const QString file = QStringLiteral("%1/%2_%3.png")
                             .arg(shotsDir(), QLatin1String(name), GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
    ASSERT_TRUE(image.save(file)) << file.toStdString();
  }

  // Declared before config, so the folder outlives the Config loaded from it.
  testsupport::TempDir dir;
  localdb::Config config;
};

TEST_P(PeriphShots, Decorations) {
  {
    auto w = page(420, 140);
    auto* row = new QHBoxLayout(w.get());
    row->setSpacing(12);
    const QList<QColor> colours = {QColor(0xE5, 0x39, 0x35), QColor(0x43, 0xA0, 0x47), QColor(0xFB, 0x8C, 0x00),
                                   QColor(0x8E, 0x24, 0xAA)};
    // Circles 0 to 3 have a colour and 3 to 5 a ring, so 3 shows both together; 4 and 5 show a
    // ring without a set colour, and only 5 sets the ring's colour. The i < 4 test also keeps the
    // index inside the four-entry list.
    for (int i = 0; i < 6; ++i) {
      auto* circle = new app::ColorCircle;
      circle->setDiameter(48);
      if (i < 4) circle->setColor(colours[i]);
      if (i >= 3) circle->setRingWidth(4);
      if (i == 5) circle->setRingColor(FColors::colorPrimaryDark);
      circle->setSelected(i == 1 || i == 4 || i == 5);
      row->addWidget(circle);
    }
    save(*w, "color_circle", 500);
  }
  {
    auto w = page(260, 60);
    auto* row = new QHBoxLayout(w.get());
    row->setSpacing(10);
    row->addWidget(new app::FAnimatedIcon(QStringLiteral("check"), QColor(0x43, 0xA0, 0x47)));
    row->addWidget(new app::FAnimatedIcon(QStringLiteral("close"), QColor(0xE5, 0x39, 0x35)));
    row->addWidget(new app::FAnimatedIcon(QStringLiteral("plus"), FColors::colorPrimaryDark));
    row->addWidget(new app::FAnimatedIcon(QStringLiteral("plus"), Qt::black, false));
    row->addStretch(1);
    save(*w, "f_animated_icon");
  }
  {
    auto w = page(480, 320);
    new QLabel(QStringLiteral("صفحه زیر در"), w.get());
    // Created after the label, so it is stacked above it and the picture shows how the page looks
    // beneath.
    auto* door = new app::Door(w.get());
    door->show();
    save(*w, "door");
  }
}

TEST_P(PeriphShots, SearchHistoryAndFloatingMenu) {
  {
    auto w = page(480, 520);
    for (const char* q : {"سعادت آباد", "ونک", "آپارتمان ۱۲۰ متری", "ویلا"}) app::SearchHistory::addQuery(QString::fromUtf8(q));
    w->show();
    // The sheet is opened over a window already on screen; save() alone would show it only
    // afterwards.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // Without this check a sheet that failed to open would still leave a picture, of the bare
    // page.
    ASSERT_NE(app::SearchHistory::showHistorySheet(w.get(), [](const QString&) {}), nullptr);
    save(*w, "history_sheet", 300);
  }
  {
    auto w = page(480, 420);
    auto* anchor = new QLabel(QStringLiteral("جستجو در فایل ها"), w.get());
    // In a window 420 high this leaves 340 pixels above the anchor and 40 below it.
    anchor->setGeometry(60, 340, 300, 40);
    anchor->setAutoFillBackground(true);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    app::SearchHistory::showAnchoredHistory(anchor, [](const QString&) {});
    save(*w, "history_popup");
  }
  {
    auto w = page(480, 420);
    app::SearchHistory::usePreferences(&config);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    // The empty list is handed in because nothing here removes the four queries added for the
    // first picture.
    ASSERT_NE(app::SearchHistory::showHistorySheet(w.get(), [](const QString&) {}, QStringList{}), nullptr);
    save(*w, "history_sheet_empty", 300);
  }
  const QList<app::MenuItem> items = {
      {QStringLiteral("فایل جدید"), QStringLiteral("file-document"), {}},
      {QStringLiteral("قفسه ها"), QStringLiteral("folder"), {}},
      {QStringLiteral("پیام ها"), QStringLiteral("message-text"), {}},
      {QStringLiteral("تنظیمات"), QStringLiteral("cog"), {}},
  };
  {
    // The main screen shows the menu over its wallpaper; in night mode the button has the
    // page's own colour.
    auto w = page(560, 360);
    QPalette pal = w->palette();
    // The pixmap brush replaces the plain background page() had set. The picture is looked up
    // under the assets root, which SetUp() has to set first.
    pal.setBrush(QPalette::Window, QPixmap(app::UtilityLookups::getImage(QStringLiteral("general/img_wall_brick"))));
    w->setPalette(pal);
    auto* menu = new app::FabMenu(items, [](const QString&) {}, w.get());
    save(*w, "fab_menu_collapsed");
    // The same menu is opened in the window already shown, so the second save() skips show() and
    // only waits, longer than the default 50 ms, before it renders.
    menu->setExpanded(true);
    save(*w, "fab_menu_open", 500);
  }
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, PeriphShots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
