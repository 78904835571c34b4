/*
 * Shows the form that creates or edits one shelf: a name, a sign colour, a shelf colour picked on
 * a carousel and, if the state asks for access, a second page listing agents. Choices go to the
 * bloc as events, while the typed name is written straight into the controller held by the state.
 * New states come back through render(), which builds the widgets once and afterwards only updates
 * them. The two pages lie side by side: page_ is the one that counts as current, slideAt_ is where
 * the slide stands on screen, and relayout() turns slideAt_ into geometry.
 */
#include "app/shelves/shelves_page.h"

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "app/app/app.h"
#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/color_circle.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/f_search_bar.h"

namespace app {

const QString ShelvesPage::kTitle = QStringLiteral("کمد جدید");
const QString ShelvesPage::kEditTitle = QStringLiteral("ویرایش کمد");
const QString ShelvesPage::kFirstShelvesNeeded = QStringLiteral("برای کار با فولوان به حداقل یک کمد احتیاج دارید.");

namespace {

constexpr int kBannerColors = 7;
constexpr int kDotGap = 3;
// Gap above the dots, their height, and gap below: 28 pixels that pagesArea() keeps free.
// paintEvent() uses the same 10 and 8 as literals, so the numbers have to change together.
constexpr int kDotsRow = 10 + 8 + 10;
const QColor kTicked(23, 168, 26);

QLabel* textLine(const QString& text, int size) {
  auto* label = new QLabel(text);
  label->setFont(appFont(size));
  label->setAlignment(Qt::AlignCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, FColors::primaryTextColor);
  label->setPalette(palette);
  return label;
}

// Pictures are read once per name; a missing file draws nothing.
const QImage& picture(const QString& path) {
  static QHash<QString, QImage> cache;
  auto it = cache.find(path);
  if (it == cache.end()) it = cache.insert(path, QImage(path));
  return *it;
}

// One agent, or "select all": the box on the leading side, then the title.
class AgentRow : public QWidget {
 public:
  AgentRow(const QString& title, bool ticked, std::function<void(bool)> onChange, QWidget* parent = nullptr)
      : QWidget(parent), title_(title), ticked_(ticked), onChange_(std::move(onChange)) {
    setFixedHeight(48);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
  }
  bool ticked() const { return ticked_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In a row 300 pixels wide, right to left puts the box at 264 to 284 and the title at 16 to
    // 252; left to right puts the box at 16 to 36 and the title at 48 to 284.
    const QRectF box(rtl ? width() - 16 - 20 : 16, (height() - 20) / 2.0, 20, 20);
    if (ticked_) {
      p.setPen(Qt::NoPen);
      p.setBrush(kTicked);
      p.drawRoundedRect(box, 3, 3);
      FIcons::paint(p, box.adjusted(1, 1, -1, -1), QStringLiteral("check"), Qt::white);
    } else {
      p.setPen(QPen(FColors::secondaryTextColor, 2));
      p.setBrush(Qt::NoBrush);
      // The 2-pixel pen is centred on the outline, so the inset by 1 keeps the empty box within
      // the same 20 pixels as the ticked one.
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    }
    p.setPen(FColors::secondaryTextColor);
    p.setFont(appFont(16));
    const QRectF text = rtl ? QRectF(16, 0, box.left() - 12 - 16, height())
                            : QRectF(box.right() + 12, 0, width() - box.right() - 28, height());
    // The side is already chosen from rtl; AlignAbsolute keeps Qt from mirroring it a second time.
    p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
               p.fontMetrics().elidedText(title_, Qt::ElideRight, int(text.width())));
  }
  // Accepting the left press makes the release come to this row and keeps the press from reaching
  // the page, where it would begin a swipe. Other buttons travel on to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Letting go outside the row cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (onChange_) onChange_(!ticked_);
  }

 private:
  QString title_;
  bool ticked_;
  std::function<void(bool)> onChange_;
};

// A card in the palette's card colour.
class ShelfCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::cardBg);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
};

}  // namespace

// ---- ShelvesCarousel ----

ShelvesCarousel::ShelvesCarousel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("shelvesCarousel"));
  setLayoutDirection(Qt::LeftToRight);
  setMinimumHeight(120);
  resize_ = new QVariantAnimation(this);
  resize_->setDuration(kResizeMs);
  resize_->setStartValue(0.0);
  resize_->setEndValue(1.0);
  connect(resize_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    const double t = v.toDouble();
    // Each factor moves in a straight line from where it stood when the choice changed to its
    // goal: a page shrinking from 1 to 0.85 is at 0.925 halfway through.
    for (int i = 0; i < kPages; ++i) factors_[i] = from_[i] + (sizeFactor(i, chosen_) - from_[i]) * t;
    update();
  });
  scroll_ = new QVariantAnimation(this);
  scroll_->setDuration(300);
  scroll_->setEasingCurve(QEasingCurve::OutCubic);
  connect(scroll_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setOffset(v.toDouble()); });
  dots_ = new QVariantAnimation(this);
  dots_->setDuration(kDotsMs);
  dots_->setStartValue(0.0);
  dots_->setEndValue(1.0);
  connect(dots_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    dotsProgress_ = v.toDouble();
    update();
  });
}

// Scale by distance from the chosen page: with page 2 chosen, page 1 gets 0.85 and page 0 gets
// 0.75. Three or more steps away it stays at 0.65.
double ShelvesCarousel::sizeFactor(int page, int chosen) {
  switch (std::abs(page - chosen)) {
    case 0: return 1;
    case 1: return 0.85;
    case 2: return 0.75;
    default: return 0.65;
  }
}

double ShelvesCarousel::factorOf(int page) const { return page >= 0 && page < kPages ? factors_[page] : 0; }

int ShelvesCarousel::currentPage() const { return middle_; }

void ShelvesCarousel::setChosen(int color, int bannerColor) {
  // Once sizes are settled for colour 0, page 0 has factor 1, so 0.65 there means that no choice
  // has been applied yet. This flag is needed because colour 0 would otherwise look unchanged and
  // be skipped below. The first choice takes its sizes at once, without animation.
  const bool first = !isVisible() && resize_->state() != QAbstractAnimation::Running && chosen_ == 0 &&
                     factors_[0] == 0.65;
  banner_ = bannerColor;
  if (color != chosen_ || first) {
    dotFrom_ = chosen_;
    chosen_ = color;
    // The animation starts from the sizes now on screen, so a choice made while pages are still
    // resizing carries on without a jump.
    from_ = factors_;
    if (first) {
      for (int i = 0; i < kPages; ++i) factors_[i] = sizeFactor(i, chosen_);
      dotsProgress_ = 1;
    } else {
      resize_->stop();
      resize_->start();
      dots_->stop();
      dots_->start();
    }
  }
  update();
}

// Any running scroll is stopped first, since its next tick would overwrite the new offset. A jump
// also goes through setOffset(), so it too reports a change of the middle page.
void ShelvesCarousel::scrollToPage(int page, bool jump) {
  page = std::clamp(page, 0, kPages - 1);
  scroll_->stop();
  if (jump) {
    setOffset(page);
    return;
  }
  scroll_->setStartValue(offset_);
  scroll_->setEndValue(double(page));
  scroll_->start();
}

// Every move of the carousel, by drag, animation or jump, ends here. The offset is counted in
// pages, so 1.4 means page 1 is nearest and the view is 0.4 of a page past it. pageChanged fires
// only when the nearest page changes; an animated scroll can therefore report pages it passes on
// the way, not just the last one.
void ShelvesCarousel::setOffset(double offset) {
  offset_ = std::clamp(offset, 0.0, double(kPages - 1));
  const int middle = int(std::lround(offset_));
  if (middle != middle_) {
    middle_ = middle;
    emit pageChanged(middle_);
  }
  update();
}

int ShelvesCarousel::screenHeight() const { return window() ? window()->height() : height(); }

QRectF ShelvesCarousel::pagesArea() const { return QRectF(0, 0, width(), std::max(0, height() - kDotsRow)); }

// Centres are a full kPageWidth apart whatever the scale, so shrinking a page widens the gaps
// beside it: between factors 1 and 0.85 the gap is 1 - 0.5 - 0.425 = 0.075 of kPageWidth. Height
// follows the window rather than this widget: in a window 1000 high a page at 0.85 wants 510, cut
// to the area if that is lower.
QRectF ShelvesCarousel::pageRect(int page) const {
  const QRectF area = pagesArea();
  const double f = factorOf(page);
  const double w = kPageWidth * f;
  const double h = std::min(0.6 * screenHeight() * f, area.height());
  const double centerX = area.width() / 2.0 + (page - offset_) * kPageWidth;
  return QRectF(centerX - w / 2.0, area.center().y() - h / 2.0, w, h);
}

void ShelvesCarousel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  const QImage& sign = picture(Utility::getSignColorDrawable(banner_));
  for (int i = 0; i < kPages; ++i) {
    const QRectF r = pageRect(i);
    if (r.right() < 0 || r.left() > width()) continue;
    // The sign gets the top sixth and the shelf preview the rest, so a page 600 high splits into
    // 100 and 500.
    const QRectF top(r.left(), r.top(), r.width(), r.height() / 6.0);
    const QRectF body(r.left(), top.bottom(), r.width(), r.height() - top.height());
    if (!sign.isNull()) p.drawImage(top, sign);
    const QImage& preview = picture(Utility::getShelvesPreviewDrawable(i));
    if (!preview.isNull()) p.drawImage(body, preview);
  }
  // The dots: the chosen colour's wider and darker.
  const double y = pagesArea().bottom() + 10;
  // Widths are summed before anything is drawn, because the row is centred by its total. While the
  // choice moves, one dot grows from 8 to 12 as the previous one shrinks from 12 to 8; at progress
  // 0.5 both are 10, so the total stays the same and the row does not shift.
  double total = 0;
  std::vector<double> widths(kPages);
  for (int i = 0; i < kPages; ++i) {
    const double target = i == chosen_ ? 12 : 8;
    const double before = i == dotFrom_ ? 12 : 8;
    widths[i] = before + (target - before) * dotsProgress_;
    total += widths[i] + 2 * kDotGap;
  }
  double x = (width() - total) / 2.0;
  p.setPen(Qt::NoPen);
  for (int i = 0; i < kPages; ++i) {
    x += kDotGap;
    p.setBrush(i == chosen_ ? FColors::primaryIconColor : FColors::primaryBackground);
    p.drawRoundedRect(QRectF(x, y, widths[i], 8), 4, 4);
    x += widths[i] + kDotGap;
  }
}

void ShelvesCarousel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Taking hold of the carousel stops its scroll; otherwise the animation and the drag would both
  // set the offset.
  scroll_->stop();
  pressed_ = true;
  dragged_ = false;
  pressAt_ = event->position();
  pressOffset_ = offset_;
}

void ShelvesCarousel::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_) return;
  // Up to 4 pixels of movement still count as a click. Beyond that the offset follows the pointer
  // from where the press began: dragging left by half of kPageWidth adds 0.5.
  const double dx = event->position().x() - pressAt_.x();
  if (std::abs(dx) > 4) dragged_ = true;
  if (dragged_) setOffset(pressOffset_ - dx / kPageWidth);
}

void ShelvesCarousel::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_) return;
  pressed_ = false;
  if (dragged_) {
    // A drag settles on the nearest page, so letting go at 1.4 scrolls back to 1 and at 1.6 goes
    // on to 2.
    scrollToPage(int(std::lround(offset_)));
    return;
  }
  // A click on a side page brings it to the middle.
  for (int i = 0; i < kPages; ++i) {
    if (pageRect(i).contains(event->position())) {
      scrollToPage(i);
      return;
    }
  }
}

void ShelvesCarousel::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // The axis with the larger movement decides, so both a wheel and a sideways touchpad stroke
  // work. One event moves one page whatever its size, and scrollToPage() clamps the step at both
  // ends.
  const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
  if (step == 0) return;
  scrollToPage(middle_ + (step < 0 ? 1 : -1));
  event->accept();
}

// ---- ShelvesPage ----

ShelvesPage::ShelvesPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<ShelvesBloc>(repository)) {
  setObjectName(QStringLiteral("page_shelves"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  frame_ = new QWidget;
  // The frame stays hidden until build() has filled it, which waits for the first state worth
  // showing.
  frame_->hide();
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  scaffold_ = new FScaffold(frame_, options);
  layout->addWidget(scaffold_);
  setBackGuard(this, [this] { return systemBack(); });
  // The first shelf is made before anything else: the taskbar's windows wait for it too.
  setLeaveGuard(this, [this] {
    // The close status lifts the refusal even while firstShelves is still set, which leaves the
    // way open for leave().
    if (!bloc_->state().firstShelves || bloc_->state().status == ShelvesStatus::close) return false;
    Utility::showSnack(kFirstShelvesNeeded);
    return true;
  });

  slide_ = new QVariantAnimation(this);
  slide_->setDuration(kPageChangeMs);
  slide_->setEasingCurve(QEasingCurve::Linear);
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    slideAt_ = v.toDouble();
    relayout();
  });

  // Subscribing comes before the initial event, so that render() is in place for whatever that
  // event leads to.
  bloc_->subscribe(this, [this](const ShelvesState& state) { render(state); });
  bloc_->add(ShelvesInitialEvent{query});
}

ShelvesPage::~ShelvesPage() = default;

// A page wider than kContentWidth splits the excess evenly, so 100 pixels over gives 50 on each
// side. At or below that width the margin is a fixed 10.
int ShelvesPage::sideMargin(int width) { return width > kContentWidth ? (width - kContentWidth) / 2 : 10; }

// Closing is handled before anything is built, so a state that closes at once needs no widgets.
// Open states change nothing on screen. Any other status builds the form if need be and then
// brings each part in line with the state.
void ShelvesPage::render(const ShelvesState& state) {
  if (state.status == ShelvesStatus::close) {
    leave();
    return;
  }
  if (state.status == ShelvesStatus::open) return;
  if (!built_) build(state);
  for (int i = 0; i < int(circles_.size()); ++i) circles_[i]->setSelected(i + 1 == state.bannerColor);
  // This sets the sizes and dots, while the scroll position is handled separately below. When the
  // colour came from the carousel itself, its middle page already matches and no new scroll
  // starts.
  carousel_->setChosen(state.color, state.bannerColor);
  // Another member's change to a value this user left alone shows here.
  if (carousel_->currentPage() != state.color) carousel_->scrollToPage(state.color);
  // Typing has already put its text into the controller, so the two match and the field is not set
  // again under the user's hands.
  if (state.nameController && name_->text() != state.nameController->text) name_->setText(state.nameController->text);
  if (agentPage_) renderAgents(state);
  renderButton(state);
}

// Runs once, on the first state that reaches it. The title, the first-shelf heading and the
// presence of the agent page are fixed here; later states do not revise them.
void ShelvesPage::build(const ShelvesState& state) {
  built_ = true;
  auto* column = new QVBoxLayout(frame_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  FActionBar::Options bar;
  bar.title = state.shelvesId ? kEditTitle : kTitle;
  bar.showPageIcon = false;
  bar.barColor = FColors::colorPrimaryDark;
  bar.foregroundColor = Qt::white;
  bar.backAction = [this] { back(); };
  bar_ = new FActionBar(bar);
  column->addWidget(bar_);

  pages_ = new QWidget;
  pages_->setObjectName(QStringLiteral("shelvesPages"));
  pages_->installEventFilter(this);
  column->addWidget(pages_, 1);
  shelfPage_ = buildShelfPage(state);
  shelfPage_->setParent(pages_);
  // agentPage_ stays null when access is not asked for, and the other methods use that to tell a
  // one-page form from a two-page one. Only with two pages are the filters for swiping installed.
  if (state.checkAccess) {
    agentPage_ = buildAgentPage();
    agentPage_->setParent(pages_);
    for (QWidget* page : {shelfPage_, agentPage_}) page->installEventFilter(this);
  }

  button_ = new FButton;
  button_->setObjectName(QStringLiteral("shelvesButton"));
  button_->setBoxSize(0, 75);
  button_->setCornerRadius(22.5);
  name_->setMargin(QMargins(0, 10, 0, 0));  // the gap above the name field
  button_->setTapAction([this] { press(); });
  column->addWidget(button_);

  // The carousel is placed without animation before the frame appears, so an existing shelf opens
  // on its own colour. The pages must have their parent by now too, since showing the frame is
  // what shows them.
  carousel_->scrollToPage(state.color, true);
  frame_->show();
  relayout();
}

QWidget* ShelvesPage::buildShelfPage(const ShelvesState& state) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("shelvesShelfPage"));
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (state.firstShelves) {
    column->addWidget(textLine(QStringLiteral("برای شروع ابتدا یک کمد بسازید."), 22));
    column->addSpacing(10);
  }
  name_ = new FInputView(QStringLiteral("نام کمد"));
  name_->setObjectName(QStringLiteral("shelvesName"));
  name_->setLabelSize(18);
  name_->setFontSize(20);
  name_->setDense(true);
  name_->setTextDirection(Qt::RightToLeft);
  const std::shared_ptr<TextController> controller = state.nameController;
  name_->setText(controller ? controller->text : QString());
  // The lambda shares ownership of the controller, so it stays valid after the state it came from
  // is replaced. No event is sent; press() reads the text from the controller.
  name_->setChangeAction([controller](const QString& text) {
    if (controller) controller->text = text;
  });
  column->addWidget(name_);
  column->addSpacing(20);
  column->addWidget(textLine(QStringLiteral("رنگ تابلو"), 22));

  circleRow_ = new QWidget;
  circleRow_->setFixedHeight(70);
  auto* row = new QHBoxLayout(circleRow_);
  row->setSpacing(0);
  // Labels and events count from 1, while circles_ counts from 0, which is why render() compares i
  // + 1 with the banner colour.
  for (int i = 1; i <= kBannerColors; ++i) {
    auto* circle = new ColorCircle;
    circle->setObjectName(QStringLiteral("bannerColor_%1").arg(i));
    circle->setLabel(i);
    circle->setColorBuilder([](int label) { return std::optional<QColor>(Utility::getStatusBarColorInsideShelves(label)); });
    circle->setDiameter(36);
    circle->setRingWidth(2);
    circle->setCheckSize(22);
    circle->setTapAction([this, i] { bloc_->add(ShelvesBannerColorEvent{i}); });
    row->addWidget(circle, 1, Qt::AlignCenter);
    circles_.push_back(circle);
  }
  column->addWidget(circleRow_);

  carousel_ = new ShelvesCarousel;
  connect(carousel_, &ShelvesCarousel::pageChanged, this, [this](int page) { bloc_->add(ShelvesColorEvent{page}); });
  column->addWidget(carousel_, 1);
  return page;
}

QWidget* ShelvesPage::buildAgentPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("shelvesAgentPage"));
  // The card is in no layout. relayout() gives it its geometry, with the side margins and 10
  // pixels above and below.
  agentCard_ = new ShelfCard(page);
  auto* column = new QVBoxLayout(agentCard_);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  search_ = new FSearchBar(QStringLiteral("جستجو"));
  search_->setObjectName(QStringLiteral("shelvesSearch"));
  search_->setFillColor(FColors::secondaryInputBg);
  search_->setChangeAction([this](const QString& text) { bloc_->add(ShelvesAccessSearchEvent{text}); });
  column->addWidget(search_);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  agentList_ = new QWidget;
  agentList_->setObjectName(QStringLiteral("shelvesAgents"));
  auto* rows = new QVBoxLayout(agentList_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  // This stretch stays last in the layout and pushes the rows to the top. renderAgents() relies on
  // it being there.
  rows->addStretch(1);
  scroll->setWidget(agentList_);
  // The area fills the widget it is given (in the day window colour); the card shows through instead.
  agentList_->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
  return page;
}

void ShelvesPage::renderAgents(const ShelvesState& state) {
  auto* rows = static_cast<QVBoxLayout*>(agentList_->layout());
  // Removes everything but the trailing stretch. takeAt() hands over the layout item, which is
  // deleted here, while the row widget goes through deleteLater(): a row's own click can lead to
  // this rebuild, and its handler must be able to return first.
  while (rows->count() > 1) {
    QLayoutItem* item = rows->takeAt(0);
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  auto* all = new AgentRow(QStringLiteral("انتخاب همه"), state.allAgentsSelected,
                           [this](bool ticked) { bloc_->add(ShelvesAccessSelectAllEvent{ticked}); });
  all->setObjectName(QStringLiteral("agentAll"));
  rows->insertWidget(rows->count() - 1, all);
  int index = 0;
  for (const localdb::User& agent : state.showAgents) {
    // The id and row are copied because the callback outlives this loop and the state it reads.
    // The row counts within the agents now shown, so under a search it can differ from the place
    // in the full list; the id goes along with it.
    const std::int64_t id = agent.id;
    const int row = index++;
    auto* item = new AgentRow(QString::fromStdString(agent.fullName.value_or(std::string())), agent.checked,
                              [this, row, id](bool ticked) { bloc_->add(ShelvesAccessCheckedEvent{row, id, ticked}); });
    item->setObjectName(QStringLiteral("agent_%1").arg(id));
    rows->insertWidget(rows->count() - 1, item);
  }
}

void ShelvesPage::renderButton(const ShelvesState& state) {
  // With an agent page, the first page's button only moves on, so it reads as "continue" there and
  // as "save" elsewhere. Loading disables it on both pages, but the waiting text replaces only the
  // "save" one.
  const bool onShelfPage = agentPage_ && page_ == 0;
  if (onShelfPage) {
    button_->setText(QStringLiteral("ادامه"));
  } else {
    button_->setText(state.loading ? QStringLiteral("لطفا منتظر بمانید ...") : QStringLiteral("ثبت"));
  }
  button_->setEnabled(!state.loading);
}

// The same button continues or submits, depending on the page. Moving on from the first of two
// pages needs a name; in a form without agents the press goes straight to the submit event, with
// no check of the name here.
void ShelvesPage::press() {
  const ShelvesState& state = bloc_->state();
  if (agentPage_ && page_ == 0) {
    if (!state.nameController || state.nameController->text.isEmpty()) {
      Utility::showSnack(ShelvesBloc::kEmptyName);
      return;
    }
    changePage(1);
    return;
  }
  bloc_->add(ShelvesSubmitEvent{});
}

void ShelvesPage::changePage(int page) {
  if (!agentPage_ || page == page_) return;
  // page_ changes at once and the slide catches up, so the button already has its new text while
  // the pages move. Starting from slideAt_ lets a slide be turned round midway without a jump.
  page_ = page;
  slide_->stop();
  slide_->setStartValue(slideAt_);
  slide_->setEndValue(double(page));
  slide_->start();
  renderButton(bloc_->state());
}

// The action bar's arrow steps back from the agents to the shelf, and only from there leaves the
// page, unless this is the first shelf.
void ShelvesPage::back() {
  if (agentPage_ && page_ == 1) {
    changePage(0);
    return;
  }
  if (bloc_->state().firstShelves) {
    Utility::showSnack(kFirstShelvesNeeded);
    return;
  }
  if (Router* router = Router::of(this)) router->pop();
}

// Takes the same steps as back() but does not pop: true means the request was dealt with here,
// false lets it go on.
bool ShelvesPage::systemBack() {
  if (agentPage_ && page_ == 1) {
    changePage(0);
    return true;
  }
  if (bloc_->state().firstShelves && bloc_->state().status != ShelvesStatus::close) {
    Utility::showSnack(kFirstShelvesNeeded);
    return true;
  }
  return false;
}

void ShelvesPage::leave() {
  // Several closing states may arrive; leaving twice could pop the route underneath as well.
  if (left_) return;
  left_ = true;
  Router* router = Router::of(this);
  if (Statics::multiWindowsMode) {
    WindowEntry* window = WindowScope::of(this);
    if (!window) return;
    // A window of its own is closed through the taskbar. In the "desktop" window the page is only
    // a route, so it falls through to the pop, as it does outside multi-window mode.
    if (window->id != QLatin1String("desktop")) {
      WindowManagerTaskbar::instance().closeWindow(window->id);
      return;
    }
  }
  if (router) router->pop();
}

void ShelvesPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void ShelvesPage::relayout() {
  // Resizes can arrive before build() has made the widgets used below.
  if (!built_) return;
  const int m = sideMargin();
  // The name field and the colour row stand in the centred column.
  auto* column = static_cast<QVBoxLayout*>(shelfPage_->layout());
  for (QWidget* w : {static_cast<QWidget*>(name_), circleRow_}) {
    w->setFixedWidth(std::max(0, width() - 2 * m));
    column->setAlignment(w, Qt::AlignHCenter);
  }
  button_->setMargin(QMargins(m, 20, m, 10));
  const QRect area = pages_->rect();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const auto place = [&](QWidget* page, int index) {
    // A page's distance from view in widths, mirrored for right to left. In an area 400 wide,
    // slideAt_ 0 puts the agent page at x = -400; at 0.5 the shelf page is at 200 and the agent
    // page at -200.
    const double shift = (index - slideAt_) * area.width();
    page->setGeometry(QRect(int(std::lround(rtl ? -shift : shift)), 0, area.width(), area.height()));
  };
  place(shelfPage_, 0);
  if (agentPage_) {
    place(agentPage_, 1);
    agentCard_->setGeometry(QRect(m, 10, std::max(0, area.width() - 2 * m), std::max(0, area.height() - 20)));
  }
}

bool ShelvesPage::eventFilter(QObject* watched, QEvent* event) {
  // pages_ gets its size from the frame's layout, not together with this widget's own
  // resizeEvent(), so the pages are placed again once the final size is known.
  if (watched == pages_ && event->type() == QEvent::Resize) {
    relayout();
    return false;
  }
  if (!agentPage_ || (watched != shelfPage_ && watched != agentPage_)) return false;
  // A horizontal drag on either page moves between them; the pages' other events are not mouse events.
  auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (!mouse) return false;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (mouse->button() == Qt::LeftButton) {
        // Global coordinates are used because the page itself moves under the pointer during a
        // swipe; local ones would shift along with it.
        swipeFrom_ = mouse->globalPosition();
        swiping_ = false;
        slide_->stop();
      }
      break;
    case QEvent::MouseMove: {
      if (!(mouse->buttons() & Qt::LeftButton)) break;
      const QPointF d = mouse->globalPosition() - swipeFrom_;
      // A swipe begins after more than 20 pixels that are more sideways than vertical. Once begun
      // it stays one, even if the pointer then drifts up or down.
      if (!swiping_ && std::abs(d.x()) > 20 && std::abs(d.x()) > std::abs(d.y())) swiping_ = true;
      if (swiping_ && pages_->width() > 0) {
        // Right to left, dragging right leads to the second page: from page 0 in an area 400 wide,
        // 100 pixels give 0.25. The clamp stops the pages at either end.
        slideAt_ = std::clamp(page_ + (rtl ? d.x() : -d.x()) / pages_->width(), 0.0, 1.0);
        relayout();
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      if (swiping_) {
        swiping_ = false;
        const int target = slideAt_ > page_ ? (slideAt_ - page_ > 0.3 ? 1 : 0) : (page_ - slideAt_ > 0.3 ? 0 : 1);
        page_ = target;
        slide_->setStartValue(slideAt_);
        slide_->setEndValue(double(target));
        slide_->start();
        renderButton(bloc_->state());
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}

}  // namespace app
