// Renders the chat view day and night into <build>/application/widget-shots/: a file's notes
// (date pills, author groups, a file card, a quote, the reply strip), recording active and
// locked, an empty channel conversation, and a conversation of two and a group, each message on
// its writer's side.

#include <QDir>
#include <QPlainTextEdit>
#include <QTest>

#include "app/chat/message_list_page.h"
#include "app/common/chat/chat_bubble_factory.h"
#include "app/common/chat/chat_input.h"
#include "app/common/chat/f_chat_view.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "chat_test_support.h"
#include "local_database/api/file_db_api.h"
#include "main_shelves_test_bed.h"
#include "repository/chat_repository.h"
#include "media_test_env.h"
#include "contrast_check.h"

#include <gtest/gtest.h>

namespace {

using app::ChatMessage;
using app::ChatMessageKind;
using app::FColors;
using chattest::author;
using chattest::text;

std::int64_t at(int day, int hour, int minute, int second = 0) {
  return QDateTime(QDate(2024, 6, day), QTime(hour, minute, second)).toMSecsSinceEpoch();
}

class ChatShots : public mainshelves::SignedInScreen, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    FColors::nightMode = GetParam();
    FColors::setColors();
    const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=1"), {},
                                  QByteArray::fromStdString(
                                      app->folvanDatabase().currentUser()->accessToken.value_or("")));
    ASSERT_EQ(reply.status, 200);
    const repotest::Json files = repotest::toJson(reply.json());
    for (const repotest::Json& record : files.at("data")) localdb::FileDbApi(app->folvanDatabase()).saveFile(record);
    platform::MicrophonePermission::install(&permission);
    QDir().mkpath(dir());
  }
  void TearDown() override {
    platform::MicrophonePermission::install(nullptr);
    FColors::nightMode = false;
    FColors::setColors();
    SignedInScreen::TearDown();
  }
  static QString dir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots"); }

  // The page under the view: the chat background, right to left.
  std::unique_ptr<QWidget> page(QSize size) {
    auto p = std::make_unique<QWidget>();
    p->setLayoutDirection(Qt::RightToLeft);
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, FColors::chatBg);
    p->setPalette(pal);
    p->resize(size);
    return p;
  }
  void save(QWidget& w, const QString& name) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(300);  // the strip has grown
    const QString file = dir() + QLatin1Char('/') + name + (GetParam() ? QStringLiteral("_night.png") : QStringLiteral("_day.png"));
    ASSERT_TRUE(w.grab().toImage().save(file)) << file.toStdString();
    // The messages' times and their writers' names read on their bubbles.
    const auto illegible = contrastcheck::named(contrastcheck::illegibleTexts(&w), {QStringLiteral("chatTime"), QStringLiteral("chatSeen"), QStringLiteral("bubbleTimeText"), QStringLiteral("bubbleSeen"), QStringLiteral("chatAuthorName"), QStringLiteral("chatInputField")});
    EXPECT_TRUE(illegible.empty()) << name.toStdString() << contrastcheck::describe(illegible);
  }

  app::FChatViewParams notes() {
    const app::ChatAuthor me = author(repotest::kManager, "مدیر", "آژانس");
    const app::ChatAuthor ali = author(repotest::kAgentAll, "علی", "کریمی");
    app::FChatViewParams p;
    p.user = me;
    p.showUserNames = true;
    p.showUserAvatars = true;
    p.interactive = true;
    p.colorIndex = 2;
    p.repository = app.get();
    p.inputController = std::make_shared<app::TextController>();
    std::vector<ChatMessage> oldestFirst;
    oldestFirst.push_back(text("1", ali, at(1, 23, 30), "سلام، مشتری فردا ساعت ۱۰ برای بازدید میاد."));
    oldestFirst.push_back(text("2", ali, at(1, 23, 31), "کلید پیش نگهبانه."));
    oldestFirst.push_back(text("3", me, at(2, 0, 10), "ممنون. این فایل هم مشابهشه: #1001#"));
    ChatMessage answer = text("4", ali, at(2, 9, 0), "باشه، هماهنگ می کنم.");
    answer.repliedMessage = std::make_shared<const ChatMessage>(oldestFirst[2]);
    answer.metadata = ChatMessage::Json{{"seen", 1234}};
    oldestFirst.push_back(answer);
    oldestFirst.push_back(chattest::media(ChatMessageKind::audio, "5", me, at(2, 9, 2), "", ""));
    oldestFirst.push_back(
        chattest::media(ChatMessageKind::image, "6", ali, at(2, 9, 5), "", "عکس آشپزخانه بعد از بازسازی"));
    oldestFirst.push_back(chattest::media(ChatMessageKind::video, "8", ali, at(2, 9, 5, 30), "", "فیلم بازدید"));
    ChatMessage lastWord = text("7", me, at(2, 9, 6), "عالیه 👍");
    lastWord.repliedMessage = std::make_shared<const ChatMessage>(oldestFirst[5]);
    oldestFirst.push_back(lastWord);
    p.messages.assign(oldestFirst.rbegin(), oldestFirst.rend());
    p.repliedMessage = oldestFirst[1];
    p.onPaletteTap = [] {};
    return p;
  }

  chattest::RecorderScope recorder;
  chattest::StandInPermission permission;
};

TEST_P(ChatShots, FileNotes) {
  auto p = page({720, 1350});
  auto* view = new app::FChatView(notes(), p.get());
  view->setGeometry(p->rect());
  // A note being typed reads as plainly as the notes sent.
  auto* field = view->findChild<QPlainTextEdit*>(QStringLiteral("chatInputField"));
  ASSERT_TRUE(field);
  field->setPlainText(QStringLiteral("مشتری ساعت ده می آید"));
  save(*p, QStringLiteral("chat_file_notes"));
  {
    // The field's box shows on its row, by night as by day (3:1 for its edge).
    const contrastcheck::Measure edge = contrastcheck::edgeAgainstGround(p.get(), field, 2);
    EXPECT_GE(edge.contrast, 3) << edge.ink.name().toStdString() << " on " << edge.ground.name().toStdString();
  }
  // The file card and the pills are there.
  EXPECT_NE(view->findChild<QWidget*>(QStringLiteral("chatFileCard")), nullptr);
  EXPECT_EQ(view->findChildren<app::ChatDateSeparator*>().size(), 2);
  // Voice, picture and video in their own bubbles.
  EXPECT_EQ(view->findChildren<app::ChatMediaBubble*>().size(), 3);
  EXPECT_TRUE(view->findChildren<app::ChatPlainBubble*>().isEmpty());
}

TEST_P(ChatShots, Recording) {
  auto p = page({720, 420});
  app::FChatViewParams params = notes();
  params.repliedMessage.reset();
  params.messages.resize(2);
  auto* view = new app::FChatView(params, p.get());
  view->setGeometry(p->rect());
  p->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p.get()));
  app::ChatInput* input = view->input();
  input->recordClock()->setManual(true);
  QWidget* mic = input->recordControl();
  chattest::mouse(mic, QEvent::MouseButtonPress, {27, 27});
  ASSERT_TRUE(repotest::waitFor([&] { return input->isRecording() && !input->recorderBusy(); }));
  for (int i = 0; i < 57; ++i) input->recordClock()->step();
  chattest::mouse(mic, QEvent::MouseMove, {27 - 40, 27 - 30});
  save(*p, QStringLiteral("chat_recording_active"));
  chattest::mouse(mic, QEvent::MouseMove, {27 - 95, 27 - 30});
  save(*p, QStringLiteral("chat_recording_armed"));
  chattest::mouse(mic, QEvent::MouseMove, {27, 27 - 130});
  ASSERT_TRUE(input->isLocked());
  chattest::mouse(mic, QEvent::MouseButtonRelease, {27, 27 - 130});
  for (int i = 0; i < 700; ++i) input->recordClock()->step();
  save(*p, QStringLiteral("chat_recording_locked"));
  input->stopRecording(false).detach();
  ASSERT_TRUE(repotest::waitFor([&] { return !input->recorderBusy(); }));
}

TEST_P(ChatShots, EmptyChannel) {
  auto p = page({600, 400});
  app::FChatViewParams params;
  params.emptyText = QStringLiteral("هیچ پیامی در کانال ارسال نشده است!");
  auto* view = new app::FChatView(params, p.get());
  view->setGeometry(p->rect());
  save(*p, QStringLiteral("chat_empty_channel"));
  // What the empty conversation says reads on its ground, by night as by day.
  const auto illegible = contrastcheck::named(contrastcheck::illegibleTexts(p.get()), {QStringLiteral("chatEmptyText")});
  EXPECT_TRUE(illegible.empty()) << contrastcheck::describe(illegible);
  EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("chatEmptyText"))->isVisible());
}

// Persian and Latin mixed in one word, a sentence ending in an address, and a word longer than
// any bubble, on both sides of a narrow conversation: each text whole inside its bubble.
TEST_P(ChatShots, MixedPersianAndLatin) {
  auto p = page({380, 640});
  const app::ChatAuthor me = author(repotest::kManager, "مدیر", "آژانس");
  const app::ChatAuthor ali = author(repotest::kAgentAll, "علی", "کریمی");
  app::FChatViewParams params;
  params.user = me;
  params.showUserNames = true;
  params.showUserAvatars = true;
  params.colorIndex = 2;
  std::vector<ChatMessage> oldestFirst = {
      text("1", ali, at(3, 9, 0), "سلامhello"),
      text("2", me, at(3, 9, 1), "helloسلام"),
      text("3", ali, at(3, 9, 4), "این آگهی را ببین https://example.com/listing/12345"),
      text("4", me, at(3, 9, 8), "آدرس: https://example.com/aVeryLongPathWithoutAnyPlaceToBreakIt"),
      text("5", ali, at(3, 9, 12), "سلامhelloworldسلامhelloworldسلامhelloworld"),
  };
  params.messages.assign(oldestFirst.rbegin(), oldestFirst.rend());
  auto* view = new app::FChatView(params, p.get());
  view->setGeometry(p->rect());
  save(*p, QStringLiteral("chat_mixed_directions"));
  for (auto* label : view->findChildren<app::ChatRunLabel*>()) {
    if (!label->isVisibleTo(p.get())) continue;
    EXPECT_TRUE(QRectF(label->rect()).contains(label->textRect())) << label->text().toStdString();
  }
}

// The manager's conversation with an agent as the page shows it, then the same as a group with a
// third writer: our messages at the right, the others' at the left under their names, the
// last of each run with its writer's picture.
TEST_P(ChatShots, ConversationsOfTwoAndOfAGroup) {
  const std::string talk = "5e0000000000000000008001";
  api::ChatModel chat;
  for (const api::ChatModel& c : repotest::await(app->chatRepository().getChatList()).value_or(std::vector<api::ChatModel>()))
    if (c.serverId == talk) chat = c;
  ASSERT_EQ(chat.serverId, talk);
  chat.name = "مشاور با همه دسترسی ها";
  // `namedMedia`: the voice and picture messages that open another writer's run and so carry
  // the writer's name, as a text there does.
  const auto shoot = [&](const api::ChatModel& shown, const QString& name, int namedMedia) {
    auto window = std::make_unique<QWidget>();
    window->resize(720, 640);
    auto* page = new app::MessageListPage(*app, QString::fromStdString(shown.toJson().dump()), window.get());
    page->setGeometry(window->rect());
    ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().runningHandlers() == 0 && page->bloc().state().inputController; }));
    save(*window, name);
    // Every bubble in view on its writer's side (one made on the way and hidden again is laid
    // out when it shows).
    int others = 0;
    for (auto* row : page->findChildren<app::ChatBubbleRow*>()) {
      if (!row->isVisibleTo(page)) continue;
      const int centre = row->card()->mapTo(page, row->card()->rect().center()).x();
      if (row->isMine()) {
        EXPECT_GT(centre, page->width() / 2) << row->message().id;
      } else {
        ++others;
        EXPECT_LT(centre, page->width() / 2) << row->message().id;
      }
    }
    EXPECT_GE(others, 2) << name.toStdString();
    int named = 0;
    for (auto* media : page->findChildren<app::ChatMediaBubble*>())
      if (auto* writer = media->findChild<QLabel*>(QStringLiteral("chatAuthorName"))) {
        ++named;
        EXPECT_EQ(writer->text().toStdString(), media->message().author.firstName + " " + media->message().author.lastName);
      }
    EXPECT_EQ(named, namedMedia) << name.toStdString();
  };
  shoot(chat, QStringLiteral("chat_conversation_two"), 0);

  const auto m = [](const char* id, const std::string& writer, const char* text, std::int64_t created) {
    return repotest::Json{{"_id", id}, {"user_ref", writer}, {"type", 1}, {"message", text}, {"create", created}};
  };
  // A voice note (2) or a picture (3) at a local address, which the bubble does not fetch.
  const auto media = [](const char* id, const std::string& writer, int type, const char* link, std::int64_t created) {
    return repotest::Json{{"_id", id},   {"user_ref", writer},          {"type", type},
                          {"message", ""}, {"media_links", {link}}, {"create", created}};
  };
  answerOnce("GET", "conversation/message/" + talk,
             repotest::Json::array({m("g1", repotest::kManager, "همکاران عزیز، جلسه هفتگی شنبه ساعت نه است.", at(3, 9, 0)),
                                    m("g2", repotest::kAgentAll, "چشم، حضور دارم.", at(3, 9, 5)),
                                    m("g3", repotest::kViceManager, "گزارش فروش ماه را هم می آورم.", at(3, 9, 6)),
                                    m("g4", repotest::kViceManager, "قیمت های منطقه یک هم آماده است.", at(3, 9, 7)),
                                    m("g5", repotest::kManager, "عالی، ممنون 👍", at(3, 9, 20)),
                                    media("g6", repotest::kAgentAll, 2, "voice-g6.m4a", at(3, 9, 25)),
                                    media("g7", repotest::kViceManager, 3, "kitchen-g7.png", at(3, 9, 30))}));
  api::ChatModel group = chat;
  group.name = "گروه آژانس";
  group.membersCount = 8;
  shoot(group, QStringLiteral("chat_conversation_group"), 2);
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, ChatShots, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Night" : "Day"; });

}  // namespace
