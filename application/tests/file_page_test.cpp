// The file editor page over a signed-in small world of the server double with a small form of
// our own: what it shows before and after the types are chosen, its width rule, the leave
// question and the after-save sheet; day and night pictures into widget-shots/.

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/app/app.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_text_field.h"
#include "app/file/create/file_media_view.h"
#include "app/file/create/file_page.h"
#include "app/file/create/file_sections.h"
#include "app/file/create/form_card_view.h"
#include "app/file/create/form_input_view.h"
#include "contrast_check.h"
#include "file_editor_test_bed.h"

#include <gtest/gtest.h>

namespace {

using app::FilePage;
using app::FilePageType;
using app::FileStatus;

// Adds to the signed-in world only the lookup of the confirmation sheet, shared by the plain tests
// and by the two day and night suites derived from it. The editor is driven partly through its
// widgets and partly by events added to its bloc, and what comes of it is read from the page, the
// bloc's state, the depth of the page stack and the requests the server double received.
class FilePageTest : public fileeditor::FilePageWorld {
 protected:
  // Found by name whether it is shown or hidden, and null when there is none. Waiting for null
  // therefore waits until a closed sheet is gone from the window, so the next wait for a sheet
  // cannot be met by the old one.
  QWidget* sheet() const { return window->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::sheetName)); }
};

// Covers the two states of the form: before the types are chosen there are no section entries and
// the bottom actions are hidden; afterwards both are there and the width rule applies to them.
TEST_F(FilePageTest, CardsAloneUntilTheTypesAreChosenThenSectionsAndButtons) {
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->sectionEntries().isEmpty());
  EXPECT_FALSE(page->bottomActions()->isVisible());
  // False means the page does not hold the user back: no question is raised, and the popping is
  // left to the caller.
  EXPECT_FALSE(page->systemBack()) << "nothing chosen: leaves at once";

  choose(page, 1);
  EXPECT_EQ(page->sectionEntries().size(), 11);
  EXPECT_TRUE(page->bottomActions()->isVisible());
  EXPECT_TRUE(page->draftButton()->isVisible()) << "a new file may be a draft";
  EXPECT_TRUE(page->submitButton()->isEnabled());

  // Pairs of page width and expected side margin: the wide page gets 200 on the content, the two
  // narrower ones get none.
  const struct {
    int width;
    int margin;
  } widths[] = {{1100, 200}, {700, 0}, {500, 0}};
  for (const auto& w : widths) {
    // The page itself is resized, not the window, and the margins are read straight after with no
    // wait, so the width rule has to be applied within the resize.
    page->resize(w.width, 700);
    EXPECT_EQ(page->contentMargin(), w.margin) << w.width;
    // The bottom buttons follow the content margin but do not touch the edge when it is zero: at
    // 1100 both are 200, at 700 the content has 0 and the buttons 5.
    const int inset = w.margin > 0 ? w.margin : 5;
    EXPECT_EQ(page->bottomActions()->layout()->contentsMargins().left(), inset) << w.width;
  }
}

// Typed with the keyboard alone: Tab from the owner's name reaches the mobile, in reading order
// (through the name's own title choice beside it and nothing else), and both reach the editor.
TEST_F(FilePageTest, TabFromTheOwnersNameReachesTheMobile) {
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  choose(page, 1);
  window->activateWindow();
  QApplication::setActiveWindow(window.get());
  // Without an active window no widget holds the keyboard focus, and the focus checks below would
  // fail for a reason that has nothing to do with the tab order.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 2000));
  // The views shown (a card laid out again leaves its old views until they are deleted).
  const auto shown = [&](const char* objectName) -> app::FormInputView* {
    // Several views may carry the same name; the last visible one is taken, and null is returned
    // when none is visible.
    app::FormInputView* found = nullptr;
    for (auto* view : page->findChildren<app::FormInputView*>(QLatin1String(objectName)))
      if (view->isVisible()) found = view;
    return found;
  };
  // Carries out the deletions still pending after the types were chosen, so that old views stand
  // neither in the focus chain nor among the views looked up next.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* name = shown("formInput_customer_name_family");
  auto* mobile = shown("formInput_customer_mobile_1");
  ASSERT_TRUE(name && mobile);
  // Where the name is typed: the field's editor, as a click puts the focus there.
  QWidget* nameEditor = name->field()->editor();
  nameEditor->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(nameEditor->hasFocus());
  // The keys go to whatever holds the focus, not to a widget picked by the test, so they land
  // where a user's typing would.
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ali"));
  // True only when the focus is in a line edit inside the mobile's view; focus on another kind of
  // widget in that view does not count as having arrived.
  const auto inMobile = [&] {
    QWidget* now = QApplication::focusWidget();
    return now && qobject_cast<QLineEdit*>(now) && mobile->isAncestorOf(now);
  };
  QStringList chain;
  // Gathered only for the failure message: the visible widgets that accept Tab after the name's
  // editor, in chain order. The walk ends when it comes back to its start or has six entries, so a
  // circular chain cannot hold it.
  for (QWidget* w = nameEditor->nextInFocusChain(); w && w != nameEditor && chain.size() < 6; w = w->nextInFocusChain())
    if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible())
      chain << w->objectName() + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('<') +
                   (w->parentWidget() ? w->parentWidget()->objectName() : QString());
  QStringList passed;
  // Stops as soon as the mobile has the focus, noting where each Tab landed, the last one
  // included. A third Tab is allowed so that a chain one stop too long is reported with its stops
  // by the size check below and not just as a mobile never reached.
  for (int tab = 0; tab < 3 && !inMobile(); ++tab) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    passed << (now ? now->objectName() + QLatin1Char('/') + QString::fromLatin1(now->metaObject()->className())
                   : QStringLiteral("nothing"));
  }
  ASSERT_TRUE(inMobile()) << passed.join(QStringLiteral(", ")).toStdString() << " chain " << chain.join(QStringLiteral(", ")).toStdString();
  // Two entries are the title choice and then the mobile; three would mean that something else
  // took the focus on the way.
  EXPECT_LE(passed.size(), 2) << passed.join(QStringLiteral(", ")).toStdString();
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("09121234567"));
  // Typed text reaches the bloc only after a pause, hence the wait. Both values are compared, so
  // the name has to survive the move to the other field as well.
  EXPECT_TRUE(repotest::waitFor([&] {
    return page->bloc().inputValue(mobile->input()) == "09121234567" && page->bloc().inputValue(name->input()) == "Ali";
  }));
}

TEST_F(FilePageTest, ARequestHasTenSectionPlaces) {
  FilePage* page = open(true);
  ASSERT_TRUE(page);
  choose(page, 5);
  // One place fewer than the 11 of an offer.
  EXPECT_EQ(page->sectionEntries().size(), 10);
}

// Choosing the types is enough to be asked, even with nothing typed. Both answers are tried on the
// same page: cancel keeps it on the stack, and a second attempt, asked again, is confirmed and
// takes exactly one page off.
TEST_F(FilePageTest, LeavingAChosenFormIsAskedFirst) {
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  choose(page, 1);
  const int depth = pages->depth();
  // True means the page has taken the back step over; the stack changes only once the sheet is
  // answered.
  EXPECT_TRUE(page->systemBack());
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() != nullptr; }));
  auto* cancel = sheet()->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::cancelName));
  ASSERT_TRUE(cancel);
  QTest::mouseClick(cancel, Qt::LeftButton);
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() == nullptr; }));
  EXPECT_EQ(pages->depth(), depth);

  EXPECT_TRUE(page->systemBack());
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() != nullptr; }));
  QTest::mouseClick(sheet()->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::confirmName)), Qt::LeftButton);
  EXPECT_TRUE(repotest::waitFor([&] { return pages->depth() == depth - 1; }));
}

// Nothing typed goes without the question, whether the types are chosen or not: an owner typed
// and at once "اجاره" chosen (the property type cleared again, the cards made anew while the
// typing is still in its pause) keeps the owner and asks; a trade chosen and nothing typed
// leaves at once. The back action, as Escape runs it, asks the same.
TEST_F(FilePageTest, AnythingTypedIsAskedForBeforeLeaving) {
  struct Case {
    const char* name;
    bool typeOwner;
    bool asks;
  };
  // Both cases end with the types no longer complete, so what was typed is the only thing that can
  // make the second one ask.
  for (const Case& c : {Case{"a trade alone", false, false}, Case{"an owner typed, then a trade", true, true}}) {
    SCOPED_TRACE(c.name);
    FilePage* page = open(false);
    ASSERT_TRUE(page);
    const int depth = pages->depth();
    choose(page, 1);
    if (c.typeOwner) {
      auto* owner = page->findChild<app::FormInputView*>(QStringLiteral("formInput_customer_name_family"));
      ASSERT_TRUE(owner);
      QLineEdit* line = owner->field()->lineEdit();
      line->setFocus();
      // Key events carrying only text are sent straight to the line edit. No event loop runs
      // between them and the trade event below, so the typing pause cannot run out in between and
      // the owner is still waiting to be handed over.
      for (const QChar ch : QStringLiteral("مالک")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(line, &press);
      }
    }
    // Moving from trade 1 to trade 2 undoes the complete choice, which the next line checks; had
    // it stayed complete, the case without typing would be asked too.
    page->bloc().add(app::FileTradeSelectedEvent{2});
    ASSERT_FALSE(FilePage::typesChosen(page->bloc().state()));
    if (c.typeOwner) {
      // The cards made again for the new trade did not drop the owner still in its pause.
      const auto& inputs = page->bloc().state().cards.front().inputs;
      const auto owner = std::find_if(inputs.begin(), inputs.end(), [](const auto& i) { return i.key == "name_family"; });
      ASSERT_NE(owner, inputs.end());
      // Read without any wait: the pending text must already be in the bloc when the cards are
      // made anew, not arrive there later.
      EXPECT_EQ(page->bloc().inputValue(*owner), QStringLiteral("مالک").toStdString());
    }
    EXPECT_EQ(page->systemBack(), c.asks);
    if (!c.asks) {
      EXPECT_EQ(sheet(), nullptr);
      // The page only allowed the leaving, so it is taken off here before the next case opens its
      // own and notes its depth.
      pages->pop();
      continue;
    }
    ASSERT_TRUE(repotest::waitFor([&] { return sheet() != nullptr; }));
    auto* title = sheet()->findChild<QLabel*>(QStringLiteral("confirmSheetTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("بازگشت به صفحه قبل"));
    QTest::mouseClick(sheet()->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::cancelName)), Qt::LeftButton);
    ASSERT_TRUE(repotest::waitFor([&] { return sheet() == nullptr; }));
    EXPECT_EQ(pages->depth(), depth);
    // Looked up again because the change of trade made the cards anew; the view found before it
    // may no longer exist.
    auto* owner = page->findChild<app::FormInputView*>(QStringLiteral("formInput_customer_name_family"));
    ASSERT_TRUE(owner);
    EXPECT_EQ(page->bloc().inputValue(owner->input()), QStringLiteral("مالک").toStdString());

    // The back action (Escape's) asks too, and "بله مطمئنم" leaves.
    EXPECT_TRUE(app::handleBackAction());
    ASSERT_TRUE(repotest::waitFor([&] { return sheet() != nullptr; }));
    EXPECT_EQ(pages->depth(), depth);
    QTest::mouseClick(sheet()->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::confirmName)), Qt::LeftButton);
    EXPECT_TRUE(repotest::waitFor([&] { return pages->depth() == depth - 1; }));
  }
}

// The editor tells entered values from a form only chosen.
TEST_F(FilePageTest, TheEditorKnowsWhetherAnythingWasEntered) {
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->bloc().hasChanges());
  choose(page, 1);
  EXPECT_FALSE(page->bloc().hasChanges()) << "the types alone";
  const app::FileState& s = page->bloc().state();
  const auto owner = std::find_if(s.cards.front().inputs.begin(), s.cards.front().inputs.end(),
                                  [](const auto& input) { return input.key == "name_family"; });
  ASSERT_NE(owner, s.cards.front().inputs.end());
  page->bloc().add(app::FileInputChangedEvent{"مالک", *owner});
  EXPECT_TRUE(page->bloc().hasChanges());
  page->bloc().state().descriptionController->text = QStringLiteral("نزدیک مترو");
  EXPECT_TRUE(page->bloc().hasChanges()) << "the description";
}

// The title and message functions are static, so neither a window nor the server double is needed.
TEST(FilePageTexts, TitlesAndSavedMessages) {
  EXPECT_EQ(FilePage::titleOf(FilePageType::fileCreate), QStringLiteral("ثبت فایل ملــکی"));
  EXPECT_EQ(FilePage::titleOf(FilePageType::requestEdit), QStringLiteral("ویرایش فایل متقاضــی"));
  EXPECT_EQ(FilePage::insertedMessage(FilePageType::fileCreate, 1234), QStringLiteral("فایل با کد 1234 با موفقیت ثبت شد."));
  EXPECT_EQ(FilePage::insertedMessage(FilePageType::requestCreate, 77), QStringLiteral("متقاضی با کد 77 با موفقیت ثبت شد."));
  // An id of -1 stands for a draft, which has no code to show: the wording changes and the number
  // is left out, for a request and an offer alike.
  EXPECT_EQ(FilePage::insertedMessage(FilePageType::requestCreate, -1), QStringLiteral("متقاضی با موفقیت پیش نویس شد."));
  EXPECT_EQ(FilePage::insertedMessage(FilePageType::fileCreate, -1), QStringLiteral("فایل با موفقیت پیش نویس شد."));
  // A missing id is not taken for a draft. The saved wording stays with nothing in the code's
  // place, which is why two spaces stand side by side in the expected text.
  EXPECT_EQ(FilePage::insertedMessage(FilePageType::fileCreate, std::nullopt), QStringLiteral("فایل با کد  با موفقیت ثبت شد."));
}

// Follows a draft from the event to the sheet and back: the third button reports the interaction
// to the bloc, the sheet goes, and the status is normal again, leaving the form usable.
TEST_F(FilePageTest, ADraftShowsTheSheetOnceAndOkReturnsToTheForm) {
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  choose(page, 1);
  page->bloc().add(app::FileDraftEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() != nullptr; }));
  EXPECT_TRUE(sheet()->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::thirdName)));
  // Marks of what the buttons do: show the file, its matches, done; no "no" and no person.
  const std::pair<const char*, const char*> marks[] = {{app::ConfirmBottomSheet::confirmName, "eye"},
                                                       {app::ConfirmBottomSheet::cancelName, "attachment"},
                                                       {app::ConfirmBottomSheet::thirdName, "check"}};
  for (const auto& [name, icon] : marks) {
    auto* button = sheet()->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_TRUE(button) << name;
    EXPECT_EQ(button->property(app::ConfirmBottomSheet::iconProperty).toString(), QLatin1String(icon)) << name;
  }
  // Emptied so that the count below covers the click alone; the event is expected by the time the
  // click returns, without a wait.
  log->events.clear();
  QTest::mouseClick(sheet()->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::thirdName)), Qt::LeftButton);
  EXPECT_EQ(log->count("FileInsertedInteractedEvent"), 1);
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() == nullptr; }));
  EXPECT_EQ(page->bloc().state().status, FileStatus::normal);
}

// A save the server holds: the buttons stay busy ("لطفا منتظر بمانید ..." and disabled) the whole
// time, also after the media view's pass has found nothing to send, a second press sends nothing,
// and the answer gives the buttons back. Day and night pictures of the busy editor.
class FileSaveHeld : public FilePageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FileSaveHeld, TheButtonsStayBusyUntilTheServerAnswers) {
  // The mode is set before the colours are worked out from it, and both before a page is opened,
  // so that the page is built in the mode being pictured.
  app::FColors::nightMode = GetParam();
  app::FColors::setColors();
  window->resize(1000, 760);
  pages->resize(window->size());
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  choose(page, 1);
  // Hands a value directly to the bloc, without the field and its typing pause, so it does not
  // have to be waited for before the submit. The input is named only by its parent key and its own
  // key.
  const auto typed = [&](const char* key, const char* value) {
    localdb::FormInput input;
    input.parentKey = "customer";
    input.key = key;
    page->bloc().add(app::FileInputChangedEvent{value, input});
  };
  typed("name_family", "خریدار منتظر");
  typed("mobile_1", "09127778811");
  // The media view and its button are taken by position, counted from zero. If the order of the
  // sections changes, the casts give null and the check below stops the test before either is
  // used.
  auto* mediaView = qobject_cast<app::FileMediaView*>(page->sectionEntries()[8]);
  auto* mediaButton = qobject_cast<app::FileMediaButton*>(page->sectionEntries()[7]);
  ASSERT_TRUE(mediaView && mediaButton);
  // Any pass begun by opening and filling the form has to be over first, so that the wait after
  // the submit is about the pass that the save starts.
  ASSERT_TRUE(repotest::waitFor([&] { return !mediaView->passRunning(); }));
  const QString wait = QStringLiteral("لطفا منتظر بمانید ...");
  // All the signs of a running save together: the loading state, the waiting text on the submit
  // button, and the submit, draft and media buttons disabled. One button enabled too early makes
  // it false.
  const auto busy = [&] {
    return page->bloc().state().loading && !page->submitButton()->isEnabled() && page->submitButton()->text() == wait &&
           !page->draftButton()->isEnabled() && !mediaButton->button()->isEnabled();
  };

  // Set up before the press, since the request goes out as a result of it.
  fault({{"path", "property"}, {"method", "POST"}, {"hold", true}});
  QTest::mouseClick(page->submitButton(), Qt::LeftButton);
  // One held request shows that the save has reached the server and is unanswered, so the busy
  // state is checked during the save and not before it.
  ASSERT_TRUE(repotest::waitFor([&] { return world.heldRequests() == 1; }));
  EXPECT_TRUE(busy());
  // The pass that every new state starts finds nothing to send and ends.
  ASSERT_TRUE(repotest::waitFor([&] { return !mediaView->passRunning(); }));
  // Lets whatever the end of the pass has posted be delivered before the buttons are looked at
  // again.
  QCoreApplication::processEvents();
  EXPECT_TRUE(busy()) << "the buttons came back while the server still holds the save";
  // The button is disabled, so the press should do nothing; whether it did is seen only at the
  // end, in the number of POST requests.
  QTest::mouseClick(page->submitButton(), Qt::LeftButton);
  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots");
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString mode = GetParam() ? QStringLiteral("night") : QStringLiteral("day");
  QCoreApplication::processEvents();
  EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/file_page_offer_saving_%1.png").arg(mode)));
  const auto illegible = contrastcheck::illegibleTexts(contrastcheck::shownOnTop(window.get()));
  EXPECT_TRUE(illegible.empty()) << mode.toStdString() << contrastcheck::describe(illegible);

  world.post(QStringLiteral("faults/release"));
  // The inserted id appears once the released answer has been handled, and only then are the
  // buttons expected back.
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().insertedFileId.has_value(); }));
  EXPECT_FALSE(page->bloc().state().loading);
  EXPECT_TRUE(page->submitButton()->isEnabled());
  EXPECT_EQ(page->submitButton()->text(), QStringLiteral("ثبت"));
  // Only POST counts as a save; requests by other methods on the same path are passed over.
  int saves = 0;
  for (const auto& entry : requests(QStringLiteral("property")))
    if (entry.at("method") == "POST") ++saves;
  EXPECT_EQ(saves, 1) << "the press during the save sent it again";
}

// The generator puts the mode into the test's name in place of an index, so one mode can be run or
// found by "day" or "night".
INSTANTIATE_TEST_SUITE_P(DayAndNight, FileSaveHeld, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "night" : "day"; });

class FilePageShots : public FilePageTest, public ::testing::WithParamInterface<bool> {};

// Walks the editor through its main looks in one run, each page popped before the next is opened.
// A picture that fails or has illegible text is reported without stopping the rest.
TEST_P(FilePageShots, NewOfferBeforeAndAfterTypesRequestAndSheets) {
  app::FColors::nightMode = GetParam();
  app::FColors::setColors();
  const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots");
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString mode = GetParam() ? QStringLiteral("night") : QStringLiteral("day");
  // Waits 60 ms with the event loop running, so that layout and painting can settle, then saves
  // the window and checks the texts on top for contrast. The name and mode make up the file name:
  // "edit" at night gives file_page_edit_night.png.
  auto save = [&](const char* name) {
    QTest::qWait(60);
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/file_page_%1_%2.png").arg(QLatin1String(name), mode)));
    const auto illegible = contrastcheck::illegibleTexts(contrastcheck::shownOnTop(window.get()));
    EXPECT_TRUE(illegible.empty()) << name << " " << mode.toStdString() << contrastcheck::describe(illegible);
  };
  window->resize(1000, 760);
  pages->resize(window->size());
  FilePage* page = open(false);
  ASSERT_TRUE(page);
  save("offer_new");
  choose(page, 1);
  save("offer_chosen");
  page->systemBack();
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() != nullptr; }));
  save("leave_confirmation");
  // Closes the sheet without pressing any of its answers, so the page stays open and the same form
  // can be saved as a draft next.
  app::ModalRoute::top()->pop();
  // The leave sheet must be gone first: the after-save sheet has the same name, and the next wait
  // would otherwise be met by the old one.
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() == nullptr; }));
  page->bloc().add(app::FileDraftEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return sheet() != nullptr; }));
  save("after_save");
  app::ModalRoute::top()->pop();
  pages->pop();

  FilePage* request = open(true);
  ASSERT_TRUE(request);
  choose(request, 5);
  save("request_chosen");
  pages->pop();

  // A stored sale opened for editing: its types are chosen, its customer shown.
  std::optional<localdb::FileModel> stored;
  // Keeps the first file with a trade from 1 to 4 and a server id; a draft without one is passed
  // over. The world has to hold at least one such file, or the test stops at the check below.
  for (const auto& model : app->fileRepository().getFiles({}, 1))
    if (!stored && model.file()->tradeType >= 1 && model.file()->tradeType <= 4 && model.file()->serverId) stored = model;
  ASSERT_TRUE(stored);
  app::FileOpenModel edit;
  edit.pageType = FilePageType::fileEdit;
  edit.fileId = stored->file()->id;
  FilePage* editPage = openWith(edit);
  ASSERT_TRUE(editPage);
  // The stored file is not expected to be in the form as soon as the page opens, so the chosen
  // types are waited for, and then the sections that follow from them.
  ASSERT_TRUE(repotest::waitFor([&] { return FilePage::typesChosen(editPage->bloc().state()); }));
  ASSERT_TRUE(repotest::waitFor([&] { return editPage->sectionEntries().size() == 11; }));
  // A file already on the server cannot be turned into a draft, so that button is hidden here,
  // unlike on a new file.
  EXPECT_FALSE(editPage->draftButton()->isVisible());
  save("edit");
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, FilePageShots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
