// The chat view without a server: where date pills and author names go, the text bubble's tags,
// the input bar (Enter, line breaks, the edit and reply strip, the attach dialog) and voice
// recording driven by synthetic mouse events over a stand-in recorder and a hand-stepped clock.

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include "app/navigation/owned_task.h"
#include "app/common/chat/chat_bubble_factory.h"
#include "app/common/chat/chat_input.h"
#include "app/common/chat/chat_list_layout.h"
#include "app/common/chat/f_chat_view.h"
#include "app/common/chat/text_message.h"
#include "app/common/util/file_util.h"
#include "app/common/widget/f_network_image.h"
#include "chat_test_support.h"
#include "contrast_check.h"
#include "frame_test_bed.h"
#include "main_shelves_test_bed.h"
#include "media_test_env.h"
#include "repository_test_bed.h"
#include "platform/file_picker.h"
#include "platform/written_text.h"

#include <gtest/gtest.h>

using app::ChatInput;
using app::ChatListEntry;
using app::ChatMessage;
using app::ChatMessageKind;
using app::FChatView;
using app::FChatViewParams;
using chattest::author;
using chattest::mouse;
using chattest::text;

namespace {

// Reads the date and time in the machine's local zone, so the day borders in the cases below fall
// at local midnight wherever the tests run.
std::int64_t at(int year, int month, int day, int hour, int minute, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toMSecsSinceEpoch();
}

const app::ChatAuthor kMe = author("me", "مریم", "رضایی");
const app::ChatAuthor kAli = author("ali", "علی", "کریمی");
const app::ChatAuthor kSara = author("sara", "سارا", "احمدی");

// ---- pills and groups ----

struct LayoutCase {
  const char* name;
  std::vector<ChatMessage> oldestFirst;
  // "P" a pill, "n" a message with the name, "-" one without, from the top.
  std::string expected;
};

// A message opens a group when its author differs from the one before, when the date changes or
// when the gap is too long: 90 seconds keep the group and 3 minutes break it. The expected strings
// read from the top, so P-n- is a pill, our message without a name, a colleague's with one and
// ours again without.
TEST(ChatListLayout, PillsBetweenLocalDatesAndNamesOnTheFirstMessageOfAnothersGroup) {
  const std::vector<LayoutCase> cases = {
      {"one message", {text("1", kAli, at(2024, 6, 1, 9, 0), "a")}, "Pn"},
      {"23:30 and 00:10 the next day",
       {text("1", kAli, at(2024, 6, 1, 23, 30), "a"), text("2", kAli, at(2024, 6, 2, 0, 10), "b")},
       "PnPn"},
      {"09:00 and 09:01 of one day",
       {text("1", kAli, at(2024, 6, 1, 9, 0), "a"), text("2", kAli, at(2024, 6, 1, 9, 1), "b")},
       "Pn-"},
      {"one author 90 s apart is one group",
       {text("1", kAli, at(2024, 6, 1, 9, 0), "a"), text("2", kAli, at(2024, 6, 1, 9, 1, 30), "b")},
       "Pn-"},
      {"one author 3 min apart is two groups",
       {text("1", kAli, at(2024, 6, 1, 9, 0), "a"), text("2", kAli, at(2024, 6, 1, 9, 3), "b")},
       "Pnn"},
      {"another author starts a group",
       {text("1", kAli, at(2024, 6, 1, 9, 0), "a"), text("2", kSara, at(2024, 6, 1, 9, 0, 10), "b")},
       "Pnn"},
      {"our own messages never carry a name",
       {text("1", kMe, at(2024, 6, 1, 9, 0), "a"), text("2", kAli, at(2024, 6, 1, 9, 0, 5), "b"),
        text("3", kMe, at(2024, 6, 1, 9, 0, 9), "c")},
       "P-n-"},
      {"a group opened by a picture carries the name on the picture, not again on its text",
       {chattest::media(ChatMessageKind::image, "1", kAli, at(2024, 6, 1, 9, 0), "http://x/a.png", ""),
        text("2", kAli, at(2024, 6, 1, 9, 0, 30), "b")},
       "Pn-"},
      {"a colleague's voice note after another's text carries its own name",
       {text("1", kAli, at(2024, 6, 1, 9, 0), "a"),
        chattest::media(ChatMessageKind::audio, "2", kSara, at(2024, 6, 1, 9, 0, 20), "http://x/v.m4a", ""),
        chattest::media(ChatMessageKind::video, "3", kAli, at(2024, 6, 1, 9, 0, 40), "http://x/v.mp4", "")},
       "Pnnn"},
      {"23 hours apart on different dates",
       {text("1", kAli, at(2024, 6, 1, 1, 0), "a"), text("2", kAli, at(2024, 6, 2, 0, 0), "b")},
       "PnPn"},
  };
  for (const LayoutCase& c : cases) {
    // The cases are written in reading order, but chatListEntries takes the newest message first,
    // so each list is turned round before the call.
    std::vector<ChatMessage> newestFirst(c.oldestFirst.rbegin(), c.oldestFirst.rend());
    std::string got;
    for (const ChatListEntry& e : app::chatListEntries(newestFirst, kMe, true))
      got += e.kind == ChatListEntry::Kind::dateSeparator ? 'P' : (e.showName ? 'n' : '-');
    EXPECT_EQ(got, c.expected) << c.name;
  }
  // Without names asked for, none.
  const std::vector<ChatMessage> two = {text("2", kAli, at(2024, 6, 1, 9, 5), "b"),
                                        text("1", kAli, at(2024, 6, 1, 9, 0), "a")};
  for (const ChatListEntry& e : app::chatListEntries(two, kMe, false)) EXPECT_FALSE(e.showName);
  // The entries name the messages from the oldest (the last) up to the newest.
  const auto entries = app::chatListEntries(two, kMe, true);
  ASSERT_EQ(entries.size(), 3u);
  // With pictures: beside the last message of each of another author's groups, never our own.
  const std::vector<ChatMessage> mixed = {
      text("4", kMe, at(2024, 6, 1, 9, 10), "d"), text("3", kAli, at(2024, 6, 1, 9, 5), "c"),
      text("2", kAli, at(2024, 6, 1, 9, 1), "b"), text("1", kAli, at(2024, 6, 1, 9, 0), "a")};
  std::string avatars;
  // The fourth argument asks for pictures. Oldest first: 9:00 is followed by 9:01 in the same
  // group and gets none, 9:01 closes that group, 9:05 is a group of its own, and the last is ours,
  // which gives -AA-.
  for (const ChatListEntry& e : app::chatListEntries(mixed, kMe, true, true))
    if (e.kind == ChatListEntry::Kind::message) avatars += e.showAvatar ? 'A' : '-';
  EXPECT_EQ(avatars, "-AA-");
  // An entry points into the newest-first list, so the pill and the oldest message both carry
  // index 1: a pill names the first message of its day.
  EXPECT_EQ(entries[0].messageIndex, 1);
  EXPECT_EQ(entries[1].messageIndex, 1);
  EXPECT_EQ(entries[2].messageIndex, 0);
}

// ---- texts of the bar and the bubble ----

TEST(ChatInputTexts, DurationAndLineBreaks) {
  // Minutes, two-digit seconds and tenths, cut off and not rounded: 65300 ms is 65 s and 300 ms,
  // shown as 1:05,3, and 2099 ms stays 0:02,0.
  const std::vector<std::pair<qint64, const char*>> durations = {
      {0, "0:00,0"}, {65300, "1:05,3"}, {125700, "2:05,7"}, {2099, "0:02,0"}, {600000, "10:00,0"}};
  for (const auto& [ms, shown] : durations) EXPECT_EQ(ChatInput::durationText(ms), QString::fromLatin1(shown)) << ms;

  // An existing \r\n is kept as one break and not doubled, and an empty line between two breaks
  // gets a single blank, so a\n\nb turns into a, a line holding one blank, and b.
  const std::vector<std::pair<QString, QString>> breaks = {
      {"a\nb", "a\r\nb"},
      {"a\r\nb", "a\r\nb"},
      {"a\n\nb", "a\r\n \r\nb"},
      {"a\n\n\nb", "a\r\n \r\n \r\nb"},
      {"", ""},
  };
  for (const auto& [in, out] : breaks) EXPECT_EQ(ChatInput::normaliseLineBreaks(in), out) << in.toStdString();
}

// splitTags covers the whole text with runs in order; a tag keeps its hashes in the run's text and
// carries the bare digits as its code. A hash that closed one tag cannot open the next, so #12#34#
// gives the tag 12 and the plain rest 34#. A text without tags, even an empty one, is a single
// plain run.
TEST(TextMessageTags, OnlyDigitsBetweenTwoHashesAreTagsAfterDigitNormalisation) {
  using Run = app::TextMessage::Run;
  const auto tag = [](const char* code) { return Run{QStringLiteral("#%1#").arg(QLatin1String(code)), code}; };
  const auto plain = [](const QString& t) { return Run{t, std::nullopt}; };
  struct Case {
    std::string in;
    std::vector<Run> runs;
  };
  const std::vector<Case> cases = {
      {"ببین #125#", {plain(QStringLiteral("ببین ")), tag("125")}},
      {"#۱۲۵#", {tag("125")}},
      {"#12#34#", {tag("12"), plain(QStringLiteral("34#"))}},
      {"## و #a1#", {plain(QStringLiteral("## و #a1#"))}},
      {"", {plain(QString())}},
      {"الف #1# ب #2# پ", {plain(QStringLiteral("الف ")), tag("1"), plain(QStringLiteral(" ب ")), tag("2"),
                           plain(QStringLiteral(" پ"))}},
  };
  for (const Case& c : cases) EXPECT_EQ(app::TextMessage::splitTags(c.in), c.runs) << c.in;
}

// ---- the view over a window, no server ----

// Types any text, one key event per character (QTest's key clicks know ASCII only).
void type(QWidget* w, const QString& text) {
  // The character travels in the event's text with key code 0, and sendEvent returns after the
  // field has handled it, so the checks that follow see the finished text.
  for (const QChar c : text) {
    QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &up);
  }
}

class ChatViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::MicrophonePermission::install(&permission);
  }
  void TearDown() override {
    view.reset();
    platform::MicrophonePermission::install(nullptr);
  }

  // No palette action is set, which leaves the palette button disabled. The controller is shared
  // with the view, so a test can seed the draft before show() and read it back afterwards.
  FChatViewParams params(bool interactive = true) {
    FChatViewParams p;
    p.user = kMe;
    p.showUserNames = true;
    p.interactive = interactive;
    p.onSendText = [this](const QString& t) { sent << t; };
    p.onAudioRecorded = [this](const QString& path) { recorded << path; };
    p.onCancelEdit = [this] { ++cancelled; };
    p.onMediaSelected = [this](const QString& path) { picked << path; };
    p.inputController = controller;
    return p;
  }
  FChatView& show(FChatViewParams p) {
    // The window is the Qt parent while the unique_ptr owns the view. That works as long as the
    // view dies before the window, since a deleted child leaves its parent's list; bed is declared
    // before view, which keeps this order.
    view = std::make_unique<FChatView>(std::move(p), bed.window());
    view->resize(700, 600);
    view->show();
    frametest::settle();
    return *view;
  }
  ChatInput& input() { return *view->input(); }
  QStringList toasts() const { return mainshelves::toasts(bed.window()); }

  // Holds the microphone until the recording runs, with the clock stepped by hand.
  void press() {
    // Manual before the press, so no real time gets into the elapsed count. The point 27,27 is the
    // origin that moveBy() and release() add their offsets to.
    input().recordClock()->setManual(true);
    mouse(input().recordControl(), QEvent::MouseButtonPress, {27, 27});
    // Waits for the long press to elapse and for the recorder's start to finish. A failed
    // assertion in this helper leaves the helper and not the test, so the caller runs on.
    ASSERT_TRUE(repotest::waitFor([&] { return input().isRecording() && !input().recorderBusy(); }));
  }
  void ticks(int n) {
    // One step counts 100 ms: 20 ticks make the 2000 ms checked below.
    for (int i = 0; i < n; ++i) input().recordClock()->step();
  }
  // The offset counts from the press point and not from the last position, so (-90, 0) followed by
  // (-30, 0) ends 30 pixels left, not 120.
  void moveBy(QPointF d) { mouse(input().recordControl(), QEvent::MouseMove, QPointF(27, 27) + d); }
  // Waits until the recording has ended and the recorder is idle, so it does not suit the first
  // release after locking, which leaves the recording running; those tests send the mouse event
  // themselves.
  void release(QPointF d = {}) {
    mouse(input().recordControl(), QEvent::MouseButtonRelease, QPointF(27, 27) + d);
    ASSERT_TRUE(repotest::waitFor([&] { return !input().isRecording() && !input().recorderBusy(); }));
  }
  QStringList voiceNotes() const {
    return QDir(app::FileUtil::supportDir() + QStringLiteral("/temp")).entryList({QStringLiteral("*.m4a")});
  }

  app::testing::MediaFolders folders;
  frametest::FrameBed bed;
  chattest::RecorderScope recorder;
  // Refuses as often as answers lists and grants after that; left empty, it grants at once.
  chattest::StandInPermission permission;
  std::shared_ptr<app::TextController> controller = std::make_shared<app::TextController>();
  std::unique_ptr<FChatView> view;
  QStringList sent;
  QStringList recorded;
  QStringList picked;
  int cancelled = 0;
};

// A view built without interactive has no input bar at all. Turning interactive on later creates
// it, and turning it off again hides the bar but keeps the object, which is why the last check can
// still read it.
TEST_F(ChatViewTest, AnEmptyListShowsTheEmptyTextAndTheBarOnlyWhenInteractive) {
  FChatViewParams p = params(false);
  p.emptyText = QStringLiteral("هیچ پیامی در کانال ارسال نشده است!");
  show(p);
  EXPECT_TRUE(view->emptyLabel()->isVisible());
  EXPECT_EQ(view->emptyLabel()->text(), p.emptyText);
  EXPECT_EQ(view->input(), nullptr);

  FChatViewParams q = params(true);
  view->setParams(q);
  frametest::settle();
  ASSERT_NE(view->input(), nullptr);
  EXPECT_TRUE(view->input()->isVisible());
  q.messages = {text("1", kAli, at(2024, 6, 1, 9, 0), "سلام")};
  q.interactive = false;
  view->setParams(q);
  frametest::settle();
  EXPECT_FALSE(view->emptyLabel()->isVisible());
  EXPECT_FALSE(view->input()->isVisible());
}

// Send takes the place of the microphone, attach and palette controls as soon as the field holds
// text. Return sends and empties the field, Shift+Return breaks the line, and the controller's
// text follows the field with \r\n as the line break.
TEST_F(ChatViewTest, EnterSendsTheTextAsTypedShiftEnterBreaksTheLineAndTheSendButtonFollowsTheText) {
  show(params());
  QPlainTextEdit* field = input().field();
  auto* send = view->findChild<QToolButton*>(QStringLiteral("chatSendButton"));
  auto* attach = view->findChild<QToolButton*>(QStringLiteral("chatAttachButton"));
  auto* palette = view->findChild<QToolButton*>(QStringLiteral("chatPaletteButton"));
  EXPECT_FALSE(send->isVisible());
  EXPECT_TRUE(input().recordControl()->isVisible());
  EXPECT_TRUE(attach->isVisible());
  EXPECT_TRUE(palette->isVisible());
  EXPECT_FALSE(palette->isEnabled());  // the host gave no palette action
  const int oneLine = field->height();

  type(field, QStringLiteral("سلام"));
  EXPECT_TRUE(send->isVisible());
  EXPECT_FALSE(input().recordControl()->isVisible());
  EXPECT_FALSE(attach->isVisible());
  EXPECT_FALSE(palette->isVisible());
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(sent, QStringList{QStringLiteral("سلام")});
  EXPECT_TRUE(field->toPlainText().isEmpty());
  EXPECT_TRUE(controller->text.isEmpty());

  QTest::keyClicks(field, QStringLiteral("a"));
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(field, QStringLiteral("b"));
  EXPECT_EQ(controller->text, QStringLiteral("a\r\nb"));
  EXPECT_EQ(sent.size(), 1);
  // Two breaks in a row leave one blank on the empty line.
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  // After a and b the two breaks leave an empty line, which gets one blank, so the controller
  // holds a, b, a blank and c on four lines.
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  QTest::keyClicks(field, QStringLiteral("c"));
  EXPECT_EQ(controller->text, QStringLiteral("a\r\nb\r\n \r\nc"));
  EXPECT_GT(field->height(), oneLine * 2);  // four lines shown
  // Four more breaks make eight lines, beyond the limit of five, so the height read next is the
  // cap and a ninth line must not change it.
  for (int i = 0; i < 4; ++i) QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  const int five = field->height();
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(field->height(), five);  // five lines at most; the field scrolls beyond
  for (int i = 0; i < 5; ++i) QTest::keyClick(field, Qt::Key_Backspace);
  // The keypad's Enter goes to the field.
  QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
  // Still one message, so the keypad's Enter does not send as Return does.
  EXPECT_EQ(sent.size(), 1);
  send->click();
  EXPECT_EQ(sent.size(), 2);
  EXPECT_TRUE(sent.back().startsWith(QStringLiteral("a\r\nb\r\n \r\nc")));
  EXPECT_TRUE(field->toPlainText().isEmpty());
  EXPECT_EQ(field->height(), oneLine);

  // Enter in an empty field sends an empty text.
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(sent.back(), QString());
}

// The strip shows the message that the params carry: selectedMessage for editing, repliedMessage
// for an answer. Closing reports the cancel through onCancelEdit and clears the field and the
// controller; the strip goes once the host hands over params without the message.
TEST_F(ChatViewTest, TheStripShowsTheEditedPictureOrTheRepliedAuthorAndClosingItCancelsAndEmptiesTheField) {
  FChatViewParams p = params();
  const ChatMessage picture =
      chattest::media(ChatMessageKind::image, "img", kMe, at(2024, 6, 1, 9, 0), "http://127.0.0.1:9/p.png", "کاشی آشپزخانه");
  p.messages = {picture};
  p.selectedMessage = picture;
  // Set before show(), because the field takes its first text from the controller.
  controller->text = QStringLiteral("کاشی آشپزخانه");
  show(p);
  auto* strip = view->findChild<QWidget*>(QStringLiteral("chatEditStrip"));
  ASSERT_TRUE(strip->isVisible());
  EXPECT_TRUE(repotest::waitFor([&] { return strip->height() == 80; }));
  EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("chatEditStripTitle"))->text(), QStringLiteral("ویرایش یادداشت"));
  EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("chatEditStripText"))->property("fullText").toString(),
            QStringLiteral("کاشی آشپزخانه"));
  auto* image = view->findChild<app::FNetworkImage*>(QStringLiteral("chatEditStripImage"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->options().url, QStringLiteral("http://127.0.0.1:9/p.png"));
  EXPECT_EQ(input().field()->toPlainText(), QStringLiteral("کاشی آشپزخانه"));

  // Answering wins over editing and names the author.
  p.repliedMessage = text("t", kAli, at(2024, 6, 1, 9, 1), "قیمت؟");
  // The selected message is dropped in the same step, so the strip has one message to show, and
  // the draft is cleared because the controller still holds the picture's caption.
  p.selectedMessage.reset();
  controller->text.clear();
  view->setParams(p);
  frametest::settle();
  EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("chatEditStripTitle"))->text(), QStringLiteral("پاسخ به علی"));
  EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("chatEditStripText"))->property("fullText").toString(),
            QStringLiteral("قیمت؟"));
  EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("chatEditStripThumb"))->isVisible());

  type(input().field(), QStringLiteral("بله"));
  view->findChild<QToolButton*>(QStringLiteral("chatEditStripClose"))->click();
  EXPECT_EQ(cancelled, 1);
  EXPECT_TRUE(input().field()->toPlainText().isEmpty());
  EXPECT_TRUE(controller->text.isEmpty());

  p.repliedMessage.reset();
  view->setParams(p);
  EXPECT_TRUE(repotest::waitFor([&] { return !strip->isVisible(); }));
}

TEST_F(ChatViewTest, TheAttachDialogOffersPicturesAndVideosAndHandsOnEachChosenFileInOrder) {
  show(params());
  view->findChild<QToolButton*>(QStringLiteral("chatAttachButton"))->click();
  QPointer<QFileDialog> dialog = view->picker();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->nameFilters(),
            QStringList{platform::nameFiltersAsWritten(QStringLiteral("تصویر و ویدئو (*.jpg *.png *.mp4 *.gif *.jpeg *.webp)"))});
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
  // Qt's own dialog in Persian, opened in the user's pictures.
  EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("انتخاب تصویر و ویدئو"));
  EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("انتخاب"));
  EXPECT_EQ(dialog->labelText(QFileDialog::Reject), QStringLiteral("انصراف"));
  // Canonical paths, so a symbolic link or another spelling of the same folder does not fail the
  // comparison.
  EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
            QDir(platform::FilePicker::folder(platform::FilePicker::Folder::pictures)).canonicalPath());
  dialog->reject();
  frametest::settle();
  EXPECT_TRUE(picked.isEmpty());

  view->pickMedia();
  dialog = view->picker();
  ASSERT_NE(dialog, nullptr);
  // The signal is emitted by hand, so the two files need not exist; each path arrives in its own
  // onMediaSelected call.
  emit dialog->filesSelected({QStringLiteral("/tmp/a.jpg"), QStringLiteral("/tmp/b.mp4")});
  EXPECT_EQ(picked, (QStringList{QStringLiteral("/tmp/a.jpg"), QStringLiteral("/tmp/b.mp4")}));
  dialog->reject();
}

// ---- recording ----

TEST_F(ChatViewTest, AHeldMicrophoneSendsANoteOfMoreThanTwoSecondsAndDeletesAShorterOne) {
  show(params());
  press();
  EXPECT_EQ(input().recordState(), ChatInput::RecordState::recording);
  EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("recording-overlay-active"))->isVisible());
  const QString first = input().recordPath();
  EXPECT_TRUE(first.startsWith(app::FileUtil::supportDir() + QStringLiteral("/temp/")));
  EXPECT_TRUE(first.endsWith(QStringLiteral(".m4a")));
  EXPECT_TRUE(QFile::exists(first));
  ticks(20);  // 2.0 s: not enough
  EXPECT_EQ(input().elapsedMs(), 2000);
  release();
  EXPECT_TRUE(recorded.isEmpty());
  EXPECT_FALSE(QFile::exists(first));

  press();
  const QString second = input().recordPath();
  // A new path for the second note, so it cannot overwrite a note that was kept.
  EXPECT_NE(second, first);
  // 2100 ms, one tick past the limit: the 2000 ms above were still too short, so the limit itself
  // does not count as enough.
  ticks(21);
  release();
  EXPECT_EQ(recorded, QStringList{second});
  EXPECT_TRUE(QFile::exists(second));
  EXPECT_EQ(recorder.log->alive, 0);  // released after each note
  EXPECT_EQ(input().recordState(), ChatInput::RecordState::idle);
  EXPECT_TRUE(input().recordPath().isEmpty());

  // A short tap records nothing.
  mouse(input().recordControl(), QEvent::MouseButtonPress, {27, 27});
  mouse(input().recordControl(), QEvent::MouseButtonRelease, {27, 27});
  // Longer than a long press, so a recording started late by the press would have shown itself by
  // now.
  QTest::qWait(app::ChatRecordControl::longPressMs() + 100);
  EXPECT_FALSE(input().isRecording());
  EXPECT_EQ(recorder.log->made, 2);
}

// 90 pixels to the left arm the cancel and 30 disarm it, so the state follows the present
// position, not the farthest one. A release while armed deletes the note even though 3 seconds
// would be enough to keep it.
TEST_F(ChatViewTest, SlidingLeftArmsTheCancelAndComingBackDisarmsIt) {
  show(params());
  press();
  moveBy({-90, 0});
  EXPECT_TRUE(input().cancelArmed());
  EXPECT_EQ(input().slideLeft(), 90);
  moveBy({-30, 0});
  EXPECT_FALSE(input().cancelArmed());
  ticks(30);
  // Released at the same offset as the last move; a jump back to the press point would hide
  // whether 30 pixels still cancel.
  release({-30, 0});
  EXPECT_EQ(recorded.size(), 1);

  press();
  const QString path = input().recordPath();
  ticks(30);
  moveBy({-200, -20});
  EXPECT_TRUE(input().cancelArmed());
  // The slide stops at 120 pixels although the pointer is 200 away.
  EXPECT_EQ(input().slideLeft(), 120);
  release({-200, -20});
  EXPECT_EQ(recorded.size(), 1);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(voiceNotes().size() == 1);
}

// Reaching the lock height ends the sliding: the cancel is disarmed although the pointer stands 90
// pixels left, and slideUp returns to 0. From then on the button may be let go, and the recording
// ends through a second tap on the control, which sends it, or through the cancel button, which
// deletes it.
TEST_F(ChatViewTest, SlidingUpLocksThenTheReleaseChangesNothingTheSendControlSendsAndCancelDiscards) {
  show(params());
  press();
  moveBy({-90, -130});
  EXPECT_EQ(input().recordState(), ChatInput::RecordState::locked);
  EXPECT_FALSE(input().cancelArmed());
  EXPECT_EQ(input().slideUp(), 0);
  ticks(25);
  // Sent directly, because release() would wait for an end that does not come while locked.
  mouse(input().recordControl(), QEvent::MouseButtonRelease, QPointF(27, 27) + QPointF(-90, -130));
  frametest::settle();
  EXPECT_EQ(input().recordState(), ChatInput::RecordState::locked);
  EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("recording-overlay-locked"))->isVisible());
  // The locked control is a send button.
  mouse(input().recordControl(), QEvent::MouseButtonPress, {27, 27});
  release();
  EXPECT_EQ(recorded.size(), 1);

  press();
  moveBy({0, -125});
  ASSERT_TRUE(input().isLocked());
  const QString path = input().recordPath();
  mouse(input().recordControl(), QEvent::MouseButtonRelease, {27, -98});
  // Four seconds, long enough to be kept, so the missing file comes from the cancel and not from
  // the length.
  ticks(40);
  auto* cancel = view->findChild<QToolButton*>(QStringLiteral("recording-hud-cancel"));
  ASSERT_TRUE(cancel->isVisible());
  EXPECT_EQ(cancel->text(), QStringLiteral("CANCEL"));
  cancel->click();
  ASSERT_TRUE(repotest::waitFor([&] { return !input().isRecording(); }));
  EXPECT_EQ(recorded.size(), 1);
  EXPECT_FALSE(QFile::exists(path));
}

// Permission is asked before a recorder is made, which is why made stays 0 after a refusal. With
// permission given, a start that fails has made a recorder already, and that one has to be
// released, its path cleared and its file removed.
TEST_F(ChatViewTest, RefusedPermissionAndAFailedStartLeaveNothingRecorded) {
  show(params());
  // Refused, then permanently refused: the settings open once and the message shows.
  permission.answers = {platform::MicrophonePermission::Status::permanentlyDenied,
                        platform::MicrophonePermission::Status::denied};
  mouse(input().recordControl(), QEvent::MouseButtonPress, {27, 27});
  ASSERT_TRUE(repotest::waitFor([&] { return permission.requests == 2 && !input().recorderBusy(); }));
  mouse(input().recordControl(), QEvent::MouseButtonRelease, {27, 27});
  EXPECT_EQ(permission.settingsOpened, 1);
  EXPECT_FALSE(input().isRecording());
  EXPECT_EQ(recorder.log->made, 0);
  EXPECT_TRUE(repotest::waitFor([&] { return toasts().join(QLatin1Char('\n')).contains(ChatInput::permissionMessage()); }));

  // Refused once, then granted: it records.
  permission.answers = {platform::MicrophonePermission::Status::denied};
  press();
  // No ticks, so the note has length 0 and is deleted; the later check for an empty folder depends
  // on it.
  release();
  EXPECT_EQ(recorder.log->started, 1);

  recorder.log->failStart = true;
  mouse(input().recordControl(), QEvent::MouseButtonPress, {27, 27});
  // press() cannot be used here, as it waits for a recording that never runs.
  ASSERT_TRUE(repotest::waitFor([&] { return recorder.log->made == 2 && !input().recorderBusy(); }));
  mouse(input().recordControl(), QEvent::MouseButtonRelease, {27, 27});
  EXPECT_FALSE(input().isRecording());
  EXPECT_TRUE(input().recordPath().isEmpty());
  EXPECT_TRUE(voiceNotes().isEmpty());
  EXPECT_EQ(recorder.log->alive, 0);
  EXPECT_TRUE(repotest::waitFor([&] { return toasts().join(QLatin1Char('\n')).contains(ChatInput::startFailedMessage()); }));
  EXPECT_TRUE(recorded.isEmpty());

  // No microphone at all: the refusal says so.
  recorder.log->noDevice = true;
  mouse(input().recordControl(), QEvent::MouseButtonPress, {27, 27});
  ASSERT_TRUE(repotest::waitFor([&] { return recorder.log->made == 3 && !input().recorderBusy(); }));
  mouse(input().recordControl(), QEvent::MouseButtonRelease, {27, 27});
  EXPECT_FALSE(input().isRecording());
  EXPECT_TRUE(repotest::waitFor([&] { return toasts().join(QLatin1Char('\n')).contains(ChatInput::noMicrophoneMessage()); }));
  EXPECT_TRUE(recorded.isEmpty());
}

// A tap on the microphone records too little to keep: it says to hold the button; a note held
// long enough, or cancelled, does not.
TEST_F(ChatViewTest, ATapOnTheMicrophoneSaysToHoldIt) {
  show(params());
  const auto hints = [&] { return int(toasts().join(QLatin1Char('\n')).count(ChatInput::holdToRecordMessage())); };
  press();
  release();
  EXPECT_TRUE(repotest::waitFor([&] { return hints() == 1; })) << toasts().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(recorded.isEmpty());
  EXPECT_TRUE(voiceNotes().isEmpty());
  // Waits until the hint has gone, otherwise the count after the longer note would still find this
  // one.
  ASSERT_TRUE(repotest::waitFor([&] { return hints() == 0; }));
  press();
  ticks(21);
  release();
  EXPECT_EQ(recorded.size(), 1);
  EXPECT_EQ(hints(), 0);
}

// The gate holds the recorder inside its start, so the release arrives while the bar is busy. The
// bar has to remember it and stop as soon as the start is through, which gives one stop, no living
// recorder, an idle clock and no file.
TEST_F(ChatViewTest, AReleaseDuringTheStartStopsRightAfterItAndLeavesNothingRunning) {
  show(params());
  chattest::Gate gate;
  recorder.log->gate = &gate;
  // Done by hand, since press() would wait for a start that the closed gate holds back.
  input().recordClock()->setManual(true);
  mouse(input().recordControl(), QEvent::MouseButtonPress, {27, 27});
  ASSERT_TRUE(repotest::waitFor([&] { return recorder.log->made == 1; }));
  mouse(input().recordControl(), QEvent::MouseButtonRelease, {27, 27});
  EXPECT_TRUE(input().recorderBusy());
  gate.open();
  ASSERT_TRUE(repotest::waitFor([&] { return !input().recorderBusy() && !input().isRecording(); }));
  EXPECT_EQ(recorder.log->stopped, 1);
  EXPECT_EQ(recorder.log->alive, 0);
  EXPECT_FALSE(input().recordClock()->isActive());
  EXPECT_TRUE(voiceNotes().isEmpty());
  EXPECT_TRUE(recorded.isEmpty());
}

// Closed while the recorder stops or starts: the note goes nowhere and nothing of it stays on disk.
TEST_F(ChatViewTest, AConversationClosedWhileTheRecorderStopsOrStartsLeavesNoVoiceNote) {
  // Taken before the view exists; at the end the count must be back here, which shows that no
  // coroutine of the closed views is left.
  const int running = app::ownedCoroutinesRunning();
  show(params());
  chattest::Gate stopping;
  recorder.log->stopGate = &stopping;
  press();
  const QString path = input().recordPath();
  // 3 seconds, so the note would be sent if the view stayed open.
  ticks(30);
  mouse(input().recordControl(), QEvent::MouseButtonRelease, {27, 27});
  ASSERT_TRUE(input().recorderBusy());
  // The stop is still held by its gate, so the clean-up has to finish without the view.
  view.reset();
  stopping.open();
  EXPECT_TRUE(repotest::waitFor([&] { return recorder.log->alive == 0 && !QFile::exists(path); }))
      << "the note of a closed conversation stays: " << path.toStdString();
  EXPECT_TRUE(recorded.isEmpty());

  // Closed while the recorder starts, which it does only after the close.
  recorder.log->stopGate = nullptr;
  show(params());
  chattest::Gate starting;
  recorder.log->gate = &starting;
  mouse(input().recordControl(), QEvent::MouseButtonPress, {27, 27});
  // The recorder exists but its start waits at the gate; the count is 2 with the one of the first
  // half.
  ASSERT_TRUE(repotest::waitFor([&] { return recorder.log->made == 2; }));
  view.reset();
  starting.open();
  EXPECT_TRUE(repotest::waitFor([&] {
    return recorder.log->alive == 0 && voiceNotes().isEmpty() && app::ownedCoroutinesRunning() == running;
  })) << voiceNotes().join(QLatin1Char(' ')).toStdString();
  // The second start did run after the close, so the empty folder is the result of cleaning up and
  // not of a start left out.
  EXPECT_EQ(recorder.log->started, 2);
  EXPECT_TRUE(recorded.isEmpty());
}

// ---- the list ----

TEST_F(ChatViewTest, BubblesAreMadeAsTheyComeIntoViewAndAQuoteTapCentresAndHighlightsItsMessage) {
  FChatViewParams p = params();
  const std::int64_t start = at(2024, 6, 1, 9, 0);
  // One message a minute, each put in front, as the list expects the newest first; every third is
  // ours.
  for (int i = 0; i < 400; ++i)
    p.messages.insert(p.messages.begin(),
                      text("m" + std::to_string(i), i % 3 ? kAli : kMe, start + i * 60000, "پیام " + std::to_string(i)));
  ChatMessage answer = text("answer", kMe, start + 401 * 60000, "همین");
  // Index 0 is m399, so index 199 is m200, far outside the first view.
  answer.repliedMessage = std::make_shared<const ChatMessage>(p.messages[199]);  // m200
  p.messages.insert(p.messages.begin(), answer);
  show(p);
  const int made = view->list()->madeRows();
  EXPECT_GT(made, 3);
  EXPECT_LT(made, 100);
  // The newest at the bottom, in view.
  QWidget* newest = view->findChild<QWidget*>(QStringLiteral("chatQuote"));
  ASSERT_NE(newest, nullptr);
  ASSERT_TRUE(newest->isVisible());
  mouse(newest, QEvent::MouseButtonPress, {5, 5});
  mouse(newest, QEvent::MouseButtonRelease, {5, 5});
  ASSERT_TRUE(repotest::waitFor([&] { return !view->list()->highlighted().empty(); }));
  // rfind with position 0 tests for a prefix; the key goes on after the id, and that rest is not
  // compared.
  EXPECT_EQ(view->list()->highlighted().rfind("m:m200:", 0), 0u) << view->list()->highlighted();
  // m200 stands in the middle of the view, under the highlight.
  QWidget* target = nullptr;
  for (auto* row : view->list()->viewport()->findChildren<app::TextMessage*>())
    if (row->message().id == "m200") target = row;
  ASSERT_NE(target, nullptr);
  // Two pixels of slack for halves lost in whole-number centres and heights.
  EXPECT_NEAR(target->geometry().center().y(), view->list()->viewport()->height() / 2, 2);
  auto* highlight = view->list()->viewport()->findChild<QWidget*>(QStringLiteral("chatHighlight"));
  EXPECT_TRUE(highlight->isVisible());
  EXPECT_EQ(highlight->geometry(), target->geometry());
  EXPECT_EQ(highlight->palette().color(QPalette::Window), QColor::fromRgbF(0x90 / 255.0, 0xA4 / 255.0, 0xAE / 255.0, 0.5));
  // Made rows are kept: a new build with one more message makes only its own.
  const int before = view->list()->madeRows();
  p.messages.insert(p.messages.begin(), text("new", kMe, start + 402 * 60000, "تازه"));
  view->setParams(p);
  frametest::settle();
  // The new message needs one row of its own; the slack of 3 leaves room for rows that come into
  // view with it.
  EXPECT_LE(view->list()->madeRows(), before + 3);
  // A quote of a message not listed does nothing.
  view->scrollToMessage("missing");
}

// A message mixing Persian and Latin (one word of both, a sentence ending in a Latin word or an
// address, a word longer than any bubble) is drawn whole inside its bubble, own or another's, in
// views from narrow to wide: its lines stand inside the bubble's text area, and a text that fits
// the widest bubble takes one line.
TEST_F(ChatViewTest, MixedPersianAndLatinTextStaysWholeInsideItsBubble) {
  struct Case {
    std::string words;
    bool short_;  // one line wherever the bubble may be 120 wide
  };
  const std::vector<Case> cases = {
      {"سلامhello", true},
      {"helloسلام", true},
      {"پیشنهاد ویژهSALE", true},
      {"قیمت نهایی 5,000,000,000 تومانfinal", false},
      {"این آگهی را در سایت دیدم و فکر کنم برای مشتری شما مناسب باشد https://example.com/listing/12345", false},
      {"آدرس: https://example.com/aVeryLongPathWithoutAnyPlaceToBreakTheLineInsideIt", false},
      {"سلامhelloworldسلامhelloworldسلامhelloworldسلامhelloworldسلامhelloworld", false},
  };
  const std::int64_t start = at(2024, 6, 1, 9, 0);
  for (int width = 260; width <= 720; width += 20) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(width) + " " + c.words);
      FChatViewParams p = params(false);
      p.messages = {text("theirs", kAli, start + 60000, c.words), text("mine", kMe, start, c.words)};
      show(p);
      // Shown at 700 by show() and then resized, so the bubbles have to lay out their lines again
      // for the new width.
      view->resize(width, 600);
      frametest::settle();
      const auto labels = view->findChildren<app::ChatRunLabel*>();
      ASSERT_EQ(labels.size(), 2);
      for (app::ChatRunLabel* label : labels) {
        QWidget* card = label->parentWidget();
        ASSERT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), QString::fromStdString(c.words));
        const QRect cardInView(card->mapTo(view.get(), QPoint()), card->size());
        EXPECT_TRUE(view->rect().contains(cardInView)) << "the bubble stands inside the view";
        EXPECT_TRUE(card->rect().contains(label->geometry())) << "the text area stands inside its bubble";
        const QRectF lines = label->textRect();
        // Inside the text's own space in the bubble (a shaped line may end a pixel into its inset).
        EXPECT_TRUE(QRectF(label->rect()).contains(lines))
            << "lines at " << lines.x() << "," << lines.y() << " " << lines.width() << "x" << lines.height()
            << " in a text area " << label->width() << "x" << label->height();
        if (c.short_)
          EXPECT_LT(lines.height(), 2 * QFontMetricsF(label->font()).lineSpacing()) << "sized to its text";
        // And the glyphs are drawn there.
        const QImage drawn = card->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor ground = static_cast<app::ChatBubbleCard*>(card)->color();
        // textRect() counts from the label, so it is rounded outwards, moved to the card's
        // coordinates and cut to the card, which keeps the pixel reads inside the image.
        const QRect area = lines.toAlignedRect().translated(label->pos()).intersected(card->rect());
        int ink = 0;
        // The loop runs in logical pixels and the grab holds physical ones, hence the factor: at a
        // ratio of 2 the point 10,5 reads pixel 20,10. A contrast over 2 counts as ink, so faint
        // edge pixels are left out.
        for (int y = area.top(); y <= area.bottom(); ++y)
          for (int x = area.left(); x <= area.right(); ++x)
            ink += contrastcheck::ratio(drawn.pixelColor(x * drawn.devicePixelRatio(), y * drawn.devicePixelRatio()), ground) > 2;
        EXPECT_GT(ink, 100);
      }
      // Dropped here, so the next round does not build its view while this one still stands in the
      // window.
      view.reset();
    }
  }
}

}  // namespace

