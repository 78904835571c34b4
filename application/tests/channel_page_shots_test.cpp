// Day and night pictures of the channel page: a new channel with an invalid link, an existing one
// with a valid link, and a picture being uploaded.

#include <QBuffer>
#include <QDir>
#include <QImage>

#include "app/channel/view/channel_page.h"
#include "app/channel/view/channel_settings_page.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/widget/upload_image_view.h"
#include "channel_test_bed.h"
#include "testsupport/paths.h"
#include "contrast_check.h"
#include "widget_shots.h"

#include <gtest/gtest.h>

namespace {

using namespace channeltest;
using app::ChannelPage;
using app::ChannelStatus;
using repotest::waitFor;

// Opens the pages straight in the test window, without a router, once by day and once by night.
// The pictures are saved for looking at; what can fail by itself is the loading, the saving and
// the contrast check.
class ChannelPageShots : public ChannelWorld, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ChannelWorld::SetUp());
    app::FColors::nightMode = GetParam();
    app::FColors::setColors();
    ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  }
  void TearDown() override {
    // The page uses the app and the window, so it goes before the base class takes them down. The
    // pointer becomes null if the page has died earlier, and deleting null does nothing.
    delete page.data();
    settle();
    ChannelWorld::TearDown();
  }
  void openPage() {
    page = new ChannelPage(*app, window.get());
    page->setGeometry(window->rect());
    page->show();
    // The page loads asynchronously; a picture taken before the normal state would show it still
    // loading.
    ASSERT_TRUE(waitFor([&] { return page->bloc().state().status == ChannelStatus::normal; }));
  }
  // Settles and then waits 60 ms more before the grab. It also fails when a text on top of the
  // window is illegible against its background, so each picture doubles as a contrast test for its
  // colour mode.
  void save(const QString& name) {
    settle();
    QTest::qWait(60);
    const QString path = testshots::shotsDir() + QStringLiteral("/channel_page_%1_%2.png")
                                                     .arg(name, GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    const auto illegible = contrastcheck::illegibleTexts(contrastcheck::shownOnTop(window.get()));
    EXPECT_TRUE(illegible.empty()) << path.toStdString() << contrastcheck::describe(illegible);
  }
  QPointer<ChannelPage> page;
};

TEST_P(ChannelPageShots, NewAndExistingChannels) {
  ASSERT_NO_FATAL_FAILURE(openPage());
  auto* link = page->findChild<app::FTextField*>(QLatin1String(ChannelPage::linkName));
  ASSERT_TRUE(link);
  link->editor()->setFocus();
  // Three characters are one too few for a valid link, so the form shows its invalid state without
  // asking the server.
  app::testing::typeText(link->editor(), QStringLiteral("abc"));
  ASSERT_TRUE(waitFor([&] { return page->bloc().runningHandlers() == 0; }));
  save(QStringLiteral("new_invalid"));
  // The first page was loaded without a channel. It is removed so that the next one loads afresh
  // and finds the channel made below.
  delete page.data();
  settle();

  ASSERT_NO_FATAL_FAILURE(makeChannel());
  ASSERT_NO_FATAL_FAILURE(openPage());
  save(QStringLiteral("existing_valid"));
  // A picture on its way.
  page->bloc().state().image->uploadState = 0;
  // The image state is changed in place, with no real upload. The link event after it makes a
  // handler run, so that the page can take the change up before the picture.
  page->bloc().state().image->uploading = true;
  page->bloc().add(app::ChannelLinkEvent{QStringLiteral("my_estate")});
  ASSERT_TRUE(waitFor([&] { return page->bloc().runningHandlers() == 0; }));
  save(QStringLiteral("uploading"));
}

// A picture picked and cropped shows in the form at once, while it goes up, not only once the
// channel is saved.
TEST_P(ChannelPageShots, ACroppedPictureShowsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(makeChannel());
  ASSERT_NO_FATAL_FAILURE(openPage());
  QImage picture(240, 240, QImage::Format_RGB32);
  picture.fill(QColor(0x2E7D32));
  // The replaced cropper has to answer with encoded bytes, as a picture file holds them, so the
  // image is written as PNG into memory.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "PNG"));
  // Picker and cropper are shared hooks behind references. Both are kept here and put back after
  // selectImage, so later tests get the real ones.
  const ChannelPage::ImagePicker picker = ChannelPage::imagePicker();
  const ChannelPage::Cropper cropper = ChannelPage::cropper();
  // No file is needed at this path, since the replaced cropper ignores it.
  ChannelPage::imagePicker() = [](QWidget*) { return QStringLiteral("/picked/picture.png"); };
  // Calls done before it returns, so the whole choice is over when selectImage is back and the
  // tile can be checked without waiting. The bytes are captured by value.
  ChannelPage::cropper() = [png](QWidget*, const QString&, std::function<void(QByteArray)> done) { done(png); };
  page->selectImage();
  ChannelPage::imagePicker() = picker;
  ChannelPage::cropper() = cropper;
  auto* tile = page->findChild<app::UploadImageView*>();
  ASSERT_TRUE(tile);
  EXPECT_EQ(tile->pictureSource(), QStringLiteral("bytes")) << "the cropped picture, before it is up";
  save(QStringLiteral("cropped"));
}

TEST_P(ChannelPageShots, Settings) {
  ASSERT_NO_FATAL_FAILURE(makeChannel());
  auto* settings = new app::ChannelSettingsPage(*app, window.get());
  settings->setGeometry(window->rect());
  settings->show();
  ASSERT_TRUE(waitFor([&] { return settings->bloc().state().status == app::ChannelSettingsStatus::normal; }));
  save(QStringLiteral("settings"));
  // Deleted here because TearDown removes only the page held in the member.
  delete settings;
}

// Names the runs day and night in the test output in place of the numbers 0 and 1.
INSTANTIATE_TEST_SUITE_P(DayNight, ChannelPageShots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
