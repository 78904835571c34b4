// Renders the voice, picture and video bubbles, own and another's, with quotes and captions, and
// a voice note downloading and one playing, in day and night mode, right to left, into
// <build>/application/widget-shots/<name>_<mode>.png for review.

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "app/common/chat/bubbles/audio_player_manager_desktop.h"
#include "app/common/chat/bubbles/media_bubbles.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_network_image.h"
#include "media_test_env.h"
#include "platform/mpv_player.h"
#include "testsupport/dev_server_world.h"
#include "contrast_check.h"

#include <gtest/gtest.h>

namespace {

using app::ChatMessage;
using app::ChatMessageKind;
using app::FColors;

class ShotPage : public QWidget {
 public:
  ShotPage(int width, int height) {
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, FColors::chatBg);
    setPalette(pal);
    resize(width, height);
  }
};

class BubbleShots : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world.ok());
    app::loadFonts();
    folders.setFileHost(world.files());
    FColors::nightMode = GetParam();
    FColors::setColors();
    platform::MpvPlayer::defaultNullOutput() = true;
    QDir().mkpath(dir());
    const auto reply = world.call("GET", "files/voice.m4a");
    ASSERT_EQ(reply.status, 200);
    voice = reply.body;
    QDir().mkpath(app::AudioPlayerManagerDesktop::voiceNoteDir());
  }
  void TearDown() override {
    app::AudioPlayerManagerDesktop::instance().clearAllPlayers();
    platform::MpvPlayer::defaultNullOutput() = false;
    FColors::nightMode = false;
    FColors::setColors();
  }

  QString dir() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots"); }
  void save(QWidget& page, const QString& name) {
    const QImage image = page.grab().toImage();
    const QString file =
        dir() + QLatin1Char('/') + name + (GetParam() ? QStringLiteral("_night.png") : QStringLiteral("_day.png"));
    ASSERT_TRUE(image.save(file)) << file.toStdString();
    // The messages' times and view counts read on their bubbles.
    const auto illegible = contrastcheck::named(contrastcheck::illegibleTexts(&page), {QStringLiteral("chatTime"), QStringLiteral("chatSeen"), QStringLiteral("bubbleTimeText"), QStringLiteral("bubbleSeen")});
    EXPECT_TRUE(illegible.empty()) << name.toStdString() << contrastcheck::describe(illegible);
  }
  QString file(const QString& name) const { return world.files().toString() + name; }
  QString recording(const QString& name) const {
    const QString path = app::AudioPlayerManagerDesktop::voiceNoteDir() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(voice);
    return path;
  }

  static ChatMessage message(ChatMessageKind kind, const char* id, const QString& address, bool mine,
                             const char* caption = "", int seen = -1) {
    ChatMessage m;
    m.kind = kind;
    m.id = id;
    m.address = address.toStdString();
    m.author.id = mine ? "me" : "other";
    m.author.firstName = mine ? "سارا" : "رضا";
    m.created = 1700000000000;
    ChatMessage::Json meta = ChatMessage::Json::object();
    if (*caption) meta["message"] = caption;
    if (seen >= 0) meta["seen"] = seen;
    if (!meta.empty()) m.metadata = meta;
    return m;
  }
  static app::BubbleInputs inputs(ChatMessage m) {
    app::BubbleInputs in;
    in.message = std::move(m);
    in.user.id = "me";
    in.colorIndex = 3;
    in.prepareBySignals = true;
    return in;
  }
  static std::shared_ptr<const ChatMessage> quoted(ChatMessageKind kind, const QString& address) {
    auto q = std::make_shared<ChatMessage>(message(kind, "q", address, false, "نمای ساختمان از کوچه"));
    q->text = "قیمت نهایی را بفرستید";
    return q;
  }

  testsupport::DevServerWorld world;
  app::testing::MediaFolders folders;
  QByteArray voice;
};

TEST_P(BubbleShots, Voice) {
  world.post("media/blobs", QJsonObject{{"name", "drip.m4a"}, {"size", 400}});
  world.post("faults", QJsonObject{{"path", "files/drip.m4a"}, {"drip", 40}});
  ShotPage page(560, 760);
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(4);
  ChatMessage own = message(ChatMessageKind::audio, "v1", recording("own.m4a"), true,
                            "صدای جلسه با مالک، شماره 09123456789", 1520);
  own.repliedMessage = quoted(ChatMessageKind::text, {});
  column->addWidget(new app::AudioMessageDesktop(inputs(own)));
  ChatMessage other = message(ChatMessageKind::audio, "v2", recording("other.m4a"), false, "", 12);
  other.repliedMessage = quoted(ChatMessageKind::image, file("images/property_1.png"));
  auto* playing = new app::AudioMessageDesktop(inputs(other));
  column->addWidget(playing);
  auto* downloading = new app::AudioMessageDesktop(
      inputs(message(ChatMessageKind::audio, "v3", file("drip.m4a"), false, "در حال دریافت")));
  column->addWidget(downloading);
  column->addStretch(1);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  ASSERT_TRUE(QTest::qWaitFor([&] { return downloading->downloadProgress() > 120; }, 15000));
  ASSERT_EQ(downloading->stage(), app::AudioMessageDesktop::Stage::downloading);
  playing->playPause();
  ASSERT_TRUE(QTest::qWaitFor([&] { return playing->playing() && playing->position().value_or(0) > 1200; }, 10000));
  save(page, QStringLiteral("chat_voice_bubbles"));
}

TEST_P(BubbleShots, PicturesAndVideos) {
  ShotPage page(560, 1500);
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(4);
  const QString picture = file("images/property_1.png");
  ChatMessage ownPicture = message(ChatMessageKind::image, "i1", picture, true,
                                   "ببین https://example.org/a لطفا", 2048);
  ownPicture.repliedMessage = quoted(ChatMessageKind::audio, {});
  column->addWidget(new app::ImageMessage(inputs(ownPicture)));
  column->addWidget(new app::ImageMessage(inputs(message(ChatMessageKind::image, "i2", picture, false))));
  ChatMessage ownVideo = message(ChatMessageKind::video, "m1", file("clip.mp4"), true, "", 7);
  column->addWidget(new app::VideoMessage(inputs(ownVideo)));
  ChatMessage otherVideo =
      message(ChatMessageKind::video, "m2", file("clip.mp4"), false, "بازدید از واحد: a@b.org یا ۰۲۱-۸۸۸۸۱۲۳۴");
  otherVideo.repliedMessage = quoted(ChatMessageKind::video, {});
  column->addWidget(new app::VideoMessage(inputs(otherVideo)));
  column->addStretch(1);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  const auto tiles = page.findChildren<app::MediaTile*>();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (auto* t : tiles)
          if (t->picture() && t->picture()->status() != app::FNetworkImage::Status::completed) return false;
        return true;
      },
      10000));
  QTest::qWait(100);
  save(page, QStringLiteral("chat_media_bubbles"));
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, BubbleShots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Night") : std::string("Day"); });

}  // namespace
