#pragma once

#include <QObject>

#include <functional>
#include <vector>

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
// Asks the back guard of the router's top page, then its leave guard; true when one keeps the
// back action.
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
// The property a router sets on a page it has popped (the page is deleted later).
inline constexpr char kPoppedPage[] = "folvanPoppedPage";

// What a page would lose if the program ended now (a file half typed), and how it keeps that
// where it outlives the program (a draft). The program's close question names it and offers to
// keep it; a program ended by a signal keeps it without a question.
struct UnsavedWork {
  // Whether the page holds anything unsaved now.
  std::function<bool()> unsaved;
  // Whether `keep` can keep it (a new file can be a draft; an edit of a file already sent cannot).
  std::function<bool()> keepable;
  // Keeps it and answers whether it did; a refusal is said to the user. `ending`: the program ends
  // whatever the answer, so nothing that can be kept is refused (no limit holds it back).
  std::function<bool(bool ending)> keep;
  // Whether it is on its way to the server now: nothing is kept then (the save makes it, and a
  // draft beside it would be a second copy), and the question says it is being sent.
  std::function<bool()> sending;
};

// Lets a page tell the program what it would lose on the way out. It goes with the page.
FOLVAN_APP_EXPORT void setUnsavedWork(QWidget* page, UnsavedWork work);
// Every page below `roots` holding unsaved work now, each once.
FOLVAN_APP_EXPORT std::vector<UnsavedWork> unsavedWork(const std::vector<const QWidget*>& roots);

}  // namespace app
