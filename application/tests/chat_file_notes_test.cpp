// The chat view over the file notes' state holder and the server double: the text bubble's
// menu and swipes prepare replies and edits, copy the stored text and delete after the
// confirmation; Enter posts a note; file tags become the file's card for a user who may see
// the file and stay text for one who may not.

#include <QAbstractButton>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrl>

#include "app/common/chat/chat_input.h"
#include "app/common/chat/f_chat_view.h"
#include "app/common/chat/text_message.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/file/note/model/file_note_open_model.h"
#include "app/file/note/state/file_note_bloc.h"
#include "chat_test_support.h"
#include "local_database/api/file_db_api.h"
#include "main_shelves_test_bed.h"

#include <gtest/gtest.h>

namespace {

using app::ChatMessage;
using app::FChatView;
using app::FileNoteBloc;
using app::FileNoteState;
using app::TextMessage;
using repotest::Json;

const std::string kF1 = "5e0000000000000000001001";  // the manager's sale (code 1001), with two notes
const std::string kN1 = "5e000000000000000000a201";  // the manager's note on it
const std::string kN2 = "5e000000000000000000a202";  // agent-all-rights' answer

// Fixture for one file's notes page. State runs in a circle: the view's callbacks add events to
// `bloc`, `bloc` emits a state, and the subscription made in `open()` turns it into new params for
// `view`. Set-up fills the store but builds neither object, so a test calls `open()` before it
// touches them.
class ChatNotesTest : public mainshelves::SignedInScreen {
 protected:
  // A fatal failure inside the base set-up returns from that function alone, so the macro is what
  // stops this one from going on with a half-built world.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    // The first page of files is read straight from the server double with the signed-in user's
    // token and saved by hand, so the store has a row for the file before its notes are loaded and
    // `open()` can look it up.
    const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=1"), {},
                                  QByteArray::fromStdString(db().currentUser()->accessToken.value_or("")));
    ASSERT_EQ(reply.status, 200);
    const Json files = repotest::toJson(reply.json());
    for (const Json& record : files.at("data")) localdb::FileDbApi(db()).saveFile(record);
    ASSERT_TRUE(repotest::await(app->initialRepository().getFileNotes(1)).succeeded());
    // Requests made by the set-up are dropped here; otherwise the later checks on `propertyNote`
    // could count them as the test's own.
    clearRequests();
  }
  // The view goes first because its callbacks hold a raw pointer to the holder. The guarded
  // pointer then shows when the holder is really destroyed, even if that finishes in the event
  // loop, and the base tears down the app after that.
  void TearDown() override {
    view.reset();
    QPointer<FileNoteBloc> gone = bloc.get();
    bloc.reset();
    EXPECT_TRUE(repotest::waitFor([&] { return gone.isNull(); }));
    SignedInScreen::TearDown();
  }
  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }

  // The page's part: the holder's state drawn by the view on every emission.
  app::FChatViewParams paramsOf(const FileNoteState& s) {
    app::FChatViewParams p;
    p.messages = s.notes;
    // A state without a chat user yet is drawn with an empty author.
    p.user = s.chatUser.value_or(app::ChatAuthor{});
    p.showUserNames = p.showUserAvatars = true;
    p.interactive = true;
    p.colorIndex = static_cast<int>(s.wallpaperColor);
    p.scrollController = s.scrollController;
    p.inputController = s.inputController;
    p.selectedMessage = s.selectedMessage;
    p.repliedMessage = s.repliedMessage;
    // The callbacks live on inside the view after this function returns, so they take the pointer
    // by value. They are valid as long as `bloc` is, which is why the view must never outlive it.
    FileNoteBloc* b = bloc.get();
    p.onSendText = [b](const QString& t) { b->add(app::FileNoteTextMessageEvent{t.toStdString()}); };
    p.onCancelEdit = [b] { b->add(app::FileNoteCancelEditEvent{}); };
    p.noteActions = b->chatActions();
    p.repository = app.get();
    return p;
  }
  // Builds the holder, waits for its notes, then builds the view from the loaded state and
  // subscribes it. Subscribing comes last because the callback dereferences `view`.
  void open() {
    bloc = app::makeBloc<FileNoteBloc>(*app);
    const auto file = localdb::FileDbApi(db()).findByServerId(kF1);
    ASSERT_TRUE(file.has_value());
    // The page is opened with the store's own row id, not the server id, packed as the JSON text
    // that a route would carry.
    bloc->add(app::FileNoteInitialEvent{app::FileNoteOpenModel{file->id}.toJsonText()});
    ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().status == app::FileNoteStatus::normal; }));
    view = std::make_unique<FChatView>(paramsOf(bloc->state()), window.get());
    view->resize(800, 700);
    view->show();
    // The subscription names the view as its receiver, and each emission replaces the params as a
    // whole.
    bloc->subscribe(view.get(), [this](const FileNoteState& s) { view->setParams(paramsOf(s)); });
    QApplication::processEvents();
  }
  // Finds a bubble by message id among the view's present children. Tests look it up again after a
  // state change instead of keeping the pointer, and a null result is also how the delete test
  // sees that the bubble has gone.
  TextMessage* bubble(const std::string& id) const {
    for (TextMessage* t : view->findChildren<TextMessage*>())
      if (t->message().id == id) return t;
    return nullptr;
  }
  // `sendEvent` delivers the event before it returns, so the menu can be read at once. If no menu
  // was made, the null pointer is caught in `choose()`.
  QMenu* rightClick(TextMessage* t) {
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20), t->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(t, &e);
    return t->menu();
  }
  // Triggers the action whose text matches exactly, without clicking on the popup, and closes the
  // menu so that it does not stay open over later steps. A failure here ends this helper but not
  // the calling test.
  void choose(QMenu* menu, const QString& entry) {
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions())
      if (a->text() == entry) {
        a->trigger();
        menu->close();
        return;
      }
    FAIL() << "no entry " << entry.toStdString();
  }
  // Presses in the middle of the bubble, moves half of `dx`, and releases at the full distance
  // with 3 pixels of vertical drift. With `dx` = -120 the pointer is at -60 on the move and -120
  // on release. The callers check the state right after this, so the events are processed before
  // it returns.
  void swipe(TextMessage* t, int dx) {
    const QPointF from(t->width() / 2.0, t->height() / 2.0);
    chattest::mouse(t, QEvent::MouseButtonPress, from);
    chattest::mouse(t, QEvent::MouseMove, from + QPointF(dx / 2.0, 0));
    chattest::mouse(t, QEvent::MouseButtonRelease, from + QPointF(dx, 3));
    QApplication::processEvents();
  }

  app::BlocPtr<FileNoteBloc> bloc;
  // Declared after `bloc`, so it is destroyed before it even when `TearDown()` did not get to
  // reset the two.
  std::unique_ptr<FChatView> view;
};

// Runs as the manager, who wrote `kN1` but not `kN2`: the first bubble offers edit and delete as
// well, the second just reply and copy. Each step starts from the state the previous one left, so
// their order matters.
TEST_F(ChatNotesTest, MenusAndSwipesPrepareRepliesAndEditsCopyTheStoredTextAndNothingElse) {
  ASSERT_NO_FATAL_FAILURE(open());
  TextMessage* mine = bubble(kN1);
  TextMessage* theirs = bubble(kN2);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(mine->menuEntries(), (QStringList{QStringLiteral("پاسخ به"), QStringLiteral("کپی"),
                                              QStringLiteral("ویرایش"), QStringLiteral("حذف")}));
  EXPECT_EQ(theirs->menuEntries(), (QStringList{QStringLiteral("پاسخ به"), QStringLiteral("کپی")}));

  choose(rightClick(theirs), QStringLiteral("پاسخ به"));
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().repliedMessage.has_value(); }));
  EXPECT_EQ(bloc->state().repliedMessage->id, kN2);
  auto* title = view->findChild<QLabel*>(QStringLiteral("chatEditStripTitle"));
  EXPECT_TRUE(title->isVisible());
  EXPECT_EQ(title->text(), QStringLiteral("پاسخ به ") + QString::fromStdString(bloc->state().repliedMessage->author.firstName));

  // A drag left answers; right on another's message does nothing; right on our own edits.
  swipe(bubble(kN1), -120);
  EXPECT_EQ(bloc->state().repliedMessage->id, kN1);
  swipe(bubble(kN2), 120);
  // The reply to `kN1` from the swipe before is still there, which shows that the right drag on
  // `kN2` neither replied nor cleared anything.
  EXPECT_EQ(bloc->state().repliedMessage->id, kN1);
  EXPECT_FALSE(bloc->state().selectedMessage.has_value());
  // A short drag is a tap: nothing.
  swipe(bubble(kN1), 10);
  EXPECT_FALSE(bloc->state().selectedMessage.has_value());
  swipe(bubble(kN1), 120);
  ASSERT_TRUE(bloc->state().selectedMessage.has_value());
  EXPECT_EQ(bloc->state().selectedMessage->id, kN1);
  // Starting an edit drops the pending reply, so the strip above the input has one thing to show.
  EXPECT_FALSE(bloc->state().repliedMessage.has_value());
  const QString stored = QString::fromStdString(bloc->state().selectedMessage->text);
  EXPECT_EQ(view->input()->field()->toPlainText(), stored);
  EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("chatEditStripTitle"))->text(), QStringLiteral("ویرایش یادداشت"));

  // Emptied first, so text left from earlier cannot satisfy the check below.
  QGuiApplication::clipboard()->clear();
  choose(rightClick(bubble(kN2)), QStringLiteral("کپی"));
  // The two notes may come in either order, so the expected text is picked by id.
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            QString::fromStdString(bloc->state().notes[0].id == kN2 ? bloc->state().notes[0].text
                                                                     : bloc->state().notes[1].text));
  // Preparing a reply or an edit and copying are local: nothing reaches the server before
  // something is sent.
  EXPECT_TRUE(requests(QStringLiteral("propertyNote")).empty());
}

TEST_F(ChatNotesTest, EnterPostsTheNoteAndDeleteAfterTheConfirmationRemovesIt) {
  ASSERT_NO_FATAL_FAILURE(open());
  const auto before = bloc->state().notes.size();
  QPlainTextEdit* field = view->input()->field();
  QTest::keyClicks(field, QStringLiteral("hello from the chat"));
  QTest::keyClick(field, Qt::Key_Return);
  // The count is compared with the one taken at the start, so the test does not depend on how many
  // notes were seeded.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().notes.size() == before + 1; }));
  std::vector<Json> posts;
  // Filtered by method, because other requests may share this path; exactly one POST shows that
  // Enter did not send twice.
  for (const Json& r : requests(QStringLiteral("propertyNote")))
    if (r.at("method") == "POST") posts.push_back(r.at("body"));
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].at("message"), "hello from the chat");
  // The newest note is expected at the front of the list.
  const std::string id = bloc->state().notes.front().id;
  ASSERT_TRUE(repotest::waitFor([&] { return bubble(id) != nullptr; }));

  choose(rightClick(bubble(id)), QStringLiteral("حذف"));
  QAbstractButton* confirm = nullptr;
  // The sheet may exist before it is shown, so the wait asks for a visible button and not just a
  // found one.
  ASSERT_TRUE(repotest::waitFor([&] {
    confirm = window->findChild<QAbstractButton*>(QString::fromLatin1(app::ConfirmBottomSheet::confirmName));
    return confirm != nullptr && confirm->isVisible();
  }));
  EXPECT_TRUE(QTest::qWaitForWindowExposed(confirm->window()));
  confirm->click();
  ASSERT_TRUE(repotest::waitFor([&] { return bloc->state().notes.size() == before; }));
  bool deleted = false;
  // The request is looked up with the new note's id in its path, so deleting another note would
  // not pass.
  for (const Json& r : requests(QString::fromStdString("propertyNote/" + id)))
    if (r.at("method") == "DELETE") deleted = true;
  EXPECT_TRUE(deleted);
  ASSERT_TRUE(repotest::waitFor([&] { return bubble(id) == nullptr; }));
}

// A bubble alone, over the world's store, for the tags.
class ChatTagsTest : public ChatNotesTest {
 protected:
  // The host is a child of the router and must go before the base takes the app down. These tests
  // do not call `open()`, so the base finds `view` and `bloc` empty.
  void TearDown() override {
    host.reset();
    ChatNotesTest::TearDown();
  }
  // Shows one bubble with the given text. A second call replaces the host and deletes the bubble
  // inside it, so a pointer from an earlier call must not be used afterwards.
  TextMessage* show(const std::string& body) {
    app::ChatBubbleContext c;
    c.user = chattest::author("me", "من");
    c.interactive = true;
    c.repository = app.get();
    // Inside the router, as a page's bubbles are, so that a card finds where to push.
    host = std::make_unique<QWidget>(router.data());
    host->resize(700, 600);
    auto* t = new TextMessage(chattest::text("t", chattest::author("x", "علی"), 1718000000000, body), false, c,
                              host.get());
    // No layout manages the bubble, so it gets the height it asks for at this width.
    t->setGeometry(0, 0, 700, t->heightForWidth(700));
    host->show();
    QApplication::processEvents();
    return t;
  }
  QStringList texts(TextMessage* t) const {
    QStringList out;
    for (QLabel* l : t->findChildren<QLabel*>(QStringLiteral("chatText"))) out << l->text();
    return out;
  }
  std::unique_ptr<QWidget> host;
};

// The tag is written in Persian digits, yet it finds the file with code 1001, which is `kF1`. The
// text before the tag keeps its trailing space, and the tag itself leaves no label behind.
TEST_F(ChatTagsTest, AVisibleFilesTagBecomesItsCardAndATapOpensItsDetails) {
  TextMessage* t = show("ببین #۱۰۰۱#");
  EXPECT_EQ(texts(t), QStringList{QStringLiteral("ببین ")});
  auto* card = t->findChild<QWidget*>(QStringLiteral("chatFileCard"));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->size(), QSize(230, 380));
  auto* item = card->findChild<QWidget*>(QStringLiteral("chatFileItem"));
  ASSERT_NE(item, nullptr);
  QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(115, 60));
  ASSERT_TRUE(repotest::waitFor([&] { return !pushed().isEmpty(); }));
  // The file's details alone, as a chat shows one file.
  const QString location = QUrl::fromPercentEncoding(pushed().front().toUtf8());
  const auto file = localdb::FileDbApi(db()).findByServerId(kF1);
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(location.contains(QStringLiteral("/file_details?params=")));
  EXPECT_TRUE(location.contains(QStringLiteral("\"current_id\":-1")));
  EXPECT_TRUE(location.contains(QStringLiteral("\"requires_access_check\":true")));
  // The closing brace is part of the match, so a row id of 1 is not taken for the start of 12.
  EXPECT_TRUE(location.contains(QStringLiteral("\"file_id\":%1}").arg(file->id))) << location.toStdString();

  // No such file: the tag stays, with ASCII digits.
  TextMessage* missing = show("کد #۹۹۹۹#");
  EXPECT_EQ(missing->findChild<QWidget*>(QStringLiteral("chatFileCard")), nullptr);
  EXPECT_EQ(texts(missing), (QStringList{QStringLiteral("کد "), QStringLiteral("#9999#")}));
}

// Repeats the tag fixture with another role, so the file store is filled with what that user is
// given.
class ChatTagsNoRightsTest : public ChatTagsTest {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

TEST_F(ChatTagsNoRightsTest, AnotherAgentsPrivateFileStaysText) {
  TextMessage* t = show("#1003#");
  EXPECT_EQ(t->findChild<QWidget*>(QStringLiteral("chatFileCard")), nullptr);
  // The tag stays whole in a single label, hash signs included.
  EXPECT_EQ(texts(t), QStringList{QStringLiteral("#1003#")});
}

// Without the file notes' holder: the host's menu when it gives one, else copy alone; with
// `interactive` clear nothing.
TEST(ChatBubbleMenus, WithoutTheHolderTheHostsMenuOrCopyAloneAndNothingWhenNotInteractive) {
  QWidget host;
  host.resize(600, 300);
  app::ChatBubbleContext c;
  c.user = chattest::author("me", "من");
  c.interactive = true;
  const ChatMessage own = chattest::text("1", c.user, 1718000000000, "متن");
  auto* plain = new TextMessage(own, false, c, &host);
  // The message is the user's own, but without note actions in the context there is no edit or
  // delete to offer.
  EXPECT_EQ(plain->menuEntries(), QStringList{QStringLiteral("کپی")});
  int hostMenus = 0;
  c.onMessageMenu = [&](QWidget*, const ChatMessage& m) {
    EXPECT_EQ(m.id, "1");
    ++hostMenus;
  };
  auto* hosted = new TextMessage(own, false, c, &host);
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
  QApplication::sendEvent(hosted, &e);
  EXPECT_EQ(hostMenus, 1);
  // Once the host's callback has handled the event, the bubble builds no menu of its own.
  EXPECT_EQ(hosted->menu(), nullptr);
  c.interactive = false;
  auto* quiet = new TextMessage(own, false, c, &host);
  EXPECT_TRUE(quiet->menuEntries().isEmpty());
  QApplication::sendEvent(quiet, &e);
  EXPECT_EQ(quiet->menu(), nullptr);
  // The callback is still set in the context, so the unchanged count shows that the cleared flag
  // stops the event before it.
  EXPECT_EQ(hostMenus, 1);
}

// A page with its own menu gets it from a held press too; a short press runs nothing.
TEST(ChatBubbleMenus, AHeldPressOnATextRunsTheHostsMenu) {
  QWidget host;
  host.resize(600, 300);
  app::ChatBubbleContext c;
  c.user = chattest::author("me", "من");
  c.interactive = true;
  int hostMenus = 0;
  c.onMessageMenu = [&](QWidget*, const ChatMessage&) { ++hostMenus; };
  auto* text = new TextMessage(chattest::text("1", c.user, 1718000000000, "متن"), false, c, &host);
  text->resize(300, 80);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(10, 10));
  // A pause after the click, so that a hold timer wrongly left running by a short press would have
  // some time to fire.
  QTest::qWait(50);
  EXPECT_EQ(hostMenus, 0);
  // The button stays down while the test waits, up to three seconds, for the hold to be
  // recognised.
  QTest::mousePress(text, Qt::LeftButton, {}, QPoint(10, 10));
  ASSERT_TRUE(QTest::qWaitFor([&] { return hostMenus == 1; }, 3000));
  QTest::mouseRelease(text, Qt::LeftButton, {}, QPoint(10, 10));
  // Letting go after the hold must not run the menu a second time.
  EXPECT_EQ(hostMenus, 1);
}

}  // namespace
