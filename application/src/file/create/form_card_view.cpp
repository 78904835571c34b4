/*
 * Draws one card of the file form and keeps it in step with the bloc's state. build() throws away
 * the inner content widget and lays out either a column of inputs or a titled grid of chips, with
 * a stepper below when the card has one. A checked chip with an attachment gets a bubble under its
 * row, and _open remembers which bubbles the last build showed. refreshAttachments() and
 * applyState() compare that list with the current state and rebuild only when it differs. User
 * changes leave as bloc events and are read back through the bloc.
 */
#include "app/file/create/form_card_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/form_stepper_view.h"
#include "app/common/widget/form_toggle_view.h"
#include "app/file/create/file_bloc.h"
#include "app/common/widget/f_auto_complete.h"
#include "app/file/create/form_input_view.h"
#include "local_database/util/util.h"

namespace app {

namespace {

// The gap between the title and the first row of chips. The column already adds kCardRowGap there,
// so build() inserts only the remaining 12 - 4 = 8.
constexpr int kFirstRowGap = 12;
constexpr int kCardRowGap = 4;
constexpr int kArrow = 8;

// The same test as FormInputView::wordsAllowed(): these inputs carry a line of words under the
// field, which is why bubble() gives them taller rows. The two must change together.
bool isPriceInput(const localdb::FormInput& in) {
  const std::string key = in.key.value_or(std::string());
  return in.parentKey.value_or(std::string()) == "price" &&
         (key == "price_1" || key == "price_2" || key == "total_price");
}

// The rounded box under a row of chips, its arrow pointing up at the chip it belongs to.
class AttachmentBubble : public QWidget {
 public:
  AttachmentBubble(qreal arrowAt, QWidget* parent) : QWidget(parent), _arrowAt(arrowAt) {
    setObjectName(QStringLiteral("formAttachmentBubble"));
    // The top margin includes the arrow's height because paintEvent() starts the box that far
    // down. Without it the contents would sit only 2 pixels below the box's edge.
    setContentsMargins(10, kArrow + 10, 10, 10);
  }
  qreal arrowAt() const { return _arrowAt; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, kArrow, -0.5, -0.5);
    // The fraction counts from the start of the reading direction.
    const qreal fromLeft = layoutDirection() == Qt::RightToLeft ? 1 - _arrowAt : _arrowAt;
    // For the first of three chips the fraction is 0.5 / 3, about 0.17. Right to left it becomes
    // about 0.83, so the arrow stays under the rightmost chip.
    const qreal x = box.left() + fromLeft * box.width();
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    QPainterPath arrow;
    // The arrow's base lies one pixel inside the box, so the two shapes overlap and unite into one
    // outline without a seam.
    arrow.moveTo(x - kArrow, box.top() + 1);
    arrow.lineTo(x, 0);
    arrow.lineTo(x + kArrow, box.top() + 1);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::secondaryBackground);
    p.drawPath(path.united(arrow));
  }

 private:
  qreal _arrowAt;
};

}  // namespace

FormCardView::FormCardView(FileBloc& bloc, localdb::FormCard card, QWidget* parent)
    : QWidget(parent), _bloc(bloc), _card(std::move(card)) {
  setObjectName(QStringLiteral("formCard"));
  // Must exist before build(), which adds the content through layout().
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 12, 12, 12);
  build();
}

// A stepper makes a toggle card even without chips. Toggles without a title do not: such a card
// takes the input branch of build(), which draws no chips.
bool FormCardView::isToggleCard(const localdb::FormCard& card) {
  const bool titled = card.title && !card.title->empty();
  return (!card.toggles.empty() && titled) || card.stepper.targetId() != 0 || card.stepper.target();
}

// Four chips share a row only when their titles are short enough: lengths 7, 7, 7 and 8 add up to
// 29 and give 4, while 8, 8, 8 and 6 reach 30 and give 3. The "trade" group, told by its first
// toggle, skips the measuring.
int FormCardView::chipsPerRow(const localdb::FormCard& card) {
  if (!card.toggles.empty() && card.toggles[0].parentKey.value_or(std::string()) == "trade") return 4;
  if (card.toggles.size() != 4) return 3;
  int sum = 0;
  for (const auto& t : card.toggles) {
    // Measured as QString, since UTF-8 bytes would count a Persian letter twice.
    const int length = int(QString::fromStdString(t.title.value_or(std::string())).size());
    if (length > 12) return 3;
    sum += length;
  }
  return sum < 30 ? 4 : 3;
}

FormToggleView* FormCardView::chip(const localdb::FormToggle& toggle, QWidget* parent) {
  // The tap handler outlives the reference passed in, so it keeps its own copy.
  const localdb::FormToggle copy = toggle;
  auto* view = new FormToggleView(
      _bloc.isToggleChecked(toggle), false, toggle,
      [this, copy] {
        localdb::FormToggle t = copy;
        // The new value is the opposite of what the bloc holds at the time of the tap, not of what
        // the chip shows.
        _bloc.add(FileToggleChangeEvent{!_bloc.isToggleChecked(t), t});
        if (t.hasAttachment()) refreshAttachments();
      },
      [this](const localdb::FormToggle& t) { return _bloc.isToggleChecked(t); }, false, parent);
  view->setObjectName(QStringLiteral("formToggle_%1").arg(toggle.key.value_or(0)));
  view->setMinimumHeight(40);
  return view;
}

// Lists keys in card order, so two results can be compared directly. Only the card's own toggles
// count, not those inside a bubble.
std::vector<std::int64_t> FormCardView::openAttachments() const {
  std::vector<std::int64_t> open;
  for (auto& t : _card.toggles) {
    auto& toggle = const_cast<localdb::FormToggle&>(t);
    if (toggle.hasAttachment() && _bloc.isToggleChecked(toggle)) open.push_back(toggle.key.value_or(0));
  }
  return open;
}

// Leaving the content alone when nothing opened or closed spares the fields their focus, caret and
// unsent text.
void FormCardView::refreshAttachments() {
  if (openAttachments() != _open) build();
}

void FormCardView::build() {
  _open = openAttachments();
  if (_content) {
    _content->hide();
    // A tap on a chip inside this widget can lead here, so deleting it at once would destroy the
    // chip while its handler still runs. Hidden, it takes no room in the layout until the event
    // loop removes it.
    _content->deleteLater();
  }
  // The old stepper goes with the old content, and applyState() must not reach it.
  _stepper = nullptr;
  _content = new QWidget(this);
  layout()->addWidget(_content);
  auto* column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const auto tradeType = _bloc.state().tradeType;

  bool empty = false;
  if (!isToggleCard()) {
    // What the user may not see of the file is not shown at all (nor asked for, nor sent).
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < _card.inputs.size(); ++i)
      if (!_bloc.isHidden(_card.inputs[i])) shown.push_back(i);
    // Both are needed to place the suggestion panel. The cast below succeeds only when the name
    // field was built with suggestions.
    FormInputView* name = nullptr;
    FormInputView* mobile = nullptr;
    for (std::size_t i : shown) {
      // The last visible input gets "done", whatever hidden ones follow: with inputs 0, 1, 2 and 2
      // hidden, it is input 1.
      auto* input = new FormInputView(_bloc, _card.inputs[i],
                                      i == shown.back() ? TextInputAction::done : TextInputAction::next, _content);
      column->addWidget(input);
      if (input->kind() == FormInputView::Kind::name) name = input;
      if (input->kind() == FormInputView::Kind::mobile) mobile = input;
    }
    empty = shown.empty() && !_card.stepper.target();
    // The owner's contacts open under the owner's mobile, so that the mobile, typed next, is
    // never under them and a click on it is not taken for a contact.
    if (auto* suggesting = name ? qobject_cast<FAutoComplete*>(name->field()) : nullptr; suggesting && mobile)
      suggesting->setPanelBelow(mobile);
  } else {
    auto* title = new QLabel(QString::fromStdString(_card.title.value_or(std::string())), _content);
    title->setObjectName(QStringLiteral("formCardTitle"));
    title->setFont(appFont(16, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(FColors::cardTitle.name()));
    column->setSpacing(kCardRowGap);
    column->addWidget(title);
    column->addSpacing(kFirstRowGap - kCardRowGap);
    std::vector<std::shared_ptr<localdb::FormToggle>> toggles;
    for (std::size_t i = 0; i < _card.toggles.size(); ++i) toggles.push_back(_card.toggles.at(i));
    addGrid(column, toggles, chipsPerRow(_card), true);
  }
  if (_card.stepper.target()) {
    const localdb::FormInput in = *_card.stepper.target();
    // A missing or unreadable number shows as 0.
    const auto value = localdb::StringUtil::toInt(_bloc.inputValue(in)).value_or(0);
    QPointer<FormCardView> self = this;
    _stepper = new FormStepperView(
        in, QString::fromStdString(in.getTitle(tradeType)),
        [self, in](std::int64_t v) {
          if (self) self->_bloc.add(FileInputChangedEvent{std::to_string(v), in});
        },
        value, _content);
    column->addWidget(_stepper);
  }
  // On a rebuild the card may already be on screen, and Qt does not at once show a child added to
  // a visible parent.
  _content->show();
  if (empty) hide();
  updateGeometry();
}

// Puts each row's bubbles straight after that row, before the next one. With seven toggles and
// three per row, the fifth has place 1 in a row of 3, so its arrow points at the middle. perRow
// must be above zero or the loop would not advance.
void FormCardView::addGrid(QVBoxLayout* column, const std::vector<std::shared_ptr<localdb::FormToggle>>& toggles,
                           int perRow, bool withBubbles) {
  auto* parent = column->parentWidget();
  for (std::size_t start = 0; start < toggles.size(); start += std::size_t(perRow)) {
    const std::size_t end = std::min(toggles.size(), start + std::size_t(perRow));
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (std::size_t i = start; i < end; ++i) row->addWidget(chip(*toggles[i], parent), 1);
    column->addLayout(row);
    if (!withBubbles) continue;
    for (std::size_t i = start; i < end; ++i) {
      localdb::FormToggle& t = *toggles[i];
      if (t.hasAttachment() && _bloc.isToggleChecked(t))
        column->addWidget(bubble(t, int(i - start), int(end - start)));
    }
  }
}

QWidget* FormCardView::bubble(localdb::FormToggle& toggle, int place, int rowSize) {
  auto* box = new AttachmentBubble((place + 0.5) / rowSize, _content);
  auto* column = new QVBoxLayout(box);
  column->setSpacing(kCardRowGap);
  if (!toggle.attachedToggles.empty()) {
    std::vector<std::shared_ptr<localdb::FormToggle>> inner;
    for (std::size_t i = 0; i < toggle.attachedToggles.size(); ++i) inner.push_back(toggle.attachedToggles.at(i));
    // Attached toggles get no bubbles of their own, so the nesting ends here.
    addGrid(column, inner, 4, false);
  }
  if (!toggle.attachedInputs.empty()) {
    const std::size_t count = toggle.attachedInputs.size();
    // With two columns, the input at index 3 lands in row 1, column 1.
    const int columns = count == 1 ? 1 : 2;
    bool price = false;
    // One price input raises every cell to the taller height, which keeps the grid's rows even.
    for (const auto& in : toggle.attachedInputs) price = price || isPriceInput(in);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(0);
    grid->setObjectName(QStringLiteral("formAttachedInputs"));
    const std::size_t lastOwn = _card.inputs.empty() ? 0 : _card.inputs.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
      auto* view = new FormInputView(_bloc, toggle.attachedInputs[i],
                                     i == lastOwn ? TextInputAction::done : TextInputAction::next, box);
      view->setFixedHeight(price ? 100 : 75);
      grid->addWidget(view, int(i) / columns, int(i) % columns, Qt::AlignTop);
    }
    column->addLayout(grid);
  }
  return box;
}

// After a rebuild there is nothing left to update, because the new inputs, chips and stepper read
// the bloc as they are made.
void FormCardView::applyState() {
  if (openAttachments() != _open) {
    build();
    return;
  }
  for (FormInputView* in : inputs()) in->applyState();
  for (FormToggleView* c : chips()) c->setChecked(_bloc.isToggleChecked(c->option()));
  if (_stepper) _stepper->setValue(localdb::StringUtil::toInt(_bloc.inputValue(_stepper->input())).value_or(0));
}

// The search goes through all levels, so chips inside bubbles are included.
QList<FormToggleView*> FormCardView::chips() const {
  return _content ? _content->findChildren<FormToggleView*>() : QList<FormToggleView*>{};
}
QList<FormInputView*> FormCardView::inputs() const {
  return _content ? _content->findChildren<FormInputView*>() : QList<FormInputView*>{};
}
// Found by object name, since the bubble class has no meta-object of its own to search by.
QList<QWidget*> FormCardView::bubbles() const {
  return _content ? _content->findChildren<QWidget*>(QStringLiteral("formAttachmentBubble")) : QList<QWidget*>{};
}

void FormCardView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Settings may not be loaded yet; the card is then drawn with the rounder corners.
  const bool flat = Statics::currentSettings && Statics::currentSettings->largeFileItems;
  const qreal radius = flat ? 1 : 10;
  p.setPen(Qt::NoPen);
  p.setBrush(FColors::cardBg);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace app
