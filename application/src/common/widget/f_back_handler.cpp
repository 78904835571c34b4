/*
 * Decides what a back request does in the active window, returning true where it does nothing
 * itself. It first pops the router's page if it can, then closes a window that is on its initial
 * page; both return false. No active window, the desktop and any other state return true.
 */
#include "app/common/widget/f_back_handler.h"

#include <QLoggingCategory>

#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"

namespace app {

Q_LOGGING_CATEGORY(lcBack, "folvan.back")

bool FBackHandler::handle(QWidget* context) { return handle(context, WindowManagerTaskbar::instance()); }

bool FBackHandler::handle(QWidget* context, WindowManagerTaskbar& manager) {
  Q_UNUSED(context)
  WindowEntry* window = manager.window(manager.activeWindowId());
  if (!window) return true;
  qCDebug(lcBack).noquote() << "⚠️ FBackHandler → Current ID is: " + window->id;
  if (window->id == QLatin1String("desktop")) {
    qCDebug(lcBack).noquote() << "⚠️ FBackHandler → On desktop, allow system back";
    return true;
  }
  if (Router* router = window->router(); router && router->canPop()) {
    qCDebug(lcBack).noquote() << "🟡 FBackHandler → canPop = true → maybePop()";
    router->pop();
    return false;
  }
  if (window->isOnInitialPage) {
    qCDebug(lcBack).noquote() << "🔴 FBackHandler → isOnInitialPage = true → closing window";
    // The entry may be gone after this call, so it is not touched again.
    manager.closeWindow(window->id);
    return false;
  }
  qCDebug(lcBack).noquote() << "⚪ FBackHandler → Unknown state";
  return true;
}

}  // namespace app
