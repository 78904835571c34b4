#pragma once

// What the channel dialogs' tests and pictures share: the small world's manager signed in with
// the first download stored, a city given and a channel made on the double, the dialogs shown
// over a single-window router, and helpers that find, click and type into the top dialog.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>

#include <string>
#include <vector>

#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_text_field.h"
#include "common_typing.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/file.h"
#include "local_database/entities/user.h"
#include "main_shelves_test_bed.h"
#include "repository/channel_repository.h"
#include "repository/file_repository.h"
#include "repository/initial_repository.h"

namespace channeltest {

using repotest::Json;

// The small world's file of the manager, and its public districts of the first city.
inline const std::string kFile = "5e0000000000000000001001";
inline const std::string kVanak = "5e000000000000000000a601";
inline const std::string kFirstCity = "5d0600000000000000000001";

class ChannelWorld : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    app::loadFonts();
    app::FColors::setColors();
    app::ModalRoute::animate = false;
    ASSERT_TRUE(repotest::await(app->initialRepository().runFirstDownload()).succeeded());
    ASSERT_NO_FATAL_FAILURE(giveCity());
    clearRequests();
  }
  void TearDown() override {
    while (app::ModalRoute* route = app::ModalRoute::top()) {
      route->pop();
      settle();
      if (app::ModalRoute::top() == route) break;
    }
    app::FColors::nightMode = false;
    app::FColors::setColors();
    app::ModalRoute::animate = true;
    SignedInScreen::TearDown();
  }

  void makeChannel() {
    ASSERT_TRUE(repotest::await(app->channelRepository().saveChannel("شعار", std::nullopt, "", "my_estate", "کانال من")));
    clearRequests();
  }
  localdb::UserModel user() const { return app->accountRepository().getCurrentUserModel(false); }
  localdb::FileModel file(std::vector<std::string> media = {}, bool withDescription = true) const {
    std::optional<localdb::FileModel> stored = app->fileRepository().findByServerId(kFile);
    EXPECT_TRUE(stored);
    auto copy = std::make_shared<localdb::File>(*stored->file());
    copy->documents = std::move(media);
    if (!withDescription) copy->description.reset();
    return localdb::FileModel(copy);
  }
  std::int64_t storedAdStatus() const {
    return app->fileRepository().findByServerId(kFile)->file()->dbAdStatus().value_or(0);
  }

  static void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The shown widget of that name in the top dialog, the last built one first.
  template <class T = QWidget>
  static T* find(const char* name) {
    settle();
    app::ModalRoute* route = app::ModalRoute::top();
    if (!route) return nullptr;
    const QList<T*> all = route->findChildren<T*>(QLatin1String(name));
    for (auto it = all.rbegin(); it != all.rend(); ++it)
      if ((*it)->isVisibleTo(route)) return *it;
    return nullptr;
  }
  static void click(const char* name) {
    QWidget* w = find(name);
    ASSERT_TRUE(w) << name;
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
  }
  static QString text(const char* name) {
    QWidget* w = find(name);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* t = qobject_cast<app::FTextField*>(w)) return t->text();
    return QStringLiteral("<none>");
  }
  static void type(const char* name, const QString& typed) {
    auto* field = find<app::FTextField>(name);
    ASSERT_TRUE(field) << name;
    field->editor()->setFocus();
    app::testing::typeText(field->editor(), typed);
  }
  std::vector<Json> sent(const char* method, const QString& path) const {
    std::vector<Json> out;
    for (const Json& entry : requests(path))
      if (entry.at("method") == method) out.push_back(entry);
    return out;
  }
};

}  // namespace channeltest
