/*
 * Lets the navigation code ask the rest of the program for routers, routes, colours and
 * repositories through functions installed at run time. Each hook accessor returns a changeable
 * reference to one process-wide function, empty at first; the plain function of the same purpose
 * calls it if set and otherwise falls back to an empty or default value. The router hook must be
 * set before the first window is made, because a window asks for its router just once, in its
 * constructor.
 */
#include "app/navigation/shell.h"

#include "app/navigation/router.h"

namespace app::shell {

std::function<Router*(const QString&, const QString&)>& windowRouterHook() {
  static std::function<Router*(const QString&, const QString&)> hook;
  return hook;
}

std::function<std::vector<Route>()>& windowRoutesHook() {
  static std::function<std::vector<Route>()> hook;
  return hook;
}

std::function<std::optional<QPointF>(int)>& taskbarButtonAnchorHook() {
  static std::function<std::optional<QPointF>(int)> hook;
  return hook;
}

std::function<QColor()>& pageGroundHook() {
  static std::function<QColor()> hook;
  return hook;
}

std::function<repository::ApplicationRepository*(const QWidget*)>& repositoryHook() {
  static std::function<repository::ApplicationRepository*(const QWidget*)> hook;
  return hook;
}

std::function<QWidget*()>& programWindowHook() {
  static std::function<QWidget*()> hook;
  return hook;
}

std::function<repository::ApplicationRepository*()>& rootRepositoryHook() {
  static std::function<repository::ApplicationRepository*()> hook;
  return hook;
}

// An installed hook must return a router: WindowEntry uses the result unchecked and puts it under
// its own scope widget.
Router* windowRouter(const QString& initialLocation, const QString& windowId) {
  // Without the route table a window still gets a router, one that knows no page.
  if (windowRouterHook()) return windowRouterHook()(initialLocation, windowId);
  return new Router({}, initialLocation, windowId);
}

std::vector<Route> windowRoutes() { return windowRoutesHook() ? windowRoutesHook()() : std::vector<Route>{}; }

std::optional<QPointF> taskbarButtonAnchor(int taskbarIndex) {
  return taskbarButtonAnchorHook() ? taskbarButtonAnchorHook()(taskbarIndex) : std::nullopt;
}

// Asked on each painted frame of a page transition, so the hook should be cheap.
QColor pageGround() { return pageGroundHook() ? pageGroundHook()() : QColor(Qt::white); }

repository::ApplicationRepository* repositoryOf(const QWidget* widget) {
  return repositoryHook() ? repositoryHook()(widget) : nullptr;
}

QWidget* programWindow() { return programWindowHook() ? programWindowHook()() : nullptr; }

repository::ApplicationRepository* rootRepository() { return rootRepositoryHook() ? rootRepositoryHook()() : nullptr; }

}  // namespace app::shell
