#pragma once

#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/splash/splash_bloc.h"

class QTimer;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FButton;
class LottieView;

// The panel at the bottom of the splash screen: the download's progress, or what went wrong
// with a button to check again.
class FOLVAN_APP_EXPORT SplashProgressPanel : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* loadingText = "در حال دریافت ساختار برنامه ...";
  static constexpr const char* retryText = "تلاش مجدد";

  explicit SplashProgressPanel(QWidget* parent = nullptr);
  void setState(const SplashState& state);
  void setRetryAction(std::function<void()> action);
  // What failed and what to do about it, the two lines a stopped start-up shows.
  static QStringList failureLines(const SplashState& state);
  // The height the panel needs for the state; 120 while downloading.
  int panelHeight() const;
  // The fraction shown by the bar and its text, e.g. "42 %".
  static QString percentText(std::int64_t progress, std::int64_t total);
  // Where the progress bar lies in the panel (empty while no progress arrived).
  QRectF barRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool failed() const;
  int barTop() const;
  SplashState state_;
  FButton* retry_;
  int spin_ = 0;
  QTimer* spinner_;
};

// The splash screen's view of one state: the still logo, or the logo-roll animations on a
// first run, over the line pattern, and the progress panel during downloads.
class FOLVAN_APP_EXPORT SplashView : public QWidget {
  Q_OBJECT

 public:
  explicit SplashView(QWidget* parent = nullptr);
  void setState(const SplashState& state);
  void setRetryAction(std::function<void()> action);
  SplashProgressPanel* panel() const { return panel_; }
  LottieView* roll() const { return roll_; }
  LottieView* rollDown() const { return rollDown_; }

  // The panel's side margins for a window of that width: centred at most 700 wide, else 10.
  static int panelMargin(int width);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutLayers();
  SplashState state_;
  QPixmap logo_;
  LottieView* rollDown_;
  QWidget* lines_;
  LottieView* roll_;
  SplashProgressPanel* panel_;
};

// The page of the route "splash": runs a new splash state holder over the root repository and
// shows its view until start-up decides, then the chosen page in its place.
class FOLVAN_APP_EXPORT Splash : public QWidget {
  Q_OBJECT

 public:
  // Without a repository (no interface running) only the first view is shown.
  explicit Splash(repository::ApplicationRepository* repository, QWidget* parent = nullptr);
  ~Splash() override;
  SplashBloc* bloc() const { return bloc_.get(); }
  SplashView* view() const { return view_; }
  // The page shown in place of the view once start-up has decided.
  QWidget* next() const { return next_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const SplashState& state);
  void showUpdateSheet(const QString& url);
  void showNext(QWidget* page);
  repository::ApplicationRepository* repository_;
  BlocPtr<SplashBloc> bloc_;
  SplashView* view_;
  QPointer<QWidget> next_;
};

}  // namespace app
