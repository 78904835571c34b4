#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/common/common_export.h"
#include "broadcast/sign_out_reason.h"
#include "app/navigation/page_guards.h"

namespace platform {
class WindowControl;
}
namespace repository {
class ApplicationRepository;
}

namespace app {

class AppView;
class Router;
class WindowManagerWidget;

// The root of the interface: provides the root repository to every page below it, holds
// the application frame (AppView) and confirms the closing of the main window.
class FOLVAN_APP_EXPORT App : public QWidget {
  Q_OBJECT

 public:
  App(repository::ApplicationRepository& repository, platform::WindowControl* windowControl,
      QWidget* parent = nullptr);
  ~App() override;

  // The one App of the process, or nullptr before the interface starts.
  static App* globalKey();
  // Builds the whole interface below App anew: every page and state holder. Nothing before
  // the interface has started.
  static void resetApp();
  // The root repository, for any widget inside the interface.
  static repository::ApplicationRepository* repositoryOf(const QWidget* widget);

  repository::ApplicationRepository& repository() const { return repository_; }
  AppView* view() const { return view_; }
  bool isClosing() const { return closing_; }

  // Ends the process once the user has confirmed closing; QCoreApplication::exit by default.
  static std::function<void(int code)>& exitHandler();
  // What the user reads after the server layer signed the account out: that the session ended,
  // or that the agency's manager deactivated the member or took it out of the agency.
  static QString signedOutMessage(broadcast::SignOutReason reason = broadcast::SignOutReason::sessionEnded);
  // Ends the program without a question, as a signal asks (the session ends): every file half
  // typed in an editor is kept as a draft first. Before the interface exists, it only ends.
  static void endBySignal();
  // The account is being signed out from outside (a manager deactivated or removed the member,
  // the session ended): every file half typed in an editor is kept as a draft of the account
  // while it is still the current one, as on a signal, since the pages go with the sign-out.
  static void keepWorkOnSignOut();

 public slots:
  // The main window asked to close: asks the user first.
  void onCloseRequested();

 public:
  // Asks before the program ends, under `title` with `question`, and ends it on yes. Files half
  // typed in editors are named, and those that can be drafts are offered to be kept as drafts.
  void askToEnd(const QString& title, const QString& question);

 private:
  void rebuild();
  // What the pages of every window would lose if the program ended now.
  std::vector<UnsavedWork> unsavedWork() const;
  // Keeps what can be kept; false when something that could be kept was refused (said why).
  bool keepUnsaved(bool ending);
  // The window goes and the exit handler runs.
  void closeNow();
  // Statics::needReset was raised: back to the start, with a word on why.
  void onSignedOut();

  repository::ApplicationRepository& repository_;
  QPointer<platform::WindowControl> windowControl_;
  QPointer<AppView> view_;
  bool closing_ = false;
};

// The application frame: in single-window mode the single-window router; in multi-window
// mode the desktop window with the active window over it.
class FOLVAN_APP_EXPORT AppView : public QWidget {
  Q_OBJECT

 public:
  explicit AppView(QWidget* parent = nullptr);
  ~AppView() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

  WindowManagerWidget* windows() const { return windows_; }

 private:
  void layoutWindows();
  WindowManagerWidget* windows_ = nullptr;  // a child
};

// The alert that asks before the program closes: "خیر" stays, "بله" closes; Esc or a click
// beside the card counts as "خیر". With files half typed in editors it says so: "بستن بدون
// ذخیره" closes, and "ذخیره در پیش نویس", offered when some of them can be drafts, keeps those
// and closes.
class FOLVAN_APP_EXPORT ExitAlert : public QWidget {
  Q_OBJECT

 public:
  enum class Answer { stay, close, keepDrafts };

  static const QString& closeTitle();
  static const QString& closeQuestion();

  // `unsaved`: the files half typed; `keepable`: how many of them can be kept as drafts;
  // `sending`: how many of them are on their way to the server (neither kept nor lost).
  explicit ExitAlert(QWidget* parent, int unsaved = 0, int keepable = 0, const QString& title = closeTitle(),
                     const QString& question = closeQuestion(), int sending = 0);

  // The line that names the files half typed; empty when there are none.
  static QString unsavedText(int unsaved, int keepable, int sending = 0);

 signals:
  void answered(app::ExitAlert::Answer answer);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void answer(Answer answer);
  QWidget* card_;
  bool answered_ = false;
};

// The back action (Escape and Backspace that no control took, Alt+Left, the mouse's back
// button): a dialog, sheet or exit question over the window takes it as its Escape; else the
// active window, the desktop window included, pops its own page when it can, and a window
// other than the desktop closes itself on its first page; in single-window mode the router
// pops. A page's back guard answers first. True when something was done.
FOLVAN_APP_EXPORT bool handleBackAction();

}  // namespace app
