// The file editor as it is left and as its owner is typed, over a signed-in small world of the
// server double: the leave question keeps a half-typed file as a draft, the owner's contacts
// leave the mobile in reach, and a double click on "ثبت" sends the file once.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/app/app.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/widget/f_auto_complete.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_text_field.h"
#include "app/file/create/file_page.h"
#include "app/file/create/form_input_view.h"
#include "app/navigation/page_guards.h"
#include "common_typing.h"
#include "file_editor_test_bed.h"

#include <gtest/gtest.h>

namespace {

using app::FilePage;

class FilePageLeaveTest : public fileeditor::FilePageWorld {
 protected:
  // The sheet shown now; one closed waits for its deletion hidden.
  QWidget* sheet() const { return mainshelves::shownConfirmSheet(); }
  QWidget* sheetButton(const char* name) const {
    QWidget* shown = sheet();
    return shown ? shown->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
  }
  // The shown input of that name: the cards of the form before the types were chosen wait for
  // their deletion hidden.
  app::FormInputView* input(FilePage* page, const char* name) const {
    for (auto* view : page->findChildren<app::FormInputView*>(QString::fromLatin1(name)))
      if (view->isVisible()) return view;
    return nullptr;
  }
  // Types into the field as a keyboard does, the field focused first.
  void typeInto(app::FormInputView* view, const QString& text) {
    QLineEdit* line = view->field()->lineEdit();
    window->activateWindow();
    line->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->hasFocus(); }, 2000));
    app::testing::typeText(line, text);
  }
  std::int64_t drafts() const { return app->fileRepository().getDraftsCount(); }
  // The stored drafts' owner names.
  std::vector<std::string> draftOwners() const {
    std::vector<std::string> names;
    for (const auto& model : app->fileRepository().getFiles({localdb::FilterModel("draft", localdb::FilterValueModel("true"))}, 1)) {
      const auto customer = model.file()->customer.target();
      names.push_back(customer && customer->fullName ? *customer->fullName : std::string());
    }
    return names;
  }
};

// "ذخیره در پیش نویس" among the answers of the leave question keeps the half-typed file, typing
// still in its pause included, and leaves; a file already on the server is left without a
// question while nothing in it was changed, and once changed its question has no such answer.
TEST_F(FilePageLeaveTest, TheLeaveQuestionKeepsAHalfTypedFileAsADraft) {
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  const int depth = pages->depth();
  choose(page, 1);
  ASSERT_NO_FATAL_FAILURE(typeInto(input(page, "formInput_customer_name_family"), QStringLiteral("مالک نیمه")));
  const std::int64_t before = drafts();

  ASSERT_TRUE(page->systemBack());
  ASSERT_TRUE(repotest::waitFor([&] { return sheetButton(app::ConfirmBottomSheet::thirdName) != nullptr; }));
  auto* keep = qobject_cast<QAbstractButton*>(sheetButton(app::ConfirmBottomSheet::thirdName));
  ASSERT_TRUE(keep);
  EXPECT_EQ(keep->text(), QStringLiteral("ذخیره در پیش نویس"));
  QTest::mouseClick(keep, Qt::LeftButton);
  EXPECT_TRUE(repotest::waitFor([&] { return pages->depth() == depth - 1; }));
  EXPECT_EQ(drafts(), before + 1);
  const std::vector<std::string> owners = draftOwners();
  EXPECT_NE(std::find(owners.begin(), owners.end(), "مالک نیمه"), owners.end()) << "the typed owner is not in the drafts";

  // A stored file edited: its leave question keeps the two answers it had.
  std::optional<localdb::FileModel> stored;
  for (const auto& model : app->fileRepository().getFiles({}, 1))
    if (!stored && model.file()->tradeType >= 1 && model.file()->tradeType <= 4 && model.file()->serverId) stored = model;
  ASSERT_TRUE(stored);
  app::FileOpenModel edit;
  edit.pageType = app::FilePageType::fileEdit;
  edit.fileId = stored->file()->id;
  FilePage* editor = openWith(edit);
  ASSERT_TRUE(editor);
  ASSERT_TRUE(repotest::waitFor([&] { return FilePage::typesChosen(editor->bloc().state()); }));
  EXPECT_FALSE(editor->systemBack()) << "nothing was changed";
  EXPECT_EQ(sheet(), nullptr);
  ASSERT_TRUE(input(editor, "formInput_customer_name_family"));
  ASSERT_NO_FATAL_FAILURE(typeInto(input(editor, "formInput_customer_name_family"), QStringLiteral("ی")));
  ASSERT_TRUE(editor->systemBack());
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() != nullptr; }));
  EXPECT_EQ(sheetButton(app::ConfirmBottomSheet::thirdName), nullptr);
  EXPECT_NE(sheetButton(app::ConfirmBottomSheet::cancelName), nullptr);
}

// With the limit of drafts reached, the draft answer says why and the editor stays with what
// was typed.
TEST_F(FilePageLeaveTest, ADraftPastTheLimitIsRefusedAndTheEditorStays) {
  for (std::int64_t n = drafts(); n < app::FileBloc::kDraftLimit; ++n) {
    FilePage* page = open(false);
    ASSERT_TRUE(page);
    choose(page, 1);
    ASSERT_TRUE(page->bloc().keepDraft(false));
    pages->pop();
  }
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  const int depth = pages->depth();
  choose(page, 1);
  ASSERT_NO_FATAL_FAILURE(typeInto(input(page, "formInput_customer_name_family"), QStringLiteral("یازدهم")));
  ASSERT_TRUE(page->systemBack());
  ASSERT_TRUE(repotest::waitFor([&] { return sheetButton(app::ConfirmBottomSheet::thirdName) != nullptr; }));
  QTest::mouseClick(sheetButton(app::ConfirmBottomSheet::thirdName), Qt::LeftButton);
  EXPECT_TRUE(repotest::waitFor([&] { return shownToasts().join(QLatin1Char('\n')).contains(app::FileBloc::kDraftLimitReached); }));
  EXPECT_EQ(pages->depth(), depth);
  EXPECT_EQ(drafts(), app::FileBloc::kDraftLimit);
  EXPECT_EQ(input(page, "formInput_customer_name_family")->field()->text(), QStringLiteral("یازدهم"));
  // The way out of a program ending by a signal keeps it all the same.
  EXPECT_TRUE(page->bloc().keepDraft(true));
  EXPECT_EQ(drafts(), app::FileBloc::kDraftLimit + 1);
}

// The owner's contacts open under the mobile, not over it: a click on the mobile takes the
// focus there and fills in no contact.
TEST_F(FilePageLeaveTest, TheOwnersContactsLeaveTheMobileInReach) {
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  choose(page, 1);
  app::FormInputView* name = input(page, "formInput_customer_name_family");
  app::FormInputView* mobile = input(page, "formInput_customer_mobile_1");
  ASSERT_TRUE(name && mobile);
  auto* suggesting = qobject_cast<app::FAutoComplete*>(name->field());
  ASSERT_TRUE(suggesting) << "the manager sees the contacts";
  // Aimed at where the fields stand once the form is laid out.
  ASSERT_TRUE(repotest::waitFor([&] { return name->field()->height() > 30 && mobile->field()->height() > 30; }))
      << "the form was not laid out";
  ASSERT_NO_FATAL_FAILURE(typeInto(name, QStringLiteral("م")));
  ASSERT_TRUE(repotest::waitFor([&] { return suggesting->optionsPanel() != nullptr; }));
  QWidget* panel = suggesting->optionsPanel();
  const QRect panelArea(panel->mapTo(window.get(), QPoint()), panel->size());
  const QRect mobileArea(mobile->field()->mapTo(window.get(), QPoint()), mobile->field()->size());
  const QRect nameArea(name->field()->mapTo(window.get(), QPoint()), name->field()->size());
  EXPECT_FALSE(panelArea.intersects(mobileArea)) << "the contacts cover the mobile";
  EXPECT_FALSE(panelArea.intersects(nameArea));
  EXPECT_GE(panelArea.top(), mobileArea.bottom());

  log->events.clear();
  QLineEdit* mobileLine = mobile->field()->lineEdit();
  const QPoint aimed = mobileLine->rect().center();
  // Where the click lands in the window, as a user's would: the top widget there takes it.
  QWidget* under = window->childAt(mobileLine->mapTo(window.get(), aimed));
  ASSERT_TRUE(under);
  QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(window.get(), mobileLine->mapTo(window.get(), aimed)));
  EXPECT_TRUE(repotest::waitFor([&] { return mobileLine->hasFocus(); })) << "the click did not reach the mobile";
  EXPECT_EQ(log->count("FileCustomerSelectedEvent"), 0) << "a contact was filled in";
  EXPECT_EQ(name->field()->text(), QStringLiteral("م"));
  EXPECT_TRUE(mobileLine->text().isEmpty());
  EXPECT_EQ(suggesting->optionsPanel(), nullptr);
}

// Right after the mobile is typed (its pause not over, the focus leaving it with the first
// press), a double click on "ثبت" sends the file once.
TEST_F(FilePageLeaveTest, ADoubleClickOnSubmitSendsTheFileOnce) {
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  choose(page, 1);
  ASSERT_NO_FATAL_FAILURE(typeInto(input(page, "formInput_customer_name_family"), QStringLiteral("مالک دوبار")));
  ASSERT_NO_FATAL_FAILURE(typeInto(input(page, "formInput_customer_mobile_1"), QStringLiteral("09121234567")));
  clearRequests();
  app::FButton* submit = page->submitButton();
  ASSERT_TRUE(repotest::waitFor([&] { return submit->isVisible() && submit->width() > 50; })) << "the button was not laid out";
  // A double click as the window system delivers it: press, release, the second press as a
  // double click, release; the first press takes the focus from the mobile.
  const QPoint middle = submit->rect().center();
  QTest::mousePress(submit, Qt::LeftButton, {}, middle);
  QTest::mouseRelease(submit, Qt::LeftButton, {}, middle);
  QTest::mouseDClick(submit, Qt::LeftButton, {}, middle);
  QTest::mouseRelease(submit, Qt::LeftButton, {}, middle);
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().insertedFileId.has_value(); }))
      << "nothing was saved: " << shownToasts().join(QLatin1Char(' ')).toStdString();
  // Any second save would have gone out by the time the first answer came back.
  QCoreApplication::processEvents();
  std::size_t posted = 0;
  for (const auto& request : requests(QStringLiteral("property"))) posted += request.value("method", "") == "POST" ? 1 : 0;
  EXPECT_EQ(posted, 1u);
}

}  // namespace

namespace {

// A new file's save held by the server: while it is on its way no way out keeps a draft of it
// (it would be a second file once sent), and the questions say it is on its way.
TEST_F(FilePageLeaveTest, WhileANewFilesSaveIsOnItsWayNoWayOutKeepsADraft) {
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  choose(page, 1);
  ASSERT_NO_FATAL_FAILURE(typeInto(input(page, "formInput_customer_name_family"), QStringLiteral("مالک در راه")));
  ASSERT_NO_FATAL_FAILURE(typeInto(input(page, "formInput_customer_mobile_1"), QStringLiteral("09121234500")));
  const std::int64_t before = drafts();
  clearRequests();
  fault({{"path", "property"}, {"method", "POST"}, {"hold", true}, {"times", 1}});
  app::FButton* submit = page->submitButton();
  ASSERT_TRUE(repotest::waitFor([&] { return submit->isVisible() && submit->width() > 50; })) << "the button was not laid out";
  QTest::mouseClick(submit, Qt::LeftButton, {}, submit->rect().center());
  ASSERT_TRUE(repotest::waitFor([&] { return world.heldRequests() == 1; }));
  ASSERT_TRUE(page->bloc().isSaving());

  // The editor's leave sheet: no draft answer, and it says the save is on its way.
  ASSERT_TRUE(page->systemBack());
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() != nullptr; }));
  EXPECT_EQ(sheetButton(app::ConfirmBottomSheet::thirdName), nullptr);
  auto* message = sheet()->findChild<QLabel*>(QStringLiteral("confirmSheetMessage"));
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->text().contains(app::FileBloc::kSaveOnItsWay)) << message->text().toStdString();
  QTest::mouseClick(sheetButton(app::ConfirmBottomSheet::cancelName), Qt::LeftButton);
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() == nullptr; }));

  // The program's exit question and its end by a signal: the work is named as on its way, and
  // what keeps the rest keeps nothing of it.
  const std::vector<app::UnsavedWork> work = app::unsavedWork({pages.data()});
  ASSERT_EQ(work.size(), 1u);
  ASSERT_TRUE(work[0].sending);
  EXPECT_TRUE(work[0].sending());
  EXPECT_FALSE(work[0].keepable());
  EXPECT_TRUE(app::ExitAlert::unsavedText(1, 0, 1).contains(QStringLiteral("در راه سرور")));
  EXPECT_FALSE(app::ExitAlert::unsavedText(1, 0, 1).contains(QStringLiteral("ویرایش")));
  EXPECT_FALSE(page->bloc().keepDraft(true)) << "a signal's way out";
  EXPECT_EQ(drafts(), before);

  world.post(QStringLiteral("faults/release"));
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().insertedFileId.has_value(); }));
  EXPECT_EQ(drafts(), before);
  std::size_t posted = 0;
  for (const auto& request : requests(QStringLiteral("property"))) posted += request.value("method", "") == "POST" ? 1 : 0;
  EXPECT_EQ(posted, 1u);
  // Sent, the next file of the page can be kept again.
  EXPECT_FALSE(page->bloc().isSaving());
}

}  // namespace

namespace {

// A stored draft edited and kept again from its list's page: it is said, and the way out asks
// nothing more about what was just kept.
TEST_F(FilePageLeaveTest, ADraftKeptAgainIsSaidAndNotAskedAboutOnTheWayOut) {
  FilePage* first = open(false);
  ASSERT_TRUE(first);
  choose(first, 1);
  ASSERT_NO_FATAL_FAILURE(typeInto(input(first, "formInput_customer_name_family"), QStringLiteral("پیش نویس")));
  ASSERT_TRUE(first->bloc().keepDraft(false));
  const std::int64_t draftId = first->bloc().state().fileModel->file()->id;
  ASSERT_NE(draftId, 0);
  pages->pop();

  int handed = 0;
  app::pageResultCallback() = [&](const QVariant&) { ++handed; };
  app::FileOpenModel edit;
  edit.pageType = app::FilePageType::fileEdit;
  edit.fileId = draftId;
  FilePage* page = openWith(edit);
  ASSERT_TRUE(page);
  ASSERT_TRUE(repotest::waitFor([&] { return FilePage::typesChosen(page->bloc().state()); }));
  ASSERT_NO_FATAL_FAILURE(typeInto(input(page, "formInput_customer_name_family"), QStringLiteral(" دوم")));
  app::FButton* draft = page->draftButton();
  ASSERT_TRUE(repotest::waitFor([&] { return draft->isVisible() && draft->width() > 30; }));
  QTest::mouseClick(draft, Qt::LeftButton, {}, draft->rect().center());
  EXPECT_TRUE(repotest::waitFor([&] { return handed == 1; }));
  EXPECT_TRUE(repotest::waitFor([&] { return shownToasts().join(QLatin1Char('\n')).contains(app::FileBloc::kDraftKept); }));
  EXPECT_FALSE(page->systemBack()) << "what was just kept is asked about";
  app::pageResultCallback() = nullptr;
}

}  // namespace
