// The conversation pages over a signed-in world of the server double: the list's entries, their
// badges and margins and the conversation they open; the conversation's header, who gets the
// input bar, and the admin's menu with its delete confirmation.

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QLabel>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include "contrast_check.h"
#include "widget_shots.h"
#include "app/common/values/f_colors.h"
#include "app/chat/chat_list_page.h"
#include "app/chat/message_list_page.h"
#include "app/common/chat/chat_bubble_factory.h"
#include "app/common/chat/chat_input.h"
#include "app/common/chat/f_chat_view.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/widget/load_state_view.h"
#include "app/common/widget/simple_menu_widget.h"
#include "calendar/date_util.h"
#include "main_shelves_test_bed.h"
#include "repository/chat_repository.h"
#include "testsupport/paths.h"

#include <gtest/gtest.h>

using app::ChatListPage;
using app::MessageListPage;
using repotest::Json;

namespace {

// The signed-in user administers this conversation and only reads the next.
const std::string kPageAdminTalk = "5e0000000000000000008001";
const std::string kPageMemberTalk = "5e0000000000000000008002";

// One entry of the server's conversation list. Without a count the key is left out altogether,
// which is a different case from 0; without a last message the key is there and null. The id is
// repeated in the name and in the last message's id, so entries can be told apart.
Json chatJson(const char* id, std::optional<int> count, bool withLast) {
  Json c{{"_id", id}, {"members_count", 3}};
  if (count) c["count"] = *count;
  c["admins"] = Json::array();
  c["last_message"] = withLast ? Json{{"_id", std::string(id) + "m"}, {"type", 1}, {"message", "آخرین پیام"},
                                      {"create", 1718000000000}}
                               : Json(nullptr);
  c["image"] = nullptr;
  c["name"] = std::string("گفتگو ") + id;
  return c;
}

// Fixture that holds at most one list page and one conversation page. Each page has its own bloc,
// and tests look at the state through it as well as at the widgets.
class ChatPagesTest : public mainshelves::SignedInScreen {
 protected:
  void TearDown() override {
    // The pages go before the base teardown, which owns what they were built on. The conversation
    // page has the window as its parent: if the window were destroyed first it would delete the
    // page, and the unique_ptr would delete it again.
    list.reset();
    page.reset();
    SignedInScreen::TearDown();
  }
  // Returns only once the list has an entry, so it cannot be used for an empty, held or failed
  // list; those tests build the page themselves.
  ChatListPage& openList(int width) {
    window->resize(width, 700);
    // Inside the router, whose pages it opens.
    list = std::make_unique<ChatListPage>(*app, router);
    list->setGeometry(0, 0, width, 700);
    list->show();
    EXPECT_TRUE(repotest::waitFor([&] { return list->bloc().runningHandlers() == 0 && !list->items().isEmpty(); }));
    // Lets pending layout and show events run, so that sizes and positions read by the test are
    // final.
    QApplication::processEvents();
    return *list;
  }
  // The conversation as the JSON text a page is opened with. An unknown id records a failure and
  // gives an empty string.
  std::string query(const std::string& id) {
    for (const api::ChatModel& c : repotest::await(app->chatRepository().getChatList()).value_or(std::vector<api::ChatModel>()))
      if (c.serverId == id) return c.toJson().dump();
    ADD_FAILURE() << id;
    return {};
  }
  MessageListPage& openTalk(const std::string& json, int width = 900) {
    window->resize(width, 700);
    // The assignment builds the new page before it destroys the old one. A test that opens one
    // conversation after another resets page in between if the two must not exist together.
    page = std::make_unique<MessageListPage>(*app, QString::fromStdString(json), window.get());
    page->setGeometry(0, 0, width, 700);
    page->show();
    // Waits for the controller and not for messages, so it also returns for an empty conversation
    // and for a load that failed.
    EXPECT_TRUE(repotest::waitFor([&] { return page->bloc().runningHandlers() == 0 && page->bloc().state().inputController; }));
    QApplication::processEvents();
    return *page;
  }
  // Titles in the order in which the rows were added, so a comparison checks the order of the menu
  // too.
  static QStringList menuTitles(app::ModalRoute* route) {
    QStringList out;
    for (auto* row : route->content()->findChildren<app::SimpleMenuWidget*>()) out << row->model().title;
    return out;
  }
  // Null when no row has this title.
  static app::SimpleMenuWidget* menuRow(app::ModalRoute* route, const QString& title) {
    for (auto* row : route->content()->findChildren<app::SimpleMenuWidget*>())
      if (row->model().title == title) return row;
    return nullptr;
  }

  std::unique_ptr<ChatListPage> list;
  std::unique_ptr<MessageListPage> page;
};

TEST_F(ChatPagesTest, EntriesShowTheirBadgeDateAndLastMessageAndKeepOneHeight) {
  // One entry for each case of the badge: a count of 3, no count at all, and 0.
  answerOnce("GET", "conversation",
             Json::array({chatJson("a", 3, true), chatJson("b", std::nullopt, true), chatJson("c", 0, false)}));
  ChatListPage& l = openList(900);
  const auto items = l.items();
  ASSERT_EQ(items.size(), 3);
  ASSERT_NE(items[0]->badge(), nullptr);
  EXPECT_EQ(items[0]->badge()->text(), QStringLiteral("3"));
  EXPECT_TRUE(items[0]->badge()->isVisible());
  EXPECT_EQ(items[0]->badge()->height(), 25);
  // Sampled in the middle but only 3 pixels below the top of a badge 25 high, so as to hit the
  // ground and not the digit.
  const QColor badgeGround = items[0]->badge()->grab().toImage().pixelColor(items[0]->badge()->width() / 2, 3);
  EXPECT_EQ(badgeGround, app::ChatListItem::badgeColor());
  // 4.5 to 1 is the least contrast WCAG AA allows for ordinary text; the digit is taken to be
  // white.
  EXPECT_GE(contrastcheck::ratio(badgeGround, Qt::white), 4.5);
  // Neither a missing count nor 0 makes a badge: there is no widget at all, not a hidden one.
  EXPECT_EQ(items[1]->badge(), nullptr);
  EXPECT_EQ(items[2]->badge(), nullptr);
  // The entries differ in everything that could stretch them: the first has badge, date and
  // message, the second no badge, the third none of the three.
  EXPECT_EQ(items[0]->height(), items[1]->height());
  EXPECT_EQ(items[1]->height(), items[2]->height());
  ASSERT_NE(items[1]->dateLabel(), nullptr);
  // Formatted by the same function the expected text comes from, so the check is that the right
  // time is shown and does not depend on the machine's time zone.
  EXPECT_EQ(items[1]->dateLabel()->text(), calendar::DateUtil::getDate(1718000000000));
  EXPECT_EQ(items[1]->lastMessageLabel()->fullText(), QStringLiteral("آخرین پیام"));
  EXPECT_EQ(items[2]->dateLabel(), nullptr);
  EXPECT_TRUE(items[2]->lastMessageLabel()->fullText().isEmpty());
}

// A new member has no conversation yet: the page says so once the server has answered, by day
// and by night, and says nothing while it waits.
TEST_F(ChatPagesTest, AMemberWithoutConversationsIsToldSo) {
  ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  for (const bool night : {false, true}) {
    // The mode and the colours are static and shared by the whole process. Both are set before the
    // page is built, and the old page is gone by then, so a page never sees the change.
    app::FColors::nightMode = night;
    app::FColors::setColors();
    // Serves one request only, so each round sets it again. Without it the double would answer
    // with the world's two conversations.
    answerOnce("GET", "conversation", Json::array());
    window->resize(900, 500);
    list = std::make_unique<ChatListPage>(*app, router);
    list->setGeometry(0, 0, 900, 500);
    list->show();
    // No events have been processed since the page was made, so the server's answer cannot have
    // been taken in yet.
    EXPECT_FALSE(list->emptyLabel()->isVisible()) << "nothing said before the answer";
    // There will be no entry to wait for, so the state's loaded flag tells that the answer has
    // come.
    ASSERT_TRUE(repotest::waitFor([&] { return list->bloc().runningHandlers() == 0 && list->bloc().state().loaded; }));
    QApplication::processEvents();
    EXPECT_TRUE(list->items().isEmpty());
    EXPECT_TRUE(list->emptyLabel()->isVisible());
    EXPECT_EQ(list->emptyLabel()->text(), ChatListPage::emptyText());
    EXPECT_TRUE(list->grab().save(testshots::shotsDir() + QStringLiteral("/chat_list_empty_%1.png")
                                                            .arg(night ? QStringLiteral("night") : QStringLiteral("day"))));
    const auto illegible = contrastcheck::illegibleTexts(list.get());
    EXPECT_TRUE(illegible.empty()) << contrastcheck::describe(illegible);
    list.reset();
  }
  // Back to day, since the static colours would otherwise carry over into the tests that follow.
  app::FColors::nightMode = false;
  app::FColors::setColors();
  // With conversations, nothing of the sort.
  ChatListPage& l = openList(900);
  EXPECT_FALSE(l.emptyLabel()->isVisible());
}

// The conversations not had yet are not "none": while asked for the page says it is getting them;
// when they could not come it says so with "تلاش مجدد", which gets them. By day and by night.
TEST_F(ChatPagesTest, ConversationsNotHadSayWhyAndComeOnTryAgain) {
  ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  for (const bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    const QString mode = night ? QStringLiteral("night") : QStringLiteral("day");
    window->resize(900, 500);

    // The double keeps this request unanswered until faults/release is posted, which holds the
    // page in its loading state for as long as the checks need.
    fault({{"path", "conversation"}, {"method", "GET"}, {"hold", true}, {"times", 1}});
    list = std::make_unique<ChatListPage>(*app, router);
    list->setGeometry(0, 0, 900, 500);
    list->show();
    // The request has to be at the double before the page is looked at; only then is it surely
    // waiting for an answer.
    ASSERT_TRUE(repotest::waitFor([&] { return world.heldRequests() == 1; }));
    QApplication::processEvents();
    EXPECT_TRUE(list->loadState()->isVisible());
    EXPECT_FALSE(list->loadState()->failed());
    EXPECT_EQ(list->loadState()->text(), app::LoadStateView::loadingText());
    EXPECT_FALSE(list->emptyLabel()->isVisible()) << "not empty while it waits";
    EXPECT_TRUE(list->grab().save(testshots::shotsDir() + QStringLiteral("/chat_list_loading_%1.png").arg(mode)));
    world.post(QStringLiteral("faults/release"));
    ASSERT_TRUE(repotest::waitFor([&] { return !list->items().isEmpty(); }));
    EXPECT_FALSE(list->loadState()->isVisible());
    // The next fault is meant for a new page's first load, so this page goes first.
    list.reset();

    // Fails once only, so the click on the retry button below gets the real list.
    fault({{"path", "conversation"}, {"method", "GET"}, {"status", 500}, {"times", 1}});
    list = std::make_unique<ChatListPage>(*app, router);
    list->setGeometry(0, 0, 900, 500);
    list->show();
    // Waits for the failed status: there are no entries to wait for, and idle handlers alone would
    // not tell a failure from a list not yet asked for.
    ASSERT_TRUE(repotest::waitFor([&] {
      return list->bloc().runningHandlers() == 0 && list->bloc().state().status == app::ChatListStatus::failed;
    }));
    QApplication::processEvents();
    EXPECT_FALSE(list->emptyLabel()->isVisible()) << "a list that did not come is not an empty one";
    EXPECT_TRUE(list->loadState()->isVisible());
    EXPECT_EQ(list->loadState()->text(), ChatListPage::failedText());
    // Looked up by object name, so the test does not depend on the button's class or wording.
    auto* retry = list->loadState()->findChild<QWidget*>(QString::fromLatin1(app::LoadStateView::retryName));
    ASSERT_TRUE(retry);
    EXPECT_TRUE(retry->isVisible());
    EXPECT_TRUE(list->grab().save(testshots::shotsDir() + QStringLiteral("/chat_list_failed_%1.png").arg(mode)));
    const auto illegible = contrastcheck::illegibleTexts(list.get());
    EXPECT_TRUE(illegible.empty()) << contrastcheck::describe(illegible);
    QTest::mouseClick(retry, Qt::LeftButton);
    // Two is the number of conversations the double has for this user, so the retry brought the
    // whole list.
    ASSERT_TRUE(repotest::waitFor([&] { return list->items().size() == 2; }));
    EXPECT_FALSE(list->loadState()->isVisible());
    EXPECT_FALSE(list->emptyLabel()->isVisible());
    list.reset();
  }
  app::FColors::nightMode = false;
  app::FColors::setColors();
}

TEST_F(ChatPagesTest, TheListIsAtMost700WideAndATapOpensTheConversationWithItsJson) {
  // What is beyond 700 is split between the two sides: (900 - 700) / 2 = 100 and (1300 - 700) / 2
  // = 300. At 700 nothing is left over.
  for (const auto& [width, margin] : {std::pair{700, 0}, std::pair{900, 100}, std::pair{1300, 300}}) {
    SCOPED_TRACE(width);
    EXPECT_EQ(ChatListPage::sideMargin(width), margin);
  }
  ChatListPage& l = openList(900);
  app::ChatListItem* first = l.items().front();
  // Measured in the page's own coordinates, so the containers between page and entry do not
  // matter. The width below is the rest: 900 - 2 * 100 = 700.
  EXPECT_EQ(first->mapTo(&l, QPoint()).x(), 100);
  EXPECT_EQ(first->width(), 700);
  const api::ChatModel chat = first->chat();
  // Needed for the last check: only an entry with a last message shows whether that message
  // survives the way through the route.
  ASSERT_TRUE(chat.lastMessage) << "the world's first conversation has messages";
  QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
  ASSERT_EQ(pushed().size(), 1);
  EXPECT_TRUE(pushed().front().contains(QStringLiteral("message_list"))) << pushed().front().toStdString();
  const QUrlQuery q(QUrl(pushed().front()));
  // The route is a URL with the conversation as JSON in its query parameter. It is decoded and
  // parsed before comparing, so neither the percent-encoding nor the order of the keys matters.
  const Json sent = Json::parse(q.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded).toStdString());
  EXPECT_EQ(sent, chat.toJson());
  // The last message must travel as a nested object and not as a string that holds JSON.
  EXPECT_TRUE(sent.at("last_message").is_object());
}

TEST_F(ChatPagesTest, TheHeaderCountsTheMembers) {
  EXPECT_EQ(MessageListPage::membersText(1234), QStringLiteral("تعداد اعضاء 1,234"));
  // An unknown number and a negative one both leave the place after the label blank, with its
  // trailing space.
  EXPECT_EQ(MessageListPage::membersText(std::nullopt), QStringLiteral("تعداد اعضاء "));
  EXPECT_EQ(MessageListPage::membersText(-1), QStringLiteral("تعداد اعضاء "));
  Json chat = Json::parse(query(kPageAdminTalk));
  // Changed only in the JSON the page is opened with, so the header must take the number from
  // there and not from the server.
  chat["members_count"] = 1234;
  MessageListPage& p = openTalk(chat.dump());
  EXPECT_EQ(p.membersLabel()->text(), QStringLiteral("تعداد اعضاء 1,234"));
  EXPECT_EQ(p.nameLabel()->text().toStdString(), chat.at("name").is_string() ? chat.at("name").get<std::string>() : "");
}

TEST_F(ChatPagesTest, AnAdminGetsTheInputBarAndTheMenuAMemberNeither) {
  MessageListPage& member = openTalk(query(kPageMemberTalk));
  // Either way of having no input bar will do: none was made, or it is hidden.
  EXPECT_TRUE(!member.chatView()->input() || !member.chatView()->input()->isVisible());
  ASSERT_FALSE(member.bloc().state().messages.empty());
  // For a member the menu is not opened at all, and the call returns a null route. The ASSERT
  // above makes sure that there is a message to ask it for.
  EXPECT_TRUE(member.messageContext(&member, member.bloc().state().messages.front()).isNull());
  page.reset();

  MessageListPage& admin = openTalk(query(kPageAdminTalk));
  ASSERT_NE(admin.chatView()->input(), nullptr);
  EXPECT_TRUE(admin.chatView()->input()->isVisible());
  // A copy, because the message is used again after the state has changed. Index 1 of the three is
  // a text, so the menu's edit can be compared with its text.
  const app::ChatMessage text = admin.bloc().state().messages[1];
  ASSERT_EQ(text.kind, app::ChatMessageKind::text);
  // A QPointer, so that it turns null and does not dangle if the route is destroyed once a row has
  // been clicked.
  QPointer<app::ModalRoute> menu = admin.messageContext(&admin, text);
  ASSERT_FALSE(menu.isNull());
  EXPECT_EQ(menuTitles(menu), (QStringList{QStringLiteral("حذف"), QStringLiteral("ویرایش")}));
  QTest::mouseClick(menuRow(menu, QStringLiteral("ویرایش")), Qt::LeftButton);
  // The click only starts the edit; the bloc handles it in its own time, so the selection is
  // waited for.
  ASSERT_TRUE(repotest::waitFor([&] { return admin.bloc().state().selectedMessage.has_value(); }));
  EXPECT_EQ(admin.bloc().state().selectedMessage->id, text.id);
  EXPECT_EQ(admin.bloc().state().inputController->text.toStdString(), text.text);

  // The menu is opened anew for the second choice. Its delete row does not delete yet but brings
  // up the sheet that asks first.
  menu = admin.messageContext(&admin, text);
  QTest::mouseClick(menuRow(menu, QStringLiteral("حذف")), Qt::LeftButton);
  QWidget* sheet = nullptr;
  ASSERT_TRUE(repotest::waitFor([&] {
    // The page does not hand out the sheet, so it is looked for among all widgets of the program,
    // by name. It must also be visible, as a hidden one would not be the sheet now asking.
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == QLatin1String(app::ConfirmBottomSheet::sheetName) && w->isVisible()) sheet = w;
    return sheet != nullptr;
  }));
  bool saysIt = false;
  // Any label in the sheet may hold the question, so the results are joined with or.
  for (auto* label : sheet->findChildren<QLabel*>()) saysIt |= label->text() == MessageListPage::deleteText();
  EXPECT_TRUE(saysIt);
  auto* confirm = sheet->findChild<QWidget*>(QString::fromLatin1(app::ConfirmBottomSheet::confirmName));
  ASSERT_NE(confirm, nullptr);
  // Cleared only now, so that the single request counted below is the one the confirmation caused.
  clearRequests();
  QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
  // Three messages become two only after the server has answered the delete, so the request is in
  // the log by then.
  ASSERT_TRUE(repotest::waitFor([&] { return admin.bloc().state().messages.size() == 2; }));
  EXPECT_EQ(requests(QString::fromStdString("conversation/message/delete/" + text.id)).size(), 1u);
}

TEST_F(ChatPagesTest, AnEmptyConversationSaysSo) {
  // Waits for the message load alone: query() below asks for the list, which has another path and
  // does not use this answer up.
  answerOnce("GET", "conversation/message/" + kPageAdminTalk, Json::array());
  MessageListPage& p = openTalk(query(kPageAdminTalk));
  EXPECT_TRUE(p.bloc().state().messages.empty());
  ASSERT_NE(p.chatView()->emptyLabel(), nullptr);
  EXPECT_TRUE(p.chatView()->emptyLabel()->isVisible());
  EXPECT_EQ(p.chatView()->emptyLabel()->text(), MessageListPage::emptyText());
}

// A conversation whose messages are slow says it is getting them, not that it has none; one whose
// messages could not come says so and gets them on "تلاش مجدد", keeping what was typed.
TEST_F(ChatPagesTest, MessagesNotHadSayWhyAndComeOnTryAgain) {
  ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  // Fetched once before the rounds, so that no fault set below can touch it.
  const std::string json = query(kPageAdminTalk);
  const std::string path = "conversation/message/" + kPageAdminTalk;
  for (const bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    const QString mode = night ? QStringLiteral("night") : QStringLiteral("day");
    window->resize(900, 700);

    fault({{"path", path}, {"method", "GET"}, {"hold", true}, {"times", 1}});
    // Built here and not by openTalk(), which waits for the load to finish and would time out
    // while the request is held.
    page = std::make_unique<MessageListPage>(*app, QString::fromStdString(json), window.get());
    page->setGeometry(0, 0, 900, 700);
    page->show();
    ASSERT_TRUE(repotest::waitFor([&] { return world.heldRequests() == 1; }));
    QApplication::processEvents();
    EXPECT_TRUE(page->loadState()->isVisible());
    EXPECT_EQ(page->loadState()->text(), app::LoadStateView::loadingText());
    const QLabel* empty = page->chatView()->emptyLabel();
    // Any of three will do while waiting: no label, a hidden one or one without text.
    EXPECT_TRUE(!empty || !empty->isVisible() || empty->text().isEmpty()) << "no \"no message\" while it waits";
    EXPECT_TRUE(page->grab().save(testshots::shotsDir() + QStringLiteral("/message_list_loading_%1.png").arg(mode)));
    world.post(QStringLiteral("faults/release"));
    ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().messages.size() == 3; }));
    EXPECT_FALSE(page->loadState()->isVisible());
    page.reset();

    fault({{"path", path}, {"method", "GET"}, {"status", 500}, {"times", 1}});
    // openTalk() can be used here: a failed load ends its handler and the input controller is
    // there all the same.
    MessageListPage& p = openTalk(json);
    EXPECT_EQ(p.bloc().state().status, app::MessageListStatus::failed);
    EXPECT_TRUE(p.loadState()->isVisible());
    EXPECT_EQ(p.loadState()->text(), MessageListPage::failedText());
    // Taken again from the new page, since the earlier pointer belonged to the page destroyed
    // above.
    empty = p.chatView()->emptyLabel();
    EXPECT_TRUE(!empty || !empty->isVisible() || empty->text().isEmpty());
    EXPECT_TRUE(p.grab().save(testshots::shotsDir() + QStringLiteral("/message_list_failed_%1.png").arg(mode)));
    // Typed straight into the controller in the state. The reload must keep both the controller
    // and its text, which is checked after the retry.
    p.bloc().state().inputController->text = QStringLiteral("نیمه نوشته");
    auto* retry = p.loadState()->findChild<QWidget*>(QString::fromLatin1(app::LoadStateView::retryName));
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(repotest::waitFor([&] { return p.bloc().state().messages.size() == 3; }));
    EXPECT_EQ(p.bloc().state().status, app::MessageListStatus::normal);
    EXPECT_FALSE(p.loadState()->isVisible());
    EXPECT_EQ(p.bloc().state().inputController->text, QStringLiteral("نیمه نوشته"));
    page.reset();
  }
  app::FColors::nightMode = false;
  app::FColors::setColors();
}

// The conversation's ground behind its bubbles, with the wallpaper the program downloads: light
// by day, dark by night like the rest of the page, and every text on it (the messages, their
// times, the date, "no message") readable in both.
TEST_F(ChatPagesTest, TheGroundFollowsTheModeAndItsTextsRead) {
  ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  // The assets root is set for the whole program, so the old one is kept to be put back at the
  // end.
  const QString assets = app::UtilityLookups::assetsRoot();
  app::UtilityLookups::setAssetsRoot(QDir::cleanPath(QString::fromStdString(testsupport::standInAssetsDir())));
  // Runs however the test ends, also when an ASSERT returns early from inside the loops. The page
  // goes first, so it does not live through the change of colours and assets.
  const auto restore = qScopeGuard([&] {
    page.reset();
    app::FColors::nightMode = false;
    app::FColors::setColors();
    app::UtilityLookups::setAssetsRoot(assets);
  });
  const std::string json = query(kPageAdminTalk);
  for (const bool night : {false, true}) {
    app::FColors::nightMode = night;
    app::FColors::setColors();
    const QString mode = night ? QStringLiteral("night") : QStringLiteral("day");
    for (const bool empty : {false, true}) {
      SCOPED_TRACE((mode + (empty ? QStringLiteral(" empty") : QStringLiteral(" with messages"))).toStdString());
      // Only the rounds that want no messages replace the answer; the others load the world's
      // three.
      if (empty) answerOnce("GET", "conversation/message/" + kPageAdminTalk, Json::array());
      MessageListPage& p = openTalk(json);
      ASSERT_EQ(p.bloc().state().messages.empty(), empty);
      auto* wallpaper = p.findChild<app::MessageListWallpaper*>();
      ASSERT_NE(wallpaper, nullptr);
      // Without its picture the wallpaper would leave a bare ground, and the checks below would
      // prove nothing about text drawn over the picture.
      ASSERT_FALSE(wallpaper->tile().isNull()) << "the wallpaper picture is drawn";
      QWidget* body = p.findChild<QWidget*>(QStringLiteral("messageListBody"));
      ASSERT_NE(body, nullptr);
      // The result is a message that says what is wrong, so an empty one means the ground fits the
      // mode.
      EXPECT_EQ(contrastcheck::groundOutOfMode(body, night), "");
      const auto illegible = contrastcheck::illegibleTexts(&p);
      EXPECT_TRUE(illegible.empty()) << contrastcheck::describe(illegible);
      EXPECT_TRUE(p.grab().save(testshots::shotsDir() + QStringLiteral("/message_list_ground_%1%2.png")
                                                          .arg(empty ? QStringLiteral("empty_") : QString(), mode)));
      // Gone before the next round, which sets the colours and builds its page anew.
      page.reset();
    }
  }
}

}  // namespace
