#include "app/common/values/live_color.h"

#include "common/values/live_colors_retake.h"

#include <QApplication>
#include <QHash>
#include <QList>
#include <QSet>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

namespace app {

namespace {

class ColorFollower;

// Every follower alive. Qt's palette events do not reach a widget whose palette a style sheet
// fixed, so the switch itself tells the followers.
QSet<ColorFollower*>& followers() {
  // Never destroyed: a widget may outlive the statics of the program.
  static auto* all = new QSet<ColorFollower*>;
  return *all;
}

// What one widget keeps of the mode: the palette roles and the style sheet it was given in mode
// colours, and what else runs after a switch.
class ColorFollower final : public QObject {
 public:
  ~ColorFollower() override { followers().remove(this); }

  static ColorFollower* of(QWidget* widget) {
    for (QObject* child : widget->children())
      if (auto* follower = dynamic_cast<ColorFollower*>(child)) return follower;
    return new ColorFollower(widget);
  }

  void keepRole(QPalette::ColorRole role, const LiveColor& color) {
    if (color.isLive())
      _roles.insert(role, Kept{color, color.value()});
    else
      _roles.remove(role);
  }
  void keepSheet(std::function<QString()> write, const QString& shown) {
    _sheet = std::move(write);
    _sheetShown = shown;
  }
  void keep(std::function<void()> apply) { _appliers.push_back(std::move(apply)); }

  // Takes the colours of the mode now, once per switch.
  void follow() {
    if (_night == FColors::nightMode) return;
    _night = FColors::nightMode;
    retake();
  }

 private:
  struct Kept {
    LiveColor color;
    QColor shown;
  };

  explicit ColorFollower(QWidget* widget) : QObject(widget), _widget(widget) { followers().insert(this); }

  void retake() {
    QPalette palette = _widget->palette();
    bool changed = false;
    for (auto it = _roles.begin(); it != _roles.end(); ++it) {
      const auto role = QPalette::ColorRole(it.key());
      // A colour the view chose since (a state shown in red) is its own.
      if (palette.color(QPalette::Active, role) != it->shown) continue;
      it->shown = it->color.value();
      palette.setColor(role, it->shown);
      changed = true;
    }
    if (changed) _widget->setPalette(palette);
    if (_sheet && _widget->styleSheet() == _sheetShown) {
      _sheetShown = _sheet();
      _widget->setStyleSheet(_sheetShown);
    }
    for (const auto& apply : _appliers) apply();
  }

  QWidget* _widget;
  bool _night = FColors::nightMode;  // the mode the colours were taken in
  QHash<int, Kept> _roles;
  std::function<QString()> _sheet;
  QString _sheetShown;
  std::vector<std::function<void()>> _appliers;
};

}  // namespace

void retakeLiveColors() {
  // A retake may make views (with followers of their own, already in the mode) or delete them.
  QList<QPointer<ColorFollower>> now;
  now.reserve(followers().size());
  for (ColorFollower* follower : followers()) now.append(follower);
  for (const QPointer<ColorFollower>& follower : now)
    if (follower) follower->follow();
  // Views that read their colours when they paint: every window draws itself again.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    for (QWidget* top : QApplication::topLevelWidgets()) top->update();
}

void onColorSwitch(QWidget* widget, std::function<void()> apply) {
  ColorFollower::of(widget)->keep(std::move(apply));
}

void setLiveColor(QWidget* widget, QPalette::ColorRole role, const LiveColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(role, color.value());
  widget->setPalette(palette);
  if (color.isLive())
    ColorFollower::of(widget)->keepRole(role, color);
  else
    for (QObject* child : widget->children())
      if (auto* follower = dynamic_cast<ColorFollower*>(child)) follower->keepRole(role, color);
}

void setLiveStyleSheet(QWidget* widget, std::function<QString()> write) {
  const QString sheet = write();
  widget->setStyleSheet(sheet);
  ColorFollower::of(widget)->keepSheet(std::move(write), sheet);
}

}  // namespace app
