// Notes on the demo agency: from the main screen's notes button to the notes page, a new note
// written and saved heads today's notes, the counts and the main screen's badge follow; a task
// created there is completed and a done one deleted.

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/main/main_bloc.h"
#include "app/main/main_view.h"
#include "app/note/note_create_page.h"
#include "app/note/note_page.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace {

// Key events carrying each character (QTest::keyClicks knows ASCII only).
void typeInto(QWidget* target, const QString& text) {
  // The key code is 0 and the character travels in the event's text, which is what Qt's text
  // fields insert. sendEvent delivers at once, so the events can live on the stack.
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &release);
  }
}

// Waits for the page to finish loading, so that its counts can be read as a starting point. The
// wait's result is dropped: null is returned when no page was found at the last look.
app::NotePage* notesPage(e2e::E2eApp& app) {
  app::NotePage* page = nullptr;
  app.waitFor([&] {
    page = app.find<app::NotePage>(QStringLiteral("page_notes"));
    return page && page->bloc().state().status == app::NoteStatus::normal;
  }, 15000);
  return page;
}

}  // namespace

// The test compares counts before and after each change, so each starting value is read once its
// page has loaded and before the step that alters it. Notes are written through the editor by
// typed keys, whereas the tab changes, the done dialog and the removal are started by calls on the
// page or its bloc. The main screen's bloc stays within reach throughout, which lets the test see
// that a note saved on one page also changes the badge on another.
TEST(NotesE2e, FromTheMainScreenANewNoteHeadsTodaysNotesAndATaskIsCompletedAndDeleted) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn());
  app::Main* main = app.openMainScreen();
  ASSERT_NE(main, nullptr);
  // The count is optional until it has loaded, and it is dereferenced on the next line.
  ASSERT_TRUE(app.waitFor([&] { return main->bloc().state().noteCount.has_value(); }));
  const std::int64_t badge = *main->bloc().state().noteCount;
  // A manager without a place of business may have been sent to his profile first.
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  // The result is ignored because the detour need not happen; the wait only gives it 1.5 seconds
  // to appear. The loop then goes back to the main screen: with /main below /profile the depth is
  // 2, one pop uncovers /main and the loop ends. It never pops the last page.
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1 && !desktop->location().startsWith(QStringLiteral("/main"))) desktop->pop();

  ASSERT_TRUE(app.click(QStringLiteral("mainBarSlot_3")));
  app::NotePage* page = notesPage(app);
  ASSERT_NE(page, nullptr);
  // A copy, not a reference, so the counts in it stay as they were while the page's state moves
  // on.
  const auto before = page->bloc().state();
  app.shot(QStringLiteral("notes_opened"));

  // A new note from the page's button, written and saved.
  if (!app.click(QString::fromLatin1(app::NotePage::newNoteName))) ASSERT_TRUE(app.click(QString::fromLatin1(app::NotePage::fabName)));
  QLineEdit* title = nullptr;
  ASSERT_TRUE(app.waitFor([&] { return (title = app.find<QLineEdit>(QString::fromLatin1(app::NoteCreatePage::titleName))); }));
  typeInto(title, QStringLiteral("یادداشت آزمایشی"));
  auto* body = app.find<QPlainTextEdit>(QString::fromLatin1(app::NoteCreatePage::bodyName));
  ASSERT_NE(body, nullptr);
  typeInto(body, QStringLiteral("فایل #12"));
  app.shot(QStringLiteral("notes_editor"));
  ASSERT_TRUE(app.click(QString::fromLatin1(app::NoteCreatePage::submitName)));

  // The new note must come first, not just be somewhere in the list. The empty check has to
  // precede front().
  ASSERT_TRUE(app.waitFor([&] {
    const auto& s = page->bloc().state();
    return !s.notes.empty() && s.notes.front().title == "یادداشت آزمایشی";
  }, 10000));
  EXPECT_EQ(page->bloc().state().notes.front().body, "فایل #12");
  // Exactly one more in each count: with 3 notes today and 10 in all before, 4 and 11 are
  // expected.
  EXPECT_EQ(page->bloc().state().todayNoteCount, before.todayNoteCount + 1);
  EXPECT_EQ(page->bloc().state().allNoteCount, before.allNoteCount + 1);
  EXPECT_TRUE(app.waitFor([&] { return main->bloc().state().noteCount == badge + 1; }, 10000))
      << "the main screen's badge follows";
  const auto& listed = page->bloc().state().notes;
  EXPECT_EQ(std::count_if(listed.begin(), listed.end(), [](const auto& n) { return n.title == "یادداشت آزمایشی"; }), 1)
      << "the editor's result and the live notification list it once";
  app.shot(QStringLiteral("notes_saved"));

  // A new task, completed from its menu's done dialog.
  page->bloc().add(app::NotePageTypeEvent{1, 0});
  // The two names stand for two possible buttons. The second is clicked only if the first click
  // fails, so one editor is opened, not two.
  ASSERT_TRUE(app.click(QString::fromLatin1(app::NotePage::newTaskName)) ||
              app.click(QString::fromLatin1(app::NotePage::fabName)));
  ASSERT_TRUE(app.waitFor([&] { return (title = app.find<QLineEdit>(QString::fromLatin1(app::TaskCreatePage::titleName))); }));
  typeInto(title, QStringLiteral("وظیفه آزمایشی"));
  ASSERT_TRUE(app.click(QString::fromLatin1(app::TaskCreatePage::submitName)));
  ASSERT_TRUE(app.waitFor([&] {
    const auto& s = page->bloc().state();
    return !s.tasks.empty() && s.tasks.front().title == "وظیفه آزمایشی";
  }, 10000));
  // Taken after the task was created, so it is already among the undone ones. With 4 undone and 2
  // done here, completing it must give 3 and 3.
  const auto undone = page->bloc().state().undoneTaskCount;
  const auto done = page->bloc().state().doneTaskCount;
  const std::int64_t taskId = page->bloc().state().tasks.front().id;
  page->askDone(taskId);
  QLineEdit* remark = nullptr;
  QPlainTextEdit* remarkMulti = nullptr;
  // The name may belong to the text field itself or to a widget around it; in the second case the
  // field is looked for among the children. Either a single-line or a multi-line field will do,
  // and both pointers are set anew on each pass.
  ASSERT_TRUE(app.waitFor([&] {
    remark = app.find<QLineEdit>(QString::fromLatin1(app::InputDialog::fieldName));
    remarkMulti = app.find<QPlainTextEdit>(QString::fromLatin1(app::InputDialog::fieldName));
    if (QWidget* field = app.find<QWidget>(QString::fromLatin1(app::InputDialog::fieldName))) {
      if (!remark) remark = field->findChild<QLineEdit*>();
      if (!remarkMulti) remarkMulti = field->findChild<QPlainTextEdit*>();
    }
    return remark || remarkMulti;
  }));
  if (remarkMulti)
    typeInto(remarkMulti, QStringLiteral("تمام شد"));
  else
    typeInto(remark, QStringLiteral("تمام شد"));
  ASSERT_TRUE(app.click(QString::fromLatin1(app::InputDialog::submitName)));
  // A negative index means that the task is not in the list now shown. The undone tab is open
  // here, so a completed task drops out of it.
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().taskIndex(taskId) < 0; }, 10000));
  EXPECT_EQ(page->bloc().state().undoneTaskCount, undone - 1);
  EXPECT_EQ(page->bloc().state().doneTaskCount, done + 1);

  // The done task deleted from the done tab through the confirmation sheet.
  page->bloc().add(app::NotePageTypeEvent{1, 1});
  // The task has to be seen on the done tab first. Without this, its absence at the end could come
  // from a list not yet loaded and not from the deletion.
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().taskIndex(taskId) >= 0; }));
  page->askRemoval(taskId, false);
  ASSERT_TRUE(app.waitFor([&] { return app.find<QWidget>(QString::fromLatin1(app::ConfirmBottomSheet::confirmName)); }));
  app.shot(QStringLiteral("notes_delete_sheet"));
  ASSERT_TRUE(app.click(QString::fromLatin1(app::ConfirmBottomSheet::confirmName)));
  // This time the tab has not changed since the task was seen, so a negative index means that the
  // deletion took it off the list.
  EXPECT_TRUE(app.waitFor([&] { return page->bloc().state().taskIndex(taskId) < 0; }, 10000));
}
