#pragma once

// A window of its own in multi-window mode, for the tests of what the taskbar shows of the page
// in it: the window opened with its scope, and at the end (a failed step included) the scope
// gone, the window closed and the mode as it was.

#include <QString>

#include <memory>

#include "app/common/util/statics.h"
#include "app/navigation/window_manager_taskbar.h"

namespace testwindow {

class OwnWindow {
 public:
  OwnWindow(const QString& route, const QString& title, const QString& location, const QString& iconKind,
            const QString& iconName)
      : multi_(app::Statics::multiWindowsMode) {
    app::Statics::multiWindowsMode = true;
    entry = app::WindowManagerTaskbar::instance().openWindow(route, title, location, iconKind, iconName);
    if (!entry) return;
    id_ = entry->id;
    scope = std::make_unique<app::WindowScope>(entry);
  }
  ~OwnWindow() {
    scope.reset();
    if (!id_.isEmpty()) app::WindowManagerTaskbar::instance().closeWindow(id_);
    app::Statics::multiWindowsMode = multi_;
  }
  OwnWindow(const OwnWindow&) = delete;
  OwnWindow& operator=(const OwnWindow&) = delete;

  app::WindowEntry* entry = nullptr;  // null when the window could not be opened
  std::unique_ptr<app::WindowScope> scope;

 private:
  bool multi_;
  QString id_;
};

}  // namespace testwindow
