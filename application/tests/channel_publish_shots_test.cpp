// Day and night pictures of the identity check, the public district picker, each step of the
// publishing wizard with its error line, and the editor's last step, into
// <build>/application/widget-shots/.

#include <QDir>
#include <QStackedWidget>

#include "app/channel/dialog/identity_verification_dialog.h"
#include "app/channel/dialog/public_district_dialog.h"
#include "app/channel/dialog/publish_wizard.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/widget/f_network_image.h"
#include "channel_test_bed.h"
#include "testsupport/paths.h"
#include "contrast_check.h"
#include "widget_shots.h"

#include <gtest/gtest.h>

namespace {

using namespace channeltest;
using app::ModalRoute;
using app::PublishWizard;
using repotest::waitFor;

// Walks the identity check, the district picker and the publishing dialogs through their states
// and stores a picture of the window at each stop, by day and by night. SetUp switches the colours
// and swaps the assets folder once the base has signed in, and TearDown puts the folder back
// before the base resets the colours. The tests move a dialog by clicks, typing or direct writes
// to its state, wait for what arrives late, then call save, which also fails the test when the
// contrast check lists illegible text.
class ChannelPublishShots : public ChannelWorld, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ChannelWorld::SetUp());
    app::FColors::nightMode = GetParam();
    // The base SetUp set the colours before nightMode got its value here, so they have to be set
    // again; the base TearDown returns both to day.
    app::FColors::setColors();
    assets = app::UtilityLookups::assetsRoot();
    app::UtilityLookups::setAssetsRoot(QDir::cleanPath(QString::fromStdString(testsupport::standInAssetsDir())));
    ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
    ASSERT_NO_FATAL_FAILURE(makeChannel());
  }
  void TearDown() override {
    app::UtilityLookups::setAssetsRoot(assets);
    ChannelWorld::TearDown();
  }
  void save(const QString& name) {
    settle();
    QTest::qWait(60);
    // The name and the parameter make the file name: identity_code by night becomes
    // channel_identity_code_night.png, so the two runs do not overwrite each other.
    const QString path = testshots::shotsDir() + QStringLiteral("/channel_%1_%2.png")
                                                     .arg(name, GetParam() ? QStringLiteral("night") : QStringLiteral("day"));
    EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
    const auto illegible = contrastcheck::illegibleTexts(contrastcheck::shownOnTop(window.get()));
    EXPECT_TRUE(illegible.empty()) << path.toStdString() << contrastcheck::describe(illegible);
  }
  void closeAll() {
    while (ModalRoute* route = ModalRoute::top()) {
      route->pop();
      settle();
    }
  }
  QString assets;
};

TEST_P(ChannelPublishShots, IdentityPages) {
  // The dialog object is a temporary that dies at the end of this statement; the shown route lives
  // on and is reached through find.
  app::IdentityVerificationDialog(*app, [] {}, user()).show(window.get());
  type(app::IdentityVerificationDialog::codeName, QStringLiteral("0012345678"));
  save(QStringLiteral("identity_code"));
  click(app::IdentityVerificationDialog::buttonName);
  ASSERT_TRUE(waitFor([&] {
    auto* pages = find<QStackedWidget>(app::IdentityVerificationDialog::pagesName);
    return pages && pages->currentIndex() == 1;
  }));
  save(QStringLiteral("identity_done"));
}

TEST_P(ChannelPublishShots, DistrictPickerListingAndAdding) {
  app::PublicDistrictDialog(*app, QString::fromStdString(kFirstCity), {}, {}, {}).show(window.get());
  ASSERT_TRUE(waitFor([&] { return find(app::PublicDistrictDialog::rowName) != nullptr; }));
  save(QStringLiteral("district_list"));
  click(app::PublicDistrictDialog::addName);
  type(app::PublicDistrictDialog::searchName, QStringLiteral("شهرک غرب"));
  save(QStringLiteral("district_adding"));
}

TEST_P(ChannelPublishShots, WizardSteps) {
  const std::string picture = world.files().toString().toStdString() + "images/property_1.png";
  app::SendToChannelDialog wizard(*app, file({picture, "http://x/tour.mp4", "http://x/plan.pdf",
                                                          world.files().toString().toStdString() + "images/profile_1.png"}),
                                  [] {}, user());
  wizard.show(window.get());
  ASSERT_TRUE(waitFor([&] { return find(PublishWizard::mainButtonName) != nullptr; }));
  click(PublishWizard::mainButtonName);
  save(QStringLiteral("wizard_error"));
  api::PublicDistrict vanak;
  vanak.serverId = kVanak;
  vanak.title = "ونک";
  wizard.state().publicDistrict = vanak;
  wizard.state().errorShown = false;
  // The writes above go straight into the state, and rebuild makes the page show them; errorShown
  // is cleared so that the error line stays out of the next picture.
  wizard.state().rebuild();
  save(QStringLiteral("wizard_district"));
  click(PublishWizard::mainButtonName);
  wizard.state().selectedMedia = {QString::fromStdString(picture)};
  wizard.state().rebuild();
  ASSERT_TRUE(waitFor([&] {
    const auto images = ModalRoute::top()->findChildren<app::FNetworkImage*>();
    // An empty list must not count as loaded, though all_of is true for it. Any status other than
    // loading ends the wait, so one bad picture cannot hold it up.
    return !images.isEmpty() &&
           std::all_of(images.begin(), images.end(), [](auto* i) { return i->status() != app::FNetworkImage::Status::loading; });
  }));
  save(QStringLiteral("wizard_media"));
  click(PublishWizard::mainButtonName);
  wizard.state().showOnMap = true;
  wizard.state().rebuild();
  save(QStringLiteral("wizard_map"));
  click(PublishWizard::mainButtonName);
  type(PublishWizard::descriptionName, QStringLiteral("آپارتمان نوساز با نور عالی"));
  save(QStringLiteral("wizard_description"));
  click(PublishWizard::mainButtonName);
  ASSERT_TRUE(waitFor([&] { return wizard.state().currentPage == 4; }));
  save(QStringLiteral("wizard_done"));
}

TEST_P(ChannelPublishShots, EditorLastStep) {
  app::PublicInfoDialog editor(*app, file(), user());
  editor.show(window.get());
  ASSERT_TRUE(waitFor([&] { return find(PublishWizard::mainButtonName) != nullptr; }));
  // Page 3 is set directly, so the checks of the earlier steps, such as the required district, are
  // not run.
  editor.state().currentPage = 3;
  editor.state().rebuild();
  save(QStringLiteral("editor_description"));
}

INSTANTIATE_TEST_SUITE_P(DayNight, ChannelPublishShots, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
