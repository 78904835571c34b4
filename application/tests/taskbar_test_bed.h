#pragma once

// The multi-window frame in a shown top-level window with the taskbar showing, for the tests
// and the pictures of the window host and the taskbar.

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

#include "app/app/taskbar.h"
#include "app/app/window_host.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/navigation/router.h"

namespace taskbartest {

using app::Taskbar;
using app::WindowManagerTaskbar;
using app::WindowManagerWidget;

inline WindowManagerTaskbar& windows() { return WindowManagerTaskbar::instance(); }

inline QStringList toasts(const QWidget* root) {
  QStringList shown;
  for (const QWidget* card : root->findChildren<QWidget*>(QStringLiteral("toast"))) shown << card->accessibleName();
  return shown;
}

// The value of one query parameter of the location a window was opened with.
inline QString windowQuery(const app::WindowEntry* entry, const QString& key) {
  return app::splitLocation(entry->initialRoute).second.value(key);
}

inline void settle(int ms = 0) {
  if (ms > 0) QTest::qWait(ms);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The multi-window frame in a shown top-level window, with the taskbar showing.
class Frame {
 public:
  explicit Frame(QSize size = {1120, 700}, bool night = false) {
    app::loadFonts();
    app::FColors::nightMode = night;
    app::FColors::setColors();
    multi_ = app::Statics::multiWindowsMode;
    app::Statics::multiWindowsMode = true;
    windows().closeAllWindow();
    windows().showTaskbar();
    top = std::make_unique<QWidget>();
    top->resize(size);
    host = new WindowManagerWidget(top.get());
    host->setGeometry(top->rect());
    top->show();
    (void)QTest::qWaitForWindowExposed(top.get());
    settle(350);  // the bar slides in
  }
  ~Frame() {
    for (app::ModalRoute* route : app::ModalRoute::stack()) route->pop();
    windows().closeAllWindow();
    windows().hideTaskbar();
    top.reset();
    app::Statics::multiWindowsMode = multi_;
    app::FColors::nightMode = false;
    app::FColors::setColors();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  Taskbar* bar() const { return host->taskbar()->child(); }
  app::WindowTaskbarButton* button(const QString& id) const { return bar()->buttonOf(id); }
  app::WindowEntry* open(const QString& route, const QString& title) {
    return windows().openWindow(route, title, QLatin1Char('/') + route, QStringLiteral("icon"), QStringLiteral("map"));
  }

  std::unique_ptr<QWidget> top;
  WindowManagerWidget* host;

 private:
  bool multi_;
};

}  // namespace taskbartest
