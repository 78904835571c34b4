/*
 * Builds the sheets that rise from the bottom of the window and hands each to ModalRoute::push,
 * whose route the show methods return. BaseBottomSheet makes a card with a header and a body built
 * by the caller's function; MenuBottomSheet supplies a list of rows as that body and goes through
 * BaseBottomSheet. ConfirmBottomSheet lays out its own card, with an optional animation and up to
 * three buttons. SavedFileOpener uses that confirmation as a fallback when a file can't be opened.
 * Tap actions close the sheet by passing their own widget to ModalRoute::popOf, and they hold
 * copies of the callbacks because show has returned by then.
 */
#include "app/common/dialog/bottom_sheets.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/common/overlay/modal_route.h"
#include "app/common/util/file_util.h"
#include "app/common/util/utility.h"
#include "app/common/util/statics.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/font_size.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/lottie_view.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/common/widget/text_label.h"
#include "common/dialog/frame_parts.h"
#include "common/widget/kit_paint.h"

namespace app {

namespace {

constexpr int kSheetHeader = 55;
// Bottom margin of a BaseBottomSheet card in multi-window mode, in place of the usual 10.
constexpr int kTaskbarRoom = 55;

// A label in one of the palette's colours, read again at every paint.
QLabel* paletteLabel(const QString& text, int size, const QColor& color, QWidget* parent) {
  QLabel* label = textLabel(text, size, color, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// A button of the confirmation: a raised card with the icon and the text centred.
class SheetButton : public QAbstractButton {
 public:
  SheetButton(const QString& text, QString icon, QColor iconColor, QWidget* parent)
      : QAbstractButton(parent), _icon(std::move(icon)), _iconColor(std::move(iconColor)) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the button when the pointer enters or leaves; paintEvent reads underMouse,
    // so without it the highlight could appear or vanish late.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setFont(appFont(FontSize::medium));
  }
  const QString& icon() const { return _icon; }
  // The height equals the fixed 60 of the button row; the width is a starting value that the row's
  // stretch enlarges.
  QSize sizeHint() const override { return {120, 60}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(4, 6, -4, -6);
    kit::paintCard(p, card, 22.5, FColors::primaryBackground, 2);
    // Drawn over the card with the same rectangle and radius, so the highlight covers the card's
    // corners exactly and stays below the icon and text painted next.
    if (isDown() || underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(kit::highlightOver(FColors::primaryBackground, isDown()));
      p.drawRoundedRect(card, 22.5, 22.5);
    }
    // Icon, a gap of 10 and the text, centred together; the icon first in reading order.
    constexpr int kIcon = 22;
    const QRectF inner = card.adjusted(10, 0, -10, 0);
    // Never negative, so a very narrow button elides its text instead of passing a negative width
    // on.
    const qreal textRoom = qMax<qreal>(0, inner.width() - kIcon - 10);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, qRound(textRoom));
    const qreal textWidth = fontMetrics().horizontalAdvance(shown);
    const qreal total = kIcon + 10 + textWidth;
    // The group is placed from its right edge, with the icon there and the text to its left. For a
    // button 200 wide, inner runs from 14 to 186 with its centre at 100; a text 60 wide gives a
    // total of 92, so right is 146, the icon takes 124 to 146 and the text 54 to 114, leaving the
    // gap of 10.
    const qreal right = inner.center().x() + total / 2;
    FIcons::paint(p, QRectF(right - kIcon, card.center().y() - kIcon / 2.0, kIcon, kIcon), _icon, _iconColor);
    p.setPen(FColors::cardTitle);
    p.drawText(QRectF(right - total, card.top(), textWidth, card.height()), Qt::AlignCenter, shown);
  }

 private:
  QString _icon;
  QColor _iconColor;
};

// The box of the confirmation's animation, playing over and over; a file that is missing or
// does not read leaves it empty.
QWidget* animationBox(const QString& path, QWidget* parent) {
  return new LottieView(path, LottieView::Mode::loop, parent);
}

}  // namespace

// Takes over title, onClose and icon, and puts the given builder in place of the present one. The
// width is set to 500 rather than copied, so a menu sheet, which is made through this method,
// ignores a width set on its info.
BottomSheetInfo BottomSheetInfo::copyWith(BodyBuilder newBuilder) const {
  BottomSheetInfo copy;
  copy.title = title;
  copy.onClose = onClose;
  copy.icon = icon;
  copy.builder = std::move(newBuilder);
  copy.width = 500;
  return copy;
}

QPointer<ModalRoute> BaseBottomSheet::show(QWidget* context) const {
  // A local copy, from which the callbacks are copied again into the lambdas, so this object may
  // be destroyed as soon as show returns.
  const BottomSheetInfo info = _info;
  auto* card = new frame::Card([] { return FColors::cardBg; }, 15, true);
  card->setObjectName(QString::fromLatin1(sheetName));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(10, 10, 10, Statics::multiWindowsMode ? kTaskbarRoom : 10);
  column->setSpacing(0);

  auto* header = new QWidget(card);
  header->setFixedHeight(kSheetHeader);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (!info.icon.isEmpty()) {
    row->addWidget(new frame::IconView(info.icon, 22, [] { return FColors::cardTitle; }, header));
    row->addSpacing(10);
  }
  if (!info.title.isEmpty()) {
    auto* title = new QLabel(info.title, header);
    title->setObjectName(QString::fromLatin1(titleName));
    title->setFont(appFont(FontSize::big));
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, FColors::cardTitle);
    title->setPalette(pal);
    row->addWidget(title);
  }
  row->addStretch(1);
  auto* back = new FBackButton(true, header);
  back->setObjectName(QString::fromLatin1(backName));
  back->setFocusPolicy(Qt::TabFocus);
  const std::function<void()> onClose = info.onClose;
  // A caller's onClose replaces the default closing instead of adding to it: when it is set, the
  // back button does not pop the route, and the callback has to do so if the sheet is to go.
  back->setTapAction([back, onClose] {
    if (onClose) {
      onClose();
    } else {
      ModalRoute::popOf(back);
    }
  });
  row->addWidget(back);
  column->addWidget(header);
  // Without a builder the sheet consists of its header alone.
  if (info.builder) column->addWidget(new frame::BodyHost(info.builder, card));

  ModalRoute::Options options;
  options.placement = ModalRoute::Placement::bottom;
  options.maxWidth = qRound(info.width);
  return ModalRoute::push(context, card, options);
}

QPointer<ModalRoute> ConfirmBottomSheet::show(QWidget* context) const {
  const ConfirmBottomSheet sheet = *this;
  auto* card = new frame::Card([] { return FColors::chatBg; }, 30, true);
  card->setObjectName(QString::fromLatin1(sheetName));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (sheet.animation) {
    column->addSpacing(5);
    QWidget* box = animationBox(*sheet.animation, card);
    box->setObjectName(QString::fromLatin1(animationName));
    box->setFixedHeight(280);
    column->addWidget(box);
    column->addSpacing(15);
  } else {
    column->addSpacing(30);
  }
  auto* title = paletteLabel(sheet.title, FontSize::large, FColors::cardTitle, card);
  title->setObjectName(QStringLiteral("confirmSheetTitle"));
  column->addWidget(title);
  column->addSpacing(15);
  auto* message = paletteLabel(sheet.message, FontSize::medium, FColors::secondaryTextColor, card);
  message->setObjectName(QStringLiteral("confirmSheetMessage"));
  message->setContentsMargins(8, 0, 8, 0);
  column->addWidget(message);
  column->addSpacing(20);

  auto* buttons = new QWidget(card);
  buttons->setObjectName(QStringLiteral("confirmSheetButtons"));
  buttons->setFixedHeight(60);
  auto* row = new QHBoxLayout(buttons);
  row->setContentsMargins(6, 0, 6, 0);
  row->setSpacing(0);
  // Capturing by reference is fine for this helper because it runs only inside show. The click
  // handler below it outlives the call, so it captures the button pointer and its own copy of the
  // action.
  const auto addButton = [&](const QString& text, const QString& icon, MaterialSwatch swatch, const char* name,
                             const std::function<void()>& action) {
    auto* button = new SheetButton(text, icon, materialColor(swatch, 500), buttons);
    button->setObjectName(QString::fromLatin1(name));
    // SheetButton is local to this file, so the icon is also stored as a dynamic property, which
    // can be read through a plain QObject.
    button->setProperty(ConfirmBottomSheet::iconProperty, icon);
    QObject::connect(button, &QAbstractButton::clicked, button, [button, action] {
      // Closed first, so the action may open the next dialog or sheet at once.
      ModalRoute::popOf(button);
      if (action) action();
    });
    // Equal stretch shares the row evenly. In a sheet 500 wide the side margins of 6 leave 488, so
    // two buttons get 244 each.
    row->addWidget(button, 1);
  };
  addButton(sheet.confirmText, sheet.confirmIcon, sheet.confirmSwatch, confirmName, sheet.onConfirm);
  // The action onCancel is tied to this button alone; closing the sheet by way of the barrier does
  // not call it from here.
  if (sheet.showCancel) addButton(sheet.cancelText, sheet.cancelIcon, sheet.cancelSwatch, cancelName, sheet.onCancel);
  if (sheet.showThird) addButton(sheet.thirdText, sheet.thirdIcon, sheet.thirdSwatch, thirdName, sheet.onThird);
  column->addWidget(buttons);
  // In multi-window mode the buttons stay above the taskbar.
  column->addSpacing(Statics::multiWindowsMode ? 40 : 10);

  ModalRoute::Options options;
  options.placement = ModalRoute::Placement::bottom;
  options.maxWidth = sheet.maxWidth;
  options.barrierDismissible = sheet.dismissible;
  return ModalRoute::push(context, card, options);
}

// The rows, the callback and the header data are copied before the sheet is pushed, so the menu
// object need not outlive the call. The builder ignores its rebuild argument, since the list stays
// the same while the sheet is open.
QPointer<ModalRoute> MenuBottomSheet::show(QWidget* context) const {
  const QList<MenuModel> rows = items;
  const std::function<void(int)> selected = onSelected;
  BodyBuilder list = [rows, selected](QWidget* parent, const std::function<void()>&) -> QWidget* {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("menuSheetList"));
    // Fixed from the count, matching the fixed height of each row, so the layout neither stretches
    // nor squeezes them; an empty list gives a box of height 0.
    box->setFixedHeight(static_cast<int>(rows.size()) * rowHeight);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const MenuModel& model : rows) {
      auto* row = new SimpleMenuWidget(model, box);
      row->setFixedHeight(rowHeight);
      row->setTapAction([row, rows, model, selected] {
        ModalRoute::popOf(row);
        const int id = MenuModel::reportedId(rows, model);
        // The choice is reported reportDelayMs after the sheet was told to close. The timer is
        // bound to qApp and holds just the callback and the id, so it still fires when the row and
        // its sheet are gone by then.
        QTimer::singleShot(reportDelayMs, qApp, [selected, id] {
          if (selected) selected(id);
        });
      });
      column->addWidget(row);
    }
    return box;
  };
  return BaseBottomSheet(info.copyWith(std::move(list))).show(context);
}

// The text is built at the first call and kept for the life of the program, so the returned
// reference stays valid; the two functions below work the same way.
const QString& SavedFileOpener::noProgramTitle() {
  static const QString text = QStringLiteral("برنامه ای برای باز کردن این فایل پیدا نشد");
  return text;
}

const QString& SavedFileOpener::openFolderText() {
  static const QString text = QStringLiteral("باز کردن پوشه");
  return text;
}

const QString& SavedFileOpener::folderCopiedText() {
  static const QString text = QStringLiteral("برنامه ای برای نمایش پوشه پیدا نشد؛ مسیر آن کپی شد.");
  return text;
}

// Tries the file first and shows a sheet only on failure; an empty path does nothing. The sheet
// object is local, which works because show copies what its buttons need.
void SavedFileOpener::open(const QString& path, QWidget* context) {
  if (path.isEmpty() || FileUtil::openLocalFile(path)) return;
  ConfirmBottomSheet sheet;
  sheet.title = noProgramTitle();
  sheet.message = FileUtil::savedAtText(path);
  sheet.confirmText = openFolderText();
  sheet.confirmIcon = QStringLiteral("folder");
  sheet.cancelText = QStringLiteral("بستن");
  const QString folder = QFileInfo(path).absolutePath();
  // Runs after the sheet has been closed, so it captures the folder by value. If the folder can't
  // be shown either, its path goes to the clipboard and a snack says so.
  sheet.onConfirm = [folder] {
    if (FileUtil::openFolder(folder)) return;
    // Qt keeps paths with forward slashes; on Windows this turns C:/a/b into the form with
    // backslashes, ready to paste into other programs.
    Utility::copyToClipboard(QDir::toNativeSeparators(folder), nullptr);
    Utility::showSnack(folderCopiedText());
  };
  sheet.show(context);
}

}  // namespace app
