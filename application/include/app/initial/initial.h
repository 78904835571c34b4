#pragma once

#include <QWidget>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/initial/initial_bloc.h"

class QLabel;
class QPropertyAnimation;
class QGraphicsOpacityEffect;

namespace repository {
class ApplicationRepository;
}

namespace app {

class Door;
class FButton;
class InitialView;
class LottieView;

// The first-download page. It has no route: the splash and sign-in pages show it in their own
// place when the first full download is due. Creating it starts the download (InitialOpened);
// the state holder goes with the page.
class FOLVAN_APP_EXPORT Initial : public QWidget {
  Q_OBJECT

 public:
  // Over the root repository of the interface it is shown in.
  explicit Initial(QWidget* parent = nullptr);
  explicit Initial(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~Initial() override;

  InitialBloc& bloc() const { return *bloc_; }
  InitialView* view() const { return view_; }

 private:
  BlocPtr<InitialBloc> bloc_;
  InitialView* view_ = nullptr;
};

// The screen: the door opening onto the rain with the percentage, then the after-rain picture
// with the start button; on a failure the text and "تلاش مجدد". Renders every state of the
// state holder and reacts to none by itself.
class FOLVAN_APP_EXPORT InitialView : public QWidget {
  Q_OBJECT

 public:
  InitialView(InitialBloc& bloc, QWidget* parent = nullptr);

  // The shown percentage: the progress rounded half away from zero, at most 100, then "%".
  static QString percentText(const std::optional<double>& progress);

  // How long the start button takes to fade in.
  static constexpr int kFadeMs = 1000;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const InitialState& state);
  void start();
  void layoutLayers();

  InitialBloc& bloc_;
  QWidget* rain_;
  QWidget* afterRain_;
  QWidget* doorLayer_;
  Door* door_;
  LottieView* rainAnimation_;
  LottieView* afterAnimation_;
  QLabel* percent_;
  QLabel* waitText_;
  QLabel* errorText_;
  FButton* retry_;
  QWidget* retryGap_;
  FButton* start_;
  QGraphicsOpacityEffect* startOpacity_;
  QPropertyAnimation* startFade_;
  std::optional<InitialStatus> shown_;
};

}  // namespace app
