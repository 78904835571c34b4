#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/navigation/router.h"
#include "app/common/common_export.h"

namespace app {

class WindowScope;

// One in-application window: its own router and page stack, and what the taskbar shows.
class FOLVAN_APP_EXPORT WindowEntry : public QObject {
  Q_OBJECT

 public:
  WindowEntry(QString id, QString title, QString iconKind, QString iconName, QString initialRoute,
              QString currentPath);
  ~WindowEntry() override;

  QString id;
  QString title;
  QString iconKind;
  QString iconName;
  QString initialRoute;
  QString currentPath;
  bool isOnInitialPage = true;
  bool isMinimizing = false;
  std::optional<QPointF> targetOffset;
  bool trackingPaused = false;

  Router* router() const { return router_; }
  // The widget that holds the window's router; WindowScope::of finds this entry from inside it.
  WindowScope* scope() const { return scope_; }

  // Stops following the router (once).
  void dispose();
  bool isDisposed() const { return disposed_; }

  static QString pathOf(const QString& location);

 private:
  void onRouterChanged();

  QPointer<WindowScope> scope_;
  QPointer<Router> router_;
  QMetaObject::Connection listener_;
  bool disposed_ = false;
};

// Wraps the contents of one window; pages find their window through it.
class FOLVAN_APP_EXPORT WindowScope : public QWidget {
  Q_OBJECT

 public:
  explicit WindowScope(WindowEntry* entry);
  WindowEntry* entry() const { return entry_; }

  // The window `widget` is in, or nullptr outside every window.
  static WindowEntry* of(const QWidget* widget);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPointer<WindowEntry> entry_;
};

// The in-application windows: the desktop window first, the others in opening order, which
// one is on top and whether the taskbar shows. Every change notifies `changed` before the
// operation returns. One for the process.
class FOLVAN_APP_EXPORT WindowManagerTaskbar : public QObject {
  Q_OBJECT

 public:
  using OnResult = std::function<void(const QVariant& result)>;

  WindowManagerTaskbar();
  ~WindowManagerTaskbar() override;

  static WindowManagerTaskbar& instance();

  const std::vector<std::unique_ptr<WindowEntry>>& windows() const { return windows_; }
  const QString& activeWindowId() const { return activeWindowId_; }
  int windowCounter() const { return windowCounter_; }
  bool isTaskbarVisible() const { return isTaskbarVisible_; }
  WindowEntry* window(const QString& id) const;
  WindowEntry* desktop() const { return windows_.front().get(); }

  // Nothing while a page that must be completed first holds the user (page_guards.h).
  WindowEntry* openWindow(const QString& route, const QString& title, const QString& location,
                          const QString& iconKind, const QString& iconName, const QueryParams& queryParameters = {},
                          const OnResult& onResult = {});
  void activateWindow(const QString& id);
  void closeWindow(const QString& id);
  void closeAllWindow();
  void updateWindowTitle(const QString& id, const QString& title, const QString& iconName, const QString& iconKind);
  void startMinimizeWindow(const QString& id, QPointF target);
  void completeMinimizeWindow(const QString& id);
  int getTaskbarIndex(const QString& id) const;
  void showTaskbar();
  void hideTaskbar();

  // The width a window's taskbar button takes, its padding included.
  static constexpr int taskbarCellWidth = 140;
  // The middle of a window's taskbar button, where it shrinks to.
  static QPointF taskbarAnchor(int taskbarIndex, qreal screenHeight);

 signals:
  void changed();

 private:
  static std::unique_ptr<WindowEntry> makeDesktop();
  void setCurrent(WindowEntry* entry);

  std::vector<std::unique_ptr<WindowEntry>> windows_;
  QString activeWindowId_ = QStringLiteral("desktop");
  int windowCounter_ = 1;
  bool isTaskbarVisible_ = false;
};

// The window in which code without a view of its own acts (toasts, dialogs, callbacks);
// only the window manager sets it.
FOLVAN_APP_EXPORT WindowEntry* currentWindow();

// Asks open screens to reload their data. One for the process.
class FOLVAN_APP_EXPORT GlobalRefreshNotifier : public QObject {
  Q_OBJECT

 public:
  static GlobalRefreshNotifier& instance();
  void fire() { emit refresh(); }

 signals:
  void refresh();
};

}  // namespace app
