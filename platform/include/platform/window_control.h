#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

#include <QWidget>

namespace platform {

// Control of the program's one main window: minimum size, maximise, full screen, closing only
// with the application's consent, and the final destroy.
//
// With prevent-close on, a close of the window (title-bar button, window manager, Alt+F4) is
// refused and reported as closeRequested(); the application asks the user and then turns
// prevent-close off and calls destroy().
class WindowControl : public QObject {
  Q_OBJECT

 public:
  explicit WindowControl(QWidget* window, QObject* parent = nullptr);
  ~WindowControl() override;

  QWidget* window() const { return window_; }

  void setMinimumSize(QSize size);
  void setPreventClose(bool on);
  bool isPreventClose() const { return preventClose_; }
  // Maximises the window (both directions) and shows it.
  void maximize();
  bool isMaximized() const;
  void setFullScreen(bool on);
  bool isFullScreen() const;
  // Closes the window for good, whatever prevent-close says.
  void destroy();

 signals:
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  bool preventClose_ = false;
  bool destroying_ = false;
  Qt::WindowStates beforeFullScreen_ = Qt::WindowNoState;
};

}  // namespace platform
