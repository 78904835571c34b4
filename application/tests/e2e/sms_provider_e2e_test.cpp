// The SMS panel on the demo agency: from the main screen the drawer's "سامانه پیامکی" opens the
// panel; the manager sets up the provider "پیامک سریع" with a key and a sender line, and the
// active line names it; the server's default templates fill the first tab; a new personal template goes to the phone book's sellers and reaches
// the double's sent log with their numbers.

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

#include "app/app/bootstrap.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_tab_view.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/main/main_view.h"
#include "app/sms_provider/sms_provider_view.h"
#include "e2e_harness.h"
#include "local_database/entities/contact.h"
#include "repository/application_repository.h"
#include "repository/contact_repository.h"

#include <gtest/gtest.h>

namespace {

using app::SmsProviderView;

template <class T>
T* shown(e2e::E2eApp& app) {
  for (T* page : app.window().findChildren<T*>())
    if (page->isVisible()) return page;
  return nullptr;
}

app::ModalRoute* topRoute() {
  app::ModalRoute* route = app::ModalRoute::top();
  return route && !route->isClosing() ? route : nullptr;
}

template <class T = QWidget>
T* part(const char* name) {
  app::ModalRoute* route = topRoute();
  return route ? route->findChild<T*>(QLatin1String(name)) : nullptr;
}

// Types text a key event at a time, as the keyboard sends Persian letters.
void typeText(QWidget* target, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(target, &up);
  }
}

void press(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

}  // namespace

TEST(SmsProviderE2e, TheDrawerOpensThePanelWhichSetsUpAProviderAndSendsATemplateToTheSellers) {
  e2e::E2eApp app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signInThroughPage(app.logins().at(0).toObject()));
  app::Main* main = app.openMainScreen();
  ASSERT_TRUE(main);

  ASSERT_TRUE(app.click("mainAvatar"));
  ASSERT_TRUE(app.waitFor([&] { return main->body()->frame()->isDrawerOpen() && app.find("mainDrawerItem_15"); }));
  ASSERT_TRUE(app.click("mainDrawerItem_15"));
  app::SmsProviderPage* page = nullptr;
  ASSERT_TRUE(app.waitFor([&] {
    page = shown<app::SmsProviderPage>(app);
    return page && page->bloc().state().status == app::SmsProviderStatus::normal;
  }, 10000));
  auto* active = page->view()->findChild<QLabel*>(QLatin1String(SmsProviderView::kActiveName));
  ASSERT_TRUE(active);
  EXPECT_EQ(active->text(), QStringLiteral("پنل فعال : در حال حاضر پنل فعالی وجود ندارد! "));
  // The server's default templates fill the first tab, their placeholders shown by name.
  ASSERT_GE(page->bloc().state().defaultTemplates().size(), 3u);
  QStringList contents;
  QAbstractItemModel* defaults = page->view()->templateList(false)->model();
  for (int row = 0; row < defaults->rowCount(); ++row)
    contents << defaults->index(row, 0).data(SmsProviderView::kContentRole).toString();
  EXPECT_EQ(contents.size(), int(page->bloc().state().defaultTemplates().size()));
  EXPECT_TRUE(contents.join(QLatin1Char('\n')).contains(QStringLiteral("[نام مالک]"))) << contents.join('|').toStdString();
  EXPECT_FALSE(contents.join(QLatin1Char('\n')).contains(QStringLiteral("[ownerName]")));
  app.shot(QStringLiteral("sms_provider_defaults"));

  // The provider: "پیامک سریع" with a key and a sender line.
  press(page->view()->findChild<QWidget*>(QLatin1String(SmsProviderView::kSettingsName)));
  ASSERT_TRUE(app.waitFor([] { return topRoute() != nullptr; }));
  app::SimpleMenuWidget* fast = nullptr;
  for (auto* row : topRoute()->findChildren<app::SimpleMenuWidget*>(QLatin1String(SmsProviderView::kProviderRowName)))
    if (row->model().title == QStringLiteral("پیامک سریع")) fast = row;
  ASSERT_TRUE(fast);
  press(fast);
  auto* key = part<app::FInputView>(SmsProviderView::kTokenName);
  auto* sender = part<app::FInputView>(SmsProviderView::kSenderName);
  ASSERT_TRUE(key && sender);
  typeText(key->lineEdit(), QStringLiteral("demo-key-1"));
  typeText(sender->lineEdit(), QStringLiteral("۳۰۰۰۱۲۳"));
  press(part(SmsProviderView::kSaveConfigName));
  ASSERT_TRUE(app.waitFor([&] { return active->text() == QStringLiteral("پنل فعال : پیامک سریع "); }, 10000));
  app.shot(QStringLiteral("sms_provider_demo"));

  // A new personal template.
  press(page->view()->findChild<QWidget*>(QLatin1String(SmsProviderView::kNewTemplateName)));
  ASSERT_TRUE(app.waitFor([] { return topRoute() != nullptr; }));
  typeText(part<app::FInputView>(SmsProviderView::kSubjectName)->lineEdit(), QStringLiteral("معرفی"));
  typeText(part<app::FInputView>(SmsProviderView::kTextName)->textEdit(), QStringLiteral("سلام [ownerName]"));
  press(part(SmsProviderView::kSaveTemplateName));
  ASSERT_TRUE(app.waitFor([&] { return page->bloc().state().personalTemplates().size() == 1; }, 10000));

  // To the sellers, from the personal tab's row.
  app::FTabView* tabs = page->view()->tabs();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center().toPoint());
  QListView* personal = page->view()->templateList(true);
  ASSERT_TRUE(app.waitFor([&] { return personal->isVisible() && personal->model()->rowCount() == 1; }));
  QTest::mouseClick(personal->viewport(), Qt::LeftButton, {},
                    page->view()->templateButtonRect(true, 0, SmsProviderView::TemplateButton::send).center());
  ASSERT_TRUE(app.waitFor([] { return part(SmsProviderView::kSendSmsName) != nullptr; }));
  press(part("smsGroup1"));

  repository::ApplicationRepository* root = app::rootRepository();
  ASSERT_TRUE(root);
  std::vector<std::string> sellers;
  // Only numbers in the country's mobile form are listed, each once.
  const QRegularExpression mobileForm(QStringLiteral("^09[0-9]{9}$"));
  for (const localdb::Contact& c : root->contactRepository().searchContacts(std::nullopt, 1, std::nullopt))
    if (c.mobile && mobileForm.match(QString::fromStdString(*c.mobile)).hasMatch() &&
        std::find(sellers.begin(), sellers.end(), *c.mobile) == sellers.end())
      sellers.push_back(*c.mobile);
  ASSERT_FALSE(sellers.empty());
  // The numbers are checked on a worker and listed when it is done.
  ASSERT_TRUE(app.waitFor([&] { return page->view()->numbers()->size() == int(sellers.size()); }, 10000))
      << page->view()->numbers()->size() << " of " << sellers.size();
  press(part(SmsProviderView::kSendSmsName));

  QJsonArray log;
  ASSERT_TRUE(app.waitFor([&] {
    log = app.world().get(QStringLiteral("sms-provider/sent")).toArray();
    return !log.isEmpty();
  }, 10000));
  const QJsonObject message = log.at(0).toObject();
  EXPECT_EQ(message.value("provider").toInt(), 1);
  EXPECT_EQ(message.value("message").toString(), QStringLiteral("سلام [ownerName]"));
  std::vector<std::string> to;
  for (const QJsonValue& n : message.value("to").toArray()) to.push_back(n.toString().toStdString());
  EXPECT_EQ(to, sellers);
}
