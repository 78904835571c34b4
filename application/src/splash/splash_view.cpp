/*
 * Shows the start-up screen and then replaces it with the page that follows. Splash owns a
 * SplashBloc and receives each SplashState in render(), which either hands it to SplashView or,
 * for a navigation status, builds the next page and hides the view. SplashView stacks logo,
 * animations, line pattern and panel, and passes the state on to SplashProgressPanel, which paints
 * either the spinner or the failure text, with a progress bar once assets have arrived. A tap on
 * retry travels the other way, as a SplashRetryEvent. The panel's height depends on its state, so
 * the state must be set before the layers are laid out.
 */
#include "app/splash/splash_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/app/bootstrap.h"
#include "app/app/routes.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/lottie_view.h"
#include "app/initial/initial.h"

namespace app {

namespace {

constexpr int kPanelHeight = 120;
constexpr int kPanelBottom = 50;
// The widest the panel gets; narrower windows shrink it through panelMargin().
constexpr int kPanelWidth = 700;
constexpr int kBarWidth = 400;
constexpr int kBarHeight = 30;
constexpr int kRetryHeight = 36;
// The two lines of a failure, below the icon.
constexpr int kMessageTop = 16 + 45 + 14;
// Holds both lines as paintEvent places them: the second starts 26 below the first and is 22 high,
// 26 + 22 = 48.
constexpr int kMessageHeight = 48;

// The panel stays white in night mode too, so its text keeps the day colours.
QColor panelText() { return FColors::nightMode ? QColor(0x21, 0x21, 0x21) : FColors::primaryTextColor; }

// The view decides by this whether to show the panel and the panel which layout to use, so both
// agree on what a failure is.
bool failedStatus(SplashStatus s) { return s == SplashStatus::error || s == SplashStatus::offline; }

// Gives 0 for an unknown (zero or negative) total instead of dividing by it, and stays within 0 to
// 1 even if progress passes the total: 150 of 100 gives 1.
double fractionOf(std::int64_t progress, std::int64_t total) {
  if (total <= 0) return 0;
  return std::clamp(static_cast<double>(progress) / static_cast<double>(total), 0.0, 1.0);
}

// The line pattern repeated over the whole window.
class LinePattern : public QWidget {
 public:
  explicit LinePattern(QWidget* parent) : QWidget(parent), tile_(QStringLiteral(":/folvan/image/general/img_line.png")) {
    // The pattern covers the whole window, so without this it would take the clicks meant for
    // widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (tile_.isNull()) return;
    QPainter p(this);
    p.drawTiledPixmap(rect(), tile_);
  }

 private:
  QPixmap tile_;
};

}  // namespace

// --- panel ---------------------------------------------------------------------------------

SplashProgressPanel::SplashProgressPanel(QWidget* parent)
    : QWidget(parent), retry_(new FButton(QString::fromUtf8(retryText), this)), spinner_(new QTimer(this)) {
  setObjectName(QStringLiteral("splashPanel"));
  setLayoutDirection(Qt::RightToLeft);
  retry_->setObjectName(QStringLiteral("splashRetry"));
  retry_->setBoxSize(160, kRetryHeight);
  retry_->setBackgroundColor(materialColor(MaterialSwatch::blue, 900));
  retry_->setTextColor(Qt::white);
  retry_->setCornerRadius(18);
  retry_->hide();
  // 12 degrees per tick makes a turn in 30 ticks, 1.2 s at the 40 ms set in setState().
  connect(spinner_, &QTimer::timeout, this, [this] {
    spin_ = (spin_ + 12) % 360;
    update();
  });
}

void SplashProgressPanel::setRetryAction(std::function<void()> action) { retry_->setTapAction(std::move(action)); }

bool SplashProgressPanel::failed() const { return failedStatus(state_.status); }

void SplashProgressPanel::setState(const SplashState& state) {
  state_ = state;
  retry_->setVisible(failed());
  // A failure shows no spinner and a hidden panel needs none, so the timer runs only while there
  // is something to turn. A running timer is left alone: starting it again would restart its
  // interval, and states arriving faster than 40 ms would hold the spinner still.
  if (failed() || !isVisible()) {
    spinner_->stop();
  } else if (!spinner_->isActive()) {
    spinner_->start(40);
  }
  // A new state need not change the size, so Qt may send no resize; the button is placed here
  // directly. The handler ignores its event, which makes null fine.
  resizeEvent(nullptr);
  update();
}

QStringList SplashProgressPanel::failureLines(const SplashState& state) {
  SplashFailure failure = state.failure;
  // A failure without a stated cause takes one from the status: offline reads as a network
  // failure, anything else as a server failure.
  if (failure == SplashFailure::none)
    failure = state.status == SplashStatus::offline ? SplashFailure::network : SplashFailure::server;
  switch (failure) {
    case SplashFailure::network:
      return {QStringLiteral("اتصال به اینترنت برقرار نیست."),
              QStringLiteral("اتصال دستگاه را بررسی کنید و دوباره تلاش کنید.")};
    case SplashFailure::archive:
      return {QStringLiteral("فایل\u200cهای دریافت\u200cشدهٔ برنامه باز نشد."),
              QStringLiteral("دوباره تلاش کنید؛ اگر باز هم نشد، با پشتیبانی فولوان تماس بگیرید.")};
    default:
      return {QStringLiteral("سرور فولوان پاسخ نداد یا درخواست را نپذیرفت."),
              QStringLiteral("چند دقیقه بعد دوباره تلاش کنید.")};
  }
}

// A failure needs 75 + 48 + 16 + 36 + 16 = 191, and 228 with the bar and its gap of 7. Depends on
// the stored state, so ask only after setState().
int SplashProgressPanel::panelHeight() const {
  if (!failed()) return kPanelHeight;
  int h = kMessageTop + kMessageHeight + 16 + kRetryHeight + 16;
  if (state_.assetsProgress != 0) h += 7 + kBarHeight;
  return std::max(kPanelHeight, h);
}

int SplashProgressPanel::barTop() const {
  if (failed()) return kMessageTop + kMessageHeight + 7;
  // Spinner row, gap and text row of 20 each, a gap of 7, then the bar. paintEvent centres the
  // same sum, so change both together. At height 120 with a bar: 97 in all, (120 - 97) / 2 = 11,
  // and the bar starts at 78.
  const int content = 20 + 20 + 20 + 7 + (state_.assetsProgress != 0 ? kBarHeight : 0);
  return (height() - content) / 2 + 20 + 20 + 20 + 7;
}

// Rounds to the nearest whole number: 1 of 3 gives "33 %", 2 of 3 gives "67 %".
QString SplashProgressPanel::percentText(std::int64_t progress, std::int64_t total) {
  return QString::number(std::lround(fractionOf(progress, total) * 100)) + QStringLiteral(" %");
}

QRectF SplashProgressPanel::barRect() const {
  if (state_.assetsProgress == 0) return {};
  // Keeps 8 free on each side of a narrow panel: a width of 300 gives a bar of 284.
  const qreal barWidth = std::min<qreal>(kBarWidth, width() - 16);
  return QRectF(width() / 2.0 - barWidth / 2, barTop(), barWidth, kBarHeight);
}

void SplashProgressPanel::resizeEvent(QResizeEvent*) {
  // Measured from the bottom, so it fits both failure heights: 191 gives 139, 16 below the text,
  // and 228 gives 176, 16 below the bar.
  const int y = height() - 16 - kRetryHeight;
  retry_->setGeometry((width() - 160) / 2, y, 160, kRetryHeight);
}

void SplashProgressPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(rect()), 10, 10);

  const qreal mid = width() / 2.0;
  if (failed()) {
    FIcons::paint(p, QRectF(mid - 22.5, 16, 45, 45), QStringLiteral("information"), materialColor(MaterialSwatch::red, 500));
    const QStringList lines = failureLines(state_);
    p.setFont(appFont(14, QFont::Medium));
    p.setPen(panelText());
    p.drawText(QRectF(8, kMessageTop, width() - 16, 24), Qt::AlignCenter, lines.value(0));
    p.setFont(appFont(12));
    p.setPen(QColor(0x61, 0x61, 0x61));  // the panel is white in both modes
    p.drawText(QRectF(8, kMessageTop + 26, width() - 16, 22), Qt::AlignCenter, lines.value(1));
  } else {
    const int content = 20 + 20 + 20 + 7 + (state_.assetsProgress != 0 ? kBarHeight : 0);
    const qreal top = (height() - content) / 2.0;
    p.setPen(QPen(materialColor(MaterialSwatch::blue, 900), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise; the negative start turns this
    // three-quarter ring clockwise.
    p.drawArc(QRectF(mid - 9, top + 1, 18, 18), -spin_ * 16, 270 * 16);
    p.setFont(appFont(12));
    p.setPen(panelText());
    p.drawText(QRectF(8, top + 40, width() - 16, 20), Qt::AlignCenter, QString::fromUtf8(loadingText));
  }
  // Applies to both layouts: a download that fails partway keeps its bar above the retry button.
  if (state_.assetsProgress == 0) return;

  const QRectF bar = barRect();
  const double f = fractionOf(state_.assetsProgress, state_.assetsTotal);
  QPainterPath track;
  track.addRoundedRect(bar, 12.5, 12.5);
  p.setPen(Qt::NoPen);
  p.fillPath(track, materialColor(MaterialSwatch::blue, 50));
  p.save();
  // The fill is a plain rectangle; the clip gives it the track's rounded corners.
  p.setClipPath(track);
  // The fill grows from the left edge whatever the reading direction.
  p.fillRect(QRectF(bar.left(), bar.top(), bar.width() * f, bar.height()),
             FColors::nightMode ? materialColor(MaterialSwatch::blue, 900) : FColors::colorPrimaryDark);
  p.restore();
  // The percentage reads on both parts of the bar it lies across: white over the fill, dark over
  // the light track.
  p.setFont(appFont(13, QFont::Medium));
  // The panel runs right to left; this keeps the percent sign to the right of the number.
  p.setLayoutDirection(Qt::LeftToRight);
  const QString text = percentText(state_.assetsProgress, state_.assetsTotal);
  const qreal edge = bar.left() + bar.width() * f;
  const std::pair<QRectF, QColor> parts[] = {
      {QRectF(bar.left(), bar.top(), edge - bar.left(), bar.height()), QColor(Qt::white)},
      {QRectF(edge, bar.top(), bar.right() - edge, bar.height()), materialColor(MaterialSwatch::blueGrey, 800)}};
  // The same text is drawn twice at the same place, each time clipped to one part. At half of a
  // 400 wide bar the colour changes 200 from its left, through the middle of the text.
  for (const auto& [part, colour] : parts) {
    p.save();
    p.setClipRect(part);
    p.setPen(colour);
    p.drawText(bar, Qt::AlignCenter, text);
    p.restore();
  }
}

// --- view ----------------------------------------------------------------------------------

SplashView::SplashView(QWidget* parent)
    : QWidget(parent),
      logo_(QStringLiteral(":/folvan/image/general/img_logo.png")),
      rollDown_(new LottieView(QString(), LottieView::Mode::once, this)),
      lines_(new LinePattern(this)),
      roll_(new LottieView(QString(), LottieView::Mode::once, this)),
      panel_(new SplashProgressPanel(this)) {
  setObjectName(QStringLiteral("splashView"));
  setLayoutDirection(Qt::RightToLeft);
  rollDown_->setObjectName(QStringLiteral("splashRollDown"));
  roll_->setObjectName(QStringLiteral("splashRoll"));
  rollDown_->hide();
  roll_->hide();
  panel_->hide();
}

// A window 1000 wide leaves 150 on each side of a 700 panel; one 400 wide leaves 10 and a panel of
// 380.
int SplashView::panelMargin(int width) { return width > kPanelWidth ? (width - kPanelWidth) / 2 : 10; }

void SplashView::setRetryAction(std::function<void()> action) { panel_->setRetryAction(std::move(action)); }

void SplashView::setState(const SplashState& state) {
  // Read before state_ is overwritten, so the sources are set only when the roll turns visible,
  // not on every state that keeps it so.
  const bool rollWas = state_.rollVisible;
  state_ = state;
  if (state.rollVisible && !rollWas) {
    // The animations come with the downloaded assets, so they are read when first shown.
    const QString root = UtilityLookups::assetsRoot();
    rollDown_->setSource(root + QStringLiteral("/lottie/anim_logo_roll_down.json"));
    roll_->setSource(root + QStringLiteral("/lottie/anim_logo_roll.json"));
  }
  for (LottieView* v : {rollDown_, roll_}) {
    v->setVisible(state.rollVisible);
    v->setPlaying(state.rollVisible && state.animateRoll);
  }
  // Shown before it gets the state, because the panel starts its spinner only if it is already
  // visible. The layout comes after both, since it asks for the new height.
  panel_->setVisible(state.assetsLoading || failedStatus(state.status));
  panel_->setState(state);
  layoutLayers();
  update();
}

void SplashView::layoutLayers() {
  lines_->setGeometry(rect());
  for (LottieView* v : {rollDown_, roll_}) {
    const QSize s = v->sizeHint();
    v->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
  }
  const int margin = panelMargin(width());
  const int h = panel_->panelHeight();
  panel_->setGeometry(margin, height() - kPanelBottom - h, width() - 2 * margin, h);
}

void SplashView::resizeEvent(QResizeEvent*) { layoutLayers(); }

void SplashView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), FColors::secondaryBackground);
  if (state_.logoVisible && !logo_.isNull()) {
    // The size in layout units, not pixels: 300 pixels at a ratio of 2 count as 150, which keeps
    // the logo centred on dense screens.
    const QSizeF s = logo_.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), logo_);
  }
}

// --- page ----------------------------------------------------------------------------------

Splash::Splash(repository::ApplicationRepository* repository, QWidget* parent)
    : QWidget(parent), repository_(repository), view_(new SplashView(this)) {
  setObjectName(QStringLiteral("page_splash"));
  setLayoutDirection(Qt::RightToLeft);
  // Without a repository there is no bloc: the view stays in its default state and nothing is
  // subscribed.
  if (!repository) return;
  bloc_ = makeBloc<SplashBloc>(*repository);
  // Under the running interface, whose shutdown may outlive this page's repository.
  if (rootRepository() == repository) bloc_->setRepositoryCheck([repository] { return rootRepository() == repository; });
  bloc_->subscribe(this, [this](const SplashState& s) { render(s); });
  connect(bloc_.get(), &SplashBloc::updateAvailable, this, &Splash::showUpdateSheet);
  view_->setRetryAction([this] { bloc_->add(SplashRetryEvent{}); });
  // Last, because a handler starts inside add() and may emit before it returns; the subscriptions
  // above must already be in place.
  bloc_->add(SplashInitial{});
}

Splash::~Splash() = default;

void Splash::resizeEvent(QResizeEvent*) {
  view_->setGeometry(rect());
  if (next_) next_->setGeometry(rect());
}

void Splash::render(const SplashState& state) {
  // Once a next page is set, later states are ignored, so a second navigation cannot put another
  // page over it.
  if (next_) return;
  RouteMatch match;
  switch (state.status) {
    case SplashStatus::navigateToHome:
      match.name = QStringLiteral("main");
      match.argument = true;  // the door opens
      break;
    case SplashStatus::navigateToLogin:
      match.name = QStringLiteral("login");
      match.argument = false;  // not adding an account
      break;
    case SplashStatus::navigateToCloud:
      if (repository_) showNext(new Initial(*repository_));
      return;
    default:
      view_->setState(state);
      return;
  }
  QWidget* page = nullptr;
  for (const Route& route : routeTable(false)) {
    if (route.name == match.name) {
      match.path = route.path;
      match.location = route.path;
      page = route.build(match);
    }
  }
  // A name absent from the route table still yields a page, so showNext() does not get null.
  if (!page) page = new PlaceholderPage(match);
  showNext(page);
}

void Splash::showNext(QWidget* page) {
  // The splash takes ownership here. setParent() hides a widget, so show() has to follow it, and
  // the geometry is set in between so that the page first appears at full size.
  page->setParent(this);
  page->setGeometry(rect());
  page->show();
  // From here on resizeEvent() keeps the page at full size and render() stops reacting.
  next_ = page;
  view_->hide();
}

void Splash::showUpdateSheet(const QString& url) {
  const QString title = QStringLiteral("فولوان 7.0.0 منتشر شد!");
  const QString message = QStringLiteral("لطفا برنامه را به آخرین نسخه ارتقا دهید.");
  ConfirmBottomSheet sheet;
  sheet.title = title;
  sheet.message = message;
  sheet.confirmText = QStringLiteral("دریافت");
  sheet.confirmIcon = QStringLiteral("download");
  sheet.showCancel = false;
  sheet.dismissible = false;
  // The link is captured by value, so the callback does not rely on the signal's argument still
  // being there.
  sheet.onConfirm = [url] { Utility::openLink(url); };
  sheet.show(this);
}

}  // namespace app
