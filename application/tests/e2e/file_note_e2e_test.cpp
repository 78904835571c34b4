// The file notes page on the demo agency: from the main screen a binder's list, the details of
// the file with the demo's conversation, its notes; a text and a visit are sent and each shows
// once, also after the double's live echo.

#include <QPlainTextEdit>

#include <algorithm>
#include <optional>
#include <QTest>

#include "app/app/bootstrap.h"
#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/chat/chat_input.h"
#include "app/common/chat/f_chat_view.h"
#include "app/common/util/utility.h"
#include "app/file/details/file_details_page.h"
#include "app/file/details/model/file_details_open_model.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/file/list/widget/file_widget.h"
#include "app/file/note/dialog/visit_note_dialog.h"
#include "app/file/note/file_note_page.h"
#include "app/file/note/model/visit_note_message.h"
#include "app/common/widget/f_input_view.h"
#include "app/main/main_view.h"
#include "e2e_harness.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/file_note_db_api.h"
#include "local_database/entities/file.h"
#include "repository/application_repository.h"
#include "repository/folvan_model.h"
#include "repository/folvan_repository.h"

#include <gtest/gtest.h>

namespace {

int countOf(const std::vector<app::ChatMessage>& notes, const std::function<bool(const app::ChatMessage&)>& match) {
  int n = 0;
  for (const app::ChatMessage& m : notes) n += match(m) ? 1 : 0;
  return n;
}

}  // namespace

TEST(FileNoteE2e, FromABindersFileItsNotesTakeATextAndAVisitEachOnce) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn());
  app::Main* main = app.openMainScreen();
  ASSERT_NE(main, nullptr);
  app::Router* router = app::WindowManagerTaskbar::instance().desktop()->router();
  app.waitFor([&] { return router->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (router->depth() > 1 && !router->location().startsWith(QStringLiteral("/main"))) router->pop();

  repository::ApplicationRepository* root = app::rootRepository();
  ASSERT_NE(root, nullptr);
  localdb::FileNoteDbApi notes(root->folvanDatabase());

  // A binder's list; the card of the file whose conversation the demo seeded.
  auto binders = root->folvanRepository().getUserFolvans();
  ASSERT_FALSE(binders.empty());
  // The binders of the conversation's file first, so the lists that cannot hold it (each waited
  // for in vain) are not opened before it.
  const localdb::FileDbApi files(root->folvanDatabase());
  std::optional<localdb::File> talked;
  for (std::int64_t id = 1; id <= 1000 && !talked; ++id) {
    const auto file = files.getFileByLocalId(id);
    if (file && file->serverId && notes.getFileNotes(*file->serverId).size() >= 5) talked = file;
  }
  ASSERT_TRUE(talked) << "the demo's conversation is stored";
  const auto holds = [&](const repository::FolvanModel& b) {
    return (b.folvan.tradeType == 0 || b.folvan.tradeType == talked->tradeType) &&
           (b.folvan.propertyType == 0 || b.folvan.propertyType == talked->propertyType);
  };
  std::stable_partition(binders.begin(), binders.end(), holds);
  app::FileWidget* card = nullptr;
  for (const auto& binder : binders) {
    const app::FileListOpenModel list = app::FileListOpenModel::fromFolvan(binder);
    app::Utility::pushPage(main, QStringLiteral("file_list"), {{QStringLiteral("query"), list.toJsonText()}});
    app.waitFor([&] {
      for (auto* w : app.window().findChildren<app::FileWidget*>())
        if (w->isVisible() && w->model().file()->serverId &&
            notes.getFileNotes(*w->model().file()->serverId).size() >= 5)
          card = w;
      return card != nullptr;
    }, 8000);
    if (card) break;
    router->pop();
  }
  ASSERT_NE(card, nullptr) << "a binder holding the demo's conversation";
  const std::int64_t fileId = card->model().file()->id;

  // Its details, then the notes entry of the details' menu.
  QTest::mouseClick(card, Qt::LeftButton);
  app::FileDetailsPage* details = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    details = app.find<app::FileDetailsPage>(QStringLiteral("page_file_details"));
    return details && details->bloc().state().status == app::FileDetailsStatus::normal;
  }, 15000));
  ASSERT_TRUE(app.waitFor([&] { return app.find<QWidget>(QStringLiteral("detailsBottom1")) != nullptr; }));
  {
    const auto& s = details->bloc().state();
    ASSERT_FALSE(s.files.empty());
    ASSERT_EQ(s.files[std::size_t(std::clamp(s.currentIndex, 0, int(s.files.size()) - 1))].file()->id, fileId);
  }
  ASSERT_TRUE(app.click(QStringLiteral("detailsBottom1")));
  app::FileNotePage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = app.find<app::FileNotePage>(QStringLiteral("page_file_note"));
    return page && page->bloc().state().status == app::FileNoteStatus::normal && !page->bloc().state().notes.empty();
  }, 15000));
  EXPECT_EQ(page->bloc().state().file->file()->id, fileId);
  app.shot(QStringLiteral("file_note_demo"));

  // A text, sent with Enter.
  const std::string text = "هماهنگ شد، فردا ساعت ده";
  QPlainTextEdit* field = page->chatView()->input()->field();
  field->setFocus();
  // Typed text arrives as input; Persian letters have no key here.
  field->insertPlainText(QString::fromStdString(text));
  QTest::keyClick(field, Qt::Key_Return);
  const auto isText = [&](const app::ChatMessage& m) { return m.kind == app::ChatMessageKind::text && m.text == text; };
  ASSERT_TRUE(app.waitFor([&] { return countOf(page->bloc().state().notes, isText) == 1; }, 10000));

  // A visit through the action bar's button.
  ASSERT_TRUE(app.click(QStringLiteral("fileNoteVisit")));
  app::FInputView2* code = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    code = app.find<app::FInputView2>(QString::fromLatin1(app::VisitNoteDialog::codeName));
    return code != nullptr;
  }));
  app.shot(QStringLiteral("file_note_visit_dialog"));
  QTest::keyClicks(code->editor(), QStringLiteral("4321"));
  ASSERT_TRUE(app.click(QString::fromLatin1(app::VisitNoteDialog::submitName)));
  const auto isVisit = [](const app::ChatMessage& m) {
    const auto v = app::VisitNoteMessage::fromMetadata(m.metadata);
    return v && v->applicantCode == "4321";
  };
  ASSERT_TRUE(app.waitFor([&] { return countOf(page->bloc().state().notes, isVisit) == 1; }, 10000));
  ASSERT_TRUE(app.waitFor([&] { return app.find<QWidget>(QStringLiteral("visitNoteCard")) != nullptr; }));

  // The double echoes both through "activity_notify"; once they are stored, each still shows once.
  ASSERT_TRUE(app.waitFor([&] {
    int stored = 0;
    for (const auto& n : notes.getFileNotes(*page->bloc().state().file->file()->serverId))
      if (n.message && (*n.message == text || n.message->find("4321") != std::string::npos)) ++stored;
    return stored == 2;
  }, 10000));
  QCoreApplication::processEvents();
  EXPECT_EQ(countOf(page->bloc().state().notes, isText), 1);
  EXPECT_EQ(countOf(page->bloc().state().notes, isVisit), 1);
  app.shot(QStringLiteral("file_note_sent"));
  app.stop();
}
