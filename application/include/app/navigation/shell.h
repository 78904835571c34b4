#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "app/common/common_export.h"

class QWidget;

namespace repository {
class ApplicationRepository;
}

namespace app {

class Router;
struct Route;

// What navigation and the kit ask of the shell above them: the route table, the taskbar and the
// application object. The shell fills each in as its library loads; until then (or where it
// leaves one empty) each answers as if no interface were up. Navigation and the kit include
// this header, never the shell's own.
namespace shell {

// A new router for one in-application window, starting at `initialLocation`.
FOLVAN_APP_EXPORT std::function<Router*(const QString& initialLocation, const QString& windowId)>& windowRouterHook();
// Every route, with the paths of an in-application window.
FOLVAN_APP_EXPORT std::function<std::vector<Route>()>& windowRoutesHook();
// The middle of a window's taskbar button while the bar shows it.
FOLVAN_APP_EXPORT std::function<std::optional<QPointF>(int taskbarIndex)>& taskbarButtonAnchorHook();
// The ground painted behind a page transition.
FOLVAN_APP_EXPORT std::function<QColor()>& pageGroundHook();
// The root repository for a widget of the interface.
FOLVAN_APP_EXPORT std::function<repository::ApplicationRepository*(const QWidget*)>& repositoryHook();
// The program's window that holds the interface.
FOLVAN_APP_EXPORT std::function<QWidget*()>& programWindowHook();
// The root repository of the running program, from start-up on, before any page exists.
FOLVAN_APP_EXPORT std::function<repository::ApplicationRepository*()>& rootRepositoryHook();

// The calls, with the answer of an interface that is not up.
FOLVAN_APP_EXPORT Router* windowRouter(const QString& initialLocation, const QString& windowId);
FOLVAN_APP_EXPORT std::vector<Route> windowRoutes();
FOLVAN_APP_EXPORT std::optional<QPointF> taskbarButtonAnchor(int taskbarIndex);
FOLVAN_APP_EXPORT QColor pageGround();
FOLVAN_APP_EXPORT repository::ApplicationRepository* repositoryOf(const QWidget* widget);
FOLVAN_APP_EXPORT QWidget* programWindow();
FOLVAN_APP_EXPORT repository::ApplicationRepository* rootRepository();

}  // namespace shell
}  // namespace app
