// Day and night pictures of a shelf's binder wall into <build>/application/widget-shots/:
// the list at the three tile sizes, the colour and reorder modes, a lifted tile with its menu,
// the colour list and the two bodies of the binder filter dialog.

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "contrast_check.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/folvan/folvan_color_list.h"
#include "app/folvan/folvan_filter_dialog.h"
#include "app/folvan/folvan_item.h"
#include "app/folvan/folvan_overlay.h"
#include "app/folvan/folvan_page.h"
#include "local_database/api/shelves_db_api.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/settings_repository.h"

#include <gtest/gtest.h>
#include "testsupport/paths.h"
#include "widget_shots.h"

using app::FColors;
using app::FolvanStatus;

namespace {

using testshots::shotsDir;

// Draws the binder wall in its modes, the colour list and the filter dialog, once by day and once
// by night, and stores a picture of each state. The fixture swaps the static colours, settings,
// assets root and animation switches before a test and puts them back afterwards. Wall tests open
// the page, send events to its bloc and call save(), which grabs the window and also checks that
// its texts are legible. The colour list and the dialogs are shown on the router without a page.
QString standInAssets() {
  return QString::fromStdString(testsupport::standInAssetsDir());
}

class FolvanShots : public mainshelves::SignedInScreen, public ::testing::WithParamInterface<bool> {
 protected:
  // The base SetUp comes first because the settings are read through the application object it
  // provides. The animations are switched off so that a grabbed picture shows an end state and not
  // a frame on the way there.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    FColors::nightMode = GetParam();
    FColors::setColors();
    assets = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QDir::cleanPath(standInAssets()));
    // Kept because the wall test changes the static settings in place; TearDown puts this copy
    // back.
    savedSettings = app::Statics::currentSettings;
    app::Statics::currentSettings = repository::SettingsRepository(*app).getSettings();
    app::FolvanOverlay::animate = false;
    app::FolvanPage::animate = false;
    app::ModalRoute::animate = false;
    ASSERT_TRUE(QDir().mkpath(shotsDir()));
  }
  void TearDown() override {
    app::FolvanOverlay::closeCurrent();
    // The colour list test opens no page, so there may be nothing to delete. If there is, the bloc
    // is watched through a QPointer until it has ended too.
    if (page) {
      QPointer<app::FolvanBloc> bloc = &page->bloc();
      delete page.data();
      repotest::waitFor([&] { return bloc.isNull(); });
    }
    // Stands outside the condition so that dialogs closed by a test without a page are deleted
    // here as well.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::Statics::currentSettings = savedSettings;
    app::UtilityLookups::setAssetsRoot(assets);
    FColors::nightMode = false;
    FColors::setColors();
    app::FolvanOverlay::animate = true;
    app::FolvanPage::animate = true;
    app::ModalRoute::animate = true;
    SignedInScreen::TearDown();
  }
  void save(const QString& name) {
    QTest::qWait(80);
    const QString path =
        shotsDir() + QStringLiteral("/folvan_%1_%2.png").arg(name, GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
    // The picture is written before the legibility check, so a failing one can be looked at on
    // disk. Both checks are EXPECT, which lets the remaining pictures of the test follow.
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    // Every text of the picture stands out from its ground, by night as by day.
    const auto illegible = contrastcheck::illegibleTexts(window.get());
    EXPECT_TRUE(illegible.empty()) << path.toStdString() << contrastcheck::describe(illegible);
  }
  // Finds the sale shelf's local id, then lays the page over the router. setParent() hides a
  // widget, so show() has to come after it.
  void openPage() {
    std::int64_t shelf = 0;
    for (const auto& s : localdb::ShelvesDbApi(app->folvanDatabase()).getShelves())
      if (s.serverId == repotest::kSaleShelf) shelf = s.id;
    window->resize(1000, 700);
    router->resize(window->size());
    page = new app::FolvanPage(*app, shelf);
    page->setParent(router);
    page->setGeometry(router->rect());
    page->show();
    ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == FolvanStatus::normal; }));
  }

  QPointer<app::FolvanPage> page;
  QString assets;
  std::optional<localdb::Settings> savedSettings;
};

TEST_P(FolvanShots, TheWallInEveryModeAndSize) {
  ASSERT_NO_FATAL_FAILURE(openPage());
  for (int size : {0, 1, 2}) {
    page->bloc().add(app::FolvanSizeEvent{size});
    save(QStringLiteral("list_size%1").arg(size));
  }
  // The size loop ended at size 2; the middle size is set again for the pictures that follow.
  page->bloc().add(app::FolvanSizeEvent{1});
  page->bloc().add(app::FolvanReorderEvent{});
  save(QStringLiteral("reorder"));
  page->bloc().add(app::FolvanViewCancelEvent{});
  QTest::qWait(50);

  // The menu and the colour mode need a binder with a filter, and in the test world that is the
  // one of colour 2. Without the assertion a missing tile would be a null pointer in the clicks
  // below.
  app::FolvanItem* filtered = nullptr;
  for (app::FolvanItem* tile : page->tiles())
    if (tile->model().folvan.color == 2) filtered = tile;
  ASSERT_TRUE(filtered);
  QTest::mousePress(filtered, Qt::RightButton, {}, filtered->rect().center());
  QTest::mouseRelease(filtered, Qt::RightButton, {}, filtered->rect().center());
  ASSERT_TRUE(app::FolvanOverlay::current());
  save(QStringLiteral("menu"));
  app::FolvanOverlay::closeCurrent();

  // Colour mode belongs to one binder, so the event carries its id. The cancel event after the
  // picture leads back to the normal wall.
  page->bloc().add(app::FolvanColorChooseEvent{filtered->model().folvan.id});
  save(QStringLiteral("colour_mode"));
  page->bloc().add(app::FolvanViewCancelEvent{});

  // The flat design draws the binders in their colours.
  app::Statics::currentSettings->largeFileItems = true;
  // The line above changed a static value, which sends no signal by itself; the refresh makes the
  // page draw again with it.
  page->bloc().add(app::FolvanRefreshEvent{});
  save(QStringLiteral("list_flat"));
  // Each binder's name and count read on its label, by night as by day: measured in the middle of
  // the label, where the texts stand (the ground there is the label's).
  int measured = 0;
  for (app::FolvanItem* tile : page->tiles()) {
    // Colours below 1 are skipped: they belong to the special tiles, such as the phone book at
    // -2000 and the add tile at -3000, and to colourless binders.
    if (!tile->isVisible() || tile->model().folvan.color < 1) continue;
    const QImage picture = tile->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The label's area is reckoned in logical pixels while the grabbed picture has device pixels.
    // At a ratio of 2 a corner at (15, 44) lies at (30, 88) in the picture.
    const qreal scale = picture.devicePixelRatio();
    // For a tile of 100 x 220 this is the area from (15, 44), 70 wide and 99 high.
    const QRect texts(int(tile->width() * 0.15), int(tile->height() * 0.2), int(tile->width() * 0.7),
                      int(tile->height() * 0.45));
    const contrastcheck::Measure m =
        contrastcheck::measure(picture, QRect(texts.topLeft() * scale, texts.size() * scale));
    EXPECT_GE(m.contrast, 4.5) << tile->model().folvan.color << ": " << m.ink.name().toStdString() << " on "
                               << m.ground.name().toStdString();
    ++measured;
  }
  // Keeps the loop from passing without having measured anything, for instance when no coloured
  // tile is visible.
  EXPECT_GE(measured, 2);
}

TEST_P(FolvanShots, TheColourListAndTheFilterDialog) {
  window->resize(900, 600);
  router->resize(window->size());
  auto* colours = new app::FolvanColorList([](int) {}, router);
  colours->setGeometry(router->rect());
  colours->show();
  save(QStringLiteral("colour_list"));
  // Removed at once, or it would stand behind the dialogs in the next pictures.
  delete colours;

  localdb::FormInput input;
  input.id = 7;
  input.title = "قیمت کل";
  input.currency = true;
  app::FolvanFilterDialog::Options range;
  range.input = input;
  // The dialog object is a temporary that ends with this statement, while the route it opened
  // stays until it is popped. An input in the options gives the body with two bounds.
  app::FolvanFilterDialog([](const QString&, const QString&) {}, range).show(router);
  QTest::qWait(50);
  save(QStringLiteral("filter_range"));
  app::ModalRoute::top()->pop();
  // Deletes what the popped dialog left for later, so the card dialog is shown on a clean router.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // A card instead of an input gives the body with options. These four titles are short enough to
  // stand in four columns.
  localdb::FormCard card;
  card.title = "نوع سند";
  std::int64_t key = 1;
  for (const char* title : {"تک برگ", "قولنامه", "وقفی", "اوقافی"}) {
    auto toggle = std::make_shared<localdb::FormToggle>();
    toggle->key = key++;
    toggle->parentKey = "document";
    toggle->title = title;
    card.toggles.add(toggle);
  }
  app::FolvanFilterDialog::Options options;
  options.card = card;
  app::FolvanFilterDialog([](const QString&, const QString&) {}, options).show(router);
  QTest::qWait(50);
  save(QStringLiteral("filter_card"));
  app::ModalRoute::top()->pop();
}

// The parameter is the night flag. Its name becomes the end of the test's name, so a single look
// can be run by a filter on "night" or "day".
INSTANTIATE_TEST_SUITE_P(DayAndNight, FolvanShots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
