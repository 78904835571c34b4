/*
 * Builds the program's main page: a wall of shelves under an action bar, a side drawer, a quick
 * menu and a change of day and night played as a growing or shrinking circle. Main creates the
 * bloc first, then the body that renders its states, and subscribes before it adds the opening
 * event. States flow from Main to MainBody and on to the wall, the bar and the old-file tab. Taps
 * come back as row ids or slot numbers to MainBody's handlers, which open pages and, for several
 * of them, add a refresh event to the bloc once the page closes.
 */
#include "app/main/main_view.h"

#include "app/channel/bloc/channel_bloc.h"
#include "app/channel/dialog/identity_verification_dialog.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/advanced_search/advanced_search_dialog.h"
#include "app/app/app.h"
#include "app/app/taskbar.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/dialog/lock_dialog.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/badged_view.h"
#include "app/common/widget/door.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_scaffold.h"
#include "app/common/widget/fab_menu.h"
#include "app/common/widget/lottie_view.h"
#include "app/main/old_file_indicator.h"
#include "app/main/shelf_wall.h"
#include "app/common/widget/text_label.h"
#include "app/file/create/file_open_model.h"
#include "app/file/list/model/file_list_open_model.h"
#include "common/widget/kit_paint.h"
#include "local_database/config.h"
#include "local_database/entities/location.h"
#include "local_database/entities/settings.h"
#include "local_database/entities/user.h"
#include "local_database/enums/agent_type.h"
#include "local_database/enums/user_type.h"
#include "local_database/folvan_database.h"
#include "local_database/models/filter/filter_model.h"
#include "local_database/models/user_model.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/settings_repository.h"

namespace app {

Q_LOGGING_CATEGORY(lcMainView, "folvan.main.view")

namespace {

using Json = nlohmann::ordered_json;

QString jsonText(const Json& json) { return QString::fromStdString(json.dump()); }

// A row that answers a left click.
class TapRow : public QWidget {
 public:
  TapRow(std::function<void()> onTap, QWidget* parent = nullptr) : QWidget(parent), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab and taken by Enter or Space, as by a click.
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // With an empty callback the key is not consumed here: it goes to the base class, which lets
    // the parent have it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && _onTap) {
      _onTap();
      return;
    }
    QWidget::keyPressEvent(event);
  }
  // A widget must accept the press to be sent the matching release, so the left button is accepted
  // here although nothing runs yet. Other buttons are ignored and pass on to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The tap counts on release and inside the row, so pressing, dragging out and letting go
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
  }

 private:
  std::function<void()> _onTap;
};

// Paints one icon centred in a fixed square box. The colour is read from FColors at each paint, so
// after a change of theme an update() is enough.
class IconLabel : public QWidget {
 public:
  IconLabel(QString icon, int size, int box, QWidget* parent = nullptr) : QWidget(parent), _icon(std::move(icon)), _size(size) {
    setFixedSize(box, box);
    // The label sits inside a TapRow; without this it would be the target of the press, not the
    // row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The offset is half of the spare room: an icon of 24 in a box of 45 starts at 10.5 on both
    // axes. Dividing by 2.0 keeps that half pixel, which integer division would drop.
    FIcons::paint(p, QRectF((width() - _size) / 2.0, (height() - _size) / 2.0, _size, _size), _icon,
                  FColors::secondaryIconColor);
  }

 private:
  QString _icon;
  int _size;
};

// Paints the program's name and version as one centred pair. The places are worked out by hand in
// widget coordinates, so the name stays on the left even though the page is laid out right to
// left.
class NameVersion : public QWidget {
 public:
  explicit NameVersion(QWidget* parent) : QWidget(parent) { setFixedHeight(30); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setFont(appFont(15));
    p.setPen(FColors::secondaryTextColor);
    const QString name = QStringLiteral("فولوان"), version = QStringLiteral("7.2.9");
    const QFontMetrics metrics(p.font());
    const int nameW = metrics.horizontalAdvance(name), versionW = metrics.horizontalAdvance(version);
    // Centres name, gap of 8 and version as one block. In a width of 280 with a name of 40 and a
    // version of 35, left is (280 - 40 - 8 - 35) / 2 = 98 and the version starts at 146.
    const int left = (width() - nameW - 8 - versionW) / 2;
    p.drawText(QRect(left, 0, nameW, height()), Qt::AlignCenter, name);
    p.drawText(QRect(left + nameW + 8, 0, versionW, height()), Qt::AlignCenter, version);
  }
};

// Makes a label that lets the mouse through, so that a click on the text reaches the TapRow
// holding it.
QLabel* passiveLabel(const QString& text, int size, const QColor& color, QWidget* parent) {
  QLabel* label = textLabel(text, size, color, parent);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

// ---- drawer ----

std::vector<MainDrawerItem> mainDrawerItems(const localdb::UserModel& user) {
  // Rows are picked by two facts: the manager level and whether the device is locked to the
  // account. A manager-level user gets all eleven rows; another user on a locked device gets six,
  // with ids 1, 4, 5, 6, 7 and 8.
  const bool managerLevel = user.isManagerLevel();
  std::vector<MainDrawerItem> items;
  // The order of the calls is the order on screen, while the id is what MainBody::onDrawerClicked
  // switches on. The two are independent, which is why 15 can stand between 3 and 4; a changed id
  // must be changed in that switch too.
  auto add = [&](bool shown, const char* title, const char* icon, int id) {
    if (shown) items.push_back({QString::fromUtf8(title), QString::fromLatin1(icon), id});
  };
  add(managerLevel, "بنگاه من", "storefront", 0);
  add(true, "کانال من", "television-classic", 1);
  add(managerLevel, "برچسب ها", "pound-box", 2);
  add(managerLevel, "محلات", "map", 3);
  add(managerLevel, "سامانه پیامکی", "message-processing", 15);
  add(true, "فایل های من", "folder-account", 4);
  add(true, "سنجاق شده ها", "pin", 5);
  add(true, "پیش نویس ها", "notebook-edit", 6);
  add(true, "گزارش کار", "file-chart", 7);
  add(true, "تنظیمات", "application-settings-outline", 8);
  // Signing out is withheld only when both hold: the user is below manager level and the device is
  // locked.
  add(managerLevel || !user.deviceLocked(), "خروج از حساب کاربری", "logout", 9);
  return items;
}

QString mainDrawerSubtitle(const localdb::User& user) {
  // A personal account is settled first, whatever agentType holds.
  if (user.userType == localdb::UserType::user) return QStringLiteral("حساب شخصی");
  if (user.agentType) return QString::fromStdString(localdb::title(*user.agentType));
  // An empty subtitle tells rebuild() to leave the second line of the profile row out.
  return {};
}

MainDrawer::MainDrawer(repository::ApplicationRepository& repository, std::function<void()> onThemeToggle,
                       std::function<void(int)> onItem, QWidget* parent)
    : QWidget(parent), _repository(repository), _onThemeToggle(std::move(onThemeToggle)), _onItem(std::move(onItem)) {
  setObjectName(QStringLiteral("mainDrawer"));
  setFixedWidth(kWidth);
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(this);
  _scroll->setObjectName(QStringLiteral("mainDrawerScroll"));
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(_scroll);
  _list = new QWidget;
  _list->setObjectName(QStringLiteral("mainDrawerList"));
  _scroll->setWidget(_list);
  // rebuild() casts this layout to QVBoxLayout and fitLogo() measures it, so it has to be in place
  // before either runs.
  new QVBoxLayout(_list);
  rebuild();
}

// The logo's size depends on the drawer's height, so it is fitted again at each resize.
void MainDrawer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitLogo();
}

// The logo gives way first on a short window, down to two thirds of its size, so that more of
// the menu shows; below that the list scrolls.
void MainDrawer::fitLogo() {
  // rebuild() sets the pointer to null while it replaces the rows; there is nothing to fit until
  // the new label exists.
  if (!_logo) return;
  constexpr int full = 150, least = 100;
  // The height the rest of the menu asks for. The logo's own fixed height is part of the layout's
  // size hint, so it is taken off again; otherwise the result would depend on the size set last
  // time.
  const int rest = _list->layout()->sizeHint().height() - _logo->minimumHeight();
  // With rest at 700, a drawer 830 high gives a side of 130, one of 900 gives the full 150, and
  // one of 750 gives the least, 100, with the list scrolling for the remainder.
  const int side = std::clamp(height() - rest, least, full);
  // Loading and smooth scaling of the picture are skipped when the side has not changed, as in
  // most steps of a resize on a tall window.
  if (side == _logo->minimumHeight()) return;
  _logo->setFixedHeight(side);
  const QImage logoImage(Utility::getImage(QStringLiteral("general/img_logo"), false));
  if (!logoImage.isNull())
    _logo->setPixmap(QPixmap::fromImage(logoImage.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

QString MainDrawer::switchPicture() const {
  // The flags are compared for inequality, so a running change swaps the choice: settled night, or
  // day while changing, gives anim_day_night.json; settled day, or night while changing, gives
  // anim_night_day.json.
  const bool night = FColors::nightMode != _themeChanging;
  return Utility::assetsRoot() + QStringLiteral("/lottie/") +
         (night ? QStringLiteral("anim_day_night.json") : QStringLiteral("anim_night_day.json"));
}

void MainDrawer::setThemeChanging(bool changing) {
  _themeChanging = changing;
  // The source is set only when it differs, so repeated calls with the same flag do not load the
  // picture again.
  if (_switchPicture && _switchPicture->source() != switchPicture()) _switchPicture->setSource(switchPicture());
}

void MainDrawer::restyle() {
  // Everything the drawer fills takes the mode's page colour, the scroll area's own ground and
  // bar included, so that a switch of day and night shows at once on the open drawer.
  QPalette palette = this->palette();
  // Window colours the widgets' own ground and Base that of item and scroll views, so both roles
  // take the page colour.
  for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
    palette.setColor(role, FColors::primaryBackground);
  setPalette(palette);
  _scroll->setPalette(palette);
  _scroll->viewport()->setPalette(palette);
  _list->setPalette(palette);
  _list->setAutoFillBackground(true);
  QColor thumb = FColors::tertiaryTextColor;
  thumb.setAlpha(150);
  kit::styleThinScrollBar(_scroll->verticalScrollBar(), thumb);
  // Each entry pairs a label with the address of its colour in FColors, not with a copy. After
  // FColors::setColors() the same address therefore yields the new mode's colour.
  for (const auto& [label, colour] : _texts) {
    if (!label) continue;
    QPalette text = label->palette();
    text.setColor(QPalette::WindowText, *colour);
    label->setPalette(text);
  }
  if (_switchPicture && _switchPicture->source() != switchPicture()) _switchPicture->setSource(switchPicture());
  // The pictures and icons paint from the palette at paint time.
  for (QWidget* w : findChildren<QWidget*>()) w->update();
  update();
}

// Clears the list and fills it again from the current user model: logo, theme switch, name and
// version, add-account button, profile row, then the menu rows. The scroll area, the list widget
// and its layout are kept.
void MainDrawer::rebuild() {
  restyle();

  auto* layout = static_cast<QVBoxLayout*>(_list->layout());
  // Taking item 0 until none is left empties the layout. For a spacer or stretch widget() is null
  // and deleting null does nothing; a row takes its child widgets with it.
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  _texts.clear();
  // These pointed at children of the rows just deleted, so they are cleared before anything below,
  // or fitLogo(), can use them.
  _switch = nullptr;
  _switchPicture = nullptr;
  _logo = nullptr;
  // A little room under the last row: it shows whole, above the bottom edge.
  layout->setContentsMargins(0, 20, 0, 12);
  layout->setSpacing(0);

  const localdb::UserModel model = _repository.accountRepository().getCurrentUserModel();

  auto* logo = new QLabel(_list);
  logo->setObjectName(QStringLiteral("mainDrawerLogo"));
  logo->setAlignment(Qt::AlignCenter);
  // Starting from 0 makes sure that fitLogo() at the end sees a change, as its smallest side is
  // 100, and so loads the picture even when the logo had the same size before the rebuild.
  logo->setFixedHeight(0);
  _logo = logo;
  layout->addWidget(logo);

  // The switch shows the first frame of its picture; a tap changes day and night.
  auto* switchRow = new TapRow([this] {
    if (_onThemeToggle) _onThemeToggle();
  });
  switchRow->setObjectName(QLatin1String(switchName));
  switchRow->setToolTip(QStringLiteral("روز و شب"));
  switchRow->setAccessibleName(switchRow->toolTip());
  switchRow->setFixedSize(50, 50);
  _switchPicture = new LottieView(switchPicture(), LottieView::Mode::firstFrame, switchRow);
  _switchPicture->setObjectName(QStringLiteral("mainDayNightPicture"));
  _switchPicture->setAttribute(Qt::WA_TransparentForMouseEvents);
  // A picture of 40 in a row of 50 leaves a margin of 5 on each side.
  _switchPicture->setGeometry(5, 5, 40, 40);
  _switch = switchRow;
  layout->addWidget(switchRow, 0, Qt::AlignHCenter);
  layout->addSpacing(20);

  // The name, then the version, left to right.
  auto* nameRow = new NameVersion(_list);
  nameRow->setObjectName(QStringLiteral("mainDrawerVersion"));
  layout->addWidget(nameRow);
  layout->addSpacing(10);

  // Another account: the taskbar goes, then the sign-in page opens for the new account.
  auto* addRow = new QWidget(_list);
  auto* addLayout = new QHBoxLayout(addRow);
  addLayout->setContentsMargins(25, 0, 25, 0);
  auto* add = new TapRow([this] {
    WindowManagerTaskbar::instance().hideTaskbar();
    Utility::pushToTop(this, {{QStringLiteral("add_account"), QStringLiteral("true")}});
  });
  add->setObjectName(QLatin1String(addAccountName));
  add->setToolTip(QStringLiteral("افزودن حساب"));
  add->setAccessibleName(add->toolTip());
  add->setFixedSize(40, 40);
  auto* addIcon = new IconLabel(QStringLiteral("account-plus"), 30, 40, add);
  addIcon->move(0, 0);
  addLayout->addWidget(add);
  addLayout->addStretch();
  layout->addWidget(addRow);
  layout->addSpacing(10);

  // The profile row.
  const localdb::User& user = model.user;
  // The profile row reports -1, an id that no menu row uses; onDrawerClicked opens the user's own
  // details for it.
  auto* profile = new TapRow([this] {
    if (_onItem) _onItem(-1);
  });
  profile->setObjectName(QLatin1String(profileName));
  auto* profileLayout = new QHBoxLayout(profile);
  profileLayout->setContentsMargins(16, 8, 16, 8);
  profileLayout->setSpacing(16);
  auto* avatar = FNetworkImage::avatar(QString::fromStdString(user.image.value_or("")), 45, 45, {}, profile);
  avatar->setFixedSize(45, 45);
  avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
  profileLayout->addWidget(avatar);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = passiveLabel(QString::fromStdString(user.fullName.value_or("")), 18, FColors::naviTextColor, profile);
  title->setObjectName(QStringLiteral("mainDrawerName"));
  // Registered for restyle(), which gives the title the new mode's colour without a rebuild. A
  // label left out of _texts would keep the colour it was made with.
  _texts.emplace_back(title, &FColors::naviTextColor);
  texts->addWidget(title);
  const QString subtitle = mainDrawerSubtitle(user);
  if (!subtitle.isEmpty()) {
    auto* sub = passiveLabel(subtitle, 16, FColors::secondaryTextColor, profile);
    sub->setObjectName(QStringLiteral("mainDrawerSubtitle"));
    _texts.emplace_back(sub, &FColors::secondaryTextColor);
    texts->addWidget(sub);
  }
  profileLayout->addLayout(texts, 1);
  layout->addWidget(profile);

  for (const MainDrawerItem& item : mainDrawerItems(model)) {
    // The id is copied because item refers into a vector that is gone after the loop, while the
    // row's callback runs much later.
    const int id = item.id;
    auto* row = new TapRow([this, id] {
      if (_onItem) _onItem(id);
    });
    row->setObjectName(QStringLiteral("mainDrawerItem_%1").arg(id));
    row->setAccessibleName(item.title);
    row->setFixedHeight(48);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(16, 0, 16, 0);
    rowLayout->setSpacing(16);
    rowLayout->addWidget(new IconLabel(item.icon, 24, 45, row));
    QLabel* rowTitle = passiveLabel(item.title, 15, FColors::naviTextColor, row);
    _texts.emplace_back(rowTitle, &FColors::naviTextColor);
    rowLayout->addWidget(rowTitle, 1);
    layout->addWidget(row);
  }
  // Spare height collects here, so the rows stay together at the top on a tall window.
  layout->addStretch();
  // This comes last because the fit measures the size hint of the finished list; called earlier it
  // would count too few rows and make the logo too large.
  fitLogo();
}

// ---- action bar ----

MainActionBar::MainActionBar(std::function<void()> onMenu, std::function<void(int)> onSlot, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("mainActionBar"));
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  _avatar = FNetworkImage::avatar(QString(), 42, 42);
  _avatar->setFixedSize(42, 42);
  auto* avatarView = new BadgedView(std::move(onMenu), std::nullopt, _avatar);
  avatarView->setObjectName(QStringLiteral("mainAvatar"));
  // Pictures alone on the bar: their names are the tooltips and what a screen reader says; the
  // slots take the titles of the pages they open.
  avatarView->setToolTip(QStringLiteral("منوی اصلی"));
  avatarView->setAccessibleName(avatarView->toolTip());
  row->addWidget(avatarView, 1);
  // The position in these two arrays is the slot number: it is passed to onSlot, forms the object
  // name and indexes _slots in render(). The order has to follow the slot constants chats,
  // rentDue, colleagues and notes.
  const char* icons[] = {"chat-sleep", "update", "handshake", "calendar-text"};
  const char* names[] = {"پیام ها", "سررسید اجاره", "همکاران اطراف", "یادداشت و وظایف"};
  for (int slot = 0; slot < 4; ++slot) {
    auto* view = new BadgedIcon([onSlot, slot] { if (onSlot) onSlot(slot); }, std::nullopt,
                                QString::fromLatin1(icons[slot]));
    view->setObjectName(QStringLiteral("mainBarSlot_%1").arg(slot));
    view->setToolTip(QString::fromUtf8(names[slot]));
    view->setAccessibleName(view->toolTip());
    _slots.push_back(view);
    row->addWidget(view, 1);
  }
}

void MainActionBar::render(const MainState& state) {
  const QString image = state.user ? QString::fromStdString(state.user->user.image.value_or("")) : QString();
  // The picture's address is set only when it changed, since render() runs for each state and most
  // of them bring the same user.
  if (image != _image) {
    _image = image;
    _avatar->setUrl(image);
  }
  // A count the state does not hold yet is shown as 0.
  _slots[chats]->setCount(state.chatCount.value_or(0));
  _slots[rentDue]->setCount(state.rentDueCount.value_or(0));
  // This slot has no count of its own in the state, so its badge stays at 0.
  _slots[colleagues]->setCount(0);
  _slots[notes]->setCount(state.noteCount.value_or(0));
  update();
}

void MainActionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The wall runs the full height beneath the bar, so the bar needs an opaque ground of its own;
  // the shelves would show through otherwise.
  p.fillRect(rect(), FColors::primaryBackground);
}

// ---- body ----

// The old picture over the page, clipped to the circle.
class ThemeOverlay : public QWidget {
 public:
  // Lets the mouse through and starts hidden; changeTheme() shows it only on the way from night to
  // day, and finishTheme() hides it again.
  explicit ThemeOverlay(MainBody* body) : QWidget(body), _body(body) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = _body->switchCentre();
    // The value runs from 1 down to 0 here, so the old picture first covers the page and then
    // shrinks into the switch, uncovering the new mode around it.
    const qreal radius = _body->_value * MainBody::maxRadius(centre, size());
    QPainterPath circle;
    circle.addEllipse(centre, radius, radius);
    p.setClipPath(circle);
    p.drawPixmap(0, 0, _body->_screenshot);
  }

 private:
  MainBody* _body;
};

MainBody::MainBody(MainBloc& bloc, repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), _bloc(bloc), _repository(repository), _state(bloc.state()) {
  setObjectName(QStringLiteral("mainBody"));
  _content = new QWidget;
  _content->setObjectName(QStringLiteral("mainContent"));
  _wall = new ShelfWall(bloc, repository, _content);
  // _frame is made a few lines below. That works because the callback holds this and reads the
  // member at the moment of the click.
  _bar = new MainActionBar([this] { _frame->openDrawer(); }, [this](int slot) { onBarSlot(slot); }, _content);
  FScaffold::Options frameOptions;
  frameOptions.backgroundColor = FColors::secondaryBackground;
  _frame = new FScaffold(_content, frameOptions, this);
  _frame->setObjectName(QStringLiteral("mainFrame"));
  _drawer = new MainDrawer(repository, [this] { changeTheme(); }, [this](int id) { onDrawerClicked(id); });
  _frame->setDrawer(_drawer);
  // The quick menu is made outside multi-window mode only, so _fab has to be tested for null
  // wherever it is used.
  if (!Statics::multiWindowsMode) {
    QList<MenuItem> items{{QStringLiteral("ملک"), QStringLiteral("note-plus"), [this] { openNewFile(0); }},
                          {QStringLiteral("متقاضی"), QStringLiteral("account-plus"), [this] { openNewFile(1); }}};
    // The user's level is read once, when the menu is built. addShelves() checks the level again
    // against the state of that moment.
    const localdb::UserModel user = repository.accountRepository().getCurrentUserModel();
    if (user.isManagerLevel())
      items.append({QStringLiteral("کمد"), QStringLiteral("wardrobe"), [this] { addShelves(); }});
    items.append({QStringLiteral("جستجو"), QStringLiteral("magnify"),
                  [this] { AdvancedSearchDialog(&_repository).show(this); }});
    items.append({QStringLiteral("نقشه"), QStringLiteral("map"), [this] {
                    open(QStringLiteral("نقشه"), QStringLiteral("map"), QStringLiteral("map"),
                         {{QStringLiteral("query"), QStringLiteral("{}")}}, {});
                  }});
    _fab = new FabMenu(items, [this](const QString& text) { search(text); }, _content);
    _fab->setObjectName(QStringLiteral("mainQuickMenu"));
  }
  _overlay = new ThemeOverlay(this);
  // The frame sizes its body; the wall and the bar follow it.
  _content->installEventFilter(this);

  // One animation serves both directions: forward grows the masked frame when night comes,
  // backward shrinks the old picture when day comes.
  _animation = new QVariantAnimation(this);
  _animation->setDuration(kThemeAnimationMs);
  _animation->setStartValue(0.0);
  _animation->setEndValue(1.0);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { applyCircle(v.toDouble()); });

  connect(&GlobalRefreshNotifier::instance(), &GlobalRefreshNotifier::refresh, this,
          [this] { _bloc.add(MainRefreshEvent{}); });
  // Shows the state the bloc already holds, so the page is filled before the first new state
  // arrives.
  render(_state);
}

void MainBody::render(const MainState& state) {
  // The state is kept for the tap handlers, which read the user from it, and for changeTheme(),
  // which renders it again in the new colours.
  _state = state;
  _wall->render(state);
  _bar->render(state);
  // The old-file tab: one for as long as it stays on screen, so that its slide runs once.
  const bool oldFilesOn = Statics::currentSettings ? Statics::currentSettings->oldFiles : localdb::Settings{}.oldFiles;
  if (OldFileIndicator::shown(state.oldFileCount, oldFilesOn)) {
    if (!_oldFiles) {
      _oldFiles = new OldFileIndicator(state.oldFileCount, state.user, _content);
      _oldFiles->show();
      // The new tab is placed at once, as no resize event may follow to do it.
      layoutContent();
    }
    _oldFiles->setCount(state.oldFileCount);
    _oldFiles->setUser(state.user);
  } else if (_oldFiles) {
    // The old widget goes completely, so the next state that calls for the tab builds a new one
    // and its slide runs again.
    delete _oldFiles.data();
  }
  // In multi-window mode the taskbar shows once the signed-in user is known.
  if (Statics::multiWindowsMode && !_taskbarShown && state.user) {
    // Set before the timer is started, so that further states arriving before it fires do not
    // queue a second showTaskbar().
    _taskbarShown = true;
    QPointer<MainBody> self = this;
    QTimer::singleShot(0, this, [self] {
      // The call waits for the event loop and then tests again, because the page may have been
      // removed or replaced in the meantime.
      if (self && Utility::isMounted(self)) WindowManagerTaskbar::instance().showTaskbar();
    });
  }
}

OldFileIndicator* MainBody::oldFiles() const { return _oldFiles.data(); }

void MainBody::resizeEvent(QResizeEvent*) {
  // The frame and the overlay cover the same area, so the screenshot of the frame lines up with it
  // pixel for pixel when drawn at 0, 0.
  _frame->setGeometry(rect());
  _overlay->setGeometry(rect());
  layoutContent();
}

bool MainBody::eventFilter(QObject* watched, QEvent* event) {
  // The frame decides the size of _content, so the children are placed when that size really
  // changes. The event is only watched and still reaches the widget.
  if (watched == _content && event->type() == QEvent::Resize) layoutContent();
  return QWidget::eventFilter(watched, event);
}

// Places the parts of the page and fixes their stacking from bottom to top: wall, bar, old-file
// tab, quick menu. The order of the raise() calls is what sets it.
void MainBody::layoutContent() {
  _wall->setGeometry(0, 0, _content->width(), _content->height());
  _bar->setGeometry(0, 0, _content->width(), MainActionBar::kHeight);
  _bar->raise();
  if (_oldFiles) {
    _oldFiles->move(0, OldFileIndicator::kTop);
    _oldFiles->raise();
  }
  if (_fab) _fab->raise();
}

void MainBody::paintEvent(QPaintEvent*) {
  // On the way from day to night the old picture is painted behind the frame. It shows wherever
  // the frame's mask cuts the frame away, that is, outside the growing circle.
  if (!_underLayer) return;
  QPainter p(this);
  p.drawPixmap(0, 0, _screenshot);
}

qreal MainBody::maxRadius(QPointF c, QSizeF s) {
  // The distance to the farther of the two bottom corners, which are the farthest ones while the
  // centre lies in the upper half. For a centre of (300, 100) in 400 by 800, these are hypot(100,
  // 700) = 707 and hypot(300, 700) = 762, so the circle needs 762 to cover the page.
  return std::max(std::hypot(s.width() - c.x(), s.height() - c.y()), std::hypot(c.x(), s.height() - c.y()));
}

QPointF MainBody::switchCentre() const {
  QWidget* sw = _drawer->themeSwitch();
  // With the switch not on screen the circle is centred on the top left corner, and maxRadius()
  // then gives the full diagonal.
  if (!sw || !sw->isVisible()) return {};
  return QPointF(sw->mapTo(this, QPoint(0, 0))) + QPointF(sw->width() / 2.0, sw->height() / 2.0);
}

void MainBody::applyCircle(qreal value) {
  _value = value;
  if (_circleClip) {
    // The centre is asked for at each step, so the circle follows the switch if the drawer moves
    // or the window is resized during the animation.
    const QPointF c = switchCentre();
    // With a greatest radius of 762 and a value of 0.5, r is 381; around a centre of (300, 100)
    // the box starts at (-81, -281) and is 762 wide and high. The parts outside the frame do no
    // harm to the mask.
    const qreal r = value * maxRadius(c, size());
    // An empty mask would show the whole frame: the circle starts as one pixel.
    const QRect box = r < 1 ? QRect(c.toPoint(), QSize(1, 1)) : QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toRect();
    _frame->setMask(QRegion(box, QRegion::Ellipse));
  }
  // Both layers read _value when they paint, so they have to be asked to paint at each step.
  if (_overLayer) _overlay->update();
  update();
}

// Changes day and night in two stages. The old look is first captured and laid over or under the
// frame; after a short wait the colours change and the circle runs between the two looks.
// finishTheme() takes the layers away at the end.
void MainBody::changeTheme() {
  // A tap during a running change is dropped; it would replace the screenshot and the flags that
  // the animation is still using.
  if (isThemeChanging()) return;
  // The picture must be taken before anything below changes, as it is the old mode's look for the
  // whole animation.
  _screenshot = _frame->grab();
  const bool wasNight = FColors::nightMode;
  if (wasNight) {
    _overLayer = true;
    // A full circle from the start: the old picture hides the frame while its colours change
    // underneath.
    _value = 1;
    _overlay->show();
    _overlay->raise();
  } else {
    // Nothing of this is seen yet, because the unmasked frame still covers the body.
    _underLayer = true;
  }
  _drawer->setThemeChanging(true);
  update();
  QPointer<MainBody> self = this;
  // The wait lets the layers set above get painted before the heavier recolouring blocks the event
  // loop.
  QTimer::singleShot(kThemeWaitMs, this, [self, wasNight] {
    if (!self) return;
    // The flag changes first, since the steps that follow, from setColors() to render(), depend on
    // it.
    FColors::nightMode = !wasNight;
    try {
      self->_repository.folvanDatabase().config().setNightMode(FColors::nightMode);
    } catch (const std::exception&) {
      // A failed write costs only the memory of the choice: the theme still changes for this run.
      qCWarning(lcMainView) << "night mode not stored";
    }
    FColors::setColors();
    // The frame's own ground shows wherever no wallpaper is drawn: it takes the new mode too.
    self->_frame->setBackgroundColor(FColors::secondaryBackground);
    self->_drawer->restyle();
    self->_drawer->setThemeChanging(true);
    self->render(self->_state);
    for (QWidget* w : self->findChildren<QWidget*>()) w->update();
    const bool toNight = FColors::nightMode;
    if (toNight) {
      self->_circleClip = true;
      // The smallest mask is set before the animation starts; otherwise the frame could flash up
      // whole in its new colours.
      self->applyCircle(0);
      self->_animation->setDirection(QAbstractAnimation::Forward);
    } else {
      // Started backward, the animation begins at its end value of 1, which matches the full
      // circle already shown by the overlay.
      self->_animation->setDirection(QAbstractAnimation::Backward);
    }
    // The handler of the previous change is removed first. The connections would pile up
    // otherwise, and finishTheme() would run once more after each change.
    QObject::disconnect(self->_animation, &QVariantAnimation::finished, self, nullptr);
    QObject::connect(self->_animation, &QVariantAnimation::finished, self, [self, toNight] {
      if (self) self->finishTheme(toNight);
    });
    self->_animation->start();
  });
}

// Ends a theme change by undoing what changeTheme() set up: flags, mask, overlay, screenshot and
// the drawer's changing state.
void MainBody::finishTheme(bool) {
  _underLayer = _overLayer = _circleClip = false;
  _frame->clearMask();
  // Parts of the frame outside the last circle (the open drawer) are not painted anew by the
  // mask's removal alone: the whole frame and what it holds paint in the new mode.
  _frame->update();
  for (QWidget* w : _frame->findChildren<QWidget*>()) w->update();
  _overlay->hide();
  // The picture of the whole page is freed here, as the flags cleared above mean that neither
  // layer draws it any more.
  _screenshot = QPixmap();
  _drawer->setThemeChanging(false);
  update();
}

void MainBody::open(const QString& title, const QString& route, const QString& icon, const QueryParams& query,
                    std::function<void()> onClose, bool alwaysPush) {
  // The result a page hands back is dropped; onClose only learns that the page has closed, and may
  // be empty.
  auto then = [onClose](const QVariant&) {
    if (onClose) onClose();
  };
  // In multi-window mode the page goes through pushPage2 with its title and icon. Otherwise, or
  // with alwaysPush, it goes through pushPage, where title and icon play no part.
  if (Statics::multiWindowsMode && !alwaysPush)
    Utility::pushPage2(this, title, route, QStringLiteral("icon"), icon, query, then);
  else
    Utility::pushPage(this, route, query, then);
}

// Turns the id of a drawer row into a page. The ids are those given out by mainDrawerItems(), with
// -1 for the profile row; an unknown id closes the drawer and does nothing else.
void MainBody::onDrawerClicked(int id) {
  _frame->closeDrawer();
  // The close callbacks may run long after this call, when the main page and its bloc are gone, so
  // they hold a guarded pointer and test it.
  QPointer<MainBloc> bloc = &_bloc;
  auto refresh = [bloc] {
    if (bloc) bloc->add(MainRefreshEvent{});
  };
  switch (id) {
    case -1: open(QStringLiteral("مشخصات من"), QStringLiteral("profile"), QStringLiteral("profile"), {}, refresh); break;
    case 0: open(QStringLiteral("بنگاه من"), QStringLiteral("my_agency"), QStringLiteral("my_agency"), {}, refresh); break;
    case 1: openChannel(); break;
    case 2: open(QStringLiteral("برچسب ها"), QStringLiteral("hashtag"), QStringLiteral("hashtags"), {}, {}); break;
    case 3: open(QStringLiteral("محلات"), QStringLiteral("district"), QStringLiteral("districts"), {}, {}); break;
    case 4: myFiles(); break;
    case 5:
      open(QStringLiteral("سنجاق شده ها"), QStringLiteral("file_list"), QStringLiteral("pinFiles"),
           {{QStringLiteral("query"), FileListOpenModel::forPin().toJsonText()}}, {});
      break;
    case 6: {
      FileListOpenModel drafts;
      // The list page is driven by this model, sent as JSON in the query: one filter, draft =
      // true, plus the title, the picture for an empty list and the removal of rows on deletion.
      drafts.filters = {localdb::FilterModel("draft", localdb::FilterValueModel("true"))};
      drafts.pageTitle = "پیش نویس";
      drafts.removeWhenDelete = true;
      drafts.isFiltered = true;
      drafts.emptyAnimation = FileListOpenModel::placeholder("draft_empty.webp");
      // Drafts are the user's own and stand in no binder: the binder access rule would hide them.
      drafts.requiresAccessCheck = false;
      open(QStringLiteral("پیش نویس ها"), QStringLiteral("file_list"), QStringLiteral("draftFiles"),
           {{QStringLiteral("query"), drafts.toJsonText()}}, {});
      break;
    }
    case 7:
      open(QStringLiteral("گزارش کار"), QStringLiteral("report"), QStringLiteral("report"),
           {{QStringLiteral("query"), QStringLiteral("{}")}}, {});
      break;
    case 8: {
      // Closing the settings asks for a rebuild where the profile and agency pages ask for a
      // refresh.
      auto rebuild = [bloc] {
        if (bloc) bloc->add(MainRebuildEvent{});
      };
      open(QStringLiteral("تنظیمات"), QStringLiteral("settings"), QStringLiteral("settings"), {}, rebuild);
      break;
    }
    case 9: logout(); break;
    case 15: open(QStringLiteral("سامانه پیامکی"), QStringLiteral("sms_provider"), QStringLiteral("sms"), {}, {}); break;
    default: break;
  }
}

// The slot numbers are those MainActionBar gave its icons. Leaving the messages updates the counts
// alone, while leaving the notes refreshes the page.
void MainBody::onBarSlot(int slot) {
  QPointer<MainBloc> bloc = &_bloc;
  switch (slot) {
    case MainActionBar::chats:
      // Also when a conversation was left before the server confirmed it read.
      open(QStringLiteral("پیام ها"), QStringLiteral("chat_list"), QStringLiteral("messages"), {}, [bloc] {
        if (bloc) bloc->add(MainRefreshCountEvent{});
      });
      break;
    case MainActionBar::rentDue:
      open(QStringLiteral("سررسید اجاره"), QStringLiteral("file_list"), QStringLiteral("rentDue"),
           {{QStringLiteral("query"), FileListOpenModel::forRentDue().toJsonText()}}, {});
      break;
    case MainActionBar::colleagues: colleagues(); break;
    case MainActionBar::notes:
      open(QStringLiteral("یادداشت و وظایف"), QStringLiteral("notes"), QStringLiteral("notes"), {}, [bloc] {
        if (bloc) bloc->add(MainRefreshEvent{});
      });
      break;
    default: break;
  }
}

// Opens the list of nearby colleagues only if a place of work is known; otherwise a dialog says
// who has to set it. The coordinates serve as this test and are not passed to the page.
void MainBody::colleagues() {
  const localdb::UserModel model = _repository.accountRepository().getCurrentUserModel();
  localdb::User manager = model.manager();
  auto coordinate = [&](auto pick) -> double {
    // Latitude and longitude are looked up separately: the manager's location first, then the
    // user's own, then 0. A manager's location without a latitude therefore still lets the user's
    // latitude count.
    if (auto location = manager.location.target(); location && pick(*location)) return *pick(*location);
    if (auto location = model.user.location.target(); location && pick(*location)) return *pick(*location);
    return 0;
  };
  const double lat = coordinate([](const localdb::Location& l) { return l.lat; });
  const double lng = coordinate([](const localdb::Location& l) { return l.lng; });
  // 0 stands for missing, so one value other than 0 is enough: 0 and 51.4 open the page, 0 and 0
  // bring the dialog.
  if (lat != 0 || lng != 0) {
    open(QStringLiteral("همکاران اطراف"), QStringLiteral("colleagues"), QStringLiteral("colleagues"), {}, {});
    return;
  }
  MessageDialog dialog;
  dialog.title = QStringLiteral("موقعیت محل فعالیت");
  if (model.isManager()) {
    dialog.message = QStringLiteral(
        "برای مشاهده لیست همکاران اطراف خود نیاز است که ابتدا موقعیت محل کاری خود را روی نقشه تعیین کنید.");
    dialog.buttonText = QStringLiteral("مشخصات من");
    QPointer<MainBody> self = this;
    dialog.onPressed = [self] {
      // Takes the same path as a tap on the profile row, so the page is refreshed when the manager
      // returns from setting the location.
      if (self) self->onDrawerClicked(-1);
    };
  } else {
    dialog.message = QStringLiteral(
        "برای مشاهده لیست همکاران اطراف خود ،ابتدا باید از حساب مدیریت قسمت مشخصات من ،موقعیت محل کاری روی نقشه "
        "تعیین شود.");
    dialog.buttonText = QStringLiteral("خُب!");
  }
  dialog.show(this);
}

void MainBody::openNewFile(int pageType) {
  if (_state.user) {
    // canAddFile() gives back the text of a refusal, or nothing when a file may be added. The text
    // is shown as it is and no page opens.
    if (const std::optional<std::string> refusal = _state.user->canAddFile()) {
      Utility::showSnack(QString::fromStdString(*refusal));
      return;
    }
  }
  // Page type 1 is an applicant's file; the other value the menu sends, 0, is a property file.
  const bool request = pageType == 1;
  open(request ? QStringLiteral("ثبت فایل متقاضی") : QStringLiteral("ثبت فایل ملکی"), QStringLiteral("file"),
       request ? QStringLiteral("accountPlus") : QStringLiteral("notePlus"),
       {{QStringLiteral("query"), FileOpenModel::newFile(request).toJson()}}, {});
}

void MainBody::addShelves() {
  if (!_state.user || !_state.user->isManagerLevel()) return;
  QPointer<MainBloc> bloc = &_bloc;
  // The callback is put in place before the page is pushed, so that a result cannot come too
  // early. It clears itself after one result, even one of another type, which adds no event.
  pageResultCallback() = [bloc](const QVariant& result) {
    if (bloc && result.canConvert<repository::ShelvesModel>())
      bloc->add(MainShelvesCreatedEvent{result.value<repository::ShelvesModel>()});
    pageResultCallback() = nullptr;
  };
  Utility::pushPage(this, QStringLiteral("shelves"), {{QStringLiteral("query"), QStringLiteral("{}")}});
}

void MainBody::search(const QString& text) {
  // Trimming is for this test only: text of nothing but spaces is ignored, while other text goes
  // to the search with its spaces.
  if (text.trimmed().isEmpty()) return;
  Utility::pushPage(this, QStringLiteral("file_list"), {{QStringLiteral("query"), quick::searchResultsModel(text)}});
}

void MainBody::openChannel() {
  const localdb::UserModel model = _repository.accountRepository().getCurrentUserModel(false);
  // An unset flag counts as not verified, so the dialog comes first and the channel opens from its
  // callback.
  if (model.user.identityVerified.value_or(false)) return goToChannel();
  const QPointer<MainBody> self = this;
  IdentityVerificationDialog(_repository, [self] {
    if (self) self->goToChannel();
  }, model).show(this);
}

void MainBody::goToChannel() {
  // When the channel has just been made, this method runs a second time from the callback;
  // channelModel() is set by then, so that pass goes on to the list below.
  if (!_repository.channelModel()) {
    // Once the page has made the channel, the channel opens in its place and the user is told.
    QPointer<MainBody> self = this;
    pageResultCallback() = [self](const QVariant& result) {
      // Results of other types are passed over and the callback stays in place, waiting for the
      // one that tells of a new channel.
      if (result.metaType() != QMetaType::fromType<ChannelCreatedResult>()) return;
      pageResultCallback() = nullptr;
      if (!self || !self->_repository.channelModel()) return;
      self->goToChannel();
      Utility::showSnack(ChannelBloc::createdMessage());
    };
    // In a window of its own, as the channel's list opens: its title bar's close and minimise act.
    open(QStringLiteral("افزودن کانال جدید"), QStringLiteral("channel"), QStringLiteral("channel"), {}, {});
    return;
  }
  const bool managerLevel = _state.user && _state.user->isManagerLevel();
  FileListOpenModel model;
  model.filters = {localdb::FilterModel("channel", localdb::FilterValueModel("true"))};
  // Below manager level the list is narrowed to the user's own adverts: for a user with id 42 the
  // filters are channel = true and agent_id = 42. The page title then carries the user's name
  // instead of the word for the channel.
  if (!managerLevel)
    model.filters.emplace_back("agent_id",
                               localdb::FilterValueModel(std::to_string(_state.user ? _state.user->user.id : 0)));
  model.channelPage = true;
  model.pageTitle = std::string("آگهی های ") +
                    (managerLevel ? std::string("کانال")
                                  : (_state.user ? _state.user->user.fullName.value_or("") : std::string()));
  model.removeWhenDelete = true;
  open(QStringLiteral("آگهی های کانال"), QStringLiteral("file_list"), QStringLiteral("channel"),
       {{QStringLiteral("query"), model.toJsonText()}}, {});
}

void MainBody::myFiles() {
  const std::optional<localdb::User> user = _repository.accountRepository().getCurrentUser();
  if (!user) return;
  // A personal account asks with the fixed id "-1"; any other account asks with its server id, or
  // with an empty text if it has none.
  const std::string agent =
      user->userType == localdb::UserType::user ? std::string("-1") : user->serverId.value_or("");
  open(QStringLiteral("فایلهای من"), QStringLiteral("file_list"), QStringLiteral("myFiles"),
       {{QStringLiteral("query"), FileListOpenModel::forAgentFiles(agent).toJsonText()}}, {});
}

void MainBody::logout() {
  ConfirmBottomSheet sheet;
  sheet.title = QStringLiteral("آیا مطمئن هستید؟");
  sheet.message = QStringLiteral(
      "در صورت تایید، از حساب خود خارج خواهید شد.\n(اطلاعات شما داخل حساب کاربری شما محفوط خواهد ماند.)");
  sheet.confirmText = QStringLiteral("آره، مطمئنم");
  sheet.cancelText = QStringLiteral("منصـــرف شدم");
  sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/anim_log_out.json");
  QPointer<MainBody> self = this;
  // The sign-out itself happens at once, and the program's reset follows 200 ms later. The body is
  // tested again then, because it may have been removed in between.
  sheet.onConfirm = [self] {
    if (!self) return;
    self->_repository.accountRepository().logout();
    QTimer::singleShot(200, self, [self] {
      if (self && Utility::isMounted(self)) Utility::reset(self);
    });
  };
  sheet.show(this);
}

// ---- page ----

Main::Main(repository::ApplicationRepository& repository, bool openDoor, QWidget* parent)
    : QWidget(parent), _repository(repository) {
  setObjectName(QStringLiteral("page_main"));
  // Set before the children are made; they inherit the direction from the page.
  setLayoutDirection(Qt::RightToLeft);
  MainState initial;
  initial.openDoor = openDoor;
  _bloc = makeBloc<MainBloc>(initial, repository);
  _body = new MainBody(*_bloc, repository, this);
  // Made after the body and so stacked above it: the door hides the page until onState() opens it.
  if (openDoor) _door = new Door(this, true);
  // The subscription stands before the opening event at the end, so that no state which that event
  // brings is missed.
  _bloc->subscribe(this, [this](const MainState& state) { onState(state); });

  // The page is never left by going back: an open drawer closes, else it asks whether to leave
  // the program.
  setBackGuard(this, [this] {
    if (_body->frame()->isDrawerOpen()) {
      _body->frame()->closeDrawer();
    } else {
      confirmExit();
    }
    return true;
  });

  // A locked screen is locked from its first frame, before any shelf shows.
  std::optional<localdb::Settings> settings;
  try {
    settings = repository::SettingsRepository(repository).getSettings();
  } catch (const std::exception&) {
    qCWarning(lcMainView) << "settings not read";
  }
  if (settings && settings->locked) {
    QPointer<Main> self = this;
    // The lock waits for the event loop, as the page is still being built here. The settings are
    // copied into the callback because the local variable is gone by then.
    QTimer::singleShot(0, this, [self, settings] {
      if (self) self->unlock(*settings, std::nullopt);
    });
  }
  _bloc->add(MainOpenEvent{});
}

QWidget* Main::lock() const { return _lock.data(); }

Main::~Main() = default;

void Main::resizeEvent(QResizeEvent*) { _body->setGeometry(rect()); }

void Main::onState(const MainState& state) {
  // Lock and shelf access are requests to show a dialog, not new contents: they return early and
  // leave the body and the door as they are.
  if (state.status == MainStatus::lock) {
    if (state.settings) unlock(*state.settings, state.user);
    return;
  }
  if (state.status == MainStatus::shelvesAccess) {
    access(state);
    return;
  }
  _body->render(state);
  if (_door) {
    // The door lives through three steps: closed while the status is open, told to open at the
    // status door, and removed at the next status that is rendered.
    if (state.status == MainStatus::door) _door->setClosed(false);
    if (state.status != MainStatus::open && state.status != MainStatus::door) {
      _door->deleteLater();
      _door = nullptr;
    }
  }
}

void Main::unlock(const localdb::Settings& settings, const std::optional<localdb::UserModel>& user) {
  // One lock at a time: the one shown at the first frame stays until the right code.
  if (_lock) return;
  // The picture comes from the given user if there is one. The call from the constructor has none
  // to give, so the current account is asked, and a missing picture or account gives an empty
  // text.
  const QString image = user ? QString::fromStdString(user->user.image.value_or("")) : [this] {
    const auto current = _repository.accountRepository().getCurrentUser();
    return current ? QString::fromStdString(current->image.value_or("")) : QString();
  }();
  // Escape asks whether to leave the program: the only way out of a locked program.
  QPointer<Main> self = this;
  _lock = LockDialog(settings, image)
              .setOnBack([self] {
                if (self) self->confirmExit();
              })
              .show(this);
}

// Shows the manager's agents as a checklist for one shelf, ticked where they already have access,
// and sends the bloc only the differences.
void Main::access(const MainState& state) {
  const repository::ShelvesModel* entry = state.selectedEntry();
  // Without a selected shelf or a known user there is nothing to ask about.
  if (!entry || !state.user) return;
  const localdb::Shelves shelf = entry->shelf;
  const std::vector<localdb::User> agents =
      _repository.accountRepository().getUserAgents(state.user->manager());
  CheckListItems items;
  for (const localdb::User& agent : agents) {
    const std::string id = agent.serverId.value_or("");
    // An agent is ticked when the shelf's access list holds the agent's server id; a shelf without
    // such a list starts with nobody ticked.
    const bool checked = shelf.access && std::find(shelf.access->begin(), shelf.access->end(), id) != shelf.access->end();
    items.append(std::make_shared<CheckListItem>(QString::fromStdString(agent.fullName.value_or("")), checked,
                                                 std::any(id)));
  }
  auto dialog = std::make_shared<std::optional<CheckListDialog>>();
  QPointer<MainBloc> bloc = _bloc.get();
  const std::string serverId = shelf.serverId.value_or("");
  // The callback's copy of the list shares its items with the dialog through shared pointers,
  // which is how it sees the ticks the user made.
  dialog->emplace(
      items,
      QStringLiteral("دسترسی کاربران") + QLatin1Char(' ') + QStringLiteral("کمد") + QLatin1Char(' ') +
          QString::fromStdString(shelf.title.value_or("")),
      QStringLiteral("wardrobe"), false, false, [items, bloc, serverId] {
        MainAccessChangedEvent event{serverId, {}, {}};
        for (const auto& item : items) {
          // The cast must name the exact type stored in the item above, std::string; another type
          // would throw.
          const std::string id = std::any_cast<std::string>(item->data);
          // For access {a, b}, unticking b and ticking c gives removed {b} and added {c}; a stands
          // in neither list. With no change the event is still sent, with both lists empty.
          if (item->initialChecked && !item->isChecked) event.removed.push_back(id);
          if (!item->initialChecked && item->isChecked) event.added.push_back(id);
        }
        if (bloc) bloc->add(std::move(event));
      });
  if (Utility::isMounted(this)) (*dialog)->show(this);
}

// Called by the page's back guard and by the lock's back action. Without an App object it does
// nothing.
void Main::confirmExit() {
  // The program's close question, asking here about leaving rather than closing: a file half
  // typed in another window is named and can be kept, as when the window is closed.
  if (App* app = App::globalKey())
    app->askToEnd(QStringLiteral("خروج از برنامه"), QStringLiteral("آیا مطمئن هستید که می\u200Cخواهید خارج شوید؟"));
}

}  // namespace app
