// The file editor on the demo agency: a new sale recorded from the taskbar, its customer typed,
// saved on the server double, and the saved file opened from the after-save sheet; a flat with
// no rooms edited from its details.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "app/navigation/router.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/widget/f_button.h"
#include "app/file/create/file_page.h"
#include "app/main/main_view.h"
#include "e2e_harness.h"
#include "new_file_road.h"
#include "working_day_road.h"

#include <gtest/gtest.h>

TEST(FileEditorE2e, ANewSaleFromTheTaskbarIsSavedAndOpened) {
  e2e::E2eApp app;
  app::FilePage* page = e2e::openNewSaleWithOwner(app, QStringLiteral("مالک آزمایشی"), QStringLiteral("09120001122"));
  ASSERT_TRUE(page);

  ASSERT_TRUE(app.click("fileSubmit"));
  const char* sheetName = app::ConfirmBottomSheet::sheetName;
  ASSERT_TRUE(app.waitFor([&] { return app.find(sheetName) != nullptr; }, 15000));
  const auto code = page->bloc().state().insertedAutoCode;
  ASSERT_TRUE(code.has_value());
  EXPECT_GT(*code, 0);
  bool shown = false;
  for (auto* label : app.find(sheetName)->findChildren<QLabel*>())
    shown = shown || label->text() == QStringLiteral("فایل با کد %1 با موفقیت ثبت شد.").arg(*code);
  EXPECT_TRUE(shown);
  app.shot(QStringLiteral("file_editor_saved"));

  // The editor's own router: a window of its own in multi-window mode.
  QPointer<app::Router> router = app::Router::of(page);
  ASSERT_TRUE(router);
  ASSERT_TRUE(app.click(app::ConfirmBottomSheet::confirmName));
  EXPECT_TRUE(app.waitFor([&] { return router && router->location().contains(QStringLiteral("file_details")); }));
  app.stop();
}

// "بدون اتاق" is a count: a flat that has it keeps it through an edit saved as it stands, in what
// the server is sent, in its details and in the editor's room field.
TEST(FileEditorE2e, AFlatWithNoRoomsKeepsTheCountThroughAnEdit) {
  // Enough of the demo for its binder of flats for sale to hold one with no rooms.
  e2e::E2eApp app(QStringLiteral("demo"), 1000);
  ASSERT_TRUE(e2e::openBinder(app, QStringLiteral("فروش"), 1, 50));
  app::FileDetailsPage* details = e2e::openFirstFile(app);
  ASSERT_TRUE(details);
  ASSERT_TRUE(e2e::pageToAFile(app, details, [](const localdb::File& f) { return f.room == 0; }))
      << "no flat for sale with no rooms in the demo's binder";
  const auto& state = details->bloc().state();
  const std::string serverId = state.files.at(std::size_t(state.currentIndex)).file()->serverId.value_or(std::string());
  const QString rooms = QStringLiteral("تعداد اتاق");
  EXPECT_TRUE(app.waitFor([&] { return e2e::cardReads(details, rooms, QStringLiteral("0")); }));

  app::FilePage* editor = e2e::openEditFromDetails(app, details);
  ASSERT_TRUE(editor);
  auto* room = app.find<app::FormInputView>(QStringLiteral("formInput_info_room"));
  ASSERT_TRUE(room);
  EXPECT_EQ(room->field()->lineEdit()->text(), QStringLiteral("بدون اتاق"));
  const qint64 sent = QDateTime::currentMSecsSinceEpoch() - 1;
  ASSERT_TRUE(e2e::saveEditBackToDetails(app, editor, details));

  const QJsonArray edits = app.world().requests(sent, QStringLiteral("property/edit/") + QString::fromStdString(serverId));
  ASSERT_FALSE(edits.isEmpty()) << "no edit reached the server";
  const QJsonObject body = edits.last().toObject().value(QStringLiteral("body")).toObject();
  EXPECT_EQ(body.value(QStringLiteral("info")).toObject().value(QStringLiteral("room")), QJsonValue(0))
      << QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
  EXPECT_TRUE(app.waitFor([&] { return e2e::cardReads(details, rooms, QStringLiteral("0")); }))
      << "the saved file's details lost the count";
  app.shot(QStringLiteral("file_editor_no_rooms_details"));
  app.stop();
}
