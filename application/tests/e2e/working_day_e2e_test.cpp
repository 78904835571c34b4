// An estate agent's working day in the demo world, as the manager: a binder's files paged in
// details with every card drawn, the advertisement menu, the shown file's printed sheet read back
// with pdftotext and the message saying where it went, the files workbook exported from the
// settings and read back, the channel's title edited from its page, and a half-typed
// new file that Escape does not throw away; a file edited from its details, its pictures
// rearranged. The steps are in working_day_road.h; a new step goes
// in its place in the list below.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTest>

#include "app/navigation/router.h"
#include "app/app/bootstrap.h"
#include "app/app/taskbar.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/file/create/file_page.h"
#include "app/file/create/form_input_view.h"
#include "app/file/details/file_details_page.h"
#include "file_values_road.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"
#include "working_day_road.h"

#include <gtest/gtest.h>

namespace {

const QString kOwner = QStringLiteral("مالک نیمه کاره");
const QString kMobile = QStringLiteral("09120003344");

// The confirmation sheet open now, or nullptr.
QWidget* confirmation(e2e::E2eApp& app) { return app.find(QString::fromLatin1(app::ConfirmBottomSheet::sheetName)); }

}  // namespace

TEST(WorkingDayE2e, ABindersFilesPagedDrawnAdvertisedPrintedExportedAndANewFileKeptFromEscape) {
  // The sheet and the workbook are saved under a home of the test's own.
  e2e::ScopedHome home;
  ASSERT_TRUE(home.isValid());
  // Ten files to page through in one binder need more than the demo's first 100.
  e2e::E2eApp app(QStringLiteral("demo"), 1000);
  // 1. The fullest binder on the shelf "فروش", its first file in details.
  ASSERT_TRUE(e2e::openBinder(app, QStringLiteral("فروش")));
  app::FileDetailsPage* details = e2e::openFirstFile(app);
  ASSERT_TRUE(details);

  // 2. Ten files onwards, every card drawn at every rest.
  ASSERT_TRUE(e2e::pageThroughDrawn(app, details, 10));
  app.shot(QStringLiteral("working_day_paged"));

  // 3. The megaphone of the shown file opens the advertisement menu.
  ASSERT_TRUE(e2e::advertisementMenuOpens(app, details));

  // The files paged through, the shown one last.
  const auto& paged = details->bloc().state();
  const std::vector<localdb::FileModel> pagedFiles(paged.files.begin() + paged.currentIndex - 10,
                                                   paged.files.begin() + paged.currentIndex + 1);
  const localdb::FileModel& last = pagedFiles.back();
  SCOPED_TRACE("the shown file " + last.getAutoFileCode());
  ASSERT_TRUE(e2e::hasAmountsAndMetres(last)) << "the road needs a file with its amounts and metres";

  // 4. Its printed sheet saved as a PDF, where pdftotext finds both amounts and the metres.
  const QString sheet = e2e::saveShownFilesSheet(app, details, home.documents());
  ASSERT_FALSE(sheet.isEmpty());
  const QString printed = e2e::pdfText(sheet);
  ASSERT_FALSE(printed.isEmpty());
  for (const e2e::ShownValue& s : e2e::amountsAndMetres(last)) {
    const QString value = e2e::groupedValue(s);
    EXPECT_TRUE(e2e::holdsNumber(printed, value))
        << s.title.toStdString() << " " << value.toStdString() << " in\n" << printed.toStdString();
  }
  // Whom to call about it: its agent's mobile, or its registrar's when it has none.
  const localdb::File& shown = *last.file();
  const auto agent = shown.agent.hasTarget() ? shown.agent.target() : shown.user.target();
  ASSERT_TRUE(agent);
  const auto agentInfo = agent->info.target();
  ASSERT_TRUE(agentInfo && agentInfo->mobile1) << "the agent's profile has no mobile";
  EXPECT_TRUE(printed.contains(QString::fromStdString(*agentInfo->mobile1))) << printed.toStdString();

  // 5. The files workbook, exported from the settings: every file paged through has its row with
  // its amounts, metres, address and owner; the shown file all of them.
  const QString book = e2e::exportWorkbookFromTheSettings(app, home.documents());
  ASSERT_FALSE(book.isEmpty());
  const auto sheets = wbtest::readWorkbook(book);
  ASSERT_FALSE(sheets.empty()) << "the workbook could not be read";
  for (const localdb::FileModel& file : pagedFiles) {
    SCOPED_TRACE("the workbook's row of file " + file.getAutoFileCode());
    std::map<QString, QString> row = e2e::workbookRow(sheets, QString::fromStdString(file.getAutoFileCode()));
    ASSERT_FALSE(row.empty()) << "the file has no row";
    for (const e2e::ShownValue& s : e2e::workbookValues(file)) {
      if (&file == &last) {
        EXPECT_FALSE(s.value.empty()) << s.title.toStdString();
      }
      EXPECT_EQ(row[s.title], QString::fromStdString(s.value)) << s.title.toStdString();
    }
  }

  // The conversation with an agent: the manager's messages on the right, the agent's on the left
  // under his name, with his picture.
  ASSERT_TRUE(e2e::conversationOnTwoSides(app, QStringLiteral("علی رضایی")));

  // The channel's title edited from its page: the page shows the new one on return.
  ASSERT_TRUE(e2e::channelEditedFromItsPage(app, QStringLiteral("املاک کیانی و همکاران")));

  // 6. A new file from the taskbar: a sale of a flat with its owner typed, then "اجاره" chosen,
  // which clears the property type; Escape asks before anything is thrown away, and
  // "منصـــرف شدم" keeps it all.
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  while (desktop->depth() > 1) desktop->pop();
  ASSERT_TRUE(app.click("taskbarNewFile"));
  app::FilePage* editor = nullptr;
  ASSERT_TRUE(app.waitFor([&] { return (editor = app.find<app::FilePage>("page_file")) != nullptr; }, 10000));
  QPointer<app::FilePage> alive = editor;
  // A sale of a flat first: its form asks for the owner.
  for (const auto& chip : {std::pair{"trade", QStringLiteral("فروش")}, std::pair{"property", QStringLiteral("آپارتمان")}}) {
    // Named copies: a lambda may not capture a structured binding under every compiler here.
    const char* group = chip.first;
    const QString title = chip.second;
    ASSERT_TRUE(app.waitFor([&] { return e2e::formChip(app, group, title) != nullptr; })) << title.toStdString();
    QTest::mouseClick(e2e::formChip(app, group, title), Qt::LeftButton);
  }
  app::FormInputView* owner = nullptr;
  ASSERT_TRUE(app.waitFor([&] { return (owner = app.find<app::FormInputView>("formInput_customer_name_family")) != nullptr; }));
  QLineEdit* line = owner->field()->lineEdit();
  line->setFocus();
  for (const QChar c : kOwner) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(line, &press);
  }
  const auto ownerKept = [&] {
    const auto& file = editor->bloc().state().fileModel;
    const auto customer = file ? file->file()->customer.target() : nullptr;
    return customer && customer->fullName.value_or(std::string()) == kOwner.toStdString();
  };
  ASSERT_TRUE(app.waitFor(ownerKept)) << "the typed owner did not reach the editor's state";
  // Then "اجاره": the property type is cleared again.
  ASSERT_TRUE(app.waitFor([&] { return e2e::formChip(app, "trade", QStringLiteral("اجاره")) != nullptr; }));
  QTest::mouseClick(e2e::formChip(app, "trade", QStringLiteral("اجاره")), Qt::LeftButton);
  ASSERT_TRUE(app.waitFor([&] { return editor->bloc().state().tradeType == 2; }));
  ASSERT_FALSE(app::FilePage::typesChosen(editor->bloc().state())) << "the road needs the property unchosen";

  editor->setFocus();
  e2e::pressEscape();
  ASSERT_TRUE(app.waitFor([&] { return confirmation(app) != nullptr; })) << "Escape left without the question";
  ASSERT_TRUE(alive) << "Escape closed the editor's window";
  app.shot(QStringLiteral("working_day_escape_question"));
  ASSERT_TRUE(app.click(QString::fromLatin1(app::ConfirmBottomSheet::cancelName)));
  ASSERT_TRUE(app.waitFor([&] { return confirmation(app) == nullptr; }));

  // Nothing lost: the editor, its owner and its trade.
  ASSERT_TRUE(alive);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(ownerKept());
  EXPECT_EQ(editor->bloc().state().tradeType, 2);

  // Escape again and "بله مطمئنم": now the editor goes, as asked.
  editor->setFocus();
  e2e::pressEscape();
  ASSERT_TRUE(app.waitFor([&] { return confirmation(app) != nullptr; }));
  ASSERT_TRUE(app.click(QString::fromLatin1(app::ConfirmBottomSheet::confirmName)));
  EXPECT_TRUE(app.waitFor([&] { return !alive || !alive->isVisible(); }));
  app.stop();
}

// Details opened by the taskbar's code search: the megaphone and the share button answer there
// as they do from a binder.
TEST(WorkingDayE2e, DetailsFromTheCodeSearchAdvertiseAndShare) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  ASSERT_TRUE(app.openMainScreen());
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1) desktop->pop();

  // A file of the demo by its automatic code, as typed in the taskbar's box in its code mode.
  repository::ApplicationRepository* root = app::rootRepository();
  ASSERT_TRUE(root);
  const auto sales = root->fileRepository().getFiles({}, 1);
  ASSERT_FALSE(sales.empty());
  const std::int64_t code = sales.front().file()->autoCode;
  app::Taskbar* taskbar = nullptr;
  for (auto* t : app.window().findChildren<app::Taskbar*>())
    if (t->isVisible()) taskbar = t;
  ASSERT_TRUE(taskbar);
  taskbar->setSearchMode(app::Taskbar::modes().at(1));
  auto* search = app.find<QLineEdit>("taskbarSearch");
  ASSERT_TRUE(search);
  search->setFocus();
  search->setText(QString::number(code));
  QTest::keyClick(search, Qt::Key_Return);
  app::FileDetailsPage* details = e2e::shownDetails(app);
  ASSERT_TRUE(details);
  ASSERT_EQ(details->bloc().state().files.size(), 1u);
  EXPECT_EQ(details->bloc().state().files.front().file()->autoCode, code);
  ASSERT_TRUE(e2e::everyCardDrawn(app, details->pager()));

  ASSERT_TRUE(e2e::advertisementMenuOpens(app, details));

  // The share button of the bottom menu, clicked: its menu with "اشتراک متن" first.
  QWidget* share = details->findChild<QWidget*>(QStringLiteral("detailsBottom4"));
  ASSERT_TRUE(share && share->isVisible());
  QTest::mouseClick(share, Qt::LeftButton, {}, share->rect().center());
  QStringList rows;
  ASSERT_TRUE(app.waitFor([&] {
    rows.clear();
    if (app::ModalRoute* route = app::ModalRoute::top())
      for (auto* row : route->findChildren<app::SimpleMenuWidget*>()) rows << row->model().title;
    return !rows.isEmpty();
  })) << "the share button opened nothing";
  EXPECT_EQ(rows.front(), QStringLiteral("اشتراک متن"));
  app.shot(QStringLiteral("working_day_code_search_share"));
  app::ModalRoute::top()->pop();
  app.stop();
}

// A flat of a binder edited from its details: its rooms and build year chosen in the edit form,
// a picture added there and made the cover through the menu a click opens, the old picture
// removed through the menu a right click opens; back on the details after the save, the card
// reads the new values and shows the one picture, and the server holds it as the cover.
TEST(WorkingDayE2e, AFileEditedFromItsDetailsShowsItsNewValuesAndItsPicturesRearranged) {
  // Every fourth file of the demo has a picture: the binder needs more than the first 100.
  e2e::E2eApp app(QStringLiteral("demo"), 1000);
  // The binder of flats for sale: a flat has rooms and a build year.
  ASSERT_TRUE(e2e::openBinder(app, QStringLiteral("فروش"), 1, 50));
  app::FileDetailsPage* details = e2e::openFirstFile(app);
  ASSERT_TRUE(details);
  ASSERT_TRUE(e2e::pageToAFileWithAPicture(app, details));
  const auto& state = details->bloc().state();
  const localdb::FileModel before = state.files.at(std::size_t(state.currentIndex));
  const std::string serverId = before.file()->serverId.value_or(std::string());
  SCOPED_TRACE("file " + before.getAutoFileCode());
  const QString rooms = before.getRoom() == "3" ? QStringLiteral("4") : QStringLiteral("3");
  const QString year = before.getBuildYear() == "1400" ? QStringLiteral("1401") : QStringLiteral("1400");

  app::FilePage* editor = e2e::openEditFromDetails(app, details);
  ASSERT_TRUE(editor);
  ASSERT_TRUE(e2e::chooseOption(app, QStringLiteral("info"), QStringLiteral("room"), rooms));
  ASSERT_TRUE(e2e::chooseOption(app, QStringLiteral("info"), QStringLiteral("build_year"), year));
  const QString picture = e2e::rearrangePictures(app, editor);
  ASSERT_FALSE(picture.isEmpty());
  const qint64 sent = QDateTime::currentMSecsSinceEpoch() - 1;
  ASSERT_TRUE(e2e::saveEditBackToDetails(app, editor, details));

  // What the card reads on return, without reopening it.
  EXPECT_TRUE(app.waitFor([&] {
    return e2e::cardReads(details, QStringLiteral("تعداد اتاق"), rooms) &&
           e2e::cardReads(details, QStringLiteral("سال ساخت"), year);
  })) << "the card still reads the old values";
  app::FileDetailsCard* card = e2e::shownCard(details);
  ASSERT_TRUE(card);
  const QList<app::ImagePreview*> shown = card->findChildren<app::ImagePreview*>();
  ASSERT_EQ(shown.size(), 1) << "one picture left";
  EXPECT_EQ(shown.front()->url(), picture);
  EXPECT_EQ(card->file().file()->cover.value_or(std::string()), picture.toStdString());
  app.shot(QStringLiteral("working_day_edited_details"));

  // What the server was sent: the new picture alone, as the cover.
  const QJsonArray edits = app.world().requests(sent, QStringLiteral("property/edit/") + QString::fromStdString(serverId));
  ASSERT_FALSE(edits.isEmpty()) << "no edit reached the server";
  const QJsonObject body = edits.last().toObject().value(QStringLiteral("body")).toObject();
  EXPECT_EQ(body.value(QStringLiteral("cover")).toString(), picture)
      << QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
  EXPECT_EQ(body.value(QStringLiteral("media_links")).toArray(), QJsonArray{picture});
  app.stop();
}
