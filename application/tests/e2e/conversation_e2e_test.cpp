// The conversations on the demo agency: from the main screen's action bar the list, the channel
// the manager administers, a text sent to it that shows first, and back on the list the
// channel's count is gone.

#include <QPlainTextEdit>
#include <QTest>

#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/chat/chat_list_page.h"
#include "app/chat/message_list_page.h"
#include "app/common/chat/chat_input.h"
#include "app/common/chat/f_chat_view.h"
#include "app/main/main_bloc.h"
#include "app/main/main_view.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace {

const std::string kChannel = "5da000000000000000000004";  // the demo manager administers it

app::ChatListItem* itemOf(app::ChatListPage* page, const std::string& id) {
  for (app::ChatListItem* item : page->items())
    if (item->chat().serverId == id) return item;
  return nullptr;
}

}  // namespace

TEST(ConversationE2e, FromTheActionBarTheManagerWritesToHisChannelAndItsCountGoes) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn());
  app::Main* main = app.openMainScreen();
  ASSERT_NE(main, nullptr);
  ASSERT_TRUE(app.waitFor([&] { return main->bloc().state().noteCount.has_value(); }, 15000));
  // A manager without a place of business may have been sent to his profile first.
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1 && !desktop->location().startsWith(QStringLiteral("/main"))) desktop->pop();

  // "پیام ها" on the action bar.
  ASSERT_TRUE(app.click(QStringLiteral("mainBarSlot_0")));
  app::ChatListPage* list = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    list = app.find<app::ChatListPage>(QStringLiteral("page_chat_list"));
    return list && itemOf(list, kChannel);
  }, 15000)) << [&] {
    std::string out = desktop->location().toStdString();
    for (const auto& w : app::WindowManagerTaskbar::instance().windows())
      out += " | " + w->id.toStdString() + " " + (w->router() ? w->router()->location().toStdString() : "-");
    return out;
  }();
  app::ChatListItem* channel = itemOf(list, kChannel);
  ASSERT_NE(channel->badge(), nullptr) << "the channel has messages the manager has not seen";
  app.shot(QStringLiteral("conversation_list"));

  QTest::mouseClick(channel, Qt::LeftButton, {}, channel->rect().center());
  app::MessageListPage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = app.find<app::MessageListPage>(QStringLiteral("page_message_list"));
    return page && page->bloc().state().inputController && page->bloc().runningHandlers() == 0;
  }, 15000));
  ASSERT_TRUE(page->bloc().state().isAdmin());
  ASSERT_NE(page->chatView()->input(), nullptr);
  const std::size_t before = page->bloc().state().messages.size();
  EXPECT_EQ(before, 4u);

  const std::string text = "جلسه این هفته یک ساعت زودتر است.";
  QPlainTextEdit* field = page->chatView()->input()->field();
  field->setFocus();
  // Typed text arrives as input; Persian letters have no key here.
  field->insertPlainText(QString::fromStdString(text));
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(app.waitFor([&] {
    const auto& messages = page->bloc().state().messages;
    return messages.size() == before + 1 && messages.front().text == text;
  }, 10000));
  app.shot(QStringLiteral("conversation_sent"));

  // Back: the list is read again and the channel has nothing waiting.
  ASSERT_TRUE(app.click(QStringLiteral("messageListBack")));
  ASSERT_TRUE(app.waitFor([&] {
    list = app.find<app::ChatListPage>(QStringLiteral("page_chat_list"));
    app::ChatListItem* item = list ? itemOf(list, kChannel) : nullptr;
    return item && !item->badge() && item->chat().lastMessage && item->chat().lastMessage->message == text;
  }, 10000));
  EXPECT_FALSE(app.find<app::MessageListPage>(QStringLiteral("page_message_list")));
}
