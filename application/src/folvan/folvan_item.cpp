/*
 * Draws one binder of a shelf and turns mouse gestures into menu actions, page changes and bloc
 * events. The colour number also tells the kind of tile: values above 0 are ordinary binders,
 * while special codes stand for the add tile and the phone book. setInput copies in the model and
 * list state, and prepare derives the menu from them; the ids given there are the ones
 * onContextClicked acts on. Changes to a binder are sent to the bloc as events and not written
 * into the model here. Callbacks that may run later hold guarded pointers, since the widget or the
 * bloc can be gone by then.
 */
#include "app/folvan/folvan_item.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <any>


#include "app/app/app.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/file/list/model/file_list_open_model.h"
#include "app/folvan/folvan_overlay.h"
#include "app/folvan/folvan_select_item.h"
#include "app/folvan/folvan_wall.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"

namespace app {

const QString FolvanItem::kRestricted = QStringLiteral("دسترسی شما به این بخش توسط مدیریت محدود شده است.");

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// The id is what onContextClicked receives when the entry is picked, so it must match a branch
// there.
MenuModel entry(const QString& title, const QString& icon, int id) {
  MenuModel m(title, id);
  m.icon = icon;
  return m;
}

}  // namespace

FolvanItem::FolvanItem(FolvanBloc* bloc, repository::FolvanModel model, const FolvanState& state, bool reorder,
                       QWidget* parent)
    : QWidget(parent), bloc_(bloc), model_(std::move(model)), longPress_(new QTimer(this)), tap_(new QTimer(this)) {
  setObjectName(QStringLiteral("folvanItem"));
  setLayoutDirection(Qt::RightToLeft);
  longPress_->setSingleShot(true);
  longPress_->setInterval(500);
  connect(longPress_, &QTimer::timeout, this, [this] {
    // Set before the menu opens, so that the release ending the long press is not taken as a
    // click.
    longPressed_ = true;
    showContextMenu();
  });
  tap_->setSingleShot(true);
  // The system's double-click time, but at most 300 ms: an interval of 500 gives 300, one of 200
  // stays 200.
  tap_->setInterval(std::min(QApplication::doubleClickInterval(), 300));
  connect(tap_, &QTimer::timeout, this, [this] { openFiles(); });
  // The model goes in as a by-value copy, so setInput does not move the member onto itself.
  setInput(model_, state, reorder);
}

FolvanItem::~FolvanItem() = default;

// Serves both the constructor and later updates, so one widget may show different binders over
// time. Callbacks that run later therefore keep their own copy of the id.
void FolvanItem::setInput(repository::FolvanModel model, const FolvanState& state, bool reorder) {
  model_ = std::move(model);
  user_ = state.user;
  shelvesId_ = state.shelvesId;
  hasAgent_ = state.hasAgent;
  // Without a user this is false, which leaves the smallest menu.
  managerLevel_ = state.user && state.user->isManagerLevel();
  reorder_ = reorder;
  // While reordering, the mouse passes through to whatever handles the drag beneath; the reorder_
  // tests in the press and release handlers keep clicks off as well.
  setAttribute(Qt::WA_TransparentForMouseEvents, reorder);
  setCursor(reorder ? Qt::ArrowCursor : Qt::PointingHandCursor);
  // Must come after the assignments above, since the menu depends on the model, the manager level
  // and the agent flag.
  prepare();
  update();
}

// Settings that are not loaded count as off.
bool FolvanItem::flatDesign() { return Statics::currentSettings && Statics::currentSettings->largeFileItems; }

// Scales with the width: at 200 pixels it is 42 in the flat design and 24 otherwise. paintTexts
// sets the lower limit.
double FolvanItem::fontSize() const { return width() * (flatDesign() ? 0.21 : 0.12); }

void FolvanItem::prepare() {
  const auto filter = model_.getFilterTitle(true);
  filter_ = filter ? std::optional<QString>(text(*filter)) : std::nullopt;
  setAccessibleName(text(model_.getChronologicalTitle()));
  // Refilled in place: an overlay shown later lists the new entries.
  QList<MenuModel>& menu = *menu_;
  menu.clear();
  const std::int64_t color = model_.folvan.color;
  // Below manager level the menu holds only the move entry, whatever the colour. For a manager the
  // colour decides, and a colour that fits neither branch leaves the menu empty.
  if (!managerLevel_) {
    menu << entry(QStringLiteral("جابجایی"), QStringLiteral("arrow-up-down"), 5);
  } else if (color > 0) {
    const bool isDefault = model_.isDefaultFolvan();
    menu << entry(QStringLiteral("جابجایی"), QStringLiteral("arrow-up-down"), 5);
    // A default binder can be neither deleted nor renamed, so both entries are left out for it.
    if (!isDefault) menu << entry(QStringLiteral("حذف"), QStringLiteral("delete-empty"), 0);
    menu << entry(QStringLiteral("تغییر رنگ"), QStringLiteral("palette"), 1);
    if (!isDefault) menu << entry(QStringLiteral("تغییر نام"), QStringLiteral("pencil"), 2);
    if (hasAgent_) menu << entry(QStringLiteral("دسترسی کاربران"), QStringLiteral("security"), 3);
    menu << entry(QStringLiteral("حذف از کمد"), QStringLiteral("close-circle"), 4);
  } else if (color == FolvanBloc::kAddColor) {
    // Ids 1 and 2 mean something else here than for an ordinary binder; onContextClicked tells
    // them apart by the colour.
    menu << entry(QStringLiteral("افزودن فولوان به کمد"), QStringLiteral("view-column"), 1);
    menu << entry(QStringLiteral("ایجاد فولوان جدید"), QStringLiteral("plus-circle"), 2);
  }
}

// ---- drawing ----

void FolvanItem::paintBinder(QPainter& p, const QRectF& box) const {
  const std::int64_t color = model_.folvan.color;
  // The flat design is drawn entirely by hand and returns early; the other design needs a picture.
  if (flatDesign()) {
    const double w = box.width();
    QPainterPath body;
    body.addRoundedRect(box, 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(Utility::getFolvanColor(int(color)));
    p.drawPath(body);
    // The label takes the page's own colour, as the main screen's flat binders do, and reaches
    // down under the texts (to 69 % of the height, where they end): a white label by night left
    // the light texts unread, and the texts below it stood on the binder's colour.
    const QRectF label(box.left() + 4, box.top() + 4, w - 8,
                       std::max(w * 0.75, box.top() + box.height() * 0.69 - (box.top() + 4)));
    // In a box 100 wide and 140 high at the origin, the label is max(75, 96.6 - 4) = 92.6 high. In
    // one only 110 high, 75.9 - 4 = 71.9 is less than 75, so 75 is used.
    p.setBrush(FColors::primaryBackground);
    p.drawRoundedRect(label, 8, 8);
    QColor rule = FColors::tertiaryTextColor;
    rule.setAlpha(50);
    p.setPen(QPen(rule, 1));
    const QRectF lines = label.adjusted(8, 8, -8, -8);
    for (int i = 0; i < 7; ++i) {
      // Each line sits in the middle of one of seven equal bands: with a height of 70 they fall at
      // 5, 15 and so on up to 65.
      const double y = lines.top() + lines.height() * (i + 0.5) / 7;
      p.drawLine(QPointF(lines.left(), y), QPointF(lines.right(), y));
    }
    // The centre is 42 above the bottom edge: the radius of 12 plus a gap of 30. The inner circle
    // of radius 9 leaves a rim 3 wide.
    const QPointF ring(box.center().x(), box.bottom() - 30 - 12);
    QLinearGradient outer(ring - QPointF(12, 12), ring + QPointF(12, 12));
    outer.setColorAt(0, QColor(0xE0, 0xE0, 0xE0));
    outer.setColorAt(1, QColor(0x9E, 0x9E, 0x9E));
    p.setPen(Qt::NoPen);
    p.setBrush(outer);
    p.drawEllipse(ring, 12, 12);
    QLinearGradient inner(ring - QPointF(0, 9), ring + QPointF(0, 9));
    inner.setColorAt(0, QColor(0, 0, 0, 115));
    inner.setColorAt(1, QColor(0x75, 0x75, 0x75));
    p.setBrush(inner);
    p.drawEllipse(ring, 9, 9);
    return;
  }
  QString picture;
  if (color == FolvanBloc::kAddColor) {
    picture = Utility::getImage(QStringLiteral("folvan/img_folvan_add"));
  } else if (color == FolvanBloc::kPhoneBookColor) {
    picture = Utility::getImage(QStringLiteral("folvan/img_contact_t"));
  } else {
    picture = Utility::getFolvanDrawable(int(color));
  }
  const QPixmap pixmap = assetPicture(picture);
  // If the picture cannot be loaded, a rounded shape in the binder's colour takes its place, so
  // the tile never stays blank.
  if (!pixmap.isNull()) {
    p.drawPixmap(box, pixmap, pixmap.rect());
  } else {
    p.setPen(Qt::NoPen);
    p.setBrush(Utility::getFolvanColor(int(color)));
    p.drawRoundedRect(box.adjusted(box.width() * 0.12, box.height() * 0.08, -box.width() * 0.12, -box.height() * 0.1), 8,
                      8);
  }
}

void FolvanItem::paintTexts(QPainter& p) const {
  const double w = width();
  const double h = height();
  const bool flat = flatDesign();
  const double pad = w * (flat ? 0.1 : 0.15);
  // The area starts at 20 % of the height and ends at 69 % in the flat design or 59 % otherwise.
  // The 69 % has to agree with the label height in paintBinder: at a height of 140 both end at
  // 96.6.
  const QRectF area(pad, h * 0.2, w - 2 * pad, h - h * 0.2 - h * (flat ? 0.31 : 0.41));
  const int size = std::max(kFolvanLabelMinPixels, int(fontSize()));
  QFont font = appFont(size);
  p.setFont(font);
  // Measured after the font is set, because the layout below counts in lines of this height.
  const double line = p.fontMetrics().height();
  const localdb::Folvan& f = model_.folvan;
  p.setPen(FColors::secondaryTextColor);
  auto oneLine = [&](double y, const QString& value) {
    p.drawText(QRectF(area.left(), y, area.width(), line), Qt::AlignCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(value, Qt::ElideRight, int(area.width())));
  };
  const QString virtualName = virtualFolvanName(f.color);
  // The binder's own name comes first, then the fixed name that belongs to its colour. With
  // neither, the trade, property and filter titles are shown instead.
  if (model_.hasName() || !virtualName.isEmpty()) {
    // One line is kept free at the bottom for the count.
    const QRectF nameBox(area.left(), area.top(), area.width(), area.height() - line);
    const QString name = model_.hasName() ? text(f.name.value_or(std::string())) : virtualName;
    // At most three lines, the last cut short.
    QStringList lines;
    QString rest = name;
    const QFontMetrics metrics = p.fontMetrics();
    while (!rest.isEmpty() && lines.size() < 3) {
      // Starts with all the remaining text and steps back to the previous space until it fits; a
      // word without a space loses one character at a time. Stopping at n = 1 means each pass uses
      // up at least one character, so the loop ends even in a very narrow tile.
      int n = rest.size();
      while (n > 1 && metrics.horizontalAdvance(rest.left(n)) > area.width()) {
        const int space = rest.left(n - 1).lastIndexOf(QLatin1Char(' '));
        n = space > 0 ? space : n - 1;
      }
      // The third line takes all that is left, not just the part that fits, so that the ellipsis
      // shows there was more.
      if (lines.size() == 2) {
        lines << metrics.elidedText(rest, Qt::ElideRight, int(area.width()));
        break;
      }
      lines << rest.left(n).trimmed();
      rest = rest.mid(n).trimmed();
    }
    // Centres the block by its real number of lines: three lines of 20 around a centre of 60 start
    // at 30.
    const double top = nameBox.center().y() - lines.size() * line / 2;
    for (int i = 0; i < lines.size(); ++i) oneLine(top + i * line, lines[i]);
  } else {
    double y = area.top();
    oneLine(y, text(model_.getTradeTitle()));
    y += line;
    // A default binder gets no filter line below, and uses 10 pixels of that room to spread its
    // two titles.
    if (model_.isDefaultFolvan()) y += 10;
    oneLine(y, text(model_.getPropertyTitle()));
    y += line;
    if (!model_.isDefaultFolvan() && filter_) oneLine(y, *filter_);
  }
  p.setPen(FColors::cardTitle);
  // The special tiles, with a colour below 1, show no count.
  const QString count = f.color < 1 ? QString() : QString::number(f.count);
  oneLine(area.bottom() - line, count);

  const std::int64_t unseen = f.notSeenCount.value_or(0);
  if (unseen > 0) {
    QFont small = appFont(12);
    p.setFont(small);
    const QString number = QString::number(unseen);
    const double side = w * 0.15;
    // At least as wide as 15 % of the tile, and wider for long numbers: in a tile 100 wide, a
    // number 20 wide gives 28 instead of 15.
    const double badgeWidth = std::max(side, p.fontMetrics().horizontalAdvance(number) + 8.0);
    const QRectF badge(w * 0.06, h * 0.08, badgeWidth, std::max(side, p.fontMetrics().height() + 2.0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF4, 0x43, 0x36));
    p.drawRoundedRect(badge, w * 0.075, w * 0.075);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, number);
  }
}

void FolvanItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // A broken binder shows only its picture or a grey box, with no titles, count or badge.
  if (isBroken()) {
    const QPixmap broken = assetPicture(Utility::getImage(QStringLiteral("folvan/img_folvan_broken")));
    if (!broken.isNull()) {
      p.drawPixmap(QRectF(rect()), broken, broken.rect());
    } else {
      p.fillRect(rect().adjusted(width() / 6, height() / 10, -width() / 6, -height() / 10), QColor(0x75, 0x75, 0x75));
    }
    return;
  }
  paintBinder(p, QRectF(rect()));
  paintTexts(p);
}

QPixmap FolvanItem::copy() {
  // Without the window's background: only the binder is lifted.
  const qreal ratio = devicePixelRatioF();
  // Made in device pixels so that the copy stays sharp: a tile of 100 by 140 at a ratio of 2 needs
  // 200 by 280. Setting the ratio on the pixmap lets render go on working in widget coordinates.
  QPixmap pixmap(size() * ratio);
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap has undefined contents, so it must be cleared before drawing; transparent keeps
  // the area around the binder see-through.
  pixmap.fill(Qt::transparent);
  render(&pixmap, QPoint(), QRegion(), QWidget::RenderFlags());
  return pixmap;
}

// ---- gestures ----

void FolvanItem::mousePressEvent(QMouseEvent* event) {
  if (reorder_) return;
  if (event->button() == Qt::RightButton) {
    // The right button opens the menu on the press itself. A broken binder has no menu by either
    // route; a click on it leads to brokenMessage.
    if (!isBroken()) showContextMenu();
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // Cleared on each left press, or an earlier long press would swallow this click.
  longPressed_ = false;
  if (!isBroken()) longPress_->start();
}

void FolvanItem::mouseReleaseEvent(QMouseEvent* event) {
  if (reorder_ || event->button() != Qt::LeftButton) return;
  // Stopped before any of the returns below, so the menu cannot open once the button is up.
  longPress_->stop();
  // A release outside the tile drops the click, as does one that ends a long press.
  if (longPressed_ || !rect().contains(event->position().toPoint())) return;
  if (isBroken()) {
    brokenMessage();
    return;
  }
  // A second click within the double-click time cancels the tap.
  tap_->start();
}

void FolvanItem::mouseDoubleClickEvent(QMouseEvent*) {
  tap_->stop();
  longPress_->stop();
}

// Follows the same choice as the tile, except that the fixed names of special colours are not
// used; openFiles handles those tiles before it asks for a title.
QString FolvanItem::binderTitle() const {
  if (model_.hasName()) return text(model_.folvan.name.value_or(std::string()));
  return text(model_.getTradeTitle()) + QLatin1Char(' ') + text(model_.getPropertyTitle()) + QLatin1Char(' ') +
         filter_.value_or(QString());
}

void FolvanItem::openFiles() {
  const std::int64_t color = model_.folvan.color;
  // The add tile has no files, so a click offers its menu instead.
  if (color == FolvanBloc::kAddColor) {
    showContextMenu();
    return;
  }
  if (color == FolvanBloc::kPhoneBookColor) {
    if (Statics::multiWindowsMode) {
      Utility::pushPage2(this, QStringLiteral("دفترچه تلفن"), QStringLiteral("contact_list"), QStringLiteral("contact"),
                         QStringLiteral("contact"));
    } else {
      Utility::pushPage(this, QStringLiteral("contact_list"));
    }
    return;
  }
  // The id and the guarded bloc are copied for the callback, which runs when the list closes and
  // may outlive this widget. It refreshes this one binder and not the whole shelf.
  const std::int64_t id = model_.folvan.id;
  QPointer<FolvanBloc> bloc = bloc_;
  // The window is named after the binder once its list is on top (the shelf's name comes back
  // when the list closes).
  WindowEntry* window = WindowScope::of(this);
  // The window id and the title are taken as text before the push, so the renaming below needs
  // neither the window entry nor this widget.
  const QString windowId = window ? window->id : QString();
  const QString title = binderTitle();
  Utility::pushPage(this, QStringLiteral("file_list"),
                    {{QStringLiteral("query"), FileListOpenModel::fromFolvan(model_).toJsonText()}},
                    [bloc, id](const QVariant&) {
                      if (bloc) bloc->add(FolvanRefreshItem{id});
                    });
  if (!windowId.isEmpty())
    WindowManagerTaskbar::instance().updateWindowTitle(windowId, title, QString::number(color), QStringLiteral("folvan"));
}

void FolvanItem::showContextMenu() {
  const std::int64_t color = model_.folvan.color;
  if (color == FolvanBloc::kPhoneBookColor) return;
  // The special tiles with a negative colour have a menu only for managers, while ordinary binders
  // have one for everybody.
  if (color < 0 && !managerLevel_) return;
  // The overlay gets a picture of the tile from copy, which needs a visible widget with a real
  // width.
  if (!isVisible() || width() <= 0) return;
  QPointer<FolvanItem> self = this;
  // The menu is passed as the shared list that prepare refills, and the choice is dropped if the
  // tile is gone by then.
  FolvanOverlay::show(this, copy(), menu_, [self](int id) {
    if (self) self->onContextClicked(id);
  });
}

void FolvanItem::onContextClicked(int id) {
  const std::int64_t color = model_.folvan.color;
  const std::int64_t folvanId = model_.folvan.id;
  // Tiles without an ordinary colour are handled here and never reach the switch, where the same
  // ids have other meanings.
  if (color <= 0) {
    const QString shelf = QString::number(shelvesId_);
    QPointer<FolvanBloc> bloc = bloc_;
    if (id == 2 && color == FolvanBloc::kAddColor) {
      // The slot is filled before the page opens, so that it is ready when the create form reports
      // its new binder.
      pageResultCallback() = [bloc](const QVariant& result) {
        // The type is tested first because constData gives an untyped pointer, and the cast below
        // would misread any other content.
        if (bloc && result.metaType() == QMetaType::fromType<repository::FolvanModel>()) {
          bloc->add(FolvanCreatedEvent{*static_cast<const repository::FolvanModel*>(result.constData())});
        }
        // The slot serves a single result. Emptying it destroys the stored function, so the caller
        // has to run a copy, as FolvanCreateBloc::onAccessSelected does.
        pageResultCallback() = nullptr;
      };
      Utility::pushPage(this, QStringLiteral("folvan_create"), {{QStringLiteral("shelves_id"), shelf}});
    } else if (id == 1 && color == FolvanBloc::kAddColor) {
      // The selection page's result is ignored; the whole shelf is reloaded whenever it reports
      // back.
      Utility::pushPage(this, QStringLiteral("folvan_select"), {{QStringLiteral("shelves_id"), shelf}},
                        [bloc](const QVariant&) {
                          if (bloc) bloc->add(FolvanRefreshEvent{});
                        });
    } else if (id == 5 && bloc) {
      // A user below manager level reorders also from a binder without a usable colour.
      bloc->add(FolvanReorderEvent{});
    }
    return;
  }
  if (!bloc_) return;
  // The numbers are the ids set in prepare for coloured binders. An entry added there needs a case
  // here, or picking it does nothing.
  switch (id) {
    case 0: remove(); break;
    case 1: bloc_->add(FolvanColorChooseEvent{folvanId}); break;
    case 2: changeName(); break;
    case 3: changeAccess(); break;
    case 4: bloc_->add(FolvanRemoveFromShelvesEvent{folvanId}); break;
    case 5: bloc_->add(FolvanReorderEvent{}); break;
    default: break;
  }
}

void FolvanItem::remove() {
  confirmRemoval(QStringLiteral("آیا مطمئن هستید؟"), QStringLiteral("بعد از حذف فولوان ،قادر به برگرداندن آن نخواهید بود!"),
                 QStringLiteral("anim_delete_from_shelf"), QStringLiteral("cancel"));
}

void FolvanItem::brokenMessage() {
  // Only a manager may delete a binder; others are told so.
  if (!managerLevel_) {
    Utility::showSnack(kRestricted);
    return;
  }
  confirmRemoval(QStringLiteral("فولوان خراب شده است!"),
                 QStringLiteral("این فولوان باید حذف شود.\nبا حذف فولوان فایل های داخل آن از بین نمی رود."),
                 QStringLiteral("anim_delete"), QStringLiteral("close-circle"));
}

// Shared by the menu's delete entry and the message for a broken binder, which differ only in
// texts and pictures.
void FolvanItem::confirmRemoval(const QString& title, const QString& message, const QString& animation,
                                const QString& cancelIcon) {
  ConfirmBottomSheet sheet;
  sheet.title = title;
  sheet.message = message;
  sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/") + animation + QStringLiteral(".json");
  sheet.confirmIcon = QStringLiteral("check-circle");
  sheet.cancelIcon = cancelIcon;
  QPointer<FolvanBloc> bloc = bloc_;
  // Taken now, so that the confirmation removes the binder it was opened for even if setInput
  // gives this tile another one meanwhile.
  const std::int64_t id = model_.folvan.id;
  sheet.onConfirm = [bloc, id] {
    if (bloc) bloc->add(FolvanRemoveEvent{id});
  };
  sheet.show(this);
}

void FolvanItem::changeName() {
  QPointer<FolvanBloc> bloc = bloc_;
  const std::int64_t id = model_.folvan.id;
  InputDialog dialog(
      QStringLiteral("نام فولوان"),
      [bloc, id](const QString& name) {
        if (bloc) bloc->add(FolvanNameChangedEvent{id, name.toStdString()});
      },
      QStringLiteral("ویرایش نام فولوان"));
  repository::FolvanModel loose = model_;
  // The details show trade, property and a filter title requested with false, not the cached
  // filter_, which prepare requests with true.
  dialog.details = text(model_.getTradeTitle()) + QLatin1Char(' ') + text(model_.getPropertyTitle()) +
                   QLatin1Char(' ') + text(loose.getFilterTitle(false).value_or(std::string()));
  dialog.initialValue = text(model_.folvan.name.value_or(std::string()));
  dialog.show(this);
}

void FolvanItem::changeAccess() {
  // The agents are looked up through the user's manager, so without a user there is nothing to
  // list.
  if (!user_ || !bloc_) return;
  // The list's root repository, the one the whole interface shares.
  repository::ApplicationRepository* repository = &bloc_->repository();
  std::vector<localdb::User> agents;
  // A lookup that throws ends the action quietly, without a dialog.
  try {
    agents = repository->accountRepository().getUserAgents(user_->manager());
  } catch (const std::exception&) {
    return;
  }
  // The access list holds server ids, which is why agents are matched by theirs. A missing list
  // leaves all rows unticked.
  const std::vector<std::string> access = model_.folvan.access.value_or(std::vector<std::string>());
  CheckListItems rows;
  for (const localdb::User& agent : agents) {
    // An agent the server does not know yet cannot be given access.
    if (!agent.serverId || agent.serverId->empty()) continue;
    const bool has = std::find(access.begin(), access.end(), *agent.serverId) != access.end();
    // The rows are shared objects: the dialog and submit work on the same ones, so submit can read
    // the ticks as the user left them. The server id travels in the row's data.
    rows << std::make_shared<CheckListItem>(text(agent.fullName.value_or(std::string())), has, *agent.serverId);
  }
  QPointer<FolvanBloc> bloc = bloc_;
  const std::int64_t id = model_.folvan.id;
  const std::string serverId = model_.folvan.serverId.value_or(std::string());
  // Sends only the differences. If A and B were ticked at first and B and C are at the end, C is
  // added and A removed. Without changes the event still goes out with two empty lists.
  auto submit = [bloc, id, serverId, rows] {
    std::vector<std::string> added;
    std::vector<std::string> removed;
    for (const auto& row : rows) {
      // The data must stay a std::string, as stored above; any_cast throws for any other type.
      const std::string agent = std::any_cast<std::string>(row->data);
      if (row->isChecked && !row->initialChecked) added.push_back(agent);
      if (!row->isChecked && row->initialChecked) removed.push_back(agent);
    }
    // The removed agents come before the added ones in the event, and swapping them would reverse
    // the change.
    if (bloc) bloc->add(FolvanAccessChangedEvent{id, serverId, removed, added});
  };
  CheckListDialog dialog(rows,
                         QStringLiteral("دسترسی کاربران فولوان ") + text(model_.getChronologicalTitle()),
                         QStringLiteral("wardrobe"), false, false, submit);
  dialog.show(this);
}

}  // namespace app
