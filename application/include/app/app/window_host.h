#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/common/common_export.h"

namespace app {

class AnimatedTaskbar;
class WindowEntry;
class WindowManagerTaskbar;

// A value running between 0 and 1 over a fixed time, forward or back, that can turn round
// midway from where it stands. Reports each end once per run that reaches it.
class FOLVAN_APP_EXPORT AnimationController : public QObject {
  Q_OBJECT

 public:
  explicit AnimationController(int durationMs, QObject* parent = nullptr);

  double value() const { return value_; }
  bool isAnimating() const { return timer_.isActive(); }
  // Runs toward 1 (nothing when already there).
  void forward();
  // Runs toward 0 (nothing when already there).
  void reverse();
  void setValue(double value);

 signals:
  void ticked(double value);
  void completed();  // reached 1
  void dismissed();  // reached 0

 private:
  void runTo(double target);
  void tick();

  int duration_;
  double value_ = 0;
  double target_ = 0;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 lastMs_ = 0;
};

// Hosts one window: its contents at full size at rest, and while it minimises or comes back a
// picture of them scaled and faded toward the window's target point (the top-left corner when
// it has none). Reports the end of each shrink to the window manager once.
class FOLVAN_APP_EXPORT WindowRouterWidget : public QWidget {
  Q_OBJECT

 public:
  static constexpr int durationMs = 300;

  WindowRouterWidget(WindowEntry* entry, WindowManagerTaskbar& manager, QWidget* parent = nullptr);
  ~WindowRouterWidget() override;

  WindowEntry* entry() const { return entry_; }
  // Follows the entry: shrinks while it minimises, else grows back.
  void sync();
  // The current scale, 1 at rest on screen, 0 shrunk away.
  double scale() const;
  AnimationController& controller() { return controller_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void onTick();
  void onCompleted();
  void showContents(bool shown);

  QPointer<WindowEntry> entry_;
  WindowManagerTaskbar& manager_;
  AnimationController controller_;
  QPixmap snapshot_;
};

// The multi-window frame: the desktop window always, each other window over it but shown only
// while it is the active one, and the taskbar over the bottom 45 pixels. Rebuilds on every
// change of the window manager.
class FOLVAN_APP_EXPORT WindowManagerWidget : public QWidget {
  Q_OBJECT

 public:
  explicit WindowManagerWidget(QWidget* parent = nullptr, WindowManagerTaskbar* manager = nullptr);
  ~WindowManagerWidget() override;

  WindowRouterWidget* hostOf(const QString& windowId) const { return hosts_.value(windowId); }
  AnimatedTaskbar* taskbar() const { return taskbar_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Tab goes round the window in front and the taskbar: the desktop under another window is out
  // of sight.
  bool focusNextPrevChild(bool next) override;

 private:
  void rebuild();
  bool reachable(QWidget* widget) const;

  WindowManagerTaskbar& manager_;
  QString frontId_;  // the window in front at the last rebuild
  QMap<QString, QPointer<WindowRouterWidget>> hosts_;
  AnimatedTaskbar* taskbar_ = nullptr;
};

}  // namespace app
