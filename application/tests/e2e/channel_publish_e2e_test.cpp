// The channel on the demo agency: an unverified manager's drawer "کانال من" asks for the national
// code first and then opens the channel page; and from a binder's file list a file's "آگهی
// عمومی" runs the identity check and the publishing wizard, and the file is published.

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "app/app/bootstrap.h"
#include "app/channel/dialog/identity_verification_dialog.h"
#include "app/channel/dialog/public_district_dialog.h"
#include "app/channel/dialog/publish_wizard.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_text_field.h"
#include "app/file/list/widget/file_item_overlay.h"
#include "app/file/list/widget/file_widget.h"
#include "app/main/main_view.h"
#include "app/main/shelf_wall.h"
#include "e2e_harness.h"
#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "repository/application_repository.h"
#include "repository/channel_repository.h"
#include "repository/file_repository.h"

#include <gtest/gtest.h>

namespace {

using app::IdentityVerificationDialog;
using app::PublishWizard;

// Runs the whole program in the test's process against the server double and works it by mouse and
// key events. Each test starts a program of its own, signs in with the first login and meets the
// identity dialog, which verifyIdentity() takes to its end; the second goes on through the wizard.
// Answers come in later turns of the event loop, so a step that depends on one polls for its
// widget or text before the next click.
void channelTypeInto(QWidget* field, const QString& text) {
  QWidget* editor = static_cast<app::FTextField*>(field)->editor();
  editor->setFocus();
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(editor, &release);
  }
}

// Finds the button afresh on each call and gives an empty string while it is absent, so the text
// can be polled while a dialog changes.
QString channelButtonText(e2e::E2eApp& app, const char* name) {
  auto* button = app.find<QAbstractButton>(QLatin1String(name));
  return button ? button->text() : QString();
}

// The identity dialog open: a ten-digit code, "بررسی", then "خُب!".
void verifyIdentity(e2e::E2eApp& app, const QString& code) {
  ASSERT_TRUE(app.waitFor([&] { return app.find(QLatin1String(IdentityVerificationDialog::codeName)) != nullptr; }));
  channelTypeInto(app.find(QLatin1String(IdentityVerificationDialog::codeName)), code);
  ASSERT_TRUE(app.click(QLatin1String(IdentityVerificationDialog::buttonName)));
  // One button has two roles: it sends the code, then acknowledges the result once it reads
  // "خُب!". Clicking again before the text has changed would press it in its first role.
  ASSERT_TRUE(app.waitFor([&] { return channelButtonText(app, IdentityVerificationDialog::buttonName) == QStringLiteral("خُب!"); }, 10000));
  ASSERT_TRUE(app.click(QLatin1String(IdentityVerificationDialog::buttonName)));
}

// The first visible card, or null; a fileId of 0 accepts any file, another value only the file
// with that local id.
app::FileWidget* publishableCard(e2e::E2eApp& app, std::int64_t fileId = 0) {
  for (auto* card : app.window().findChildren<app::FileWidget*>())
    if (card->isVisible() && (!fileId || card->model().file()->id == fileId)) return card;
  return nullptr;
}

}  // namespace

TEST(ChannelPublishE2e, AnUnverifiedManagersChannelItemAsksForTheNationalCodeAndThenOpensTheChannel) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  app::Main* main = app.openMainScreen();
  ASSERT_TRUE(main);
  ASSERT_TRUE(app.click("mainAvatar"));
  ASSERT_TRUE(app.waitFor([&] { return main->body()->frame()->isDrawerOpen() && app.find("mainDrawerItem_1"); }));
  ASSERT_TRUE(app.click("mainDrawerItem_1"));
  ASSERT_TRUE(app.waitFor([&] { return app.find(QLatin1String(IdentityVerificationDialog::codeName)) != nullptr; }));
  app.shot(QStringLiteral("channel_identity_e2e"));
  ASSERT_NO_FATAL_FAILURE(verifyIdentity(app, QStringLiteral("0012345678")));
  // No channel yet: the channel page opens to make one.
  EXPECT_TRUE(app.waitFor([&] { return app.find("page_channel") != nullptr; }, 10000));
  EXPECT_TRUE(app::rootRepository()->folvanDatabase().currentUser()->identityVerified.value_or(false));
  app.stop();
}

TEST(ChannelPublishE2e, AFileOfABinderIsPublishedThroughTheIdentityCheckAndTheWizard) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  ASSERT_NE(app.openMainScreen(), nullptr);
  repository::ApplicationRepository* root = app::rootRepository();
  ASSERT_TRUE(root);
  // The manager's channel, made as the channel page makes it.
  ASSERT_TRUE(QCoro::waitFor(root->channelRepository().saveChannel("", std::nullopt, "", "kiani_estate", "املاک کیانی")));

  // The shelves share one object name, so the sale shelf is picked by its accessible name among
  // the visible ones.
  QWidget* shelf = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    for (QWidget* w : app.window().findChildren<QWidget*>(QLatin1String(app::ShelfWall::shelfName)))
      if (w->isVisible() && w->accessibleName() == QStringLiteral("فروش")) shelf = w;
    return shelf != nullptr;
  }, 10000));
  QTest::mouseClick(shelf, Qt::LeftButton, {}, shelf->rect().center());
  ASSERT_TRUE(app.waitFor([&] { return app.find("folvanItem") != nullptr; }, 10000));
  ASSERT_TRUE(app.click("folvanItem"));
  ASSERT_TRUE(app.waitFor([&] { return publishableCard(app) != nullptr; }, 15000));
  app::FileWidget* card = publishableCard(app);
  // Both ids are copied now, so they do not depend on the card staying in place while the file is
  // published: the server id is checked in the request, and both in the final lookup.
  const std::int64_t fileId = card->model().file()->id;
  const std::string serverId = card->model().file()->serverId.value_or("");
  QTest::mouseClick(card, Qt::RightButton, {}, card->rect().center());
  app::FileItemOverlay* menu = app::FileItemOverlay::shownIn(&app.window());
  ASSERT_TRUE(menu);
  // The entry is found by its value, not its place; -1 stays when it is missing, and the assert
  // stops the test before entryRect() is asked for it.
  int share = -1;
  for (int i = 0; i < menu->entries().size(); ++i)
    if (menu->entries()[i].value == QStringLiteral("share_to_public")) share = i;
  ASSERT_GE(share, 0);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(share).center().toPoint());

  ASSERT_NO_FATAL_FAILURE(verifyIdentity(app, QStringLiteral("0012345679")));
  // The wizard: the manager's city is Tehran; a public district from the picker.
  ASSERT_TRUE(app.waitFor([&] { return app.find(QLatin1String(PublishWizard::districtName)) != nullptr; }, 10000));
  ASSERT_TRUE(app.click(QLatin1String(PublishWizard::districtName)));
  ASSERT_TRUE(app.waitFor([&] { return app.find(QLatin1String(app::PublicDistrictDialog::rowName)) != nullptr; }, 10000));
  ASSERT_TRUE(app.click(QLatin1String(app::PublicDistrictDialog::rowName)));
  // The button takes on a new text with this prefix once a district is picked, which shows that
  // the choice has reached the wizard.
  ASSERT_TRUE(app.waitFor([&] { return channelButtonText(app, PublishWizard::districtName).startsWith(QStringLiteral("محله : ")); }));
  // Three presses lead to the last step, where the same button publishes instead of moving on; its
  // text is checked first so that the next click is known to be the publishing one.
  for (int step = 0; step < 3; ++step) ASSERT_TRUE(app.click(QLatin1String(PublishWizard::mainButtonName)));
  ASSERT_EQ(channelButtonText(app, PublishWizard::mainButtonName), QStringLiteral("آگهی عمومی"));
  // Taken just before the click, so the request list below leaves out earlier ones and its size of
  // 1 means the file was sent once.
  const qint64 since = QDateTime::currentMSecsSinceEpoch();
  ASSERT_TRUE(app.click(QLatin1String(PublishWizard::mainButtonName)));
  ASSERT_TRUE(app.waitFor([&] { return app.find(QLatin1String(PublishWizard::doneName)) != nullptr; }, 10000));
  app.shot(QStringLiteral("channel_published_e2e"));
  const QJsonArray put = app.world().requests(since, QStringLiteral("channel/property_add"));
  ASSERT_EQ(put.size(), 1);
  EXPECT_EQ(put.at(0).toObject().value("body").toObject().value("property_id").toString(), QString::fromStdString(serverId));
  ASSERT_TRUE(app.click(QLatin1String(PublishWizard::mainButtonName)));
  // The record is looked up by server id and must still have the local id from before, so
  // publishing has to update the stored file rather than replace it with another; a missing ad
  // status counts as 0 and keeps the wait going.
  EXPECT_TRUE(app.waitFor([&] {
    const auto stored = root->fileRepository().findByServerId(serverId);
    return stored && stored->file()->id == fileId && stored->file()->dbAdStatus().value_or(0) == 1;
  }));
  app.stop();
}
