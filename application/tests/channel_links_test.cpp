// The public and private link dialogs of a file against the small world.

#include "app/channel/dialog/link_dialogs.h"
#include "app/channel/dialog/publish_wizard.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/util/utility.h"
#include "channel_test_bed.h"
#include "testsupport/paths.h"
#include "widget_shots.h"

#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using namespace channeltest;
using app::ModalRoute;
using app::PrivateLinkDialog;
using app::PublicLinkDialog;
using repotest::waitFor;

// Ends in a slash, so the expected links are made by plain joining: kBase, then my_estate/, then
// the file's code.
const QString kBase = QStringLiteral("https://folvan.example/");

// Each case runs by day and by night, for the pictures of both.
class LinkDialogsTest : public ChannelWorld, public ::testing::WithParamInterface<bool> {
 protected:
  // The colours are static and outlive a test, so each case sets them again, before any dialog is
  // built. A fatal failure inside a called function ends only that function; the wrapping macro
  // makes SetUp stop too.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ChannelWorld::SetUp());
    app::FColors::nightMode = GetParam();
    app::FColors::setColors();
    ASSERT_NO_FATAL_FAILURE(makeChannel());
    ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  }
  // The public dialog is opened by the local row's id, while requests name the file by its server
  // id, kFile. The file has to be in the local store already.
  std::int64_t localId() const { return app->fileRepository().findByServerId(kFile)->file()->id; }
  void shot(const QString& name) {
    settle();
    window->grab().save(testshots::shotsDir() + QStringLiteral("/channel_%1_%2.png")
                                                    .arg(name, GetParam() ? QStringLiteral("night") : QStringLiteral("day")));
  }
};

TEST_P(LinkDialogsTest, ThePublicLinkShowsOnceThePublicationIsDoneAndGoesWithItsRemoval) {
  // Opened on a file that is not published yet: the dialog offers editing and has no link to show.
  PublicLinkDialog(*app, localId(), user(), kBase).show(window.get());
  ASSERT_TRUE(waitFor([&] { return find(PublicLinkDialog::editName) != nullptr; }));
  EXPECT_FALSE(find(PublicLinkDialog::linkName));
  shot(QStringLiteral("public_link_unpublished"));
  // The first dialog has to be gone before the next opens, or find could meet the widgets of the
  // old one.
  ModalRoute::top()->pop();
  settle();

  // Publishes the file through the repository, without the wizard, so the dialog opened next finds
  // it done.
  ASSERT_TRUE(repotest::await(app->channelRepository().sendToChannel(app->channelModel()->serverId, kFile, "", kVanak,
                                                                     std::nullopt, {})));
  PublicLinkDialog(*app, localId(), user(), kBase).show(window.get());
  ASSERT_TRUE(waitFor([&] { return find(PublicLinkDialog::linkName) != nullptr; }));
  const QString code = QString::fromStdString(app->fileRepository().findByServerId(kFile)->getAutoFileCode());
  EXPECT_EQ(text(PublicLinkDialog::linkName), kBase + QStringLiteral("my_estate/") + code);
  shot(QStringLiteral("public_link_published"));
  click(PublicLinkDialog::copyName);
  EXPECT_TRUE(waitFor([&] {
    for (const QString& t : shownToasts())
      if (t.endsWith(QStringLiteral("لینک با موفقیت کپی شد."))) return true;
    return false;
  }));
  // "پیش نمایش" where no browser opens the page: the user hears so, not nothing.
  QList<QUrl> opened;
  // The opener is one shared function behind a reference. It is put back right after the click,
  // because the replacement refers to the local list opened and must not outlive it.
  const app::Utility::SystemOpener kept = app::Utility::systemOpener();
  app::Utility::systemOpener() = [&opened](const QUrl& url) {
    opened << url;
    // Answers as a system without a program for the address does, which has to lead to the
    // noProgramText toast.
    return false;
  };
  click(PublicLinkDialog::previewName);
  app::Utility::systemOpener() = kept;
  EXPECT_EQ(opened, (QList<QUrl>{QUrl(kBase + QStringLiteral("my_estate/") + code)}));
  EXPECT_TRUE(waitFor([&] { return shownToasts().join(QLatin1Char('\n')).contains(app::Utility::noProgramText()); }))
      << shownToasts().join(QLatin1Char('\n')).toStdString();
  // Removal goes through a confirmation sheet, so it takes two clicks. After that the dialog stays
  // open but turns back to its unpublished form: no link, and the edit button again.
  click(PublicLinkDialog::removeName);
  ASSERT_TRUE(find(app::ConfirmBottomSheet::confirmName));
  click(app::ConfirmBottomSheet::confirmName);
  ASSERT_TRUE(waitFor([&] { return find(PublicLinkDialog::linkName) == nullptr; }));
  const auto put = sent("PUT", QStringLiteral("channel/property_remove"));
  ASSERT_EQ(put.size(), 1u);
  EXPECT_EQ(put[0].at("body"), (Json{{"channel_id", app->channelModel()->serverId}, {"property_id", kFile}}));
  // The local record has to follow the server: the stored status is back to 0 as well.
  EXPECT_EQ(storedAdStatus(), 0);
  EXPECT_TRUE(find(PublicLinkDialog::editName));
}

TEST_P(LinkDialogsTest, APrivateLinkComesWithAPublicDistrictAndTheEditorComesFirstWithoutOne) {
  PrivateLinkDialog(*app, file(), user(), kBase).show(window.get());
  // No public district: the editor opens over the dialog.
  ASSERT_TRUE(waitFor([&] { return find(app::PublishWizard::mainButtonName) != nullptr; }));
  // Two routes, the dialog and the editor over it, so two pops are needed to clear the stack.
  EXPECT_EQ(ModalRoute::stack().size(), 2);
  ModalRoute::top()->pop();
  settle();
  ModalRoute::top()->pop();
  settle();

  // With a public district stored, the same dialog asks for a link at once and no editor comes in
  // between.
  ASSERT_TRUE(repotest::await(app->fileRepository().setPublicInfo(kFile, "", kVanak, std::nullopt, {})));
  PrivateLinkDialog(*app, file(), user(), kBase).show(window.get());
  // Until the answer arrives the link field holds the bare base address, and copying is off so
  // that this unfinished address cannot be copied. The wait below ends when the text differs from
  // kBase.
  EXPECT_FALSE(find(PrivateLinkDialog::copyName)->isEnabled());
  ASSERT_TRUE(waitFor([&] { return text(PrivateLinkDialog::linkName) != kBase; }));
  EXPECT_TRUE(text(PrivateLinkDialog::linkName).startsWith(kBase + QStringLiteral("p/")));
  // The 2 skips the p/ after the base. What is left has to be a single path segment.
  EXPECT_FALSE(text(PrivateLinkDialog::linkName).mid(kBase.size() + 2).contains(QLatin1Char('/')));
  EXPECT_TRUE(find(PrivateLinkDialog::copyName)->isEnabled());
  EXPECT_EQ(sent("PUT", QString::fromStdString("property/private/generate_link/" + kFile)).size(), 1u);
  shot(QStringLiteral("private_link"));
  click(PrivateLinkDialog::removeName);
  // Unlike the public dialog, this one closes itself after the removal, so no route is left on the
  // stack.
  ASSERT_TRUE(waitFor([&] { return ModalRoute::top() == nullptr; }));
  EXPECT_EQ(sent("DELETE", QString::fromStdString("property/private/remove_link/" + kFile)).size(), 1u);
}

// Bool() gives false and true, so each test runs twice: false is day, true is night.
INSTANTIATE_TEST_SUITE_P(DayNight, LinkDialogsTest, ::testing::Bool());

}  // namespace
