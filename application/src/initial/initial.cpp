/*
 * Shows the page that stands while the first download runs and draws it from the state of an
 * InitialBloc. The page owns both the state holder and the view, and sends InitialOpened once the
 * view has subscribed. From then on states flow into render(), which picks among three stacked
 * layers (door, rain, after-rain), while a tap on the retry button goes back as an event. The
 * remembered status shown_ separates a real change of status from a mere update, so that one-time
 * animations start once.
 */
#include "app/initial/initial.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>

#include "app/app/app.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/door.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/lottie_view.h"
#include "app/common/widget/text_label.h"

namespace app {

namespace {

constexpr int kBoxSize = 500;
constexpr int kPercentTop = 80;
constexpr int kTextSize = 26;
constexpr int kPercentSize = 22;
constexpr int kBottomGap = 80;

// Files under the assets root, which the splash screen fills.
QString assetFile(const char* name) { return Utility::assetsRoot() + QLatin1String(name); }

// A square of at most 500 centred in the free space, holding one animation (and, over the
// rain, the percentage 80 below its top edge). It shrinks with a small window.
class AnimationStage : public QWidget {
 public:
  // Takes both widgets over as children. `over` may be null, as it is for the after-rain picture,
  // and each use of it checks for that.
  AnimationStage(QWidget* animation, QLabel* over, QWidget* parent)
      : QWidget(parent), animation_(animation), over_(over) {
    animation_->setParent(this);
    if (over_) {
      over_->setParent(this);
      // Both are siblings of one parent, so stacking order decides which is seen; without this the
      // animation could cover the percentage.
      over_->raise();
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The smallest of 500, width and height gives the side. A stage of 800 by 300 gets a side of
    // 300, placed at x 250 and y 0.
    const int side = std::min({kBoxSize, width(), height()});
    const QRect box((width() - side) / 2, (height() - side) / 2, side, side);
    animation_->setGeometry(box);
    if (over_) {
      // Scales the offset with the square and multiplies before dividing, since 80 / 500 alone
      // would be 0 in integers. With a side of 300 the label starts 48 below the box's top edge.
      const int top = box.top() + kPercentTop * side / kBoxSize;
      // The label spans the whole box, so its centred text stays in the middle as the number of
      // digits changes.
      over_->setGeometry(box.left(), top, box.width(), over_->sizeHint().height());
    }
  }

 private:
  QWidget* animation_;
  QLabel* over_;
};

QLabel* centredText(const QString& text, int size, const QColor& colour, const char* name, QWidget* parent) {
  QLabel* label = textLabel(text, size, colour, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(Qt::AlignCenter);
  // Lets a long text, such as an error sent by the server, break into lines instead of demanding a
  // wider window.
  label->setWordWrap(true);
  return label;
}

FButton* wideButton(const QString& text, const char* name, QWidget* parent) {
  auto* button = new FButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setBoxSize(kBoxSize, 80);
  button->setMargin(QMargins(10, 15, 10, 15));
  return button;
}

}  // namespace

// ---- page ----

Initial::Initial(QWidget* parent) : Initial(*App::repositoryOf(parent), parent) {}

Initial::Initial(repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<InitialBloc>(repository)) {
  setObjectName(QStringLiteral("page_initial"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new InitialView(*bloc_, this);
  layout->addWidget(view_);
  // Sent last, when the view already listens, so the change to the opening door reaches it.
  bloc_->add(InitialOpened{});
}

Initial::~Initial() {
  // The view goes first: it watches the state holder.
  delete view_;
  // The state holder's destructor stops a download still under way and waits for its thread, so
  // leaving the page can block here for a while.
  bloc_.reset();
}

// ---- view ----

InitialView::InitialView(InitialBloc& bloc, QWidget* parent) : QWidget(parent), bloc_(bloc) {
  setObjectName(QStringLiteral("initialView"));
  setLayoutDirection(Qt::RightToLeft);

  // The rain: the animation with the percentage, the request to wait, a gap (where the retry
  // button stands after a failure).
  rain_ = new QWidget(this);
  rain_->setObjectName(QStringLiteral("initialRain"));
  percent_ = centredText(percentText(std::nullopt), kPercentSize, FColors::primaryTextColor, "initialPercent", rain_);
  auto* rainColumn = new QVBoxLayout(rain_);
  rainColumn->setContentsMargins(0, 0, 0, 0);
  rainColumn->setSpacing(0);
  rainAnimation_ = new LottieView(assetFile("/lottie/anim_cloud.json"), LottieView::Mode::loop, rain_);
  rainAnimation_->setObjectName(QStringLiteral("initialRainAnimation"));
  // The stretch of 1 gives the stage the height that the texts and the gap leave over.
  rainColumn->addWidget(new AnimationStage(rainAnimation_, percent_, rain_), 1);
  waitText_ = centredText(QStringLiteral("لطفا تا پایان بارندگی صبر کنید..."), kTextSize, FColors::primaryTextColor,
                          "initialWaitText", rain_);
  rainColumn->addWidget(waitText_);
  errorText_ = centredText({}, kTextSize, materialColor(MaterialSwatch::deepOrange, 600), "initialError", rain_);
  rainColumn->addWidget(errorText_);
  retryGap_ = new QWidget(rain_);
  // The height is fixed whether or not the button inside is visible, so showing the button takes
  // nothing from the stage above.
  retryGap_->setFixedHeight(kBottomGap);
  auto* gapRow = new QHBoxLayout(retryGap_);
  gapRow->setContentsMargins(0, 0, 0, 0);
  retry_ = wideButton(QStringLiteral("تلاش مجدد"), "initialRetry", retryGap_);
  // Only asks for a new attempt; the state holder ignores the request unless the download has
  // failed and no worker is left.
  retry_->setTapAction([this] { bloc_.add(InitialRetry{}); });
  gapRow->addWidget(retry_, 0, Qt::AlignCenter);
  rainColumn->addWidget(retryGap_);

  // After the rain: the picture played once, its text, the start button fading in.
  afterRain_ = new QWidget(this);
  afterRain_->setObjectName(QStringLiteral("initialAfterRain"));
  auto* afterColumn = new QVBoxLayout(afterRain_);
  afterColumn->setContentsMargins(0, 0, 0, 0);
  afterColumn->setSpacing(0);
  afterAnimation_ = new LottieView(assetFile("/lottie/anim_after_rain.json"), LottieView::Mode::once, afterRain_);
  afterAnimation_->setObjectName(QStringLiteral("initialAfterRainAnimation"));
  // Held still while its layer is hidden; render() restarts it when the layer comes into view.
  afterAnimation_->setPlaying(false);
  afterColumn->addWidget(new AnimationStage(afterAnimation_, nullptr, afterRain_), 1);
  afterColumn->addWidget(centredText(QStringLiteral("پس از باران رنگ ها تازه تر می شوند."), kTextSize,
                                     FColors::primaryTextColor, "initialAfterText", afterRain_));
  start_ = wideButton(QStringLiteral("شروع"), "initialStart", afterRain_);
  start_->setTapAction([this] { start(); });
  afterColumn->addWidget(start_, 0, Qt::AlignHCenter);
  startOpacity_ = new QGraphicsOpacityEffect(start_);
  startOpacity_->setOpacity(0.0);
  start_->setGraphicsEffect(startOpacity_);
  // Animates the effect's property by name. The start value is set in render(), just before each
  // run.
  startFade_ = new QPropertyAnimation(startOpacity_, "opacity", this);
  startFade_->setDuration(kFadeMs);

  // The door in front, closed at first. It stands in a layer of its own, which takes it out
  // of the picture once the rain shows alone, wherever its slide stands.
  doorLayer_ = new QWidget(this);
  doorLayer_->setObjectName(QStringLiteral("initialDoorLayer"));
  door_ = new Door(doorLayer_, true);
  door_->setObjectName(QStringLiteral("initialDoor"));

  bloc_.subscribe(this, [this](const InitialState& state) { render(state); });
  // Draws the state as it stands now, so the visibility of the layers and texts is settled without
  // waiting for a first change.
  render(bloc_.state());
}

// No progress yet reads as 0%. Values are rounded to whole numbers and capped at 100: 45.4 gives
// "45%", 99.5 gives "100%" and 103 also gives "100%".
QString InitialView::percentText(const std::optional<double>& progress) {
  const double shown = std::min(100.0, std::round(progress.value_or(0.0)));
  return QString::number(static_cast<long long>(shown)) + QLatin1Char('%');
}

// Runs for each new state, including those that only carry progress. Visibility and texts are
// simply set again from the state; steps that must not repeat sit behind the comparison with
// shown_.
void InitialView::render(const InitialState& state) {
  const InitialStatus status = state.status;
  const bool afterRain = status == InitialStatus::finishRain || status == InitialStatus::end;
  const bool failed = status == InitialStatus::failed;
  rain_->setVisible(!afterRain);
  afterRain_->setVisible(afterRain);
  // The layer stays visible during openDoor so that the slide can be seen, and goes away with the
  // first state after it.
  doorLayer_->setVisible(status == InitialStatus::opened || status == InitialStatus::openDoor);
  door_->setClosed(status == InitialStatus::opened);
  rainAnimation_->setPlaying(!afterRain);

  // A failure leaves the progress in the state untouched, so the percentage stays where the
  // download stopped until a retry clears it.
  percent_->setText(percentText(state.progress));
  waitText_->setVisible(!failed);
  errorText_->setVisible(failed);
  errorText_->setText(state.error.value_or(QString()));
  retry_->setVisible(failed);

  // Without this check, another state with the same status would start the fade over.
  if (status != shown_) {
    if (status == InitialStatus::end) {
      startFade_->stop();
      // Starts from the opacity reached so far, normally the 0.0 set at finishRain, so the button
      // does not jump.
      startFade_->setStartValue(startOpacity_->opacity());
      startFade_->setEndValue(1.0);
      startFade_->start();
    } else if (status == InitialStatus::finishRain) {
      // A fade still running would overwrite the opacity set next, so it is stopped first.
      startFade_->stop();
      startOpacity_->setOpacity(0.0);
    }
    // The after-rain picture plays once, from the moment it comes into view.
    if (afterRain && !(shown_ == InitialStatus::finishRain || shown_ == InitialStatus::end)) afterAnimation_->restart();
    // Updated last because the checks above need the former status: loading to finishRain restarts
    // the picture, finishRain to end lets it play on.
    shown_ = status;
  }
  layoutLayers();
}

void InitialView::start() {
  if (Statics::multiWindowsMode) WindowManagerTaskbar::instance().showTaskbar();
  Utility::goPage(this, {{QStringLiteral("openDoor"), QStringLiteral("false")}});
}

// The layers are plain widgets without a background of their own, so this colour shows through
// around the animations and texts.
void InitialView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), FColors::primaryBackground);
}

void InitialView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutLayers();
}

// The three layers overlap and no layout manages them, so each gets the full area by hand, both on
// a resize and after each render. Raising the door's layer keeps it in front of the other two.
void InitialView::layoutLayers() {
  rain_->setGeometry(rect());
  afterRain_->setGeometry(rect());
  doorLayer_->setGeometry(rect());
  doorLayer_->raise();
}

}  // namespace app
