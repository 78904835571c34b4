#pragma once

// What the SMS panel's screen tests and its pictures share: a signed-in manager on a world of
// the server double with a phone book of its own, the panel page shown in the test window, and
// the open dialog's parts found by name.

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

#include "app/common/overlay/modal_route.h"
#include "app/sms_provider/sms_provider_view.h"
#include "contact_test_bed.h"

namespace smstest {

using repotest::Json;

class SmsPanelFixture : public contacttest::ContactListFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ContactListFixture::SetUp());
    app::ModalRoute::animate = false;
  }
  void TearDown() override {
    closeRoutes();
    delete page.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::ModalRoute::animate = true;
    ContactListFixture::TearDown();
  }
  static void closeRoutes() {
    while (app::ModalRoute* route = app::ModalRoute::top()) {
      route->pop();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      if (app::ModalRoute::top() == route) break;
    }
  }

  // The page, loaded; `panel` answers the first configuration request when given.
  app::SmsProviderPage& openPage(const std::optional<Json>& panel = std::nullopt) {
    if (panel) answerOnce("GET", "sms-provider/config", *panel);
    page = new app::SmsProviderPage(*app, window.get());
    page->setGeometry(window->rect());
    page->show();
    EXPECT_TRUE(repotest::waitFor([&] {
      return page->bloc().state().status == app::SmsProviderStatus::normal && page->bloc().runningHandlers() == 0;
    }));
    return *page;
  }
  void settle() {
    EXPECT_TRUE(repotest::waitFor([&] { return page->bloc().runningHandlers() == 0; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static app::ModalRoute* top() {
    app::ModalRoute* route = app::ModalRoute::top();
    return route && !route->isClosing() ? route : nullptr;
  }
  template <class T = QWidget>
  static T* part(const char* name) {
    app::ModalRoute* route = top();
    return route ? route->findChild<T*>(QLatin1String(name)) : nullptr;
  }
  // Types text a key event at a time, as the keyboard sends Persian letters.
  static void typeText(QWidget* target, const QString& text) {
    for (const QChar c : text) {
      QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(target, &down);
      QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(target, &up);
    }
  }
  static void press(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
  static Json panelRecord(const Json& config, const Json& templates = Json::array()) {
    return Json{{"_id", "p1"}, {"user_ref", "u1"}, {"config", config}, {"template", templates}};
  }
  std::vector<Json> panelRequests() const {
    std::vector<Json> out;
    for (const Json& entry : requests())
      if (entry.at("path").get<std::string>().find("/sms-provider") != std::string::npos) out.push_back(entry);
    return out;
  }

  QPointer<app::SmsProviderPage> page;
};

}  // namespace smstest
