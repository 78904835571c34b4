/*
 * Keeps the list of open windows, with the desktop as the first entry, and tells listeners through
 * changed() after each update. Every window has a scope widget with its own router inside, and the
 * router's locationChanged keeps the window's path current. activeWindowId_ and the current window
 * pointer must move together. Minimizing takes two calls: the start marks the window and pauses
 * its path tracking, the completion hands over to the desktop, and activateWindow() undoes the
 * marks.
 */
#include "app/navigation/window_manager_taskbar.h"

#include <QLoggingCategory>
#include <QResizeEvent>

#include "app/navigation/page_guards.h"
#include "app/navigation/shell.h"

namespace app {

Q_LOGGING_CATEGORY(lcWindows, "folvan.windows")

namespace {
// A guarded pointer: it turns null by itself when the window it points to is destroyed.
QPointer<WindowEntry> current;
}

WindowEntry* currentWindow() { return current; }

WindowEntry::WindowEntry(QString id_, QString title_, QString iconKind_, QString iconName_, QString initialRoute_,
                         QString currentPath_)
    : id(std::move(id_)),
      title(std::move(title_)),
      iconKind(std::move(iconKind_)),
      iconName(std::move(iconName_)),
      initialRoute(std::move(initialRoute_)),
      currentPath(std::move(currentPath_)) {
  scope_ = new WindowScope(this);
  // Uses the members, since the parameters of nearly the same name have been moved from.
  router_ = shell::windowRouter(initialRoute, id);
  router_->setParent(scope_);
  router_->setGeometry(scope_->rect());
  // Connected only now, so the signal for the router's first page is missed and currentPath keeps
  // the value passed in. The desktop, for example, starts on /main but reports / until its router
  // signals again.
  listener_ = connect(router_, &Router::locationChanged, this, &WindowEntry::onRouterChanged);
}

WindowEntry::~WindowEntry() {
  dispose();
  // Deleted later, because the close may come from a handler of a widget inside this very window.
  if (scope_) scope_->deleteLater();
}

QString WindowEntry::pathOf(const QString& location) { return splitLocation(location).first; }

void WindowEntry::onRouterChanged() {
  if (trackingPaused || !router_) return;
  currentPath = router_->path();
  // Compared without the query: a window opened at /a?x=1 counts as on its initial page at /a?x=2
  // too.
  isOnInitialPage = currentPath == pathOf(initialRoute);
}

// Runs twice for a closed window, once from the manager and once from the destructor; the flag
// makes the second call do nothing.
void WindowEntry::dispose() {
  if (disposed_) return;
  disposed_ = true;
  trackingPaused = true;
  disconnect(listener_);
}

WindowScope::WindowScope(WindowEntry* entry) : entry_(entry) {
  setObjectName(QStringLiteral("window_") + entry->id);
}

// Unlike Router::of(), the search begins with the widget itself.
WindowEntry* WindowScope::of(const QWidget* widget) {
  for (const QObject* o = widget; o; o = o->parent())
    if (auto* scope = qobject_cast<const WindowScope*>(o)) return scope->entry();
  return nullptr;
}

void WindowScope::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (entry_ && entry_->router()) entry_->router()->setGeometry(rect());
}

// Builds the desktop's router while instance() is still initialising its static, so nothing that
// runs during that build may call instance().
WindowManagerTaskbar::WindowManagerTaskbar() {
  windows_.push_back(makeDesktop());
  setCurrent(windows_.front().get());
}

WindowManagerTaskbar::~WindowManagerTaskbar() = default;

WindowManagerTaskbar& WindowManagerTaskbar::instance() {
  static auto* manager = new WindowManagerTaskbar;  // lives as long as the process
  return *manager;
}

std::unique_ptr<WindowEntry> WindowManagerTaskbar::makeDesktop() {
  return std::make_unique<WindowEntry>(QStringLiteral("desktop"), QStringLiteral("دسکتاپ"),
                                       QStringLiteral("Desktop"), QString(), QStringLiteral("/main"),
                                       QStringLiteral("/"));
}

void WindowManagerTaskbar::setCurrent(WindowEntry* entry) { current = entry; }

WindowEntry* WindowManagerTaskbar::window(const QString& id) const {
  for (const auto& w : windows_)
    if (w->id == id) return w.get();
  return nullptr;
}

WindowEntry* WindowManagerTaskbar::openWindow(const QString& route, const QString& title, const QString& location,
                                              const QString& iconKind, const QString& iconName,
                                              const QueryParams& queryParameters, const OnResult& onResult) {
  Q_UNUSED(queryParameters)  // already part of the location
  // A page that must be completed first is not left for a new window (its guard says why).
  if (leaveHeld()) return nullptr;
  // The counter only grows, so an id is not reused after its window closes, and one route can be
  // open several times: route "x" at counter 3 gives x_3, the next window ends in _4.
  const QString id = route + QLatin1Char('_') + QString::number(windowCounter_);
  ++windowCounter_;
  // The router needs the full location, query included, while currentPath holds the bare path.
  auto entry = std::make_unique<WindowEntry>(id, title, iconKind, iconName, location, WindowEntry::pathOf(location));
  WindowEntry* raw = entry.get();
  windows_.push_back(std::move(entry));
  activeWindowId_ = id;
  setCurrent(raw);
  emit changed();
  // A page in a window hands its result back through pageResultCallback, never here.
  if (onResult) onResult(QVariant());
  return raw;
}

void WindowManagerTaskbar::activateWindow(const QString& id) {
  WindowEntry* entry = window(id);
  if (!entry) {
    qCDebug(lcWindows) << "no window" << id;
    return;
  }
  // Nor for another window brought to the front; the desktop, under every window, stays at hand.
  if (id != QLatin1String("desktop") && leaveHeld(entry->scope())) return;
  entry->isMinimizing = false;
  // Path changes made during the pause are not fetched here; the next signal of the router brings
  // them in.
  entry->trackingPaused = false;
  activeWindowId_ = id;
  setCurrent(entry);
  emit changed();
}

void WindowManagerTaskbar::closeWindow(const QString& id) {
  if (id == QLatin1String("desktop")) return;
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const auto& w) { return w->id == id; });
  if (it == windows_.end()) {
    qCDebug(lcWindows) << "no window" << id;
    return;
  }
  // Taken out of the list but kept alive until this method returns, so id stays valid below even
  // if it refers to the window's own member.
  std::unique_ptr<WindowEntry> closing = std::move(*it);
  windows_.erase(it);
  closing->dispose();
  // Closing a window in the background leaves the active one as it is.
  if (activeWindowId_ == id) {
    activeWindowId_ = QStringLiteral("desktop");
    setCurrent(desktop());
  }
  emit changed();
}

void WindowManagerTaskbar::closeAllWindow() {
  // The old windows, the desktop among them, live until this method returns; pointers to the
  // former desktop are invalid afterwards.
  std::vector<std::unique_ptr<WindowEntry>> old = std::move(windows_);
  windows_.clear();
  for (auto& w : old) w->dispose();
  windows_.push_back(makeDesktop());
  activeWindowId_ = QStringLiteral("desktop");
  setCurrent(desktop());
  emit changed();
}

void WindowManagerTaskbar::updateWindowTitle(const QString& id, const QString& title, const QString& iconName,
                                             const QString& iconKind) {
  WindowEntry* entry = window(id);
  if (!entry) return;
  entry->title = title;
  entry->iconName = iconName;
  entry->iconKind = iconKind;
  // Read directly from the router, so the path is refreshed even while tracking is paused.
  if (entry->router()) entry->currentPath = entry->router()->path();
  emit changed();
}

void WindowManagerTaskbar::startMinimizeWindow(const QString& id, QPointF target) {
  if (id == QLatin1String("desktop")) return;
  WindowEntry* entry = window(id);
  if (!entry) return;
  entry->isMinimizing = true;
  entry->targetOffset = target;
  entry->trackingPaused = true;
  emit changed();
}

// Leaves isMinimizing and the tracking pause set; activateWindow() clears both when the window
// comes back.
void WindowManagerTaskbar::completeMinimizeWindow(const QString& id) {
  if (id == QLatin1String("desktop")) return;
  activeWindowId_ = QStringLiteral("desktop");
  setCurrent(desktop());
  emit changed();
}

// Counts without the desktop, which has no button: with desktop, a and b open, b is 1. The desktop
// itself and an unknown id give -1.
int WindowManagerTaskbar::getTaskbarIndex(const QString& id) const {
  int index = 0;
  for (const auto& w : windows_) {
    if (w->id == QLatin1String("desktop")) continue;
    if (w->id == id) return index;
    ++index;
  }
  return -1;
}

void WindowManagerTaskbar::showTaskbar() {
  isTaskbarVisible_ = true;
  emit changed();
}

void WindowManagerTaskbar::hideTaskbar() {
  isTaskbarVisible_ = false;
  emit changed();
}

QPointF WindowManagerTaskbar::taskbarAnchor(int taskbarIndex, qreal screenHeight) {
  // The real middle of the window's button when the bar shows it, else where that button stands.
  if (const std::optional<QPointF> anchor = shell::taskbarButtonAnchor(taskbarIndex)) return *anchor;
  // The middle of the cell: index 2 lies 2.5 cell widths from the left, and a screen height of 800
  // gives y = 777.5.
  return {double(taskbarCellWidth) * taskbarIndex + taskbarCellWidth / 2.0, screenHeight - 22.5};
}

GlobalRefreshNotifier& GlobalRefreshNotifier::instance() {
  static auto* notifier = new GlobalRefreshNotifier;
  return *notifier;
}

}  // namespace app
