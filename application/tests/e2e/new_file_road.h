// The road both editor tests take: from the demo manager's main screen to a new sale of an
// apartment in the editor, with the owner's name and mobile typed as a user types them.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_text_field.h"
#include "app/common/widget/form_toggle_view.h"
#include "app/file/create/file_page.h"
#include "app/file/create/form_input_view.h"
#include "e2e_harness.h"

#include <gtest/gtest.h>

namespace e2e {

// The first shown chip of the form under that group whose title holds `title`.
inline app::FormToggleView* formChip(E2eApp& app, const char* group, const QString& title) {
  for (auto* c : app.window().findChildren<app::FormToggleView*>())
    if (c->isVisible() && c->option().parentKey == group && c->title().contains(title)) return c;
  return nullptr;
}

// Signs the demo manager in and opens the new sale; the page, or nullptr after a test failure.
inline app::FilePage* openNewSaleWithOwner(E2eApp& app, const QString& owner, const QString& mobile) {
  if (!app.start() || !app.signInThroughPage(app.logins().at(0).toObject()) || !app.openMainScreen()) {
    ADD_FAILURE() << "the demo manager's main screen did not open";
    return nullptr;
  }
  app::Router* desktop = app::WindowManagerTaskbar::instance().desktop()->router();
  // A manager without a place of business may be sent to his profile first.
  app.waitFor([&] { return desktop->location().startsWith(QStringLiteral("/profile")); }, 1500);
  while (desktop->depth() > 1 && !desktop->location().startsWith(QStringLiteral("/main"))) desktop->pop();

  if (!app.click("taskbarNewFile") ||
      !app.waitFor([&] { return app.find<app::FilePage>("page_file") != nullptr; }, 10000)) {
    ADD_FAILURE() << "the taskbar's new file opened no editor";
    return nullptr;
  }
  auto* page = app.find<app::FilePage>("page_file");
  for (const auto& chip : {std::pair{"trade", QStringLiteral("فروش")}, std::pair{"property", QStringLiteral("آپارتمان")}}) {
    const char* group = chip.first;
    const QString& title = chip.second;
    if (!app.waitFor([&] { return formChip(app, group, title) != nullptr; })) {
      ADD_FAILURE() << "no chip " << title.toStdString();
      return nullptr;
    }
    QTest::mouseClick(formChip(app, group, title), Qt::LeftButton);
  }
  if (!app.waitFor([&] { return page->submitButton()->isVisible(); })) {
    ADD_FAILURE() << "the chosen types showed no form";
    return nullptr;
  }

  // The cards of the chosen types are laid out after the state that shows the buttons.
  app::FormInputView* name = nullptr;
  app::FormInputView* phone = nullptr;
  if (!app.waitFor([&] {
        name = app.find<app::FormInputView>("formInput_customer_name_family");
        phone = app.find<app::FormInputView>("formInput_customer_mobile_1");
        return name && phone;
      })) {
    ADD_FAILURE() << "the owner's inputs are missing";
    return nullptr;
  }
  for (auto [view, text] : {std::pair{name, owner}, std::pair{phone, mobile}}) {
    QLineEdit* line = view->field()->lineEdit();
    line->setFocus();
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(line, &press);
    }
  }
  if (!app.waitFor([&] { return page->bloc().inputValue(phone->input()) == mobile.toStdString(); })) {
    ADD_FAILURE() << "the typed mobile did not reach the editor's state";
    return nullptr;
  }
  return page;
}

}  // namespace e2e
