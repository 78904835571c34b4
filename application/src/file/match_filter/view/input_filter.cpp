/*
 * Shows one numeric value of the file as a row with a tick, two step buttons and a summary of the
 * range they span. InputFilterState does the arithmetic: it derives the steps from a stored
 * condition, turns them back into a lower and an upper bound, and words the summary. Steps are
 * whole counts for a few keys and percentages of the value for the rest. The widget changes its
 * own state first, sends the resulting bounds to the bloc and redraws from that state, without
 * waiting for an answer from the bloc.
 */
#include "app/file/match_filter/view/input_filter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <string_view>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_check_box.h"
#include "app/file/match_filter/state/match_filter_bloc.h"
#include "local_database/util/util.h"

namespace app {

namespace {

// A decimal number, else 0.
double readReal(std::string_view text) {
  // from_chars accepts a leading minus but no plus.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  // Fixed notation stops at the e of "1e5", as it does at the comma of "1,000"; the check of the
  // end pointer turns such a partial read into 0.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0;
  return value;
}

// A decimal integer, else 0.
std::int64_t readInt(std::string_view text) { return localdb::StringUtil::toInt(text).value_or(0); }

// These keys move by whole counts, all others by percent.
bool isStepKey(const std::string& key) {
  return key == "build_year" || key == "room" || key == "floor_one" || key == "unit_one";
}

// Floors go below the ground floor (0): a basement is -1.
bool belowGround(const std::string& key) { return key == "floor_one"; }

// The integer nearest to x, halves away from zero; 0 for what does not fit.
std::int64_t nearest(double x) {
  const double r = std::round(x);
  // The limit of 9e18 lies below the largest 64-bit integer, about 9.22e18, so the cast below is
  // always defined.
  if (!std::isfinite(r) || std::fabs(r) > 9e18) return 0;
  return static_cast<std::int64_t>(r);
}

// A shortened amount, or the digits as they are should they not read.
std::string shortened(const std::string& digits, bool withUnit) {
  try {
    return withUnit ? localdb::Util::getCurrency(digits) : localdb::Util::getBaseDigit(digits);
  } catch (const std::exception&) {
    return digits;
  }
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

InputFilterState InputFilterState::setUp(const localdb::FormInput& input, const std::string& title,
                                         const std::optional<localdb::FilterModel>& condition, std::string value) {
  InputFilterState s;
  s.value = std::move(value);
  s.checked = condition && condition->enabled();
  s.key = input.key.value_or(std::string());
  s.title = title;
  s.currency = input.currency;
  s.isPercent = !isStepKey(s.key);
  const std::string low = condition ? condition->value().value1().value_or(std::string()) : std::string();
  const std::string high = condition ? condition->value().value2().value_or(std::string()) : std::string();
  if (s.isPercent) {
    const double v = readReal(s.value);
    const double lo = readReal(low);
    const double hi = readReal(high);
    // Works the percentage back out of the stored bounds, dropping fractions. A value of 200 with
    // bounds 180 and 240 gives 100 - 90 = 10 and 120 - 100 = 20. Where the value or a bound is
    // missing, unreadable or not above 0, the steps start at 10 and 20.
    s.minusStep = condition && lo > 0 && v > 0 ? 100 - static_cast<std::int64_t>(std::trunc(lo / v * 100)) : 10;
    s.plusStep = condition && hi > 0 && v > 0 ? static_cast<std::int64_t>(std::trunc(hi / v * 100)) - 100 : 20;
  } else {
    const std::int64_t a = readInt(s.value);
    // The lower bound stays at 0 or above from the start too, as the minus button keeps it:
    // a file of 0 rooms matches from 0 to 1, not from -1.
    s.minusStep = condition ? a - readInt(low) : belowGround(s.key) ? 1 : std::clamp<std::int64_t>(a, 0, 1);
    // A value of 3 with stored bounds 2 and 5 gives a minus step of 1 and a plus step of 2. A
    // stored bound that is missing or does not read counts as 0.
    s.plusStep = condition ? readInt(high) - a : 1;
  }
  // Comes last because the summary is worked out from the steps and the value set above.
  s.updateShowValue();
  return s;
}

// Each press widens the range until it wraps around: a percentage of 50 or more goes back to 10, a
// count above 6 to 0. Outside the floors a count also wraps once it would pass the value, so with
// 2 rooms the steps run 0, 1, 2, 0.
void InputFilterState::pressMinus() {
  if (isPercent) {
    minusStep = minusStep >= 50 ? 10 : minusStep + 10;
  } else if (minusStep > 6) {
    minusStep = 0;
  } else if (belowGround(key)) {
    ++minusStep;
  } else {
    // The lower bound stays at 0 or above.
    minusStep = minusStep + 1 <= readInt(value) ? minusStep + 1 : 0;
  }
  updateShowValue();
}

// Percentages wrap as on the minus side. A count runs up to 7 and then back to 0 whatever the
// value, as the upper bound has no limit of its own to respect.
void InputFilterState::pressPlus() {
  if (isPercent)
    plusStep = plusStep >= 50 ? 10 : plusStep + 10;
  else
    plusStep = plusStep > 6 ? 0 : plusStep + 1;
  updateShowValue();
}

// Inverse of the step calculation in setUp. In percent mode it also strips the commas from the
// stored value, which is why it is not const: "1,000" with steps 10 and 20 gives "900" and "1200".
// A value that does not read gives "0" for both.
std::pair<std::string, std::string> InputFilterState::bounds() {
  if (isPercent) {
    std::erase(value, ',');
    const double v = readReal(value);
    return {std::to_string(nearest((100 - minusStep) / 100.0 * v)), std::to_string(nearest((100 + plusStep) / 100.0 * v))};
  }
  // A value of 3 with steps 1 and 2 gives "2" and "5".
  const std::int64_t a = readInt(value);
  return {std::to_string(a - minusStep), std::to_string(a + plusStep)};
}

// Has to run after every change of a step, since the widget shows the stored text and does not
// work it out again.
void InputFilterState::updateShowValue() {
  const auto [low, high] = bounds();
  const std::int64_t lo = readInt(low);
  const std::int64_t hi = readInt(high);
  showValue.clear();
  if (isPercent) {
    // A value that did not read yields 0 and 0; the range is then left out, while the unit below
    // is still added.
    if (lo >= 0 && hi > 0)
      showValue = "بین " + (currency ? shortened(low, false) : low) + " تا " + (currency ? shortened(high, true) : high);
    // An amount reads in toman even where its title speaks of metres ("قیمت هر متر").
    if (currency)
      showValue += " تومان";
    else if (title.find("متر") != std::string::npos)
      showValue += " متر";
  } else {
    // Floors need only the right order, so floor 0 with steps of 1 reads from -1 to 1. For the
    // other counts the lower bound must be at least 0 and the upper one above 0.
    if (belowGround(key) ? lo <= hi : lo >= 0 && hi > 0) showValue = "بین " + low + " تا " + high;
    if (key == "build_year") showValue += " سال";
  }
}

// The sign of a count follows the number, as in "1-", and a step of 0 has none.
std::string InputFilterState::minusLabel() const {
  if (isPercent) return std::to_string(minusStep) + " %";
  return minusStep == 0 ? std::string("0") : std::to_string(minusStep) + "-";
}

std::string InputFilterState::plusLabel() const {
  if (isPercent) return std::to_string(plusStep) + " %";
  return plusStep == 0 ? std::string("0") : std::to_string(plusStep) + "+";
}

// ---- InputFilter ----

InputFilter::InputFilter(MatchFilterBloc& bloc, const localdb::FormInput& input, const std::string& title,
                         const std::optional<localdb::FilterModel>& condition, const std::string& value,
                         QWidget* parent)
    : QWidget(parent), bloc_(bloc), input_(input), state_(InputFilterState::setUp(input, title, condition, value)) {
  setObjectName(QStringLiteral("matchFilterRow_") + qs(MatchFilterBloc::keyOf(input)));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 18);
  column->setSpacing(8);

  strip_ = new QWidget;
  strip_->setObjectName(QStringLiteral("matchFilterStrip"));
  strip_->setFixedHeight(30);
  strip_->setAutoFillBackground(true);
  auto* top = new QHBoxLayout(strip_);
  top->setContentsMargins(6, 0, 10, 0);
  top->setSpacing(0);
  box_ = new FCheckBox(state_.checked, [this](bool checked) { setChecked(checked); });
  box_->setObjectName(QStringLiteral("matchFilterCheck"));
  top->addWidget(box_);
  top->addSpacing(8);
  auto* titleLabel = new QLabel(qs(title));
  titleLabel->setFont(appFont(FontSize::xSmall));
  top->addWidget(titleLabel);
  top->addStretch(1);
  // The commas go into the label only; the state was built from the value as it was passed in.
  const std::string shown = input.currency ? localdb::Util::putComma(std::nullopt, value) : value;
  auto* valueLabel = new QLabel(qs(shown));
  valueLabel->setObjectName(QStringLiteral("matchFilterValue"));
  valueLabel->setFont(appFont(FontSize::xSmall));
  top->addWidget(valueLabel);
  for (QLabel* label : {titleLabel, valueLabel}) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, FColors::secondaryTextColor);
    label->setPalette(palette);
  }
  column->addWidget(strip_);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const auto button = [](const QString& name) {
    auto* b = new FButton;
    b->setObjectName(name);
    b->setBoxSize(60, 40);
    b->setFontSize(FontSize::xSmall);
    return b;
  };
  minus_ = button(QStringLiteral("matchFilterMinus"));
  minus_->setTapAction([this] { pressMinus(); });
  plus_ = button(QStringLiteral("matchFilterPlus"));
  plus_->setTapAction([this] { pressPlus(); });
  summary_ = new QLabel;
  summary_->setObjectName(QStringLiteral("matchFilterSummary"));
  summary_->setAlignment(Qt::AlignCenter);
  summary_->setFont(appFont(FontSize::small));
  QPalette palette = summary_->palette();
  palette.setColor(QPalette::WindowText, FColors::primaryTextColor);
  summary_->setPalette(palette);
  row->addWidget(minus_);
  row->addWidget(summary_, 1);
  row->addWidget(plus_);
  column->addLayout(row);
  // Fills in the button labels, the summary and the colours, so it needs all the widgets made
  // above.
  refresh();
}

// The step has to move first, as bounds reads it. Both bounds are sent though only the lower one
// changed, because onInput replaces the pair.
void InputFilter::pressMinus() {
  state_.pressMinus();
  auto [low, high] = state_.bounds();
  bloc_.add(MatchFilterInputEvent{input_, std::move(low), std::move(high)});
  refresh();
}

void InputFilter::pressPlus() {
  state_.pressPlus();
  auto [low, high] = state_.bounds();
  bloc_.add(MatchFilterInputEvent{input_, std::move(low), std::move(high)});
  refresh();
}

// The bounds go along because the first tick on an input may find no condition in the bloc and has
// to create one with the range now on show.
void InputFilter::setChecked(bool checked) {
  state_.checked = checked;
  refresh();
  auto [low, high] = state_.bounds();
  bloc_.add(MatchFilterInputEnableEvent{input_, checked, std::move(low), std::move(high)});
}

void InputFilter::refresh() {
  QPalette palette = strip_->palette();
  palette.setColor(QPalette::Window, state_.checked ? FColors::secondaryInputBg : FColors::secondaryBackground);
  strip_->setPalette(palette);
  box_->setValue(state_.checked);
  summary_->setText(qs(state_.showValue));
  // Isolated left to right, so that "10 %" and "1-" read as written on the right-to-left page.
  minus_->setText(QChar(0x2066) + qs(state_.minusLabel()) + QChar(0x2069));
  plus_->setText(QChar(0x2066) + qs(state_.plusLabel()) + QChar(0x2069));
  // The steps can be pressed only while the row is ticked, so by then a tick or the query has
  // already put an enabled condition in place for them to change.
  minus_->setEnabled(state_.checked);
  plus_->setEnabled(state_.checked);
  update();
}

}  // namespace app
