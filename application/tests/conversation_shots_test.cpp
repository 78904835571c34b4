// Renders the conversation pages day and night into <build>/application/widget-shots/: the list
// with and without badges, a conversation as its admin (input bar, edit strip, menu, delete
// sheet), as a plain member, and empty.

#include <QApplication>
#include <QDir>
#include <QTest>

#include "app/chat/chat_list_page.h"
#include "app/chat/message_list_page.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/util/utility_lookups.h"
#include "main_shelves_test_bed.h"
#include "repository/chat_repository.h"
#include "contrast_check.h"
#include "testsupport/paths.h"

#include <gtest/gtest.h>

namespace {

using app::FColors;
using repotest::Json;

// Both ids are looked up by query() in the chat list; the first also forms the message path whose
// answer is replaced for the empty conversation.
const std::string kAdminTalk = "5e0000000000000000008001";
const std::string kMemberTalk = "5e0000000000000000008002";

// The bool parameter is the night mode: it chooses the colours in SetUp() and the file suffix in
// path(), so one test body gives a day and a night picture.
class ConversationShots : public mainshelves::SignedInScreen, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // A fatal failure inside the base SetUp() returns from that function alone; the wrapper stops
    // here too, before code that needs the signed-in window.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    // The wallpaper and the pictures the program downloads with its assets.
    assets = app::UtilityLookups::assetsRoot();
    // The root is a static setting that outlives the test, so the previous value is kept in assets
    // and put back in TearDown().
    app::UtilityLookups::setAssetsRoot(QDir::cleanPath(QString::fromStdString(testsupport::standInAssetsDir())));
    FColors::nightMode = GetParam();
    FColors::setColors();
    QDir().mkpath(dir());
  }
  void TearDown() override {
    // The pages are children of the window and also held by unique_ptr. They go before the base
    // tears down, because a window deletes its remaining children and the pointers would then
    // delete them again.
    list.reset();
    page.reset();
    FColors::nightMode = false;
    FColors::setColors();
    app::UtilityLookups::setAssetsRoot(assets);
    SignedInScreen::TearDown();
  }
  static QString dir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots"); }
  // For "chat_list" with the parameter true this gives <dir>/chat_list_night.png, with false
  // chat_list_day.png.
  QString path(const QString& name) const {
    return dir() + QLatin1Char('/') + name + (GetParam() ? QStringLiteral("_night.png") : QStringLiteral("_day.png"));
  }
  // Grabs the whole window, so a menu or sheet above the page is in the picture, then checks the
  // contrast of the named time and seen labels. An ASSERT here ends this helper, not the calling
  // test.
  void save(const QString& name) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(400);
    ASSERT_TRUE(window->grab().toImage().save(path(name))) << path(name).toStdString();
    // The messages' times read on their bubbles.
    const auto illegible = contrastcheck::named(contrastcheck::illegibleTexts(contrastcheck::shownOnTop(window.get())),
                                                {QStringLiteral("chatTime"), QStringLiteral("chatSeen"), QStringLiteral("bubbleTimeText"), QStringLiteral("bubbleSeen")});
    EXPECT_TRUE(illegible.empty()) << name.toStdString() << contrastcheck::describe(illegible);
  }
  // Returns the conversation as the JSON text openTalk() hands to the page. A load without a value
  // counts as an empty list, so it ends in the same recorded failure as an unknown id, with an
  // empty string.
  std::string query(const std::string& id) {
    for (const api::ChatModel& c : repotest::await(app->chatRepository().getChatList()).value_or(std::vector<api::ChatModel>()))
      if (c.serverId == id) return c.toJson().dump();
    ADD_FAILURE() << id;
    return {};
  }
  // The returned reference lasts until page is reset or the next openTalk() replaces it.
  app::MessageListPage& openTalk(const std::string& json) {
    window->resize(900, 700);
    page = std::make_unique<app::MessageListPage>(*app, QString::fromStdString(json), window.get());
    page->setGeometry(0, 0, 900, 700);
    page->show();
    // Zero running handlers would also be true before the opening has begun, so the input
    // controller must exist as well.
    EXPECT_TRUE(repotest::waitFor([&] { return page->bloc().runningHandlers() == 0 && page->bloc().state().inputController; }));
    return *page;
  }

  std::unique_ptr<app::ChatListPage> list;
  std::unique_ptr<app::MessageListPage> page;
  QString assets;
};

TEST_P(ConversationShots, TheListWithAndWithoutBadges) {
  Json chats = Json::array();
  for (const auto& [id, count, name, last] :
       std::vector<std::tuple<const char*, int, const char*, const char*>>{
           {"a", 12, "کانال آژانس املاک کیانی", "قیمت های جدید منطقه یک در گروه گذاشته شد."},
           {"b", 0, "سارا محمدی", "چشم."},
           {"c", 3, "علی رضایی", "مالک فایل ونک قیمت را کم کرد و گفت تا آخر هفته منتظر خریدار جدی می ماند."}}) {
    chats.push_back(Json{{"_id", id}, {"members_count", 2}, {"count", count}, {"admins", Json::array()},
                         {"last_message", Json{{"_id", std::string(id) + "m"}, {"type", 1}, {"message", last},
                                               {"create", 1718000000000}}},
                         {"image", nullptr}, {"name", name}});
  }
  // A conversation with nothing but an id and a name, so the list also has to draw an entry
  // without count, image or last message.
  chats.push_back(Json{{"_id", "d"}, {"name", "گفتگوی تازه"}});
  // The answer is queued before the page is built, since the page asks for the list while it
  // opens.
  answerOnce("GET", "conversation", chats);
  window->resize(1000, 600);
  list = std::make_unique<app::ChatListPage>(*app, window.get());
  list->setGeometry(0, 0, 1000, 600);
  list->show();
  ASSERT_TRUE(repotest::waitFor([&] { return list->items().size() == 4; }));
  save(QStringLiteral("chat_list"));
}

TEST_P(ConversationShots, AsAdminWithTheEditStripMenuAndDeleteSheet) {
  app::MessageListPage& p = openTalk(query(kAdminTalk));
  // A copy, so the message stays usable when later events replace the state it came from.
  const app::ChatMessage text = p.bloc().state().messages[1];
  p.bloc().add(app::MessageListPrepareEditEvent{text});
  ASSERT_TRUE(repotest::waitFor([&] { return p.bloc().state().selectedMessage.has_value(); }));
  save(QStringLiteral("message_list_admin"));

  QPointer<app::ModalRoute> menu = p.messageContext(&p, text);
  ASSERT_FALSE(menu.isNull());
  save(QStringLiteral("message_list_admin_menu"));
  menu->pop();
  // A popped route may be deleted or just hidden; either way it must be off the window before the
  // sheet's picture is taken.
  ASSERT_TRUE(repotest::waitFor([&] { return menu.isNull() || !menu->isVisible(); }));

  QPointer<app::ModalRoute> sheet = p.deleteMessage(text);
  ASSERT_FALSE(sheet.isNull());
  save(QStringLiteral("message_list_delete_sheet"));
  sheet->pop();
}

TEST_P(ConversationShots, AsAPlainMemberAndEmpty) {
  Json chat = Json::parse(query(kMemberTalk));
  // The changed count and name go straight into the page's opening JSON; the server double keeps
  // its own values.
  chat["members_count"] = 1234;
  chat["name"] = "اطلاعیه های معاونت";
  openTalk(chat.dump());
  save(QStringLiteral("message_list_member"));
  // Drops the first page before the second is built. Otherwise both would be children of the
  // window for a while, as openTalk() builds the new page before it releases the old one.
  page.reset();
  answerOnce("GET", "conversation/message/" + kAdminTalk, Json::array());
  openTalk(query(kAdminTalk));
  save(QStringLiteral("message_list_empty"));
  // What the empty conversation says reads on its ground, by night as by day.
  auto* words = window->findChild<QWidget*>(QStringLiteral("chatEmptyText"));
  ASSERT_TRUE(words && words->isVisible());
  const auto illegible =
      contrastcheck::named(contrastcheck::illegibleTexts(contrastcheck::shownOnTop(window.get())), {QStringLiteral("chatEmptyText")});
  EXPECT_TRUE(illegible.empty()) << contrastcheck::describe(illegible);
}

// The name function gives test names ending in /Day for false and /Night for true instead of an
// index.
INSTANTIATE_TEST_SUITE_P(DayAndNight, ConversationShots, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Night" : "Day"; });

}  // namespace
