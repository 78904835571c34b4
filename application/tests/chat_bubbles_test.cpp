#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "app/common/chat/bubbles/audio_player_manager_desktop.h"
#include "app/common/chat/bubbles/media_bubbles.h"
#include "app/common/chat/chat_bubble_factory.h"
#include "app/common/chat/text_message.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/file_util.h"
#include "app/common/util/text_util.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/simple_circular_progress_bar.h"
#include "app/common/widget/wave_equalizer.h"
#include "app/file/note/state/file_note_bloc.h"
#include "app/media/media_full_screen_page.h"
#include "contrast_check.h"
#include "media_test_env.h"
#include "platform/mpv_player.h"
#include "repository_test_bed.h"
#include "testsupport/dev_server_world.h"
#include "widget_shots.h"

#include <gtest/gtest.h>

namespace {

using app::AudioMessageDesktop;
using app::AudioPlayerManagerDesktop;
using app::BubbleInputs;
using app::ChatMessage;
using app::ChatMessageKind;

app::ChatAuthor author(const char* id, const char* name = "سارا") {
  app::ChatAuthor a;
  a.id = id;
  a.firstName = name;
  return a;
}

// Lays the rows one under another at `width` and shows their host as drawn; false when it never
// showed.
bool stackAndShow(QWidget& host, const std::vector<QWidget*>& rows, int width) {
  int top = 0;
  for (QWidget* row : rows) {
    const int h = row->heightForWidth(width);
    row->setGeometry(0, top, width, h);
    top += h;
  }
  host.resize(width, top);
  host.show();
  if (!QTest::qWaitForWindowExposed(&host)) return false;
  QApplication::processEvents();
  return true;
}

ChatMessage message(ChatMessageKind kind, const std::string& id, const std::string& address, bool mine,
                    const std::string& caption = {}) {
  ChatMessage m;
  m.kind = kind;
  m.id = id;
  m.address = address;
  m.author = mine ? author("me") : author("other", "رضا");
  m.created = 1700000000000;
  if (!caption.empty()) m.metadata = ChatMessage::Json{{"message", caption}};
  return m;
}

BubbleInputs inputs(ChatMessage m) {
  BubbleInputs in;
  in.message = std::move(m);
  in.user = author("me");
  in.colorIndex = 3;
  return in;
}

// A bubble in a shown window, as the chat list holds it.
template <class Bubble>
struct Shown {
  explicit Shown(BubbleInputs in) {
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(520, 420);
    bubble = new Bubble(std::move(in), &window);
    bubble->setGeometry(0, 0, 520, bubble->heightForWidth(520));
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
  }
  QWidget window;
  QPointer<Bubble> bubble;
};

// ---- voice playback, one message at a time ----

class VoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    app::loadFonts();
    platform::MpvPlayer::defaultNullOutput() = true;
    const auto reply = world.call("GET", "files/voice.m4a");
    ASSERT_EQ(reply.status, 200);
    voice = reply.body;
    QDir().mkpath(AudioPlayerManagerDesktop::voiceNoteDir());
    world.del("requests");
  }
  void TearDown() override {
    AudioPlayerManagerDesktop::instance().clearAllPlayers();
    platform::MpvPlayer::defaultNullOutput() = false;
  }

  // A recording in the voice-note folder.
  QString recording(const QString& name) const {
    const QString path = AudioPlayerManagerDesktop::voiceNoteDir() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(voice);
    return path;
  }
  // A silent note of that many seconds, made with ffmpeg.
  QString silence(const QString& name, int seconds) const {
    const QString path = AudioPlayerManagerDesktop::voiceNoteDir() + QLatin1Char('/') + name;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("anullsrc=r=8000:cl=mono"), QStringLiteral("-t"), QString::number(seconds),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("8k"),
                  QStringLiteral("-y"), path});
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    EXPECT_EQ(ffmpeg.exitCode(), 0);
    return path;
  }
  int voiceGets() const {
    int n = 0;
    for (const auto& e : world.requests()) {
      const QJsonObject r = e.toObject();
      if (r.value("method").toString() == "GET" && r.value("path").toString().endsWith("voice.m4a")) ++n;
    }
    return n;
  }
  QString remoteUrl(const QString& name = QStringLiteral("voice.m4a")) const {
    return world.files().toString() + name;
  }

  testsupport::DevServerWorld world;
  app::testing::MediaFolders folders;
  QByteArray voice;
};

TEST_F(VoiceTest, DurationsReadAsMinutesAndSeconds) {
  const struct {
    std::optional<std::int64_t> ms;
    const char* text;
  } cases[] = {{std::nullopt, "00:00"}, {0, "00:00"},        {59000, "00:59"},
               {75000, "01:15"},        {3725000, "02:05"}, {999, "00:00"}};
  for (const auto& c : cases) EXPECT_EQ(AudioMessageDesktop::formatDuration(c.ms), QString::fromLatin1(c.text));
}

TEST_F(VoiceTest, StartingAnotherMessagePausesTheFirstAndOnlyOnePlays) {
  Shown<AudioMessageDesktop> a(inputs(message(ChatMessageKind::audio, "A", recording("a.m4a").toStdString(), true)));
  Shown<AudioMessageDesktop> b(inputs(message(ChatMessageKind::audio, "B", recording("b.m4a").toStdString(), false)));
  auto& manager = AudioPlayerManagerDesktop::instance();
  EXPECT_EQ(a.bubble->stage(), AudioMessageDesktop::Stage::idle);
  EXPECT_EQ(a.bubble->timeText(), QStringLiteral("00:00"));
  EXPECT_EQ(a.bubble->sliderValue(), 0);
  EXPECT_EQ(a.bubble->wave()->iconName(), QStringLiteral("play"));

  a.bubble->playPause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.bubble->playing() && a.bubble->position().value_or(0) > 1200; }, 10000));
  EXPECT_EQ(a.bubble->wave()->iconName(), QStringLiteral("pause"));
  EXPECT_TRUE(a.bubble->wave()->animationRunning());

  b.bubble->playPause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !a.bubble->playing() && b.bubble->playing(); }, 10000));
  EXPECT_EQ(manager.heldIds(), QStringList{QStringLiteral("B")});
  EXPECT_EQ(a.bubble->wave()->iconName(), QStringLiteral("play"));
  EXPECT_FALSE(a.bubble->wave()->animationRunning());
  EXPECT_TRUE(a.bubble->timeText().endsWith(QStringLiteral(" / 00:00"))) << a.bubble->timeText().toStdString();
  EXPECT_NE(a.bubble->timeText(), QStringLiteral("00:00 / 00:00"));
  // The forgotten player is gone once its pause was reported.
  EXPECT_TRUE(QTest::qWaitFor([&] { return manager.liveCount() == 1; }, 5000));

  // A tap on A pauses B and plays A from the beginning.
  a.bubble->playPause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.bubble->playing() && !b.bubble->playing(); }, 10000));
  EXPECT_EQ(manager.heldIds(), QStringList{QStringLiteral("A")});
  EXPECT_LT(manager.playerOf(QStringLiteral("A"))->position(), 1.0);

  // At the end: 00:00 and the slider at the start; the next tap plays from the beginning.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !a.bubble->playing() && a.bubble->position() == 0; }, 10000));
  EXPECT_EQ(a.bubble->timeText(), QStringLiteral("00:00"));
  EXPECT_EQ(a.bubble->sliderValue(), 0);
  EXPECT_TRUE(manager.heldIds().isEmpty());
}

TEST_F(VoiceTest, ATapOnThePlayingMessagePausesItAndTheNextResumesThere) {
  Shown<AudioMessageDesktop> a(inputs(message(ChatMessageKind::audio, "A", recording("a.m4a").toStdString(), true)));
  a.bubble->playPause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.bubble->position().value_or(0) > 500; }, 10000));
  a.bubble->playPause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !a.bubble->playing(); }, 5000));
  const std::int64_t held = *a.bubble->position();
  EXPECT_EQ(a.bubble->stage(), AudioMessageDesktop::Stage::paused);
  a.bubble->playPause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.bubble->playing(); }, 5000));
  EXPECT_GE(*a.bubble->position(), held - 100);
}

TEST_F(VoiceTest, ClosingTheListStopsPlayback) {
  auto a = std::make_unique<Shown<AudioMessageDesktop>>(
      inputs(message(ChatMessageKind::audio, "A", recording("a.m4a").toStdString(), true)));
  a->bubble->playPause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return a->bubble->playing(); }, 10000));
  QPointer<platform::MpvPlayer> player = AudioPlayerManagerDesktop::instance().playerOf(QStringLiteral("A"));
  a.reset();
  EXPECT_EQ(AudioPlayerManagerDesktop::instance().liveCount(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return player.isNull(); }, 5000));
}

TEST_F(VoiceTest, PositionOverTotalAndATapOnTheBarSeeks) {
  const QString longNote = silence(QStringLiteral("long.m4a"), 75);
  Shown<AudioMessageDesktop> a(inputs(message(ChatMessageKind::audio, "L", longNote.toStdString(), true)));
  a.bubble->playPause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.bubble->duration().value_or(0) > 0 && a.bubble->playing(); }, 10000));
  a.bubble->seekTo(10.0 / 75.0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return a.bubble->timeText() == QStringLiteral("00:10 / 01:15"); }, 5000))
      << a.bubble->timeText().toStdString();

  Shown<AudioMessageDesktop> s(inputs(message(ChatMessageKind::audio, "S", recording("s.m4a").toStdString(), true)));
  QSignalSpy seeks(s.bubble.data(), &AudioMessageDesktop::seekRequested);
  auto* slider = s.bubble->findChild<app::VoiceSlider*>();
  ASSERT_TRUE(slider);
  // Before playback the manager holds no player: a tap does nothing.
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
  EXPECT_TRUE(seeks.isEmpty());
  s.bubble->playPause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.bubble->duration().value_or(0) > 0; }, 10000));
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, slider->height() / 2));
  ASSERT_EQ(seeks.size(), 1);
  EXPECT_NEAR(seeks.at(0).at(0).value<std::int64_t>(), 1500, 40);
}

TEST_F(VoiceTest, ARemoteNoteDownloadsOnceBehindTheRingAndPlaysFromTheCache) {
  std::vector<ChatMessage> updated;
  BubbleInputs in = inputs(message(ChatMessageKind::audio, "R", remoteUrl().toStdString(), false));
  in.onMessageUpdated = [&](const ChatMessage& m) { updated.push_back(m); };
  {
    Shown<AudioMessageDesktop> r(in);
    EXPECT_EQ(r.bubble->stage(), AudioMessageDesktop::Stage::downloading);
    EXPECT_TRUE(r.bubble->ring());
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.bubble->stage() == AudioMessageDesktop::Stage::idle; }, 10000));
    EXPECT_FALSE(r.bubble->ring());
    EXPECT_EQ(r.bubble->downloadTotal(), voice.size());
    EXPECT_EQ(r.bubble->downloadProgress(), voice.size());
    const QString cached = AudioMessageDesktop::cachePathOf(remoteUrl());
    EXPECT_EQ(r.bubble->localPath(), cached);
    EXPECT_TRUE(cached.startsWith(folders.path("data") + QStringLiteral("/cache/voice/")));
    EXPECT_EQ(QFileInfo(cached).fileName(), app::FileUtil::copyName(remoteUrl()));
    ASSERT_EQ(updated.size(), 1u);
    EXPECT_EQ(updated[0].address, cached.toStdString());
    r.bubble->playPause();
    EXPECT_TRUE(QTest::qWaitFor([&] { return r.bubble->playing(); }, 10000));
  }
  {
    Shown<AudioMessageDesktop> again(in);
    EXPECT_EQ(again.bubble->stage(), AudioMessageDesktop::Stage::idle);
  }
  EXPECT_EQ(voiceGets(), 1);

  // Another address whose file is already in the cache makes no request either.
  const QString other = remoteUrl(QStringLiteral("other/voice.m4a"));
  QFile cached(AudioMessageDesktop::cachePathOf(other));
  ASSERT_TRUE(cached.open(QIODevice::WriteOnly));
  cached.write(voice);
  cached.close();
  Shown<AudioMessageDesktop> known(inputs(message(ChatMessageKind::audio, "K", other.toStdString(), false)));
  EXPECT_EQ(known.bubble->stage(), AudioMessageDesktop::Stage::idle);
  EXPECT_EQ(voiceGets(), 1);
}

TEST_F(VoiceTest, TheRingFillsWithTheBytesReceived) {
  world.post("media/blobs", QJsonObject{{"name", "drip.m4a"}, {"size", 400}});
  world.post("faults", QJsonObject{{"path", "files/drip.m4a"}, {"drip", 5}});
  Shown<AudioMessageDesktop> r(inputs(message(ChatMessageKind::audio, "D", remoteUrl("drip.m4a").toStdString(), false)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return r.bubble->downloadProgress() > 0; }, 10000));
  ASSERT_EQ(r.bubble->stage(), AudioMessageDesktop::Stage::downloading);
  ASSERT_TRUE(r.bubble->ring());
  EXPECT_EQ(r.bubble->ring()->maxValue(), 400);
  EXPECT_EQ(r.bubble->ring()->value(), r.bubble->downloadProgress());
  EXPECT_LT(r.bubble->downloadProgress(), 400);
  EXPECT_FALSE(r.bubble->findChild<QWidget*>(QStringLiteral("voiceDownload"))->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return r.bubble->stage() == AudioMessageDesktop::Stage::idle; }, 10000));
  EXPECT_TRUE(r.bubble->findChild<QWidget*>(QStringLiteral("voicePlay"))->isVisible());
}

TEST_F(VoiceTest, AFailedDownloadBringsTheCloudBackAndATapRetries) {
  world.post("faults", QJsonObject{{"path", "files/voice.m4a"}, {"method", "GET"}, {"status", 500}, {"times", 1}});
  Shown<AudioMessageDesktop> r(inputs(message(ChatMessageKind::audio, "F", remoteUrl().toStdString(), false)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return r.bubble->stage() == AudioMessageDesktop::Stage::remote; }, 10000));
  EXPECT_FALSE(QFileInfo::exists(AudioMessageDesktop::cachePathOf(remoteUrl())));
  auto* cloud = r.bubble->findChild<QWidget*>(QStringLiteral("voiceDownload"));
  ASSERT_TRUE(cloud && cloud->isVisible());
  QTest::mouseClick(cloud, Qt::LeftButton, {}, QPoint(22, 22));
  EXPECT_EQ(r.bubble->stage(), AudioMessageDesktop::Stage::downloading);
  ASSERT_TRUE(QTest::qWaitFor([&] { return r.bubble->stage() == AudioMessageDesktop::Stage::idle; }, 10000));

  // A transfer broken halfway is no voice file: the cloud comes back, and a tap finishes it.
  const QString other = remoteUrl(QStringLiteral("voice.m4a?copy=2"));
  world.post("faults", QJsonObject{{"path", "files/voice.m4a"}, {"method", "GET"}, {"cutAfter", 3000}, {"times", 1}});
  Shown<AudioMessageDesktop> cut(inputs(message(ChatMessageKind::audio, "C", other.toStdString(), false)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return cut.bubble->stage() == AudioMessageDesktop::Stage::remote; }, 10000));
  EXPECT_FALSE(QFileInfo::exists(AudioMessageDesktop::cachePathOf(other)));
  cut.bubble->downloadSourceIfNeeded();
  ASSERT_TRUE(QTest::qWaitFor([&] { return cut.bubble->stage() == AudioMessageDesktop::Stage::idle; }, 10000));
  QFile whole(AudioMessageDesktop::cachePathOf(other));
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  EXPECT_EQ(whole.readAll(), voice);

  // A local note outside the voice folders stays idle when tapped; so does an address that is
  // not a web address.
  Shown<AudioMessageDesktop> outside(inputs(message(ChatMessageKind::audio, "O", "/etc/hostname", true)));
  outside.bubble->playPause();
  EXPECT_TRUE(AudioPlayerManagerDesktop::instance().heldIds().isEmpty());
  EXPECT_EQ(outside.bubble->stage(), AudioMessageDesktop::Stage::idle);
  Shown<AudioMessageDesktop> odd(inputs(message(ChatMessageKind::audio, "X", "httpx://a/b.m4a", true)));
  EXPECT_EQ(odd.bubble->stage(), AudioMessageDesktop::Stage::remote);
}

// ---- menus, swipes and the host's menu, for the three kinds ----

class BubbleActionsTest : public repotest::SignedInRepository {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInRepository::SetUp());
    app::loadFonts();
    bloc = app::makeBloc<app::FileNoteBloc>(*app);
  }
  void TearDown() override {
    bloc.reset();
    AudioPlayerManagerDesktop::instance().clearAllPlayers();
    SignedInRepository::TearDown();
  }
  std::unique_ptr<app::MessageBubble> make(ChatMessageKind kind, bool mine, const std::string& caption,
                                           bool withBloc = true, bool interactive = true) {
    BubbleInputs in = inputs(message(kind, "m1", kind == ChatMessageKind::audio ? "/x/a.m4a" : "", mine, caption));
    if (withBloc) in.noteActions = bloc->chatActions();
    in.interactive = interactive;
    return std::unique_ptr<app::MessageBubble>(app::createMessageBubble(std::move(in)));
  }

  app::testing::MediaFolders folders;
  app::BlocPtr<app::FileNoteBloc> bloc;
};

TEST_F(BubbleActionsTest, MenuEntriesByAuthorCaptionAndHost) {
  const QString reply = QStringLiteral("پاسخ به"), copy = QStringLiteral("کپی"), edit = QStringLiteral("ویرایش"),
                del = QStringLiteral("حذف");
  const struct {
    bool mine;
    const char* caption;
    bool withBloc;
    bool interactive;
    QStringList entries;
  } cases[] = {
      {false, "", true, true, {reply}},
      {false, "متن", true, true, {reply, copy}},
      {true, "", true, true, {reply, edit, del}},
      {true, "متن", true, true, {reply, copy, edit, del}},
      {true, "متن", true, false, {}},
      // A channel conversation: no receiver for reply, edit and delete.
      {true, "متن", false, true, {copy}},
      {true, "", false, true, {}},
  };
  for (const ChatMessageKind kind : {ChatMessageKind::audio, ChatMessageKind::image, ChatMessageKind::video}) {
    for (const auto& c : cases) {
      auto bubble = make(kind, c.mine, c.caption, c.withBloc, c.interactive);
      ASSERT_TRUE(bubble);
      EXPECT_EQ(bubble->menuEntries(), c.entries) << int(kind) << " mine " << c.mine << " caption " << c.caption;
    }
  }
}

TEST_F(BubbleActionsTest, MenuActionsReachTheStateHolder) {
  for (const ChatMessageKind kind : {ChatMessageKind::audio, ChatMessageKind::image, ChatMessageKind::video}) {
    auto bubble = make(kind, true, "عنوان");
    bubble->resize(480, bubble->sizeHint().height());
    bubble->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bubble.get()));
    // A right click beside the medium opens the menu.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), bubble->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(bubble.get(), &click);
    QMenu* menu = bubble->openMenu();
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction* a : menu->actions()) texts << a->text();
    EXPECT_EQ(texts, bubble->menuEntries());
    menu->actions().at(0)->trigger();
    ASSERT_TRUE(bloc->state().repliedMessage);
    EXPECT_EQ(bloc->state().repliedMessage->id, "m1");
    menu->close();

    bubble->showCustomMenu(bubble->mapToGlobal(QPoint(2, 2)));
    bubble->openMenu()->actions().at(2)->trigger();  // edit
    ASSERT_TRUE(bloc->state().selectedMessage);
    EXPECT_EQ(bloc->state().selectedMessage->kind, kind);
    EXPECT_EQ(bloc->state().inputController->text, QStringLiteral("عنوان"));
    bubble->openMenu()->close();

    bubble->showCustomMenu(bubble->mapToGlobal(QPoint(2, 2)));
    bubble->openMenu()->actions().at(1)->trigger();  // copy
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("عنوان"));
  }
}

TEST_F(BubbleActionsTest, DeleteAsksFirstAndThenRemovesTheNote) {
  QWidget window;
  window.resize(600, 500);
  auto* bubble = app::createMessageBubble(
      [&] {
        BubbleInputs in = inputs(message(ChatMessageKind::image, "5f00000000000000000000aa", "", true));
        in.noteActions = bloc->chatActions();
        return in;
      }(),
      &window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QSignalSpy removed(bubble, &app::MessageBubble::removeRequested);
  clearRequests();
  auto route = bubble->showDeleteDialog();
  ASSERT_TRUE(route);
  auto* sheet = window.findChild<QWidget*>(app::ConfirmBottomSheet::sheetName);
  ASSERT_TRUE(sheet);
  QStringList texts;
  for (auto* l : sheet->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(app::MessageBubble::deleteTitle()));
  EXPECT_TRUE(texts.contains(app::MessageBubble::deleteMessage()));
  EXPECT_TRUE(removed.isEmpty());
  auto* confirm = window.findChild<QWidget*>(app::ConfirmBottomSheet::confirmName);
  ASSERT_TRUE(confirm);
  QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !removed.isEmpty(); }, 5000));
  EXPECT_EQ(removed.at(0).at(0).toString(), QStringLiteral("5f00000000000000000000aa"));
  // The state holder asked the server to remove that note.
  EXPECT_TRUE(repotest::waitFor([&] {
    for (const auto& r : requests())
      if (r.value("method", "") == "DELETE" && r.dump().find("5f00000000000000000000aa") != std::string::npos) return true;
    return false;
  }));
}

TEST_F(BubbleActionsTest, SwipesPrepareAReplyOrAnEdit) {
  const struct {
    bool mine;
    int dx;
    bool interactive;
    bool withBloc;
    const char* result;  // "reply", "edit" or "none"
  } cases[] = {
      {false, -120, true, true, "reply"}, {true, -120, true, true, "reply"}, {true, 120, true, true, "edit"},
      {false, 120, true, true, "none"},   {true, 120, false, true, "none"},  {false, -120, false, true, "none"},
      {true, -120, true, false, "none"},  {true, 10, true, true, "none"},
  };
  for (const auto& c : cases) {
    for (const ChatMessageKind kind : {ChatMessageKind::audio, ChatMessageKind::image, ChatMessageKind::video}) {
      auto bubble = make(kind, c.mine, "", c.withBloc, c.interactive);
      bubble->resize(480, bubble->sizeHint().height());
      bubble->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(bubble.get()));
      QSignalSpy replies(bubble.get(), &app::MessageBubble::replyRequested);
      QSignalSpy edits(bubble.get(), &app::MessageBubble::editRequested);
      // On the row beside the card.
      const QPoint from(bubble->width() / 2, 2);
      QTest::mousePress(bubble.get(), Qt::LeftButton, {}, from);
      QTest::mouseMove(bubble.get(), from + QPoint(c.dx / 2, 0), 20);
      QTest::mouseRelease(bubble.get(), Qt::LeftButton, {}, from + QPoint(c.dx, 0), 20);
      const std::string got = !replies.isEmpty() ? "reply" : !edits.isEmpty() ? "edit" : "none";
      EXPECT_EQ(got, c.result) << int(kind) << " mine " << c.mine << " dx " << c.dx << " interactive "
                               << c.interactive << " bloc " << c.withBloc;
      EXPECT_EQ(replies.size() + edits.size(), got == "none" ? 0 : 1);
    }
  }
}

// ---- looks and pictures ----

class BubbleLookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    app::loadFonts();
    app::FColors::setColors();
    world.del("requests");
  }
  void TearDown() override {
    app::FColors::nightMode = false;
    app::FColors::setColors();
    AudioPlayerManagerDesktop::instance().clearAllPlayers();
  }
  QString file(const QString& name) const { return world.files().toString() + name; }
  int gets(const QString& name) const {
    int n = 0;
    for (const auto& e : world.requests()) {
      const QJsonObject r = e.toObject();
      if (r.value("method").toString() == "GET" && r.value("path").toString().endsWith(name)) ++n;
    }
    return n;
  }

  testsupport::DevServerWorld world;
  app::testing::MediaFolders folders;
};

TEST_F(BubbleLookTest, ColoursFollowTheSideAndTheMode) {
  const QColor C = app::Utility::getNoteColor(3);
  const auto day = app::BubbleColors::of(3, true, false);
  EXPECT_EQ(day.backColor, app::Utility::lightenColor(C, 0.5));
  EXPECT_EQ(day.backColorReplied, app::Utility::lightenColor(C, 0.9));
  const auto otherDay = app::BubbleColors::of(3, false, false);
  EXPECT_EQ(otherDay.backColor, app::Utility::lightenColor(C, 1));
  const auto otherNight = app::BubbleColors::of(3, false, true);
  QColor expected = app::Utility::darkenColor(C, 0.8);
  expected.setAlphaF(0.8);
  EXPECT_EQ(otherNight.backColor, expected);
  EXPECT_EQ(otherNight.backColorReplied, app::Utility::darkenColor(C, 0.3));
  const auto night = app::BubbleColors::of(3, true, true);
  EXPECT_EQ(night.backColorReplied, app::Utility::darkenColor(night.backColor, 0.2));

  // A bubble recolours when its inputs change.
  ChatMessage m = message(ChatMessageKind::video, "v", file("clip.mp4").toStdString(), true);
  app::VideoMessage bubble(inputs(m));
  auto* card = static_cast<app::BubbleCard*>(bubble.card());
  EXPECT_EQ(card->color(), day.backColor);
  app::FColors::nightMode = true;
  app::FColors::setColors();
  bubble.setInputs(inputs(m));
  EXPECT_EQ(card->color(), app::BubbleColors::of(3, true, true).backColor);
  EXPECT_NE(card->color(), day.backColor);
}

// The time under a message reads on its bubble (4.5:1 as measured on the drawn bubble) whatever
// the conversation's colour, on the own and the other side, by day and by night: for a text, a
// picture with its caption and a message of a kind shown as plain text.
TEST_F(BubbleLookTest, TheTimeReadsOnEveryBubbleByDayAndNight) {
  for (const bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    for (int colour = 0; colour <= 10; ++colour)
      for (const bool mine : {true, false}) {
        QWidget host;
        host.setLayoutDirection(Qt::RightToLeft);
        host.setAutoFillBackground(true);
        QPalette ground = host.palette();
        ground.setColor(QPalette::Window, app::FColors::chatBg);
        host.setPalette(ground);
        host.resize(560, 420);
        app::ChatBubbleContext context;
        context.user = author("me");
        context.colorIndex = colour;
        ChatMessage said = message(ChatMessageKind::text, "t", "", mine);
        said.text = "فردا بازدید داریم.";
        auto* text = new app::TextMessage(said, false, context, &host);
        auto* plain = app::createChatBubble(message(ChatMessageKind::custom, "c", "", mine), false, context, &host);
        BubbleInputs in = inputs(message(ChatMessageKind::image, "i", "", mine, "نمای ساختمان"));
        in.colorIndex = colour;
        auto* picture = new app::ImageMessage(std::move(in), &host);
        ASSERT_TRUE(stackAndShow(host, {text, plain, picture}, 560));
        const QImage drawn = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
        int measured = 0;
        for (QLabel* time : host.findChildren<QLabel*>()) {
          const QString name = time->objectName();
          if (name != QLatin1String("chatTime") && name != QLatin1String("bubbleTimeText")) continue;
          ++measured;
          const QRect box(time->mapTo(&host, QPoint(0, 0)) * drawn.devicePixelRatio(),
                          time->size() * drawn.devicePixelRatio());
          const auto m = contrastcheck::measure(drawn, box);
          EXPECT_GE(m.contrast, 4.5) << (night ? "night" : "day") << ", colour " << colour
                                     << (mine ? ", own " : ", other's ") << name.toStdString() << ": "
                                     << m.ink.name().toStdString() << " on " << m.ground.name().toStdString();
        }
        EXPECT_EQ(measured, 3) << "a time under each of the three";
      }
  }
}

// An emoji in a message is drawn, in colour, beside its words, by day and by night, on the own
// and the other side: the bubble with it differs from the bubble of the words alone, and only it
// holds the emoji's yellow (a monochrome symbol face or an empty box has none). The bubbles are
// kept as shots.
TEST_F(BubbleLookTest, AnEmojiInAMessageIsDrawnInColour) {
  const auto yellow = [](const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.hsvSaturation() > 120 && c.value() > 150 && c.hsvHue() >= 35 && c.hsvHue() <= 55) ++n;
      }
    return n;
  };
  for (const bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    QWidget host;
    host.setLayoutDirection(Qt::RightToLeft);
    host.setAutoFillBackground(true);
    QPalette ground = host.palette();
    ground.setColor(QPalette::Window, app::FColors::chatBg);
    host.setPalette(ground);
    app::ChatBubbleContext context;
    context.user = author("me");
    context.colorIndex = 3;
    std::vector<app::TextMessage*> rows;
    for (const bool mine : {true, false})
      for (const char* said : {"عالی، ممنون 😀👍🏽", "عالی، ممنون"}) {
        ChatMessage m = message(ChatMessageKind::text, "t", "", mine);
        m.text = said;
        rows.push_back(new app::TextMessage(m, false, context, &host));
      }
    ASSERT_TRUE(stackAndShow(host, std::vector<QWidget*>(rows.begin(), rows.end()), 420));
    const QImage drawn = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
    EXPECT_TRUE(drawn.save(testshots::shotsDir() + (night ? QStringLiteral("/chat_emoji_night.png") : QStringLiteral("/chat_emoji_day.png"))));
    const auto of = [&](QWidget* row) { return drawn.copy(QRect(row->geometry().topLeft() * drawn.devicePixelRatio(), row->size() * drawn.devicePixelRatio())); };
    for (std::size_t i = 0; i < rows.size(); i += 2) {
      SCOPED_TRACE(std::string(night ? "night" : "day") + (i == 0 ? ", own" : ", other's"));
      const QImage with = of(rows[i]);
      const QImage without = of(rows[i + 1]);
      EXPECT_NE(with, without);
      EXPECT_GT(yellow(with), 40 + yellow(without));
    }
  }
}

TEST_F(BubbleLookTest, OwnMessagesStandRightAndTheirTimeRowStartsAtTheRight) {
  for (const bool mine : {true, false}) {
    Shown<app::ImageMessage> s(inputs(message(ChatMessageKind::image, "i", "", mine)));
    QWidget* card = s.bubble->card();
    if (mine) {
      EXPECT_EQ(card->geometry().right(), s.bubble->width() - 1);
    } else {
      EXPECT_EQ(card->geometry().left(), 0);
    }
    auto* time = s.bubble->findChild<QWidget*>(QStringLiteral("bubbleTime"));
    ASSERT_TRUE(time);
    EXPECT_EQ(time->layoutDirection(), mine ? Qt::RightToLeft : Qt::LeftToRight);
  }
}

TEST_F(BubbleLookTest, TimeAndViews) {
  ChatMessage seen = message(ChatMessageKind::image, "i", "", true);
  seen.metadata = ChatMessage::Json{{"seen", 1234567}};
  Shown<app::ImageMessage> a(inputs(seen));
  auto* count = a.bubble->findChild<QLabel*>(QStringLiteral("bubbleSeen"));
  ASSERT_TRUE(count);
  EXPECT_EQ(count->text(), QStringLiteral("1,234,567"));
  EXPECT_TRUE(a.bubble->findChild<QLabel*>(QStringLiteral("bubbleEye")));
  auto* time = a.bubble->findChild<QLabel*>(QStringLiteral("bubbleTimeText"));
  ASSERT_TRUE(time);
  EXPECT_EQ(time->text().size(), 5);
  EXPECT_EQ(time->text().at(2), QLatin1Char(':'));

  Shown<AudioMessageDesktop> b(inputs(message(ChatMessageKind::audio, "a", "/x/a.m4a", false)));
  EXPECT_FALSE(b.bubble->findChild<QLabel*>(QStringLiteral("bubbleSeen")));
  EXPECT_TRUE(b.bubble->findChild<QLabel*>(QStringLiteral("bubbleTimeText")));
}

TEST_F(BubbleLookTest, AQuoteShowsTheAnsweredMessageAndATapScrollsToIt) {
  auto replied = std::make_shared<ChatMessage>(message(ChatMessageKind::audio, "q1", "/x/q.m4a", false));
  const struct {
    ChatMessageKind repliedKind;
    const char* line;
  } cases[] = {{ChatMessageKind::audio, "یادداشت صوتی"}, {ChatMessageKind::image, "عکس خانه"}, {ChatMessageKind::text, "سلام"}};
  for (const auto& c : cases) {
    auto r = std::make_shared<ChatMessage>(message(c.repliedKind, "q1", "", false, "عکس خانه"));
    r->text = "سلام";
    ChatMessage m = message(ChatMessageKind::image, "i", "", true);
    m.repliedMessage = r;
    app::ChatScrollController key;
    BubbleInputs in = inputs(m);
    in.chatKey = &key;
    Shown<app::ImageMessage> s(in);
    auto* quote = s.bubble->findChild<QWidget*>(QStringLiteral("bubbleQuote"));
    ASSERT_TRUE(quote);
    auto* line = s.bubble->findChild<QLabel*>(QStringLiteral("quoteText"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QString::fromUtf8(c.line));
    EXPECT_EQ(s.bubble->findChild<QLabel*>(QStringLiteral("quoteName"))->text(), QStringLiteral("رضا"));
    QTest::mouseClick(quote, Qt::LeftButton, {}, quote->rect().center());
    ASSERT_TRUE(key.lastRequest());
    EXPECT_EQ(*key.lastRequest(), "q1");
  }
  // Without an answered message there is no quote.
  Shown<app::ImageMessage> plain(inputs(message(ChatMessageKind::image, "i", "", true)));
  EXPECT_FALSE(plain.bubble->findChild<QWidget*>(QStringLiteral("bubbleQuote")));
}

TEST_F(BubbleLookTest, ATapOnThePictureOpensTheViewerOnThatPictureAlone) {
  const QString picture = file("images/property_1.png");
  Shown<app::ImageMessage> s(inputs(message(ChatMessageKind::image, "i", picture.toStdString(), false)));
  app::MediaTile* tile = s.bubble->tile();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tile->picture()->status() == app::FNetworkImage::Status::completed; }, 10000));
  // Without a caption the bottom corners follow the card: another's message has its square
  // corner at the bottom left.
  EXPECT_EQ(tile->corners(), (std::array<qreal, 4>{10, 10, 21, 0}));
  QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
  ASSERT_TRUE(s.bubble->openedPreview());
  EXPECT_EQ(qobject_cast<app::MediaFullScreenPage*>(s.bubble->openedPreview())->urls(), QStringList{picture});
  EXPECT_EQ(qobject_cast<app::MediaFullScreenPage*>(s.bubble->openedPreview())->currentIndex(), 0);
  s.bubble->openedPreview()->close();

  Shown<app::ImageMessage> captioned(
      inputs(message(ChatMessageKind::image, "j", picture.toStdString(), true, "ببین https://example.org/a لطفا")));
  EXPECT_EQ(captioned.bubble->tile()->corners(), (std::array<qreal, 4>{10, 10, 0, 0}));
  auto* text = captioned.bubble->findChild<app::AutoLinkText*>();
  ASSERT_TRUE(text);
  EXPECT_EQ(text->spans().size(), 3);
  EXPECT_EQ(text->maxLines(), app::ImageMessage::captionLines);
  Shown<app::ImageMessage> own(inputs(message(ChatMessageKind::image, "k", picture.toStdString(), true)));
  EXPECT_EQ(own.bubble->tile()->corners(), (std::array<qreal, 4>{10, 10, 0, 21}));
}

TEST_F(BubbleLookTest, TheHostMenuRunsOnALongPressOrARightClickOnTheMediumEvenWhenNotInteractive) {
  for (const ChatMessageKind kind : {ChatMessageKind::image, ChatMessageKind::video}) {
    std::vector<std::string> asked;
    BubbleInputs in = inputs(message(kind, "h", "", false, "متن"));
    in.interactive = false;
    in.onMessageMenu = [&](QWidget* context, const ChatMessage& m) {
      EXPECT_TRUE(context);
      asked.push_back(m.id);
    };
    std::unique_ptr<app::MessageBubble> owner(app::createMessageBubble(in));
    auto* bubble = static_cast<app::ImageMessage*>(owner.get());
    bubble->resize(480, bubble->sizeHint().height());
    bubble->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bubble));
    app::MediaTile* tile = bubble->tile();
    QTest::mousePress(tile, Qt::LeftButton, {}, tile->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 1; }, 3000));
    QTest::mouseRelease(tile, Qt::LeftButton, {}, tile->rect().center());
    EXPECT_FALSE(bubble->openedPreview());  // a long press opens nothing
    QContextMenuEvent onTile(QContextMenuEvent::Mouse, tile->rect().center(), tile->mapToGlobal(tile->rect().center()));
    QApplication::sendEvent(tile, &onTile);
    EXPECT_EQ(asked.size(), 2u);
    // Beside the medium, not interactive: no menu and no host menu.
    QContextMenuEvent beside(QContextMenuEvent::Mouse, QPoint(2, 2), bubble->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(bubble, &beside);
    EXPECT_FALSE(bubble->openMenu());
    EXPECT_EQ(asked.size(), 2u);
  }
  // Interactive in a channel conversation: a right click anywhere runs the host's menu, voice too.
  std::vector<std::string> asked;
  BubbleInputs in = inputs(message(ChatMessageKind::audio, "v", "/x/a.m4a", true, "متن"));
  in.onMessageMenu = [&](QWidget*, const ChatMessage& m) { asked.push_back(m.id); };
  app::AudioMessageDesktop voice(in);
  EXPECT_FALSE(voice.showCustomMenu(QPoint(10, 10)));
  EXPECT_EQ(asked, std::vector<std::string>{"v"});
  // And a held press on it.
  voice.resize(400, voice.sizeHint().height());
  voice.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&voice));
  QTest::mousePress(&voice, Qt::LeftButton, {}, QPoint(3, 3));
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 2; }, 3000));
  QTest::mouseRelease(&voice, Qt::LeftButton, {}, QPoint(3, 3));
}

TEST_F(BubbleLookTest, AVideoIsABlackPanelFetchedOnlyByTheViewer) {
  const QString clip = file("clip.mp4");
  QStringList lines;
  for (int i = 1; i <= 30; ++i) lines << QStringLiteral("خط %1").arg(i);
  Shown<app::VideoMessage> s(inputs(message(ChatMessageKind::video, "v", clip.toStdString(), true, lines.join('\n').toStdString())));
  app::MediaTile* tile = s.bubble->tile();
  EXPECT_EQ(tile->sizeHint(), QSize(450, 200));
  EXPECT_EQ(tile->height(), 200);
  EXPECT_LE(tile->width(), 450);
  EXPECT_EQ(tile->corners(), (std::array<qreal, 4>{21, 21, 0, 0}));
  const QImage shot = tile->grab().toImage();
  EXPECT_EQ(shot.pixelColor(30, 100), QColor(Qt::black));
  auto* caption = s.bubble->findChild<app::AutoLinkText*>();
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->lineCount(), 30);
  EXPECT_EQ(caption->shownLines(), 20);
  EXPECT_EQ(gets(QStringLiteral("clip.mp4")), 0);
  platform::MpvPlayer::defaultNullOutput() = true;
  QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
  ASSERT_TRUE(s.bubble->openedPreview());
  EXPECT_EQ(qobject_cast<app::MediaFullScreenPage*>(s.bubble->openedPreview())->urls(), QStringList{clip});
  EXPECT_TRUE(QTest::qWaitFor([&] { return gets(QStringLiteral("clip.mp4")) > 0; }, 10000));
  s.bubble->openedPreview()->close();
  platform::MpvPlayer::defaultNullOutput() = false;
}

}  // namespace
