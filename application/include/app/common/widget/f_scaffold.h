#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/values/live_color.h"

class QPropertyAnimation;

namespace broadcast {
class EventBus;
}

namespace app {

class FActionBar;

// The outer frame of every page: the body right to left, room for the taskbar in
// multi-window mode, an optional side drawer and floating button, and a small offline badge
// in the bottom-left corner while the live connection is down.
//
// The frame follows "online_changed" on the bus of the root repository from the moment it
// is made until it is destroyed: a page made while the connection is down shows the badge
// at once; a drop shows it 350 ms later, a return hides it at once.
class FOLVAN_APP_EXPORT FScaffold : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    // Default primaryBackground. A mode colour of the palette is followed (see LiveColor), and
    // so is a copy of a page colour (the primary, secondary or tertiary background, the details
    // ground): after a switch of day and night the frame fills itself with that colour's new value.
    std::optional<LiveColor> backgroundColor;
    // Keeps backgroundColor as given whatever the mode (a sheet of paper stays white).
    bool fixedBackground = false;
    std::optional<LiveColor> statusBarColor;   // default colorPrimaryDark
    std::optional<bool> lightStatusBar;
    // Whether the frame colours the system status bar at all.
    bool statusBarSwitch = true;
    // Whether, in multi-window mode, the bottom strip under the page is left free for the
    // taskbar; off for pages shown while there is no taskbar (signing in).
    bool taskbarRoom = true;
  };

  explicit FScaffold(QWidget* body = nullptr, QWidget* parent = nullptr);
  FScaffold(QWidget* body, Options options, QWidget* parent = nullptr);
  ~FScaffold() override;

  void setBody(QWidget* body);
  QWidget* body() const { return _body; }
  // The side drawer, at the start (right) edge; only the main screen has one.
  void setDrawer(QWidget* drawer);
  QWidget* drawer() const { return _drawer; }
  void openDrawer();
  void closeDrawer();
  bool isDrawerOpen() const { return _drawerOpen; }
  // A button standing at the bottom centre over the body.
  void setFloatingActionButton(QWidget* button);
  void setBackgroundColor(std::optional<LiveColor> color);
  // The colour the frame fills itself with.
  QColor paintedBackground() const;
  // New status-bar properties: applied when the wanted colour differs from the last one.
  void setStatusBar(std::optional<LiveColor> color, std::optional<bool> light);

  bool isOnline() const { return _online; }
  bool isBadgeShown() const { return _badge; }
  // The id the frame registered under on the bus; empty when it does not follow it.
  const QString& registrantId() const { return _registrantId; }
  QWidget* badge() const { return _badgeView; }

  // Time from a drop of the connection to the badge.
  static constexpr int badgeDelayMs = 350;
  // Off for tests and pictures: the badge appears and goes without sliding.
  static bool animate;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyStatusBar(bool atStart);
  void startTracking();
  void onOnlineChanged(bool online);
  void showBadge(bool shown);
  void relayout();
  int bottomInset() const;
  void followBackground();

  Options _options;
  // The palette colour the frame's ground follows; null for a colour of its own.
  const QColor* _followedBackground = nullptr;
  QPointer<QWidget> _body;
  QPointer<QWidget> _drawer;
  QPointer<QWidget> _beforeDrawer;  // what had the keyboard before the drawer opened
  QPointer<QWidget> _fab;
  QWidget* _scrim = nullptr;
  QWidget* _badgeView = nullptr;
  QPropertyAnimation* _badgeSlide = nullptr;
  bool _drawerOpen = false;

  bool _online = true;
  bool _badge = false;
  QString _registrantId;
  std::optional<QColor> _appliedColor;
  QPointer<broadcast::EventBus> _bus;
};

// The usual content of a page frame: the action bar, the body filling the rest, then the
// extra children in their order.
class FOLVAN_APP_EXPORT ScaffoldBody : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QString title;
    QString pageIcon;  // an icon name of the bundled set
    bool showPageIcon = true;
    std::optional<LiveColor> barColor;         // default colorPrimaryDark
    std::optional<LiveColor> foregroundColor;  // default white
    QString backIcon;                       // default a left chevron
    std::function<void()> pageAction;
    std::function<void()> backAction;
    bool alwaysBack = false;  // see FActionBar::Options
  };

  ScaffoldBody(Options options, QWidget* body = nullptr, QList<QWidget*> children = {}, QWidget* trailing = nullptr,
               QWidget* parent = nullptr);

  FActionBar* actionBar() const { return _bar; }
  QWidget* body() const { return _body; }

 private:
  FActionBar* _bar;
  QPointer<QWidget> _body;
};

}  // namespace app
