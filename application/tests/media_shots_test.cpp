// Renders the pictures, thumbnails, viewer and upload tiles in day and night mode, right to
// left, into <build>/application/widget-shots/<name>_<mode>.png for review.

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <functional>

#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/circular_loading.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/media_model.h"
#include "app/common/widget/small_overlays.h"
#include "app/common/widget/upload_image_view.h"
#include "app/media/media_full_screen_page.h"
#include "app/navigation/router.h"
#include <qcoro/qcorotask.h>
#include "media_test_env.h"
#include "testsupport/dev_server_world.h"

#include <gtest/gtest.h>

namespace {

using app::FColors;

// Reads the palette colour when it is built, so a page has to be made after SetUp has chosen the
// mode; switching the mode later would leave its background as it was.
class ShotPage : public QWidget {
 public:
  ShotPage(int width, int height) {
    // Child widgets inherit this direction, so column 0 of a grid laid on the page stands at its
    // right edge and higher columns run to the left.
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, FColors::primaryBackground);
    setPalette(pal);
    resize(width, height);
  }
};

// Returned without a parent: the layout it is added to hands it to the page, which then deletes
// it.
QLabel* caption(const QString& text) {
  auto* l = new QLabel(text);
  l->setFont(app::appFont(12));
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, FColors::secondaryTextColor);
  l->setPalette(pal);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

// Writes the state straight into the model, before a tile exists, so no upload is involved. By the
// table in UploadTiles, 0 shows the ring and 2 the failure, while 1 and -2 show neither.
std::shared_ptr<app::MediaModel> medium(app::MediaType type, std::optional<QString> local, int state) {
  auto m = std::make_shared<app::MediaModel>(type, std::move(local));
  m->uploadState = state;
  return m;
}

// The parameter is the night mode. Colours and the file host are process-wide, so each case sets
// them before it builds a widget and gives the day colours back afterwards.
class MediaShots : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    app::loadFonts();
    // Has to come before a default avatar is asked for, since its picture is fetched from this
    // host.
    folders.setFileHost(world.files());
    // The flag goes first, because setColors() fills the colours from it; in the other order the
    // shots would carry the colours of the previous mode.
    FColors::nightMode = GetParam();
    FColors::setColors();
    QDir().mkpath(dir());
    // Holds the answer back far longer than the 900 ms that NetworkImageStates waits, so its
    // loading cell is still loading when the shot is taken.
    world.post("faults", QJsonObject{{"path", "files/images/slow.png"}, {"delay", 20000}});
    // A local picture for the tiles.
    QImage photo(240, 180, QImage::Format_RGB32);
    QPainter p(&photo);
    QLinearGradient g(0, 0, 240, 180);
    g.setColorAt(0, QColor(0x4A90C2));
    g.setColorAt(1, QColor(0xE0B060));
    p.fillRect(photo.rect(), g);
    // Painting is ended before the image is read, so the file gets the finished gradient.
    p.end();
    local = folders.path("photo.png");
    photo.save(local);
  }
  // Later tests in the same process read the same static colours, so the day set is put back even
  // after a night case.
  void TearDown() override {
    FColors::nightMode = false;
    FColors::setColors();
  }

  QString dir() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots"); }
  // The wait runs the event loop, which is what lets downloads, decoding and repaints finish
  // before the grab. An ASSERT in here returns only from this helper: the test is marked failed,
  // but its remaining lines still run.
  void save(QWidget& page, const QString& name, int waitMs) {
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QTest::qWait(waitMs);
    // Renders the widget and its children, not the screen, so other windows lying over the page do
    // not get into the picture.
    const QImage image = page.grab().toImage();
    const QString file =
        dir() + QLatin1Char('/') + name + (GetParam() ? QStringLiteral("_night.png") : QStringLiteral("_day.png"));
    ASSERT_TRUE(image.save(file)) << file.toStdString();
  }
  // Joins the two as they are: names are given without a leading slash, so the host address has to
  // end in one.
  QString file(const QString& name) const { return world.files().toString() + name; }

  testsupport::DevServerWorld world;
  app::testing::MediaFolders folders;
  QString local;
};

TEST_P(MediaShots, NetworkImageStates) {
  ShotPage page(560, 240);
  auto* grid = new QGridLayout(&page);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setSpacing(12);
  // Puts the picture in row 0 and its caption in row 1 of the same column. Both come in without a
  // parent, and the page owns them once the grid has them.
  const auto cell = [&](int column, QWidget* image, const QString& text) {
    grid->addWidget(image, 0, column, Qt::AlignCenter);
    grid->addWidget(caption(text), 1, column);
  };
  app::FNetworkImage::Options shown;
  shown.url = file("images/property_1.png");
  shown.width = 110;
  shown.height = 90;
  shown.fit = app::ImageFit::cover;
  shown.borderRadius = 10;
  cell(0, new app::FNetworkImage(shown), QStringLiteral("تصویر"));
  // Copied from the first cell, so size, fit and corner radius are equal and only the address
  // makes the difference between the cells.
  app::FNetworkImage::Options loading = shown;
  loading.url = file("images/slow.png");
  cell(1, new app::FNetworkImage(loading), QStringLiteral("در حال بارگذاری"));
  app::FNetworkImage::Options failed = shown;
  failed.url = file("images/none.png");
  // These three settings matter only when no picture can be shown: they give the icon drawn in its
  // place.
  failed.placeholderIcon = QStringLiteral("image-album");
  failed.iconSize = 60;
  failed.iconColor = FColors::secondaryInputBg;
  cell(2, new app::FNetworkImage(failed), QStringLiteral("جایگزین"));
  // The empty address is what selects the default avatar; the border is passed only here, so the
  // next cell shows an avatar without one.
  cell(3, app::FNetworkImage::avatar(QString(), 65, 65, app::ImageBorder{FColors::accent, 2}),
       QStringLiteral("آواتار پیش‌فرض"));
  cell(4, app::FNetworkImage::avatar(file("images/profile_1.png"), 65, 65), QStringLiteral("آواتار"));
  // Spans all five columns under the cells, so it does not widen any one of them.
  grid->addWidget(new app::LoadingIndicator, 2, 0, 1, 5);
  save(page, QStringLiteral("network_image"), 900);
}

TEST_P(MediaShots, Thumbnails) {
  ShotPage page(780, 170);
  auto* row = new QHBoxLayout(&page);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(10);
  // The last, an upload whose address has no extension: its type comes from its name.
  const QStringList urls{file("images/property_1.png"), file("clip.mp4"), file("voice.m4a"), file("contract.pdf"),
                         file("uploads/00000001/6")};
  const QStringList names{QString(), QString(), QString(), QString(), QStringLiteral("نقشه.svg")};
  // Every preview gets the whole list and its own index. The names run parallel to the addresses,
  // and an empty one leaves the address to tell the type, as for clip.mp4.
  for (int i = 0; i < urls.size(); ++i) {
    auto* preview = new app::ImagePreview(urls, i);
    preview->setNames(names);
    row->addWidget(preview);
  }
  save(page, QStringLiteral("image_preview"), 900);
}

TEST_P(MediaShots, Viewer) {
  ShotPage window(800, 500);
  // The names again run parallel to the addresses: the picture needs none, while the second
  // address has no extension and is known as a document by its .pdf name. Index 0 opens the
  // picture first.
  auto* picture = app::MediaFullScreenPage::open(&window, {file("images/property_1.png"), file("uploads/00000001/6")}, 0,
                                                 {QString(), QStringLiteral("قرارداد اجاره.pdf")});
  ASSERT_TRUE(picture);
  save(window, QStringLiteral("media_viewer"), 900);
  picture->next();
  // Gives the change to the second medium time to settle, which is why the save after it waits
  // only 50 ms.
  QTest::qWait(400);
  save(window, QStringLiteral("media_viewer_document"), 50);
}

// A document fetched and saved from the viewer, its notice over the page it was opened from.
TEST_P(MediaShots, ViewerDocumentSaved) {
  // With animation off, pages stand in their final place at once and no transition is caught in
  // the shot. The setting is static, so it is switched back on at the end.
  app::Router::animate = false;
  const auto page = [](const app::RouteMatch&) -> QWidget* { return new QWidget; };
  ShotPage window(800, 500);
  auto* router = new app::Router(
      {app::Route{QStringLiteral("first"), QStringLiteral("/"), QString(), app::RouteArg::none, page}},
      QStringLiteral("/"), QStringLiteral("single"), &window);
  (new QHBoxLayout(&window))->addWidget(router);
  (window.layout())->setContentsMargins(0, 0, 0, 0);
  // The old value is kept for the end of the test, since the mode is shared by the whole process.
  const bool multiWindows = app::Statics::multiWindowsMode;
  app::Statics::multiWindowsMode = false;
  // The router has to be registered before the viewer opens and saves, because the notice outlives
  // the viewer and needs a page to stand on.
  app::Statics::routerKey = router;
  // Makes the server hold a file of 3000 bytes under the very path the viewer is given next, so
  // the save has something to fetch.
  world.post("media/blobs", QJsonObject{{"name", "uploads/shots/1"}, {"size", 3000}});
  // A guarded pointer, since the viewer belongs to the page it was opened over and not to the
  // test: it turns null if the viewer is deleted.
  QPointer<app::MediaFullScreenPage> viewer = app::MediaFullScreenPage::open(
      router->currentPage(), {file("uploads/shots/1")}, 0, {QStringLiteral("قرارداد اجاره.pdf")});
  ASSERT_TRUE(viewer);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Runs the event loop until the save has finished, so the shot is not taken while the fetch is
  // under way.
  QCoro::waitFor(viewer->save());
  save(window, QStringLiteral("media_viewer_document_saved"), 600);
  // Cleared while the router still lives. The window owns the router and deletes it on leaving the
  // test, and the static must not point at it after that.
  app::Statics::routerKey = nullptr;
  app::Statics::multiWindowsMode = multiWindows;
  app::Router::animate = true;
}

TEST_P(MediaShots, UploadTiles) {
  ShotPage page(560, 340);
  auto* grid = new QGridLayout(&page);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setSpacing(10);
  std::vector<app::UploadImageView*> tiles;
  // Returns the tile so that a call can go on to set its progress. The order of the calls is the
  // order of the expected table below, so a new tile needs its row at the same place.
  const auto add = [&](int r, int c, std::shared_ptr<app::MediaModel> m, app::UploadImageView::Options o = {}) {
    // No controller is attached: what a tile shows comes only from its model, its options and the
    // setters called here.
    auto* tile = new app::UploadImageView(std::move(m), nullptr, o);
    tile->setFixedSize(120, 120);
    grid->addWidget(tile, r, c);
    tiles.push_back(tile);
    return tile;
  };
  // Half a megabyte of three: the ring stands at 524288 / 3145728, about 0.17.
  add(0, 0, medium(app::MediaType::image, local, 0))->setProgress(524288, 3145728);
  add(0, 1, medium(app::MediaType::image, local, 0))->setCompressing(true);
  add(0, 2, medium(app::MediaType::image, local, 2));
  app::UploadImageView::Options cover;
  cover.isCover = true;
  add(0, 3, medium(app::MediaType::image, local, 1), cover);
  // Media other than pictures are drawn as icons chosen by kind and extension, so these paths need
  // no file behind them.
  add(1, 0, medium(app::MediaType::video, QStringLiteral("/v/clip.mp4"), -2));
  add(1, 1, medium(app::MediaType::document, QStringLiteral("/d/contract.pdf"), -2));
  add(1, 2, medium(app::MediaType::audio, QStringLiteral("/a/voice.m4a"), 1));
  app::UploadImageView::Options round;
  round.shape = app::ImageShape::circle;
  add(1, 3, medium(app::MediaType::image, local, 2), round);
  save(page, QStringLiteral("upload_image_view"), 300);

  // What each tile says of its state, as the shot shows it.
  const struct Expected {
    bool ring;
    bool failure;
    bool status;
    // Three cases: null skips the icon check, an empty string asks for some icon whatever its
    // name, and other text has to match the name exactly.
    const char* icon;  // of a medium that is no picture
  } expected[] = {
      {true, false, true, nullptr},   {true, false, true, nullptr},  {false, true, false, nullptr},
      {false, false, false, nullptr}, {false, false, false, "video"}, {false, false, false, ""},
      {false, false, false, "voicemail"}, {false, true, false, nullptr},
  };
  // Fatal, because the loop indexes the table by tile: with more tiles than rows it would read
  // past its end.
  ASSERT_EQ(tiles.size(), std::size(expected));
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    SCOPED_TRACE(i);
    const app::UploadImageView* tile = tiles[i];
    EXPECT_EQ(tile->showsRing(), expected[i].ring);
    EXPECT_EQ(tile->showsFailure(), expected[i].failure);
    EXPECT_EQ(!tile->statusText().isEmpty(), expected[i].status) << tile->statusText().toStdString();
    if (expected[i].icon && *expected[i].icon) EXPECT_EQ(tile->iconName(), QLatin1String(expected[i].icon));
    if (expected[i].icon && !*expected[i].icon) EXPECT_FALSE(tile->iconName().isEmpty());
  }
  EXPECT_DOUBLE_EQ(tiles[0]->ringValue(), 524288.0 / 3145728.0);
  EXPECT_NE(tiles[0]->statusText(), tiles[1]->statusText()) << "sending and reducing read alike";
}

TEST_P(MediaShots, SmallOverlays) {
  ShotPage page(300, 170);
  // Made without a parent, then placed on the page by hand, as this page has no layout.
  auto* picture = app::FNetworkImage::avatar(file("images/profile_1.png"), 120, 120);
  picture->setParent(&page);
  picture->move(150, 16);
  // The picture is its parent, so the overlay lies over the picture and is deleted with it. With
  // 500 of 1000 the layer stands at half the height.
  new app::CircularUploadOverlay(1000, 500, 60, picture);
  auto* line = new app::LineDashed(FColors::secondaryTextColor, &page);
  line->setGeometry(16, 150, 120, 1);
  save(page, QStringLiteral("small_overlays"), 900);
}

// Names the cases Day and Night, so that a failing run tells its mode instead of a bare index.
INSTANTIATE_TEST_SUITE_P(DayAndNight, MediaShots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Night") : std::string("Day"); });

}  // namespace
