#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <deque>
#include <optional>
#include <utility>

#include "app/common/common_export.h"
#include "app/navigation/window_manager_taskbar.h"

class QLabel;
class QLineEdit;
class QHBoxLayout;

namespace localdb {
class UserModel;
}
namespace repository {
class ApplicationRepository;
}

namespace app {

class AnimationController;
class WindowEntry;
class WindowManagerTaskbar;

// The glyph of the taskbar's icon table for an icon name; empty for a name not in it.
FOLVAN_APP_EXPORT QString taskbarGlyph(const QString& iconName);

// The quick actions and searches of the taskbar. Each opens a new window; `context` is any
// widget inside the interface. The repository is the root one when none is given.
namespace quick {
FOLVAN_APP_EXPORT void openNewFile(QWidget* context, repository::ApplicationRepository* repository = nullptr);
FOLVAN_APP_EXPORT void openNewRequest(QWidget* context, repository::ApplicationRepository* repository = nullptr);
FOLVAN_APP_EXPORT void addShelves(QWidget* context, repository::ApplicationRepository* repository = nullptr);
FOLVAN_APP_EXPORT void startFilter(QWidget* context);
FOLVAN_APP_EXPORT void openNewMap(QWidget* context);
FOLVAN_APP_EXPORT void search(const QString& text, QWidget* context);
// The file list's open model (JSON text) of the results of a quick search for `text`.
FOLVAN_APP_EXPORT QString searchResultsModel(const QString& text);
FOLVAN_APP_EXPORT void findByAutoCode(const QString& text, QWidget* context,
                                      repository::ApplicationRepository* repository = nullptr);
FOLVAN_APP_EXPORT void findByManualCode(const QString& text, QWidget* context);
}  // namespace quick

// One window's button on the taskbar: its title and icon; a click minimises the active window
// or brings another to the top, the middle button closes it, a right click offers closing.
class FOLVAN_APP_EXPORT WindowTaskbarButton : public QWidget {
  Q_OBJECT

 public:
  static constexpr int cellWidth = WindowManagerTaskbar::taskbarCellWidth;  // the button and its padding
  static constexpr int buttonWidth = 130;

  WindowTaskbarButton(WindowEntry* entry, WindowManagerTaskbar& manager, QWidget* parent = nullptr);
  WindowEntry* entry() const { return entry_; }
  // The middle of the button, in the coordinates of its top-level window.
  QPointF anchor() const;
  // The right-click card with its one item, "بستن پنجره".
  QWidget* showCloseCard();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool isShownActive() const;

  QPointer<WindowEntry> entry_;
  WindowManagerTaskbar& manager_;
};

// The bar along the bottom edge in multi-window mode: quick actions, the quick search with its
// modes and history, one button per window that fits, and the overflow menu for the rest. A
// right click on the bar or a leftward fling changes its colour.
class FOLVAN_APP_EXPORT Taskbar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int barHeight = 45;
  static const QStringList& modes();  // "همه", "کد", "شناسه"

  explicit Taskbar(WindowManagerTaskbar& manager, QWidget* parent = nullptr,
                   repository::ApplicationRepository* repository = nullptr);
  ~Taskbar() override;

  // How many window buttons fit next to the fixed controls in that width.
  static int buttonCount(double width, double controlsWidth);

  const QString& searchMode() const { return searchMode_; }
  void setSearchMode(const QString& mode);
  QLineEdit* searchField() const { return searchField_; }
  double controlsWidth() const { return controlsWidth_; }
  QList<WindowTaskbarButton*> buttons() const;
  // The windows without a button, in order.
  QList<WindowEntry*> overflowWindows() const;
  QColor backgroundColor() const;
  // The button of a window, when it has one.
  WindowTaskbarButton* buttonOf(const QString& windowId) const;

  void handleSearch(const QString& text);
  void showHistory();
  // Measures the fixed controls; a change above half a pixel lays the bar out again.
  void updateControlsWidth();
  // Steps the colour on and stores it.
  void cycleColor();
  // The overflow menu (already shown); nullptr when there is no overflow.
  QWidget* showOverflowMenu();
  QWidget* showModeMenu();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  void rebuildControls();
  void layoutButtons();
  repository::ApplicationRepository* repository() const;
  std::optional<localdb::UserModel> userModel() const;

  WindowManagerTaskbar& manager_;
  repository::ApplicationRepository* repository_;
  QString searchMode_;
  double controlsWidth_ = 0;
  QWidget* controls_ = nullptr;
  QHBoxLayout* controlsRow_ = nullptr;
  QWidget* modeBox_ = nullptr;
  QLabel* modeLabel_ = nullptr;
  QLineEdit* searchField_ = nullptr;
  QWidget* overflowButton_ = nullptr;
  QWidget* buttonArea_ = nullptr;
  QList<QPointer<WindowTaskbarButton>> buttons_;
  QColor shownColor_;
  QVariantAnimation colorAnimation_;
  // The drag on the bar: recent positions to tell a fling.
  std::deque<std::pair<qint64, double>> dragSamples_;
  QElapsedTimer dragClock_;
  bool dragging_ = false;
  std::optional<std::int64_t> searchUser_;  // whose the search box's text is (0: nobody signed in)
  // The root whose account notices rebuild the bar (the signed-in user's rights decide its buttons).
  QPointer<QObject> heardBus_;
};

// Slides the taskbar in from below when it is to be shown and out when not.
class FOLVAN_APP_EXPORT AnimatedTaskbar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int durationMs = 300;

  AnimatedTaskbar(Taskbar* child, bool visible, QWidget* parent = nullptr);
  Taskbar* child() const { return child_; }
  void setVisibleFlag(bool visible);
  bool visibleFlag() const { return visible_; }
  // 0 in place, 1 one height below it.
  double offset() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  Taskbar* child_;
  bool visible_;
  AnimationController* slide_;  // 0 hidden, 1 in place
};

}  // namespace app
