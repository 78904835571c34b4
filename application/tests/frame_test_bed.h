#pragma once

// The interface root the page frames and dialogs stand in: a root repository on a temporary
// directory (not started, so its live channel is down), the application frame around a
// single-window router of two plain pages, "/" and "/second", each built by `pageBuilder`.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

#include <functional>
#include <memory>

#include "app/app/app.h"
#include "app/navigation/router.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_scaffold.h"
#include "platform/deployment.h"
#include "repository/application_repository.h"
#include "testsupport/temp_dir.h"
#include "testsupport/paths.h"

namespace frametest {

class FrameBed {
 public:
  using PageBuilder = std::function<QWidget*(const QString& name)>;

  explicit FrameBed(PageBuilder pageBuilder = {}, QSize size = {1000, 700}, bool night = false) {
    app::loadFonts();
    app::FColors::nightMode = night;
    app::FColors::setColors();
    app::Statics::multiWindowsMode = false;
    app::ModalRoute::animate = false;
    app::FScaffold::animate = false;
    app::Router::animate = false;
    platform::Deployment deployment = platform::Deployment::current();
    deployment.dataDir = dir.path();
    deployment.server = QUrl(QStringLiteral("http://127.0.0.1:9/"));  // nothing listens there
    repository = std::make_unique<repository::ApplicationRepository>(repository::ApplicationRepository::Callbacks{},
                                                                     deployment);
    PageBuilder build = pageBuilder ? pageBuilder : [](const QString&) { return new QWidget; };
    const auto route = [build](const char* name, const char* path) {
      return app::Route{QString::fromLatin1(name), QString::fromLatin1(path), QString(), app::RouteArg::none,
                        [build, name = QString::fromLatin1(name)](const app::RouteMatch&) { return build(name); }};
    };
    router = new app::Router({route("first", "/"), route("second", "/second")}, QStringLiteral("/"),
                             QStringLiteral("single"));
    app::Statics::routerKey = router;
    root = std::make_unique<app::App>(*repository, nullptr);
    root->resize(size);
    root->show();
    root->activateWindow();
    QApplication::setActiveWindow(root.get());
    (void)QTest::qWaitForWindowActive(root.get(), 1000);
  }

  ~FrameBed() {
    for (app::ModalRoute* route : app::ModalRoute::stack()) route->pop();
    QApplication::processEvents();
    root.reset();
    delete router;
    app::Statics::routerKey = nullptr;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QWidget* window() const { return root.get(); }
  broadcast::EventBus& bus() const { return repository->bus(); }

  testsupport::TempDir dir;
  std::unique_ptr<repository::ApplicationRepository> repository;
  QPointer<app::Router> router;
  std::unique_ptr<app::App> root;
};

// A stand-in animation of the server double's assets, by name.
inline QString standInAnimation(const QString& name) {
  return QString::fromStdString(testsupport::standInAssetsDir()) + QStringLiteral("/lottie/%1.json").arg(name);
}

// Lets posted events and zero timers run.
inline void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace frametest
