/*
 * Puts the conditions for a file's matches on a page and hands the chosen ones back to whoever
 * opened it. The constructor builds the frame, subscribes to the bloc and then sends it the query;
 * each state that arrives rebuilds the list of input rows and toggle groups. Those widgets send
 * their edits straight to the bloc, which emits no state for them, so a tap updates the widget
 * itself and not the whole page. Saving returns the enabled conditions and cancelling returns
 * false, both by way of finish, which acts only once.
 */
#include "app/file/match_filter/view/match_filter_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

#include "app/navigation/router.h"
#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/file/list/view/file_list_view.h"  // the metatype of a list of conditions
#include "app/file/match_filter/view/input_filter.h"

namespace app {

namespace {

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// Linear blend: t of 0 gives a, 1 gives b and 0.5 the colour halfway. Alpha is not carried over,
// so the result is opaque.
QColor mix(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t);
}

// A plain child widget does not paint its Window colour by itself; auto fill has to be on for the
// palette to show.
void paintBackground(QWidget* widget, const QColor& colour) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
}

}  // namespace

// ---- MatchFilterToggleChip ----

bool MatchFilterToggleChip::animate = true;

// The shade starts at its end value, so a chip that is built selected appears so at once and does
// not fade in.
MatchFilterToggleChip::MatchFilterToggleChip(const QString& title, bool selected, QWidget* parent)
    : QAbstractButton(parent), selected_(selected), shade_(selected ? 1 : 0), fade_(new QVariantAnimation(this)) {
  setText(title);
  setAccessibleName(title);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(ToggleFilter::kRowHeight);
  // With the width hint ignored, the stretch factors in ToggleFilter alone decide how wide a chip
  // gets.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  fade_->setDuration(kColourMs);
  // The animation only moves the shade between 0 and 1; paintEvent derives every colour from it.
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shade_ = v.toDouble();
    update();
  });
}

// ToggleFilter::refresh calls this on every chip, and the early return keeps the unchanged ones
// from starting a fade.
void MatchFilterToggleChip::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  fade_->stop();
  // The flag is shared by all chips; while it is off, the shade jumps to its end value.
  if (!animate) {
    shade_ = selected ? 1 : 0;
    update();
    return;
  }
  // Starts from the shade reached so far: a chip tapped again at 0.4 fades from 0.4 back to 0
  // without a jump.
  fade_->setStartValue(shade_);
  fade_->setEndValue(selected ? 1.0 : 0.0);
  fade_->start();
}

// Only the height matters here, as the horizontal size policy ignores the hint.
QSize MatchFilterToggleChip::sizeHint() const { return {80, ToggleFilter::kRowHeight}; }

void MatchFilterToggleChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset leaves a gap to the neighbouring chips, and a radius of half the height rounds the
  // ends fully.
  const QRectF pill = QRectF(rect()).adjusted(4, 5, -4, -5);
  const QColor on = materialColor(MaterialSwatch::blue, 900);
  p.setPen(Qt::NoPen);
  p.setBrush(mix(FColors::primaryBackground, on, shade_));
  p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
  // The pill's edge, so that an unmarked option stands out where the palette's two backgrounds
  // come close (night).
  QColor edge = FColors::secondaryTextColor;
  // The edge fades out as the fill comes in: its alpha is 0.35 at shade 0 and nothing at shade 1.
  edge.setAlphaF(0.35 * (1 - shade_));
  p.setPen(QPen(edge, 1));
  p.setBrush(Qt::NoBrush);
  // Drawn half a pixel further in, so that the stroke, one pixel wide and centred on its path,
  // stays within the pill.
  p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2, pill.height() / 2);
  p.setPen(mix(FColors::primaryTextColor, Qt::white, shade_));
  // The title shrinks until it fits the pill.
  const QRectF room = pill.adjusted(pill.height() / 3, 0, -pill.height() / 3, 0);
  // The search for a fitting size ends at 8; a title still too wide then is drawn at that size.
  int size = FontSize::xSmall;
  QFont font = appFont(size);
  while (size > 8 && QFontMetricsF(font).horizontalAdvance(text()) > room.width()) font = appFont(--size);
  p.setFont(font);
  p.drawText(room, Qt::AlignCenter, text());
}

// ---- ToggleFilter ----

ToggleFilter::ToggleFilter(MatchFilterBloc& bloc, MatchFilterToggleGroup group, QWidget* parent)
    : QWidget(parent), bloc_(bloc), group_(std::move(group)) {
  setObjectName(QStringLiteral("matchFilterGroup"));
  paintBackground(this, FColors::secondaryInputBg);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* title = new QLabel(fromStd(group_.title));
  title->setObjectName(QStringLiteral("matchFilterGroupTitle"));
  title->setAlignment(Qt::AlignCenter);
  title->setWordWrap(true);
  title->setFont(appFont(FontSize::xSmall));
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  QPalette palette = title->palette();
  palette.setColor(QPalette::WindowText, FColors::secondaryTextColor);
  title->setPalette(palette);
  row->addWidget(title, 1);

  divider_ = new QWidget;
  divider_->setObjectName(QStringLiteral("matchFilterDivider"));
  divider_->setFixedSize(2, kRowHeight * rows());
  paintBackground(divider_, FColors::primaryBackground);
  row->addWidget(divider_);

  auto* grid = new QWidget;
  grid->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* lines = new QVBoxLayout(grid);
  lines->setContentsMargins(4, 0, 4, 0);
  lines->setSpacing(0);
  const MatchFilterState& state = bloc_.state();
  QHBoxLayout* line = nullptr;
  // Three chips to a line, the first round making the first line before it is used. Seven toggles
  // give lines of 3, 3 and 1, and the single chip takes the full width of its line.
  for (int i = 0; i < int(group_.toggles.size()); ++i) {
    if (i % 3 == 0) {
      line = new QHBoxLayout;
      line->setSpacing(0);
      lines->addLayout(line);
    }
    const localdb::FormToggle& toggle = group_.toggles[std::size_t(i)];
    auto* chip = new MatchFilterToggleChip(fromStd(toggle.title.value_or(std::string())),
                                           MatchFilterBloc::isChecked(state, toggle));
    chip->setObjectName(QStringLiteral("matchFilterToggle"));
    // The index stands for both the chip and its toggle, so chips_ has to keep the order of
    // group_.toggles.
    connect(chip, &QAbstractButton::clicked, this, [this, i] { tap(i); });
    line->addWidget(chip, 1);
    chips_.push_back(chip);
  }
  // Title and grid both ignore their width hints, so the factors 1 and 3 split the width left
  // beside the divider.
  row->addWidget(grid, 3);
}

void ToggleFilter::tap(int index) {
  if (index < 0 || index >= chips_.size()) return;
  const localdb::FormToggle& toggle = group_.toggles[std::size_t(index)];
  // The new mark is the opposite of what the bloc holds, not of what the chip shows, so the two
  // cannot drift apart.
  bloc_.add(MatchFilterToggleEvent{toggle, !MatchFilterBloc::isChecked(bloc_.state(), toggle)});
  refresh();
}

// Asks for every chip again and not just the tapped one, since toggles with the same parent key
// and key answer to the same condition and change together.
void ToggleFilter::refresh() {
  const MatchFilterState& state = bloc_.state();
  for (int i = 0; i < chips_.size(); ++i)
    chips_[i]->setSelected(MatchFilterBloc::isChecked(state, group_.toggles[std::size_t(i)]));
}

// ---- MatchFilterPage ----

MatchFilterPage::MatchFilterPage(repository::ApplicationRepository& repository, const QString& query, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<MatchFilterBloc>(repository)) {
  setObjectName(QStringLiteral("page_match_filter"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("matchFilterContent"));
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 10, 0, 10);
  column->setSpacing(10);

  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("matchFilterList"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  paintBackground(scroll_, FColors::primaryBackground);
  // The viewport and the list body are widgets of their own lying over the scroll area, so each
  // needs the colour too.
  paintBackground(scroll_->viewport(), FColors::primaryBackground);
  auto* listBody = new QWidget;
  paintBackground(listBody, FColors::primaryBackground);
  list_ = new QVBoxLayout(listBody);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(0);
  // Takes up the spare height so that short lists stay at the top; render inserts its rows ahead
  // of it.
  list_->addStretch(1);
  scroll_->setWidget(listBody);
  column->addWidget(scroll_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(15);
  const auto pill = [](const QString& text, const QString& name, MaterialSwatch swatch) {
    auto* button = new FButton(text);
    button->setObjectName(name);
    button->setBoxSize(0, 50);
    button->setCornerRadius(25);
    button->setBackgroundColor(materialColor(swatch, 500));
    button->setTextColor(Qt::white);
    button->setFontSize(FontSize::small);
    // The width is left to the equal stretch factors below, which make both buttons the same
    // width.
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return button;
  };
  cancel_ = pill(QStringLiteral("لغو فیلترها"), QStringLiteral("matchFilterCancel"), MaterialSwatch::red);
  cancel_->setTapAction([this] { cancel(); });
  save_ = pill(QStringLiteral("ذخیره فیلترها"), QStringLiteral("matchFilterSave"), MaterialSwatch::blue);
  save_->setTapAction([this] { save(); });
  buttons->addWidget(cancel_, 1);
  buttons->addWidget(save_, 1);
  column->addLayout(buttons);

  ScaffoldBody::Options options;
  options.title = QStringLiteral("فیلتر فایل های مرتبط");
  options.pageIcon = QStringLiteral("filter");
  FScaffold::Options frame;
  frame.backgroundColor = FColors::primaryBackground;
  layout->addWidget(new FScaffold(new ScaffoldBody(options, content_), frame));

  // Subscribes before adding the event, so that the state loaded for the query cannot be missed.
  bloc_->subscribe(this, [this](const MatchFilterState& state) { render(state); });
  bloc_->add(MatchFilterInitialEvent{query});
}

MatchFilterPage::~MatchFilterPage() = default;

void MatchFilterPage::render(const MatchFilterState& state) {
  // Rows are made anew from the conditions, so each takes its steps from its own.
  for (QWidget* built : built_) built->deleteLater();
  // deleteLater leaves the old widgets alive until control returns to the event loop, but these
  // lists must let go of them now, before the new ones are added.
  built_.clear();
  rows_.clear();
  groups_.clear();
  // New widgets go in from index 0, ahead of the closing stretch and of any old ones not yet
  // deleted.
  int at = 0;
  // Titles are looked up by the folded trade type, the same one the cards were loaded with.
  const std::int64_t trade = MatchFilterBloc::tradeOf(state);
  for (const MatchFilterRow& row : MatchFilterBloc::rows(state)) {
    auto* view = new InputFilter(*bloc_, row.input, row.input.getTitle(trade), row.condition, row.value);
    list_->insertWidget(at++, view);
    rows_.push_back(view);
    built_.push_back(view);
  }
  // The loop keeps the returned vector alive, so each group can be moved out of it.
  for (MatchFilterToggleGroup& group : MatchFilterBloc::toggleGroups(state)) {
    auto* view = new ToggleFilter(*bloc_, std::move(group));
    // The group fills its whole area with its own background, so a margin inside it would not show
    // as a gap. The holder adds 10 pixels below it in the colour of the page.
    auto* holder = new QWidget;
    auto* box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 10);
    box->addWidget(view);
    list_->insertWidget(at++, holder);
    groups_.push_back(view);
    // The holder is the parent of the view, so deleting it on the next render takes the view
    // along.
    built_.push_back(holder);
  }
}

// An empty list is a valid result here and means that no condition is enabled, unlike the plain
// false that cancel returns.
void MatchFilterPage::save() { finish(QVariant::fromValue(MatchFilterBloc::result(bloc_->state()))); }

void MatchFilterPage::cancel() { finish(QVariant(false)); }

void MatchFilterPage::finish(const QVariant& result) {
  // A second tap while the page is closing must neither report another result nor pop the page
  // beneath.
  if (closing_) return;
  closing_ = true;
  // The result is handed over before the pop, while the page is still in place. Without a router,
  // or with nothing to go back to, the callback is all that happens.
  if (auto callback = pageResultCallback()) callback(result);
  if (Router* router = Router::of(this); router && router->canPop()) router->pop();
}

void MatchFilterPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Centres a column of kContentWidth: a page 400 pixels wider gets 200 on each side, a narrower
  // one 0. The margins are set only when the side changes, which spares the layout needless work.
  const int side = std::max(0, (width() - kContentWidth) / 2);
  if (auto* column = content_->layout(); column && column->contentsMargins().left() != side)
    column->setContentsMargins(side, 10, side, 10);
}

}  // namespace app
