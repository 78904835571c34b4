#include "app/navigation/page_guards.h"

#include <QWidget>

#include <QPointer>

#include <algorithm>
#include <vector>

#include "app/navigation/router.h"

namespace app {

RouteObserver& routeObserver() {
  static auto* observer = new RouteObserver;  // lives as long as the process
  return *observer;
}

namespace {
// Holds a page's back guard as a child of the page.
class BackGuard : public QObject {
 public:
  BackGuard(QWidget* page, std::function<bool()> guard) : QObject(page), guard(std::move(guard)) {}
  std::function<bool()> guard;
};

class CloseGuard : public QObject {
 public:
  CloseGuard(QWidget* page, std::function<bool(std::function<void()>)> guard) : QObject(page), guard(std::move(guard)) {}
  std::function<bool(std::function<void()>)> guard;
};

class LeaveGuard : public QObject {
 public:
  LeaveGuard(QWidget* page, std::function<bool()> holds) : QObject(page), page(page), holds(std::move(holds)) {}
  QWidget* page;
  std::function<bool()> holds;
};

// Every leave guard of the process: they stand on pages of any window, not below one router.
std::vector<QPointer<LeaveGuard>>& leaveGuards() {
  static std::vector<QPointer<LeaveGuard>> guards;
  return guards;
}

class UnsavedWorkHolder : public QObject {
 public:
  UnsavedWorkHolder(QWidget* page, UnsavedWork work) : QObject(page), work(std::move(work)) {}
  UnsavedWork work;
};
}  // namespace

void setBackGuard(QWidget* page, std::function<bool()> guard) { new BackGuard(page, std::move(guard)); }

bool backGuarded(const Router* router) {
  QWidget* page = router ? router->currentPage() : nullptr;
  if (!page) return false;
  for (auto* child : page->children())
    if (auto* backGuard = dynamic_cast<BackGuard*>(child); backGuard && backGuard->guard && backGuard->guard()) return true;
  // A page that must be completed first is not left by the back action either (Escape, Alt+Left,
  // the mouse's back button), whatever way the action came.
  for (auto* child : page->children())
    if (auto* leaveGuard = dynamic_cast<LeaveGuard*>(child); leaveGuard && leaveGuard->holds && leaveGuard->holds())
      return true;
  return false;
}

void setCloseGuard(QWidget* page, std::function<bool(std::function<void()> close)> guard) {
  new CloseGuard(page, std::move(guard));
}

bool closeGuarded(const Router* router, const std::function<void()>& close) {
  if (!router) return false;
  // The guard has no meta-object of its own, so findChildren<CloseGuard*> would match every
  // QObject below the router; the type is checked here.
  QList<CloseGuard*> guards;
  for (QObject* child : router->findChildren<QObject*>())
    if (auto* guard = dynamic_cast<CloseGuard*>(child)) guards.append(guard);
  // The page on top asks first.
  std::stable_partition(guards.begin(), guards.end(), [&](CloseGuard* g) { return g->parent() == router->currentPage(); });
  for (CloseGuard* g : guards)
    if (g->guard && g->guard(close)) return true;
  return false;
}

void setLeaveGuard(QWidget* page, std::function<bool()> holds) {
  leaveGuards().emplace_back(new LeaveGuard(page, std::move(holds)));
}

bool leaveHeld(const QWidget* staying) {
  auto& guards = leaveGuards();
  guards.erase(std::remove_if(guards.begin(), guards.end(), [](const QPointer<LeaveGuard>& g) { return g.isNull(); }),
               guards.end());
  // A copy: a guard that says why may run the event loop, and a page may go meanwhile.
  const std::vector<QPointer<LeaveGuard>> asked = guards;
  for (const QPointer<LeaveGuard>& g : asked) {
    if (!g || (staying && (g->page == staying || staying->isAncestorOf(g->page)))) continue;
    // A page already popped (its deletion still to come) keeps nobody.
    if (g->page->property(kPoppedPage).toBool()) continue;
    if (g->holds && g->holds()) return true;
  }
  return false;
}

void setUnsavedWork(QWidget* page, UnsavedWork work) { new UnsavedWorkHolder(page, std::move(work)); }

std::vector<UnsavedWork> unsavedWork(const std::vector<const QWidget*>& roots) {
  std::vector<UnsavedWork> found;
  std::vector<const UnsavedWorkHolder*> seen;
  for (const QWidget* root : roots) {
    if (!root) continue;
    // No meta-object of its own either: the type is checked here.
    for (QObject* child : root->findChildren<QObject*>()) {
      const auto* holder = dynamic_cast<const UnsavedWorkHolder*>(child);
      if (!holder || std::find(seen.begin(), seen.end(), holder) != seen.end()) continue;
      seen.push_back(holder);
      if (holder->work.unsaved && holder->work.unsaved()) found.push_back(holder->work);
    }
  }
  return found;
}

}  // namespace app
