/*
 * Paints a binder and turns mouse input into selection and deletion. paintSelectionFolvan does the
 * drawing for both the interactive tile and paintPassiveFolvan, which shows a binder without a
 * mark. The tile does not flip its own tick: a click sends a check event to the bloc, a long press
 * or right click opens a confirmation that sends a remove event, and a changed binder returns
 * through setModel. setModel also caches the filter title for painting.
 */
#include "app/folvan/folvan_select_item.h"

#include <QMouseEvent>
#include <QPainter>

#include <QTextOption>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "app/common/dialog/bottom_sheets.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/folvan/folvan_select_bloc.h"
#include "app/folvan/folvan_wall.h"

namespace app {

namespace {

void elidedLine(QPainter& p, const QRectF& box, const QString& text) {
  const QFontMetricsF metrics(p.font());
  p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, metrics.elidedText(text, Qt::ElideRight, box.width()));
}

QString pictureOf(std::int64_t color) {
  switch (color) {
    case -3000: return Utility::getImage(QStringLiteral("folvan/img_folvan_add"));
    case -2000: return Utility::getImage(QStringLiteral("folvan/img_contact_t"));
    case 0: return Utility::getImage(QStringLiteral("folvan/img_folvan_broken"));
    default: return Utility::getFolvanDrawable(static_cast<int>(color));
  }
}

}  // namespace

void paintSelectionFolvan(QPainter& p, const QRectF& box, const repository::FolvanModel& model,
                          const std::optional<std::string>& filter, bool checked) {
  const localdb::Folvan& folvan = model.folvan;
  const QSize size = box.size().toSize();
  if (folvan.broken) {
    p.drawPixmap(box.topLeft(), assetPicture(Utility::getImage(QStringLiteral("folvan/img_folvan_broken")), size));
    return;
  }
  p.drawPixmap(box.topLeft(), assetPicture(pictureOf(folvan.color), size));

  const qreal w = box.width(), h = box.height();
  const int proportional = static_cast<int>(std::lround(w * 0.11));
  // The text stays on the white label (its sides stand 0.15 of the width in): a letter past it
  // is lost on the binder's colour.
  const qreal side = w * 0.16;
  const QRectF column = box.adjusted(side, h * 0.2, -side, -h * 0.41);
  const QString virtualName = virtualFolvanName(folvan.color);
  const bool named = model.hasName() || !virtualName.isEmpty();
  const QString name = model.hasName() ? QString::fromStdString(*folvan.name) : virtualName;
  // A word, or a title line, wider than the label makes the text smaller rather than cut.
  const QStringList pieces = named ? name.split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                   : QStringList{QString::fromStdString(model.getTradeTitle()),
                                                 QString::fromStdString(model.getPropertyTitle())};
  // At a width of 200 the size starts at 22 pixels, or at the minimum if that is larger.
  QFont font = appFont(std::max(kFolvanLabelMinPixels, proportional));
  // Names are measured by word, since they may wrap at spaces; the titles are measured whole,
  // since each gets a single line.
  const auto widest = [&pieces](const QFont& f) {
    qreal most = 0;
    for (const QString& piece : pieces) most = std::max(most, QFontMetricsF(f).horizontalAdvance(piece));
    return most;
  };
  while (font.pixelSize() > 6 && widest(font) > column.width()) font.setPixelSize(font.pixelSize() - 1);
  p.save();
  p.setFont(font);
  // The broken picture has no night variant: its label stays light, and so does not take the
  // light night text.
  p.setPen(folvan.color == 0 && FColors::nightMode ? FColors::light11 : FColors::secondaryTextColor);
  const qreal line = QFontMetricsF(font).height();
  if (named) {
    // At most three lines, centred in the space left.
    QTextOption option(Qt::AlignCenter);
    // Shrinking stops at 6 pixels, so a word may still be too wide; it is then broken inside
    // rather than running off the label.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QRectF area(column.left(), column.top(), column.width(), std::min(column.height(), 3 * line));
    const QRectF placed(area.left(), column.center().y() - area.height() / 2, area.width(), area.height());
    // Wrapped text may need more than three lines; the clip keeps the rest from being painted and
    // is switched off again before the mark is drawn.
    p.setClipRect(placed);
    p.drawText(placed, name, option);
    p.setClipping(false);
  } else {
    const bool isDefault = model.isDefaultFolvan();
    qreal y = column.top();
    elidedLine(p, QRectF(column.left(), y, column.width(), line), QString::fromStdString(model.getTradeTitle()));
    y += line;
    // Default binders get a gap between the two titles, the others a third line with the filter
    // title if they have one.
    if (isDefault) y += h * 0.025;
    elidedLine(p, QRectF(column.left(), y, column.width(), line), QString::fromStdString(model.getPropertyTitle()));
    y += line;
    if (!isDefault && filter)
      elidedLine(p, QRectF(column.left(), y, column.width(), line), QString::fromStdString(*filter));
  }
  if (checked) {
    const QRectF mark(box.center().x() - 17.5, box.center().y() - 17.5, 35, 35);
    FIcons::paint(p, mark, QStringLiteral("check-circle"), folvan_select::FolvanItem::kCheckColor);
  }
  p.restore();
}

QString virtualFolvanName(std::int64_t color) {
  return color == -2000 ? QStringLiteral("دفترچه تلفن") : QString();
}

void paintPassiveFolvan(QPainter& p, const QRectF& box, repository::FolvanModel& model) {
  const std::optional<std::string> filter = model.getFilterTitle(true);
  paintSelectionFolvan(p, box, model, filter, false);
}

namespace folvan_select {

const QColor FolvanItem::kCheckColor = QColor(0x17, 0xA8, 0x1A);

FolvanItem::FolvanItem(FolvanSelectBloc* bloc, repository::FolvanModel model, QWidget* parent)
    : QWidget(parent), bloc_(bloc), model_(std::move(model)), longPress_(new QTimer(this)) {
  setObjectName(QStringLiteral("folvanSelectItem"));
  setLayoutDirection(Qt::RightToLeft);
  setCursor(Qt::PointingHandCursor);
  longPress_->setSingleShot(true);
  longPress_->setInterval(kLongPressMs);
  connect(longPress_, &QTimer::timeout, this, [this] {
    // The flag is set before remove() opens anything, so the release that ends the press does not
    // also toggle the tick.
    longPressed_ = true;
    remove();
  });
  // Passes a copy of model_, which setModel moves back in, so that the filter title and accessible
  // texts are filled in from the start.
  setModel(model_);
}

FolvanItem::~FolvanItem() = default;

void FolvanItem::setModel(repository::FolvanModel model) {
  model_ = std::move(model);
  filter_ = model_.getFilterTitle(true);
  setAccessibleName(QString::fromStdString(model_.getChronologicalTitle()));
  setAccessibleDescription(model_.folvan.checked ? QStringLiteral("checked") : QString());
  update();
}

void FolvanItem::changeChecked() {
  if (isBroken() || !bloc_) return;
  bloc_->add(FolvanSelectCheckEvent::of(model_.folvan));
}

void FolvanItem::remove() {
  // A default binder stands for its trade and property type: it cannot be deleted.
  if (model_.isDefaultFolvan()) return;
  ConfirmBottomSheet sheet;
  sheet.title = QStringLiteral("آیا مطمئن هستید؟");
  sheet.message = QStringLiteral("بعد از حذف فولوان ،قادر به برگرداندن آن نخواهید بود!");
  sheet.confirmText = QStringLiteral("آره، مطمئنم");
  sheet.cancelText = QStringLiteral("منصـــرف شدم");
  sheet.confirmIcon = QStringLiteral("check-circle");
  sheet.cancelIcon = QStringLiteral("cancel");
  sheet.dismissible = true;
  sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/anim_delete_from_shelf.json");
  // The callback holds a guarded bloc pointer and a copy of the id, not the tile, because render
  // may drop the tile before the user confirms.
  QPointer<FolvanSelectBloc> bloc = bloc_;
  const std::string serverId = model_.folvan.serverId.value_or(std::string());
  sheet.onConfirm = [bloc, serverId] {
    if (bloc) bloc->add(FolvanSelectRemoveEvent{serverId});
  };
  sheet.show(this);
}

void FolvanItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  paintSelectionFolvan(p, QRectF(rect()), model_, filter_, model_.folvan.checked && !isBroken());
}

void FolvanItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    remove();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // Cleared at each left press; otherwise one long press would block the clicks after it.
  longPressed_ = false;
  longPress_->start();
}

void FolvanItem::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  longPress_->stop();
  // A release after a long press, or with the pointer moved off the tile, does not count as a
  // click.
  if (longPressed_ || !rect().contains(event->position().toPoint())) return;
  changeChecked();
}

}  // namespace folvan_select
}  // namespace app
