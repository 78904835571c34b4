/*
 * Shows a dialog in which the user drags shelves into a new order and saves it. The dialog and the
 * list widget work on one shared vector: dragging rearranges it in place, and the save button
 * turns the resulting order into positions for the repository. The list paints its rows itself and
 * keeps a drag as three numbers, the lifted row, the pointer's y and where in the row it was
 * grabbed, from which both painting and dropping work out the target slot. Nothing is written
 * until save is tapped.
 */
#include "app/main/shelves_order_dialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/common/dialog/base_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_button.h"
#include "common/widget/kit_paint.h"
#include "repository/application_repository.h"
#include "repository/shelves_repository.h"

namespace app {

using repository::ShelvesModel;

// Held by shared_ptr and captured by the builder and the save action, so the ShelvesOrderDialog
// object itself may go away while the dialog is open. The repository is a plain pointer and has to
// outlive the open dialog.
struct ShelvesOrderDialog::State {
  std::vector<ShelvesModel> shelves;
  std::function<void()> onSaved;
  repository::ApplicationRepository* repository = nullptr;
  bool positionsSaved = false;
};

ShelvesOrderDialog::ShelvesOrderDialog(std::vector<ShelvesModel> shelves, std::function<void()> onSaved)
    : _state(std::make_shared<State>()) {
  _state->shelves = std::move(shelves);
  _state->onSaved = std::move(onSaved);
}

// A shelf's position is its index in the vector, counted from 0: shelves with ids 7 and 3 give id
// 7 position 0 and id 3 position 1.
ShelvesOrderDialog::Json ShelvesOrderDialog::orderOf(const std::vector<ShelvesModel>& shelves) {
  // Starts as an explicit array so that an empty vector yields [] and not null.
  Json order = Json::array();
  for (std::size_t i = 0; i < shelves.size(); ++i)
    order.push_back({{"id", shelves[i].shelf.id}, {"position", static_cast<std::int64_t>(i)}});
  return order;
}

bool ShelvesOrderDialog::save(const repository::ShelvesRepository& shelves, const std::vector<ShelvesModel>& order,
                              bool positionsSaved) {
  // Positions are set up first where there were none, then overwritten by the new order. The
  // returned value is that of reorder alone.
  if (!positionsSaved) shelves.initPositions();
  return shelves.reorder(orderOf(order));
}

QPointer<ModalRoute> ShelvesOrderDialog::show(QWidget* context, repository::ApplicationRepository& repository) {
  const std::shared_ptr<State> state = _state;
  state->repository = &repository;
  // Asked afresh at each show, since it decides whether the save has to set up positions first.
  state->positionsSaved = repository.shelvesRepository().checkMyShelvesPosition();
  const int screenHeight = context && context->window() ? context->window()->height() : 800;

  DialogInfo info;
  info.width = 550;
  info.title = QStringLiteral("جابجایی کمد ها");
  info.icon = QStringLiteral("wardrobe");
  info.hasSearch = false;
  info.hasDivider = true;
  info.barrierDismissible = true;
  info.builder = [state, screenHeight](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("shelvesOrderBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const int n = static_cast<int>(state->shelves.size());
    // The list takes the height of its rows up to three quarters of the window, then scrolls: in a
    // window 800 high it stops growing at 600.
    const int listHeight = std::min(n * kRowHeight, static_cast<int>(0.75 * screenHeight));
    auto* scroll = new QScrollArea(body);
    scroll->setObjectName(QStringLiteral("shelvesOrderScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(listHeight);
    scroll->viewport()->setAutoFillBackground(false);
    QColor thumb = FColors::tertiaryTextColor;
    thumb.setAlpha(150);
    kit::styleThinScrollBar(scroll->verticalScrollBar(), thumb);
    // The list gets a pointer to the vector, not a copy, so the save action below reads the order
    // as dragged.
    auto* list = new ShelvesOrderList(&state->shelves);
    scroll->setWidget(list);
    // Has to follow setWidget, which turns the background fill on for the widget it is given.
    list->setAutoFillBackground(false);
    column->addWidget(scroll);
    column->addSpacing(10);
    auto* save = new FButton(QStringLiteral("ذخیره تغییرات"), body);
    save->setObjectName(QLatin1String(saveName));
    save->setBoxSize(0, 55);
    save->setTapAction([state, save] {
      bool saved = false;
      if (state->repository) {
        // The class name is needed here because the local button called save hides the static
        // method.
        saved = ShelvesOrderDialog::save(state->repository->shelvesRepository(), state->shelves, state->positionsSaved);
        state->positionsSaved = true;
      }
      // Closing may destroy the button together with this lambda and its captures, so what is
      // needed afterwards is copied into locals first.
      const std::function<void()> onSaved = state->onSaved;
      BaseDialog::close(save);
      if (saved && onSaved) onSaved();
    });
    column->addWidget(save);
    return body;
  };
  return BaseDialog(info).show(context);
}

// ---- the rows ----

ShelvesOrderList::ShelvesOrderList(std::vector<ShelvesModel>* shelves, QWidget* parent)
    : QWidget(parent), _shelves(shelves) {
  setObjectName(QLatin1String(ShelvesOrderDialog::listName));
  setLayoutDirection(Qt::RightToLeft);
  setCursor(Qt::OpenHandCursor);
  setMinimumHeight(static_cast<int>(_shelves->size()) * ShelvesOrderDialog::kRowHeight);
}

QSize ShelvesOrderList::sizeHint() const {
  return QSize(500, static_cast<int>(_shelves->size()) * ShelvesOrderDialog::kRowHeight);
}

QRect ShelvesOrderList::rowRect(int index) const {
  return QRect(0, index * ShelvesOrderDialog::kRowHeight, width(), ShelvesOrderDialog::kRowHeight);
}

// The target is the row's index after the move: with A, B, C, D, move(0, 2) takes A out, leaving
// B, C, D, and inserts it at 2, giving B, C, A, D. The clamp to n - 1 is also the size after the
// erase, so the insert can reach the end but not pass it.
void ShelvesOrderList::move(int from, int to) {
  const int n = static_cast<int>(_shelves->size());
  if (from < 0 || from >= n) return;
  to = std::clamp(to, 0, n - 1);
  if (from == to) return;
  ShelvesModel moved = std::move((*_shelves)[static_cast<std::size_t>(from)]);
  _shelves->erase(_shelves->begin() + from);
  _shelves->insert(_shelves->begin() + to, std::move(moved));
  update();
}

// Rounds the lifted row's top to the nearest slot by adding half a row before dividing: a top at
// 1.4 rows gives slot 1, at 1.5 rows slot 2. The inner max keeps the clamp's bounds in order for
// an empty list.
int ShelvesOrderList::dropIndex() const {
  const int n = static_cast<int>(_shelves->size());
  const int top = _dragY - _grabOffset;
  return std::clamp((top + ShelvesOrderDialog::kRowHeight / 2) / ShelvesOrderDialog::kRowHeight, 0, std::max(0, n - 1));
}

void ShelvesOrderList::paintRow(QPainter& p, const QRectF& box, const ShelvesModel& shelf, bool lifted) const {
  if (lifted) kit::paintCard(p, box.adjusted(2, 2, -2, -2), 8, FColors::cardBg, 6);
  // Right to left: the handle, 10 of space, the title.
  const QRectF handle(box.right() - 10 - 25, box.center().y() - 12.5, 25, 25);
  FIcons::paint(p, handle, QStringLiteral("reorder-horizontal"), FColors::tertiaryTextColor);
  p.setFont(appFont(20));
  p.setPen(FColors::secondaryTextColor);
  // In a row 500 wide the handle starts at 465 and the text runs from 10 to 455, which leaves the
  // gap of 10 between them.
  const QRectF text(box.left() + 10, box.top(), handle.left() - 10 - box.left() - 10, box.height());
  // AlignAbsolute keeps the text on the right; without it the right-to-left layout would mirror
  // AlignRight to the left.
  p.drawText(text, Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine,
             QFontMetricsF(p.font()).elidedText(QString::fromStdString(shelf.shelf.title.value_or("")), Qt::ElideRight,
                                                text.width()));
}

void ShelvesOrderList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int n = static_cast<int>(_shelves->size());
  const int drop = _dragging >= 0 ? dropIndex() : -1;
  // While a row is lifted the others make room where it would drop.
  int slot = 0;
  for (int i = 0; i < n; ++i) {
    if (i == _dragging) continue;
    // Skips the slot the lifted row would take. With four rows, row 0 lifted and a drop at 2, rows
    // 1, 2 and 3 are painted in slots 0, 1 and 3.
    if (slot == drop) ++slot;
    p.save();
    paintRow(p, rowRect(slot), (*_shelves)[static_cast<std::size_t>(i)], false);
    p.restore();
    ++slot;
  }
  // Painted last so that it lies over the other rows.
  if (_dragging >= 0) {
    const QRectF lifted(0, _dragY - _grabOffset, width(), ShelvesOrderDialog::kRowHeight);
    paintRow(p, lifted, (*_shelves)[static_cast<std::size_t>(_dragging)], true);
  }
}

void ShelvesOrderList::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int y = event->position().toPoint().y();
  const int index = y / ShelvesOrderDialog::kRowHeight;
  if (index < 0 || index >= static_cast<int>(_shelves->size())) return;
  _dragging = index;
  // Remembers where in the row it was grabbed, so the row does not jump to the pointer when the
  // drag begins.
  _grabOffset = y - index * ShelvesOrderDialog::kRowHeight;
  _dragY = y;
  setCursor(Qt::ClosedHandCursor);
  update();
}

void ShelvesOrderList::mouseMoveEvent(QMouseEvent* event) {
  if (_dragging < 0) return;
  // Keeps the lifted row's top between 0 and the last full row of the widget. The max ensures the
  // upper bound is not below the lower one, which std::clamp requires.
  _dragY = std::clamp(event->position().toPoint().y(), _grabOffset, std::max(_grabOffset, height() - ShelvesOrderDialog::kRowHeight + _grabOffset));
  // A row dragged to the edge of a scrolling list brings the next rows into view.
  if (auto* scroll = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
    scroll->ensureVisible(width() / 2, _dragY, 0, ShelvesOrderDialog::kRowHeight);
  update();
}

void ShelvesOrderList::mouseReleaseEvent(QMouseEvent* event) {
  if (_dragging < 0 || event->button() != Qt::LeftButton) return;
  // Both indexes are taken before the drag is cleared, as the row to move is known only from
  // _dragging.
  const int from = _dragging, to = dropIndex();
  _dragging = -1;
  setCursor(Qt::OpenHandCursor);
  move(from, to);
  // Needed even when move returns early: a row dropped where it started must still be painted back
  // in its slot.
  update();
}

}  // namespace app
