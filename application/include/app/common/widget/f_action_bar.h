#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/values/live_color.h"

class QAbstractButton;
class QTimer;

namespace app {

// The title bar of a page, 50 high: the title centred; at the right edge the window's close
// and minimise buttons (multi-window mode) and the page icon; at the left edge the back
// button while the page's router can go back. A long press on the title shows it whole.
class FOLVAN_APP_EXPORT FActionBar : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QString title;
    QString pageIcon;  // an icon name of the bundled set
    bool showPageIcon = true;
    QString backIcon;  // default a left chevron
    std::optional<LiveColor> barColor;         // default colorPrimaryDark
    std::optional<LiveColor> foregroundColor;  // default white
    std::function<void()> pageAction;
    // Runs instead of popping the router.
    std::function<void()> backAction;
    // The back button shows whatever the router holds: a page standing over a dialog, outside
    // every router, goes back through `backAction`.
    bool alwaysBack = false;
  };

  // `trailing` (single-window mode only) stands after the page icon and runs the page action
  // when tapped.
  explicit FActionBar(Options options, QWidget* trailing = nullptr, QWidget* parent = nullptr);

  const Options& options() const { return _options; }
  // A page whose title changes (a renamed binder) shows the new one.
  void setTitle(const QString& title);
  QColor barColor() const;
  QColor foregroundColor() const;

  QAbstractButton* closeButton() const { return _close; }
  QAbstractButton* minimiseButton() const { return _minimise; }
  QAbstractButton* pageIconButton() const { return _pageIcon; }
  QAbstractButton* backButton() const { return _back; }
  QWidget* titleView() const { return _title; }

  static constexpr int height = 50;
  static constexpr int longPressMs = 500;

  // What the close and minimise buttons do for the window that holds `widget`; nothing
  // outside every window.
  static void closeWindowOf(const QWidget* widget);
  static void minimiseWindowOf(const QWidget* widget);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateBack();
  void place();
  void goBack();
  void tapClose();
  // The bar's page stands in the desktop window, not in an in-application window of its own.
  bool onDesktop() const;

  Options _options;
  QPointer<QWidget> _trailing;
  QWidget* _title = nullptr;
  QWidget* _right = nullptr;
  QAbstractButton* _close = nullptr;
  QAbstractButton* _minimise = nullptr;
  QAbstractButton* _pageIcon = nullptr;
  QAbstractButton* _back = nullptr;
  QTimer* _press = nullptr;
};

// The close and minimise pair for pages that draw their own header; empty in single-window
// mode.
class FOLVAN_APP_EXPORT FCloseMinimizeButton : public QWidget {
  Q_OBJECT

 public:
  explicit FCloseMinimizeButton(std::optional<LiveColor> color = std::nullopt, QWidget* parent = nullptr);

  QAbstractButton* closeButton() const { return _close; }
  QAbstractButton* minimiseButton() const { return _minimise; }

 private:
  QAbstractButton* _close = nullptr;
  QAbstractButton* _minimise = nullptr;
};

}  // namespace app
