/*
 * Shows a search history as a scrolling column of clickable rows, or a centred text when there are
 * no entries. The constructor builds the whole column from the strings passed in, and each row
 * paints its own icon and text for either layout direction. A click on a row runs the list's
 * select action with that row's entry.
 */
#include "app/common/util/history_list.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/common/util/search_history.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/font_size.h"
#include "common/widget/kit_paint.h"

namespace app {

namespace {
constexpr int kSidePadding = 16;
constexpr int kIconSize = 20;
constexpr int kIconGap = 16;
}  // namespace

HistoryRow::HistoryRow(const QString& entry, int height, QWidget* parent) : QAbstractButton(parent), _height(height) {
  setObjectName(QStringLiteral("historyRow"));
  setText(entry);
  setCursor(Qt::PointingHandCursor);
  setFont(appFont(FontSize::medium));
  setFixedHeight(height);
}

// The width comes to 168, with 100 of it for the text; longer entries are cut when painted.
QSize HistoryRow::sizeHint() const { return {kSidePadding * 2 + kIconSize + kIconGap + 100, _height}; }

void HistoryRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isDown()) p.fillRect(rect(), kit::highlightOver(FColors::cardBg, true));
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The icon sits at the leading edge: in a row 300 wide, x is 16 left to right and 300 - 16 - 20
  // = 264 right to left. The text rectangle below ends or starts one gap away from it.
  const int iconX = rtl ? width() - kSidePadding - kIconSize : kSidePadding;
  FIcons::paint(p, QRectF(iconX, (height() - kIconSize) / 2.0, kIconSize, kIconSize), QStringLiteral("history"),
                FColors::secondaryTextColor);
  QRect textRect = rect().adjusted(kSidePadding, 0, -kSidePadding, 0);
  if (rtl) {
    textRect.setRight(iconX - kIconGap);
  } else {
    textRect.setLeft(iconX + kIconSize + kIconGap);
  }
  p.setPen(FColors::primaryTextColor);
  p.setFont(font());
  // Cut to the text rectangle's width, so a long entry cannot run under the icon or into the
  // padding.
  const QString shown = p.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width());
  p.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
}

HistoryList::HistoryList(const QStringList& history, Density density, QWidget* parent)
    : QScrollArea(parent), _body(new QWidget) {
  setObjectName(QStringLiteral("historyList"));
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  _body->setAutoFillBackground(false);

  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (history.isEmpty()) {
    auto* empty = new QLabel(SearchHistory::emptyText(), _body);
    empty->setObjectName(QStringLiteral("historyEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setWordWrap(true);
    empty->setFont(appFont(FontSize::medium));
    QPalette pal = empty->palette();
    pal.setColor(QPalette::WindowText, FColors::secondaryTextColor);
    empty->setPalette(pal);
    empty->setContentsMargins(16, 16, 16, 16);
    column->addWidget(empty);
  } else {
    for (int i = 0; i < history.size(); ++i) {
      if (i > 0) {
        auto* divider = new QFrame(_body);
        divider->setFixedHeight(1);
        // The divider has no frame shape; its one pixel of height shows only because the
        // background is filled.
        divider->setAutoFillBackground(true);
        QPalette pal = divider->palette();
        pal.setColor(QPalette::Window, FColors::splitterLine);
        divider->setPalette(pal);
        column->addWidget(divider);
      }
      const QString entry = history[i];
      auto* row = new HistoryRow(entry, rowHeight(density), _body);
      // The entry is copied into the handler because the history reference need not outlive the
      // constructor. _onSelect is looked up at the click, so it may be set after the rows exist.
      connect(row, &QAbstractButton::clicked, this, [this, entry] {
        if (_onSelect) _onSelect(entry);
      });
      column->addWidget(row);
    }
  }
  // Takes up spare height, which keeps a short list at the top.
  column->addStretch(1);
  // The layout has to be in place before this call, since QScrollArea sizes the body as it takes
  // ownership of it.
  setWidget(_body);
}

// Reports the full height of the content instead of QScrollArea's own bounded hint, so that
// HistorySheet can grow with its rows and apply its own limit.
QSize HistoryList::sizeHint() const {
  const QSize body = _body->layout()->sizeHint();
  return {body.width(), body.height()};
}

}  // namespace app
