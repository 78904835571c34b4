#pragma once

#include <QObject>

#include <functional>

#include "app/common/common_export.h"

class QWidget;

namespace app {

class Router;

// Tells pages when they are uncovered again (the page above them was popped).
class FOLVAN_APP_EXPORT RouteObserver : public QObject {
  Q_OBJECT

 signals:
  void pageVisibleAgain(QWidget* page);
};

// The one route observer of the process.
FOLVAN_APP_EXPORT RouteObserver& routeObserver();

// Lets a page answer the back action itself, to stay or to step back inside itself: while
// the page is on top of its router, the back action calls `guard` first and stops there when
// it answers true. The guard goes with the page.
FOLVAN_APP_EXPORT void setBackGuard(QWidget* page, std::function<bool()> guard);
// Asks the back guard of the router's top page; true when it keeps the back action.
FOLVAN_APP_EXPORT bool backGuarded(const Router* router);

// Lets a page hold back the closing of its window (the window's own close button): `guard` is
// given the closing, to run once the user agrees, and answers true when it keeps the window
// open for now. The guard goes with the page.
FOLVAN_APP_EXPORT void setCloseGuard(QWidget* page, std::function<bool(std::function<void()> close)> guard);
// Asks the close guards of the router's pages, the top one first; true when one of them holds
// the closing back (it runs `close` itself later, or never).
FOLVAN_APP_EXPORT bool closeGuarded(const Router* router, const std::function<void()>& close);

// Lets a page that must be completed first keep the user on it: while `holds` answers true
// (having said why), no other window opens and none but the page's own comes to the front, so
// that the taskbar is no way around it. The guard goes with the page.
FOLVAN_APP_EXPORT void setLeaveGuard(QWidget* page, std::function<bool()> holds);
// Asks the leave guards of the pages that are not in `staying` (every page when it is null);
// true when one of them keeps the user where he is.
FOLVAN_APP_EXPORT bool leaveHeld(const QWidget* staying = nullptr);

}  // namespace app
