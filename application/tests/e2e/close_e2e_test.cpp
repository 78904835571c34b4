// A file half typed when the program ends: the close question names it and offers the draft, a
// signal (a session that ends) keeps it without a question, and either way the draft is there
// when the program starts again on the same data directory.

#include <QLabel>
#include <QPushButton>

#include <csignal>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/app/app.h"
#include "app/app/bootstrap.h"
#include "app/app_main.h"
#include "app/common/values/f_colors.h"
#include "app/file/create/file_page.h"
#include "e2e_harness.h"
#include "local_database/entities/file.h"
#include "local_database/models/filter/filter_model.h"
#include "new_file_road.h"
#include "repository/application_repository.h"
#include "repository/file_repository.h"

#include <gtest/gtest.h>

namespace {

// The owners of the drafts the running program holds.
std::vector<std::string> draftOwners() {
  std::vector<std::string> names;
  repository::ApplicationRepository* repository = app::rootRepository();
  if (!repository) return names;
  const auto drafts = repository->fileRepository().getFiles(
      {localdb::FilterModel("draft", localdb::FilterValueModel("true"))}, 1);
  for (const auto& model : drafts) {
    const auto customer = model.file()->customer.target();
    names.push_back(customer && customer->fullName ? *customer->fullName : std::string());
  }
  return names;
}

bool hasDraftOf(const QString& owner) {
  const std::vector<std::string> names = draftOwners();
  return std::find(names.begin(), names.end(), owner.toStdString()) != names.end();
}

// The close question's texts, in order, and its buttons' words.
QStringList alertTexts(e2e::E2eApp& app) {
  QStringList texts;
  if (QWidget* alert = app.find(QStringLiteral("exitAlert"))) {
    for (QLabel* label : alert->findChildren<QLabel*>()) texts << label->text();
    for (QPushButton* button : alert->findChildren<QPushButton*>()) texts << button->text();
  }
  return texts;
}

}  // namespace

TEST(CloseE2e, AHalfTypedFileIsADraftAfterTheProgramIsClosedOrEndedByASignal) {
  enum class Way { draftAnswer, signal };
  struct Case {
    const char* name;
    Way way;
    bool night;
    QString owner;
  };
  const Case cases[] = {
      {"closed with the draft answer", Way::draftAnswer, false, QStringLiteral("مالک نیمه کاره")},
      {"ended by SIGTERM", Way::signal, true, QStringLiteral("مالک پیش از خروج")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::E2eApp app;
    app.preferences([&](localdb::Config& config) { config.setNightMode(c.night); });
    // Typed, not saved: the editor is left open in its window.
    app::FilePage* editor = e2e::openNewSaleWithOwner(app, c.owner, QStringLiteral("09121230000"));
    ASSERT_TRUE(editor);
    ASSERT_FALSE(hasDraftOf(c.owner));

    // The close question says a file is being typed and offers the draft.
    app.window().close();
    ASSERT_TRUE(app.waitFor([&] { return app.find("exitAlert") != nullptr; }));
    EXPECT_EQ(alertTexts(app), (QStringList{"تایید خروج", "فایلی که در حال ثبت آن هستید هنوز ذخیره نشده است.",
                                            "آیا مطمئن هستید که می\u200Cخواهید برنامه را ببندید؟", "خیر",
                                            "بستن بدون ذخیره", "ذخیره در پیش نویس"}));
    app.shot(QStringLiteral("exit_alert_unsaved_file"));

    if (c.way == Way::draftAnswer) {
      ASSERT_TRUE(app.click("exitAlertDraft"));
    } else {
      ASSERT_TRUE(app.click("exitAlertNo"));
      ASSERT_TRUE(app.waitFor([&] { return app.countShown("exitAlert") == 0; }));
      // The program's own handlers, as the program installs them; a real signal to this process.
      app::quitOnSignals(&app.window());
      ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    }
    ASSERT_TRUE(app.waitFor([&] { return app.exitCode().has_value(); })) << "the program did not end";
    EXPECT_EQ(app.exitCode(), 0);
    app.stop();

    // Started again on the same data directory: the draft holds what was typed.
    ASSERT_TRUE(app.start());
    EXPECT_TRUE(app.waitFor([&] { return hasDraftOf(c.owner); }, 15000)) << "no draft after the restart";
    app.stop();
    app::FColors::nightMode = false;
    app::FColors::setColors();
  }
}
