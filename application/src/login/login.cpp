/*
 * Draws the sign-in page and passes what the user does to one bloc as events. Login owns that
 * bloc, puts LoginView in a scaffold and leaves the page once, when a state asks for navigation.
 * LoginView holds three panels that slide up from the bottom (phone number, code, account list);
 * states come back to render, which updates the boxes, rows, panels and logo together. Login
 * connects the view and itself before it adds the first event, and deletes the views before the
 * bloc goes. The panels look frosted because each paints its own part of a blurred copy of the
 * view's background.
 */
#include "app/login/login.h"

#include <QApplication>
#include <QEasingCurve>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "app/app/app.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/number_input_row.h"
#include "app/initial/initial.h"
#include "app/common/widget/text_label.h"
#include "common/widget/kit_paint.h"
#include "platform/deployment.h"

namespace app {

namespace {

// Stands in for the text of both the request and the verify button while a state is loading.
const QString kWait = QStringLiteral("لطفا منتظر بمانید ...");
// Free space kept above and below the logo when a panel comes up to it.
constexpr int kLogoMargin = 16;

// A real widget rather than a layout spacer: panelHeight leaves out items that count as empty, and
// a QSpacerItem does, so the height of such a gap would be lost from the account list. It has no
// parent until a layout takes it.
QWidget* gap(int height) {
  auto* spacer = new QWidget;
  spacer->setFixedHeight(height);
  return spacer;
}

// Three box blurs in each direction come close to a Gaussian of that sigma.
void boxBlur(QImage& image, int radius, bool horizontal) {
  // Slides a window of 2 * radius + 1 pixels along each row or column and keeps a running sum per
  // channel, so the cost per pixel does not grow with the radius. A radius below 1 leaves the
  // image as it is.
  if (radius < 1) return;
  const int w = image.width();
  const int h = image.height();
  const int lines = horizontal ? h : w;
  const int length = horizontal ? w : h;
  // Holds the line as it was before the pass: the loop writes results in place, while the window
  // still has to subtract pixels already overwritten.
  std::vector<QRgb> line(static_cast<size_t>(length));
  for (int l = 0; l < lines; ++l) {
    // Reads pixels as QRgb, so the image must be in a 32-bit format; gaussianBlur converts it
    // first.
    auto at = [&](int i) -> QRgb& {
      return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i] : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
    };
    for (int i = 0; i < length; ++i) line[static_cast<size_t>(i)] = at(i);
    int sum[4] = {0, 0, 0, 0};
    // Positions past either end repeat the edge pixel, so the divisor stays the same everywhere
    // and the borders do not darken.
    auto add = [&](int i, int sign) {
      const QRgb c = line[static_cast<size_t>(std::clamp(i, 0, length - 1))];
      sum[0] += sign * qRed(c);
      sum[1] += sign * qGreen(c);
      sum[2] += sign * qBlue(c);
      sum[3] += sign * qAlpha(c);
    };
    // The window starts centred on pixel 0. With radius 1 and values 10, 20, 30 the sum is 10 + 10
    // + 20 = 40, which gives 13.
    for (int i = -radius; i <= radius; ++i) add(i, 1);
    const int size = 2 * radius + 1;
    for (int i = 0; i < length; ++i) {
      at(i) = qRgba(sum[0] / size, sum[1] / size, sum[2] / size, sum[3] / size);
      // Moves the window one pixel on: the next one enters, the last one leaves. In the same
      // example 30 enters and the repeated 10 leaves, so the sum is 60 and the middle pixel
      // becomes 20.
      add(i + radius + 1, 1);
      add(i - radius, -1);
    }
  }
}

// Returns a blurred copy of the same size as the source. The work is done on a picture a quarter
// as wide and high, with sigma divided by the same factor.
QImage gaussianBlur(const QImage& source, qreal sigma) {
  // Blurring a smaller picture and stretching it back looks the same at this strength.
  constexpr int kScale = 4;
  // A side shorter than four pixels would scale to zero, hence the lower limit of 1. The
  // premultiplied format lets colour and alpha be averaged alike, without transparent pixels
  // bleeding their colour.
  QImage small = source.scaled(std::max(1, source.width() / kScale), std::max(1, source.height() / kScale),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const qreal s = sigma / kScale;
  // Box widths for three passes (the usual approximation of a Gaussian).
  const qreal ideal = std::sqrt(12 * s * s / 3 + 1);
  int lower = static_cast<int>(std::floor(ideal));
  // Widths must be odd so that a box has a centre pixel; the next odd width up is the other
  // candidate.
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  // Counts how many of the three passes use the narrower box. For sigma 50, s is 12.5 and the
  // ideal width about 25.02, so lower is 25, upper 27 and m is round(-309 / -104) = 3: all three
  // passes run with radius 12.
  const int m = static_cast<int>(std::round((12 * s * s - 3 * lower * lower - 12 * lower - 9) / (-4 * lower - 4)));
  for (int pass = 0; pass < 3; ++pass) {
    const int radius = ((pass < m ? lower : upper) - 1) / 2;
    boxBlur(small, radius, true);
    boxBlur(small, radius, false);
  }
  return small.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A line of text that acts on a click.
class TextLink : public QLabel {
 public:
  TextLink(const QString& text, const QColor& color, std::function<void()> onClick)
      : QLabel(text), onClick_(std::move(onClick)) {
    setFont(appFont(FontSize::medium));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Acts on release and only inside the text, so a press can be called off by dragging away before
  // letting go.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

// A curve that starts slowly and gathers speed towards the end; slide uses it for the phone number
// panel alone.
QEasingCurve emphasizedAccelerate() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.3, 0.0), QPointF(0.8, 0.15), QPointF(1, 1));
  return curve;
}

// One row of the account list: texts at the start, the picture at the end; a click anywhere
// chooses it.
class LoginUserItem : public QWidget {
 public:
  // Shows at most three lines, from the largest role to the smallest, and hands the row's click to
  // the given function. Under the right-to-left direction the first item of the layout, the texts,
  // stands on the right and the picture on the left.
  LoginUserItem(const QStringList& lines, QWidget* picture, std::function<void()> onClick)
      : onClick_(std::move(onClick)) {
    setObjectName(QStringLiteral("loginUserItem"));
    setLayoutDirection(Qt::RightToLeft);
    // Two rows and their gap fit the list's share of a panel sized for one personal account.
    setFixedHeight(96);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    // The 8 pixels above and below leave exactly 80 of the row's 96 for the picture.
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    static const int sizes[] = {FontSize::large, FontSize::big, FontSize::small};
    const QColor colors[] = {FColors::cardTitle, FColors::secondaryTextColor, FColors::tertiaryTextColor};
    // The sizes and colours have three entries each, so further lines are dropped rather than read
    // past the arrays.
    for (int i = 0; i < lines.size() && i < 3; ++i) {
      QLabel* line = textLabel(lines[i], sizes[i], colors[i], this);
      line->setObjectName(QStringLiteral("loginUserLine%1").arg(i));
      // At the reading start (the right) whatever the line's own direction, a number included.
      line->setAlignment(Qt::AlignAbsolute | Qt::AlignRight | Qt::AlignVCenter);
      texts->addWidget(line, 1);
    }
    row->addLayout(texts, 1);
    row->addWidget(picture, 0, Qt::AlignVCenter);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    QColor fill = FColors::cardBg;
    // A disabled row is drawn with a half transparent card. Qt sends it no mouse events either, so
    // its click handler cannot run.
    if (!isEnabled()) fill.setAlphaF(0.5);
    p.fillPath(card, fill);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
  }

 private:
  std::function<void()> onClick_;
};

// The owner's picture filling an 80 by 80 square, the member's small picture at its bottom
// right corner.
QWidget* membershipPicture(const QString& ownerImage, const QString& memberImage) {
  auto* box = new QWidget;
  box->setFixedSize(80, 80);
  FNetworkImage* owner = FNetworkImage::avatar(ownerImage, 80, 80, std::nullopt, box);
  owner->setObjectName(QStringLiteral("ownerPicture"));
  owner->setGeometry(0, 0, 80, 80);
  FNetworkImage* member =
      FNetworkImage::avatar(memberImage, 35, 35, ImageBorder{FColors::primaryBackground, 2}, box);
  member->setObjectName(QStringLiteral("memberPicture"));
  // Puts the 35 pixel picture at 45, 45, flush with the right and bottom edges of the 80 pixel
  // box.
  member->setGeometry(80 - 35, 80 - 35, 35, 35);
  member->raise();
  return box;
}

// An absent value becomes an empty string, so callers need not tell it apart from an empty one.
QString text(const std::optional<std::string>& value) {
  return QString::fromStdString(value.value_or(std::string()));
}

}  // namespace

// --- Login ---

Login::Login(bool addAccount, QWidget* parent) : Login(*App::repositoryOf(parent), addAccount, parent) {}

// Builds the bloc first, as the view takes a reference to it and renders its current state while
// being constructed.
Login::Login(repository::ApplicationRepository& repository, bool addAccount, QWidget* parent)
    : QWidget(parent), repository_(repository), bloc_(makeBloc<LoginBloc>(repository)) {
  setObjectName(QStringLiteral("page_login"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new LoginView(*bloc_, repository_);
  FScaffold::Options frame;
  frame.backgroundColor = FColors::secondaryBackground;
  // The taskbar is hidden while signing in: the card stands on the window's bottom edge.
  frame.taskbarRoom = false;
  frame_ = new FScaffold(view_, frame);
  layout->addWidget(frame_);
  bloc_->subscribe(this, [this](const LoginState& state) { finish(state); });
  // Added last, so that the view and this page are both subscribed before the first event can
  // change the state.
  bloc_->add(LoginInitial{addAccount});
}

// Leaves the page when a state asks for it, in one of three ways: closing all windows, going to
// the home page, or putting Initial in place of the sign-in frame. Other states are ignored.
void Login::finish(const LoginState& state) {
  if (state.status != LoginStatus::navigateToHome && state.status != LoginStatus::navigateToCloud) return;
  // Later states may still carry the same status; without this latch each of them would schedule
  // the navigation again.
  if (finished_) return;
  finished_ = true;
  // Another account signed in while windows of the last one are open: they all close, and
  // the fresh desktop window starts over from the splash screen, which takes the new account
  // to the first download or the main screen. This page goes with its window.
  if (view_ && view_->loginAsked() && state.changeAccount && Statics::multiWindowsMode) {
    // Runs with the application as its context, not this page, because the page goes away with its
    // window and a timer tied to it would then be dropped.
    QTimer::singleShot(0, qApp, [] { WindowManagerTaskbar::instance().closeAllWindow(); });
    return;
  }
  // Changing pages from inside the state holder's emission: on the next turn of the loop.
  if (state.status == LoginStatus::navigateToHome) {
    QTimer::singleShot(0, this, [this] { Utility::goPage(this, {{QStringLiteral("openDoor"), QStringLiteral("true")}}); });
    return;
  }
  // Stays in the same window: Initial joins this page's layout and the old frame is deleted later.
  // With this page as context, nothing runs if the page is destroyed first.
  QTimer::singleShot(0, this, [this] {
    auto* initial = new Initial(repository_);
    layout()->addWidget(initial);
    if (frame_) frame_->deleteLater();
    initial->show();
  });
}

// Left to QWidget, the children would be deleted only after this class's members, and the view
// would then outlive the bloc it refers to.
Login::~Login() {
  // The views go first: they watch the state holder.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
}

// --- LoginContainer ---

LoginContainer::LoginContainer(QWidget* content, std::function<QImage()> backdrop, QWidget* parent)
    : QWidget(parent), backdrop_(std::move(backdrop)) {
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 15, 5, 10);
  layout->setSpacing(0);
  layout->addWidget(content);
}

// Paints a card with rounded top corners and square bottom ones, filled with the blurred
// background and a translucent colour over it.
void LoginContainer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF area(rect());
  QPainterPath shape;
  shape.moveTo(area.bottomLeft());
  shape.lineTo(area.left(), area.top() + radius);
  shape.arcTo(QRectF(area.left(), area.top(), 2 * radius, 2 * radius), 180, -90);
  shape.lineTo(area.right() - radius, area.top());
  shape.arcTo(QRectF(area.right() - 2 * radius, area.top(), 2 * radius, 2 * radius), 90, -90);
  shape.lineTo(area.bottomRight());
  shape.closeSubpath();
  // The clip gives the backdrop the card's rounded corners, since the image itself is a rectangle
  // as large as the whole view.
  p.setClipPath(shape);
  if (backdrop_) {
    const QImage behind = backdrop_();
    // The image is in the parent's coordinates, so shifting it by minus the panel's position lines
    // it up with the background behind. A panel at 100, 400 draws it from -100, -400, and the
    // match holds while the panel slides.
    if (!behind.isNull()) p.drawImage(-pos(), behind);
  }
  QColor tint = FColors::primaryBackground;
  tint.setAlphaF(0.1);
  p.fillPath(shape, tint);
  // Second coat of the same colour. Together the two cover 1 - 0.9 * 0.6 = 46 percent, and the
  // rest of the backdrop shows through.
  QColor card = FColors::primaryBackground;
  card.setAlphaF(0.4);
  p.fillPath(shape, card);
}

// --- LoginResend ---

LoginResend::LoginResend(std::function<bool()> onResend, QWidget* parent)
    : QWidget(parent), onResend_(std::move(onResend)), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("loginResend"));
  setCursor(Qt::PointingHandCursor);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &LoginResend::tick);
}

// Changes the length of a step, not their number: at 10 ms the whole wait of 60 steps takes 600
// ms.
void LoginResend::setTickMs(int ms) { timer_->setInterval(ms); }

// A counter of 60 means ready, so the number is shown only during the wait.
QString LoginResend::label() const {
  QString text = QStringLiteral("ارسال مجدد کد");
  if (counter_ != 60) text += QStringLiteral(" (") + QString::number(counter_) + QStringLiteral(")");
  return text;
}

// Measured with a two-digit count whatever the label says now, so the links beside it do not shift
// as the count appears and shrinks.
QSize LoginResend::sizeHint() const {
  const QFontMetrics fm(appFont(FontSize::medium));
  return {fm.horizontalAdvance(QStringLiteral("ارسال مجدد کد (60)")) + 4, fm.height() + 4};
}

void LoginResend::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(appFont(FontSize::medium));
  p.setPen(counter_ == 60 ? FColors::cardTitle : FColors::secondaryTextColor);
  p.drawText(rect(), Qt::AlignCenter, label());
}

// Clicks count only in the ready state, which keeps a second code from being asked for during the
// wait.
void LoginResend::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || counter_ != 60) return;
  // The callback may refuse by returning false; the countdown then does not start and the next
  // click can try again.
  if (onResend_ && !onResend_()) return;
  // Steps to 59 at once, so the user sees the wait begin without a second's delay.
  tick();
  timer_->start();
}

// Counts down to 0, and the step after that returns to 60 and stops the timer. With the first step
// taken by the click, the link is ready again after 60 timer intervals, one minute at the default
// 1000 ms.
void LoginResend::tick() {
  if (counter_ == 0) {
    counter_ = 60;
    timer_->stop();
  } else {
    --counter_;
  }
  update();
}

// --- LoginView ---

bool LoginView::animate = true;

// One sliding card and where it stands. The motion is null until the first call of slide, which is
// how slide knows a first placement from a later move.
struct LoginView::Panel {
  LoginContainer* frame;
  Slide slide;
  QVariantAnimation* motion;
  // Height of the panel's bottom edge above the view's bottom edge, in pixels; negative means
  // below it. The animation changes this value and place turns it into a geometry.
  qreal bottom;
  bool shown;
};

// As tall as its content, but never above 580 or the room there is, and never negative. Content
// 700 with room 450 gives 450; a room of -30 in a very low window gives 0.
int LoginView::accountListHeight(int content, int room) { return std::max(0, std::min({content, 580, room})); }

int LoginView::roomUnderLogo(int height, int logoHeight) {
  // The panel's bottom edge lies below the window's.
  return height - listSlide.shown - logoHeight - 2 * kLogoMargin;
}

QString LoginView::membershipTitle(const std::optional<std::int64_t>& type) {
  // An absent type equals none of these numbers, so it falls through to the empty title just as an
  // unknown number does.
  if (type == 0) return QStringLiteral("کاربر بنگاه | مشاور");
  if (type == 1) return QStringLiteral("کاربر بنگاه | منشی دفتر");
  if (type == 2) return QStringLiteral("کاربر بنگاه | معاون");
  return {};
}

LoginView::LoginView(LoginBloc& bloc, repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), bloc_(bloc), repository_(repository) {
  setObjectName(QStringLiteral("loginView"));
  setLayoutDirection(Qt::RightToLeft);
  logo_ = QImage(Utility::getImage(QStringLiteral("general/img_logo")));
  // The order of these three calls fixes the panels' places in panels_: 0 is the phone number, 1
  // the code, 2 the account list. render and slide address them by that index.
  buildMobilePanel();
  buildCodePanel();
  buildAccountList();
  bloc_.subscribe(this, [this](const LoginState& state) { render(state); });
  // Places the panels for the current state straight away, without waiting for a change.
  render(bloc_.state());
}

// Defined here because Panel is a complete type only in this file, and destroying the panels needs
// it.
LoginView::~LoginView() = default;

void LoginView::buildMobilePanel() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("loginMobileContent"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(textLabel(QStringLiteral("شماره همراه را وارد کنید"), FontSize::medium, FColors::primaryTextColor));
  column->addWidget(gap(20));

  mobileInput_ = new NumberInputState(11, QStringLiteral("09"), this);
  mobileRow_ = new NumberInputRow(11, 2, mobileInput_);
  mobileRow_->setObjectName(QStringLiteral("loginMobileRow"));
  mobileRow_->setDigitsOnly(true);
  mobileRow_->setOnSubmit([this] { bloc_.add(LoginCodeRequested{mobileInput_->text()}); });
  // A full number sends nothing by itself; the user has to submit the row or press the button. The
  // code row does send on completion.
  mobileRow_->setOnComplete([] {});
  mobileRow_->setOnPaste([this](const QString& text) {
    bloc_.add(LoginMobilePasteEvent{text});
    // Refills the boxes here even if the number in the state did not change. render skips an equal
    // number, so boxes edited by hand would otherwise keep their digits after the same number is
    // pasted again.
    shownMobile_ = bloc_.state().mobile.value_or(QStringLiteral("09"));
    mobileInput_->fill(shownMobile_);
  });
  column->addWidget(mobileRow_);
  column->addWidget(gap(10));

  requestButton_ = new FButton(QStringLiteral("دریافت کد تایید"));
  requestButton_->setObjectName(QStringLiteral("loginRequestCode"));
  requestButton_->setBoxSize(0, 55);
  requestButton_->setMargin(QMargins(3, 0, 3, 0));
  requestButton_->setTapAction([this] { bloc_.add(LoginCodeRequested{mobileInput_->text()}); });
  column->addWidget(requestButton_);

  mobileBack_ = new FButton(QStringLiteral("بازگشت"));
  mobileBack_->setObjectName(QStringLiteral("loginMobileBack"));
  mobileBack_->setBoxSize(0, 60);
  mobileBack_->setMargin(QMargins(3, 5, 3, 5));
  mobileBack_->setCornerRadius(5);
  mobileBack_->setBackgroundColor(FColors::secondaryBackground);
  mobileBack_->setTextColor(FColors::primaryTextColor);
  mobileBack_->setTapAction([this] { bloc_.add(LoginBackEvent{}); });
  column->addWidget(mobileBack_);
  column->addWidget(gap(10));

  // The terms line; its link opens the deployment's terms page in the browser.
  const QString link = FColors::primaryTextColor.name();
  auto* terms = new QLabel(QStringLiteral("ورود شما به معنای پذیرش "
                                          "<a href=\"terms\" style=\"color:%1; text-decoration:underline\">"
                                          "شرایط استفاده از خدمات</a> فولوان است")
                               .arg(link));
  terms->setObjectName(QStringLiteral("loginTerms"));
  terms->setFont(appFont(FontSize::xxSmall));
  terms->setTextFormat(Qt::RichText);
  terms->setAlignment(Qt::AlignCenter);
  terms->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // The link target is only a marker. Qt must not open it itself, so that linkActivated fires and
  // the address is taken from the current deployment at the click.
  terms->setOpenExternalLinks(false);
  QPalette pal = terms->palette();
  pal.setColor(QPalette::WindowText, materialColor(MaterialSwatch::blueGrey, 500));
  terms->setPalette(pal);
  connect(terms, &QLabel::linkActivated, this,
          [] { Utility::openLink(platform::Deployment::current().termsUrl.toString()); });
  column->addWidget(terms);
  column->addWidget(gap(20));

  auto* frame = new LoginContainer(content, [this] { return backdrop(); }, this);
  frame->setObjectName(QStringLiteral("loginMobilePanel"));
  mobilePanel_ = frame;
  // Starts off screen and not shown; the first render decides whether it stands in view.
  panels_.push_back(Panel{frame, mobileSlide, nullptr, qreal(mobileSlide.hidden), false});
}

void LoginView::buildCodePanel() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  codeTitle_ = textLabel(QString(), FontSize::medium, FColors::primaryTextColor);
  codeTitle_->setObjectName(QStringLiteral("loginCodeTitle"));
  column->addWidget(codeTitle_);
  column->addWidget(gap(20));

  codeInput_ = new NumberInputState(6, std::nullopt, this);
  codeRow_ = new NumberInputRow(6, 0, codeInput_);
  codeRow_->setObjectName(QStringLiteral("loginCodeRow"));
  codeRow_->setDigitsOnly(true);
  codeRow_->setOnSubmit([this] { bloc_.add(LoginCodeVerified{codeInput_->text()}); });
  // The sixth digit sends the code at once, so the button is needed only to try again.
  codeRow_->setOnComplete([this] { bloc_.add(LoginCodeVerified{codeInput_->text()}); });
  codeRow_->setOnPaste([this](const QString& text) {
    // Sends the pasted text itself, as the boxes do not hold it yet, and then shows whatever code
    // the state has.
    bloc_.add(LoginCodeVerified{text});
    shownCode_ = bloc_.state().code;
    codeInput_->fill(shownCode_);
  });
  column->addWidget(codeRow_);
  column->addWidget(gap(10));

  loginButton_ = new FButton(QStringLiteral("ورود به حساب"));
  loginButton_->setObjectName(QStringLiteral("loginVerify"));
  loginButton_->setBoxSize(0, 55);
  loginButton_->setMargin(QMargins(3, 0, 3, 0));
  loginButton_->setTapAction([this] { bloc_.add(LoginCodeVerified{codeInput_->text()}); });
  column->addWidget(loginButton_);
  column->addWidget(gap(15));

  auto* links = new QHBoxLayout;
  links->setSpacing(15);
  links->addStretch(1);
  // Goes back with the number in the state, so the user corrects it instead of typing it all
  // again.
  auto* correct = new TextLink(QStringLiteral("تصحیح شماره همراه"), FColors::cardTitle,
                               [this] { bloc_.add(LoginMobileChanged{bloc_.state().mobile.value_or(QString())}); });
  correct->setObjectName(QStringLiteral("loginCorrectMobile"));
  links->addWidget(correct);
  links->addWidget(textLabel(QStringLiteral("|"), FontSize::medium, FColors::secondaryTextColor));
  resend_ = new LoginResend([this] {
    // Refuses while a request is under way, which also keeps LoginResend from starting its
    // countdown.
    if (bloc_.state().loading) return false;
    bloc_.add(LoginResendCode{});
    shownCode_ = bloc_.state().code;
    // Forces the boxes to match the state even when its code is unchanged, for digits typed since
    // then would survive render.
    codeInput_->fill(shownCode_);
    return true;
  });
  links->addWidget(resend_);
  links->addStretch(1);
  column->addLayout(links);
  column->addWidget(gap(15));

  auto* frame = new LoginContainer(content, [this] { return backdrop(); }, this);
  frame->setObjectName(QStringLiteral("loginCodePanel"));
  codePanel_ = frame;
  panels_.push_back(Panel{frame, codeSlide, nullptr, qreal(codeSlide.hidden), false});
}

void LoginView::buildAccountList() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  // Kept so that panelHeight can add up the column item by item.
  accountColumn_ = column;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QLabel* title = textLabel(QStringLiteral("به چه حسابی میخواهید وارد شوید؟"), FontSize::large, FColors::cardTitle,
                           nullptr, QFont::Bold);
  column->addWidget(title);
  column->addWidget(gap(10));

  auto* scroll = new QScrollArea;
  accountScroll_ = scroll;
  scroll->setObjectName(QStringLiteral("loginAccountScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The frosted card shows through the list.
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroll->viewport()->setAutoFillBackground(false);
  QColor thumb = FColors::tertiaryTextColor;
  thumb.setAlpha(150);
  kit::styleThinScrollBar(scroll->verticalScrollBar(), thumb);
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("loginAccountRows"));
  list->setStyleSheet(QStringLiteral("#loginAccountRows { background: transparent; }"));
  list->setAutoFillBackground(false);
  rows_ = new QVBoxLayout(list);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(10);
  // The stretch stays last for good: it holds the rows at the top, and renderRows inserts before
  // it and never removes it.
  rows_->addStretch(1);
  scroll->setWidget(list);
  column->addWidget(scroll, 1);

  auto* newAccount = new FButton(QStringLiteral("ورود با حساب جدید"));
  newAccount->setObjectName(QStringLiteral("loginNewAccount"));
  newAccount->setBoxSize(0, 65);
  newAccount->setMargin(QMargins(3, 10, 3, 0));
  // Starts over with only the prefix, so no digits of an earlier number remain in the boxes.
  newAccount->setTapAction([this] { bloc_.add(LoginMobileChanged{QStringLiteral("09")}); });
  column->addWidget(newAccount);

  listBack_ = new FButton(QStringLiteral("بازگشت"));
  listBack_->setObjectName(QStringLiteral("loginListBack"));
  listBack_->setBoxSize(0, 60);
  listBack_->setMargin(QMargins(3, 5, 3, 5));
  listBack_->setCornerRadius(5);
  listBack_->setBackgroundColor(FColors::primaryBackground);
  listBack_->setTextColor(FColors::primaryTextColor);
  listBack_->setTapAction([this] {
    // The taskbar is hidden during sign-in, so it is brought back before the way out is asked for.
    WindowManagerTaskbar::instance().showTaskbar();
    bloc_.add(LoginBackEvent{});
  });
  column->addWidget(listBack_);

  auto* frame = new LoginContainer(content, [this] { return backdrop(); }, this);
  frame->setObjectName(QStringLiteral("loginAccountList"));
  listPanel_ = frame;
  panels_.push_back(Panel{frame, listSlide, nullptr, qreal(listSlide.hidden), false});
}

// Brings every widget in line with the state. Texts, button visibility and rows come before the
// panels, because the panels' heights are worked out from them, and the logo comes last, because
// it depends on which panels are shown.
void LoginView::render(const LoginState& state) {
  const bool waiting = state.loading;
  requestButton_->setText(waiting ? kWait : QStringLiteral("دریافت کد تایید"));
  requestButton_->setEnabled(!waiting);
  loginButton_->setText(waiting ? kWait : QStringLiteral("ورود به حساب"));
  loginButton_->setEnabled(!waiting);
  mobileBack_->setVisible(state.changeAccount);
  listBack_->setVisible(state.changeAccount);
  codeTitle_->setText(QStringLiteral("کد فعالسازی به شماره") + QLatin1Char(' ') + state.mobile.value_or(QString()) +
                      QLatin1Char(' ') + QStringLiteral("ارسال شد"));

  // The boxes keep what the user typed; they are refilled when the state's number or code
  // itself changes (a paste, going back to the number, a resend).
  const QString mobile = state.mobile.value_or(QStringLiteral("09"));
  // Compares with what was last put in the boxes, not with what they hold now; otherwise each
  // state would wipe out digits being typed.
  if (shownMobile_ != mobile) {
    shownMobile_ = mobile;
    mobileInput_->fill(mobile);
  }
  if (shownCode_ != state.code) {
    shownCode_ = state.code;
    codeInput_->fill(state.code);
  }
  renderRows(state);
  // A choice from the list stays marked only while loading lasts. Once a state is no longer
  // loading, the mark is dropped, so it is not carried over to a later attempt.
  if (!state.loading) loginAsked_ = false;

  // Taken before slide overwrites the flags; the focus rules below need to know which panel has
  // just come into view.
  const bool wasShown[] = {panels_[0].shown, panels_[1].shown};
  slide(panels_[0], state.mobilePart);
  slide(panels_[1], state.codePart);
  slide(panels_[2], state.userPart);
  // Placed again even when nothing slides, since new rows or a hidden back button change a panel's
  // height. This also makes a newly shown panel visible before one of its boxes gets the focus.
  for (Panel& panel : panels_) place(panel);
  moveLogo();

  // Whoever comes into view takes the keyboard at its first empty box.
  auto focusFirstEmpty = [](NumberInputState* input, int from) {
    for (int i = from; i < input->count(); ++i)
      if (input->getController(i)->text().isEmpty()) {
        input->getFocus(i)->setFocus(Qt::OtherFocusReason);
        return;
      }
    // With all boxes full the last one takes the focus.
    input->getFocus(input->count() - 1)->setFocus(Qt::OtherFocusReason);
  };
  // So does the shown part whose number or code was refused, or that a notice interrupted.
  const bool refocus = state.refocus != shownRefocus_;
  shownRefocus_ = state.refocus;
  // Starts at box 2, behind the two digits of the prefix.
  if (state.mobilePart && (!wasShown[0] || refocus)) focusFirstEmpty(mobileInput_, 2);
  if (state.codePart && (!wasShown[1] || refocus)) focusFirstEmpty(codeInput_, 0);
}

void LoginView::renderRows(const LoginState& state) {
  // Rows are rebuilt only when the accounts or agents differ, so that ordinary state changes do
  // not recreate the rows and their pictures. The flag lets the first call through, when both
  // lists may equal their empty defaults.
  if (rowsBuilt_ && shownAccounts_ == state.accounts && shownAgents_ == state.agents) return;
  rowsBuilt_ = true;
  shownAccounts_ = state.accounts;
  shownAgents_ = state.agents;
  while (rows_->count() > 1) {
    QLayoutItem* item = rows_->takeAt(0);
    // Deleted later, not at once: the rebuild may be caused by a click on this very row, whose
    // handler would still be running. The layout item is separate from the widget and is deleted
    // by hand.
    if (QWidget* row = item->widget()) row->deleteLater();
    delete item;
  }
  int at = 0;
  const std::vector<api::Account> accounts = state.accounts.value_or(std::vector<api::Account>{});
  for (const api::Account& account : accounts) {
    FNetworkImage* avatar = FNetworkImage::avatar(text(account.image), 80, 80);
    const QString mobile = QString::fromStdString(account.mobile);
    const QString id = QString::fromStdString(account.id);
    auto* row = new LoginUserItem({QStringLiteral("حساب شخصی"), mobile}, avatar, [this, mobile, id] {
      // Marks that an account was chosen here, which finish asks about before it closes all
      // windows.
      loginAsked_ = true;
      // The number and id are copied into the handler, while the code is read at the click, so it
      // is the one the state holds at that moment. A personal account passes no member id.
      bloc_.add(LoginUserLoggedIn{mobile, bloc_.state().code, id, std::nullopt});
    });
    row->setObjectName(QStringLiteral("loginPersonalRow"));
    rows_->insertWidget(at++, row);
  }
  for (const api::Agent& membership : state.agents.value_or(std::vector<api::Agent>{})) {
    const std::optional<api::Account>& owner = membership.user;
    const std::optional<api::Account>& member = membership.agent;
    // The member's small picture: their personal account's among those listed, else the
    // picture of the member's own account.
    QString memberImage;
    if (member) {
      memberImage = text(member->image);
      for (const api::Account& account : accounts)
        if (account.mobile == member->mobile) {
          memberImage = text(account.image);
          break;
        }
    }
    const QStringList lines{membershipTitle(membership.type), owner ? text(owner->businessName) : QString(),
                            QStringLiteral("مدیریت :") + QLatin1Char(' ') + (owner ? text(owner->fullName) : QString())};
    const QString ownerId = owner ? QString::fromStdString(owner->id) : QString();
    const QString mobile = member ? QString::fromStdString(member->mobile) : QString();
    const QString memberId = member ? QString::fromStdString(member->id) : QString();
    auto* row = new LoginUserItem(lines, membershipPicture(owner ? text(owner->image) : QString(), memberImage),
                                  [this, ownerId, mobile, memberId] {
                                    loginAsked_ = true;
                                    // Signs in with the member's number and the owner's id, and
                                    // names the member by the last argument.
                                    bloc_.add(LoginUserLoggedIn{mobile, bloc_.state().code, ownerId, memberId});
                                  });
    row->setObjectName(QStringLiteral("loginAgencyRow"));
    // Without the member's own account there is nobody to sign in as.
    row->setEnabled(member.has_value());
    rows_->insertWidget(at++, row);
  }
}

// Sets a panel on its way to its shown or hidden offset. Where it does not animate it only stores
// the offset, so the caller has to call place afterwards, as render does.
void LoginView::slide(Panel& panel, bool shown) {
  // Without the check for motion, a panel that starts hidden would be skipped on its first call
  // and never get its animation object.
  if (panel.shown == shown && panel.motion) return;
  panel.shown = shown;
  const qreal target = shown ? panel.slide.shown : panel.slide.hidden;
  if (!panel.motion) {
    panel.motion = new QVariantAnimation(this);
    // Finds the panel by its frame instead of keeping a reference to it, as a Panel's address
    // would change if panels_ grew.
    connect(panel.motion, &QVariantAnimation::valueChanged, this, [this, frame = panel.frame](const QVariant& value) {
      for (Panel& p : panels_)
        if (p.frame == frame) {
          p.bottom = value.toReal();
          place(p);
        }
    });
    // The first placement does not slide.
    panel.bottom = target;
    return;
  }
  panel.motion->stop();
  // Nobody sees a slide in a hidden view, so the panel goes straight to its target there, as it
  // does when animation is off.
  if (!animate || !isVisible()) {
    panel.bottom = target;
    return;
  }
  panel.motion->setDuration(panel.slide.ms);
  panel.motion->setEasingCurve(&panel == &panels_[0] ? emphasizedAccelerate() : QEasingCurve(QEasingCurve::Linear));
  // Starts from where the panel stands now, so a slide reversed halfway turns back without a jump.
  panel.motion->setStartValue(panel.bottom);
  panel.motion->setEndValue(target);
  panel.motion->start();
}

// Gives the height a panel should have: its own size hint, or for the account list the sum of its
// parts, limited by the room under the logo.
int LoginView::panelHeight(const Panel& panel) const {
  if (panel.frame != listPanel_) return panel.frame->sizeHint().height();
  // The list's title and buttons, and its rows whole (the scroll area's own hint lags behind them).
  const QMargins margins = listPanel_->layout()->contentsMargins();
  // Adding up the hints is enough only because the column has no spacing and no margins; either
  // one would have to be counted here too.
  int content = margins.top() + margins.bottom();
  for (int i = 0; i < accountColumn_->count(); ++i) {
    QLayoutItem* item = accountColumn_->itemAt(i);
    if (item->widget() == accountScroll_)
      content += rows_->sizeHint().height();
    else if (!item->isEmpty())
      content += item->sizeHint().height();
  }
  return accountListHeight(content, roomUnderLogo(height(), logo_.height()));
}

// Centres the panel across the view and stands it on its bottom offset. With a view height of 800,
// a panel of 300 and a bottom of -20, y is 520 and the last 20 pixels lie below the view.
void LoginView::place(Panel& panel) {
  // The panel keeps its fixed width unless the view is narrower.
  const int w = std::min(LoginContainer::width, width());
  const int h = panelHeight(panel);
  // A negative bottom edge lies below the view's bottom edge.
  const int y = height() - h + static_cast<int>(std::lround(-panel.bottom));
  panel.frame->setGeometry((width() - w) / 2, y, w, h);
  // A hidden panel out of view takes no input.
  panel.frame->setVisible(panel.shown || y < height());
}

void LoginView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (Panel& panel : panels_) place(panel);
  // A running move aims at a place worked out for the old size, so it is stopped and the logo put
  // at its new place directly.
  if (logoMotion_) logoMotion_->stop();
  logoTop_ = logoTarget();
}

// Works out where the logo's top edge belongs, from the panels' final places and not their present
// ones, so the result stays the same throughout a slide.
int LoginView::logoTarget() const {
  const int h = logo_.height();
  // Ends up as the top edge of the highest shown panel, or the full height when none is shown.
  int free = height();
  for (const Panel& panel : panels_)
    if (panel.shown) free = std::min(free, height() - panelHeight(panel) - panel.slide.shown);
  const int centred = (height() - h) / 2;
  // The middle of the view is kept if the logo and its margin end above the panel. With height
  // 800, a logo of 120 and a panel top at 430, 340 + 120 + 16 = 476 is too low, so the logo is
  // centred in the free part at (430 - 120) / 2 = 155.
  if (centred + h + kLogoMargin <= free) return centred;
  return std::max(kLogoMargin, (free - h) / 2);
}

QRect LoginView::logoRect() const {
  // A negative top means the logo has not been placed yet. logoTarget never returns a negative
  // value, so the two cannot be confused.
  return QRect((width() - logo_.width()) / 2, logoTop_ < 0 ? logoTarget() : logoTop_, logo_.width(), logo_.height());
}

// The logo moves with the panels, out of the way of the one coming up.
void LoginView::moveLogo() {
  const int target = logoTarget();
  // The first placement is direct as well, since there is no earlier place to move from.
  if (logoTop_ < 0 || !animate || !isVisible()) {
    logoTop_ = target;
    update();
    return;
  }
  if (!logoMotion_) {
    logoMotion_ = new QVariantAnimation(this);
    logoMotion_->setDuration(listSlide.ms);
    logoMotion_->setEasingCurve(QEasingCurve::OutCubic);
    connect(logoMotion_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
      logoTop_ = value.toInt();
      update();
    });
  }
  // States can arrive while the logo is moving; restarting towards the same target each time would
  // begin the easing again and make the move stutter.
  if (logoMotion_->state() == QAbstractAnimation::Running && logoMotion_->endValue().toInt() == target) return;
  logoMotion_->stop();
  if (logoTop_ == target) return;
  // A changed target is approached from the logo's present place, so the move bends instead of
  // jumping.
  logoMotion_->setStartValue(logoTop_);
  logoMotion_->setEndValue(target);
  logoMotion_->start();
}

// The ground and the line pattern; the logo stands apart, where the panels leave it room.
void LoginView::paintBackground(QPainter& p, const QSize& size) const {
  p.fillRect(QRect(QPoint(0, 0), size), FColors::secondaryBackground);
  // A missing picture simply shows nothing.
  const QPixmap line(Utility::getImage(QStringLiteral("general/img_line")));
  if (!line.isNull()) p.drawTiledPixmap(QRect(QPoint(0, 0), size), line);
}

// Keeps the plain background and its blurred copy together. Whichever paints first, the view or a
// panel, builds both, and later paints reuse them.
void LoginView::refreshPictures() const {
  const QString mode = QString::number(FColors::nightMode);
  // The pictures hold for one size and one night mode; a change in either rebuilds them. An empty
  // size is skipped, as there is nothing to paint on.
  if (size().isEmpty() || (plain_.size() == size() && plain_.text(QStringLiteral("night")) == mode)) return;
  plain_ = QImage(size(), QImage::Format_ARGB32_Premultiplied);
  QPainter p(&plain_);
  paintBackground(p, size());
  p.end();
  // The mode is stored as text inside the image, so the picture itself tells which mode it was
  // painted for.
  plain_.setText(QStringLiteral("night"), mode);
  backdrop_ = gaussianBlur(plain_, 50);
}

// Null until the view has had a size; the panels check for that and then paint only their
// translucent colour.
QImage LoginView::backdrop() const {
  refreshPictures();
  return backdrop_;
}

void LoginView::paintEvent(QPaintEvent*) {
  refreshPictures();
  QPainter p(this);
  if (!plain_.isNull()) p.drawImage(0, 0, plain_);
  // Drawn over the stored background and not into it, so moving the logo does not force a new
  // blur, and the logo does not show up blurred behind the panels.
  if (!logo_.isNull()) p.drawImage(logoRect().topLeft(), logo_);
}

}  // namespace app
