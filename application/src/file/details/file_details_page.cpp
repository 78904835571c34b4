/*
 * Shows a set of property files as cards that page sideways, with a header, menu and label bar on
 * each card and an action bar below them. The page subscribes to its bloc and hands each loaded
 * state to the pager, which keeps cards near its fractional position and passes them the state and
 * their index. Clicks go the other way: cards, pager and page add events to the same bloc and
 * redraw when the next state comes. A removed state closes the page instead. Opened pages answer
 * through the shared pageResultCallback(), so it is set before the page is pushed.
 */
#include "app/file/details/file_details_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QVariantAnimation>

#include <any>
#include <cmath>

#include "app/app/app.h"
#include "app/navigation/router.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/util/db_file_util.h"
#include "app/common/dialog/f_date_picker.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/live_color.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/f_action_bar.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_scaffold.h"
#include "app/file/create/file_open_model.h"
#include "app/file/details/contact_bottom_sheet.h"
#include "app/file/details/file_details_form.h"
#include "app/file/details/file_details_share.h"
#include "app/file/list/dialog/archive_date_dialog.h"
#include "app/file/list/model/file_list_open_model.h"
#include "local_database/entities/file.h"
#include "local_database/entities/hashtag.h"
#include "local_database/enums/ad_status.h"
#include "repository/application_repository.h"
#include "repository/hashtag_repository.h"

namespace app {

namespace {

// Shown instead of opening the notes or print page when the current file is a draft.
const QString kDraft = QStringLiteral("این فایل پیش نویس است!");
constexpr int kHeader = 50;
// Together with the 2 pixel inset this equals kHeader: a closed bar spans 2 to 50 and is wholly
// covered by the header. Changing one height without the other leaves an edge of the bar in sight.
constexpr int kBar = 48;
constexpr int kBottomHeight = 55;
// The back button and the close and minimise pair stand this far below the page's top edge.
constexpr int kDetailsControlsTop = 10;

QString code(const localdb::FileModel& file) { return DbFileUtil::codeText(file); }

// In multi-window mode the window's taskbar entry follows the page shown, after this frame.
void titleLater(QWidget* context, const QString& title, const QString& iconName, const QString& iconKind) {
  if (!Statics::multiWindowsMode) return;
  // The call is put off to the event loop, by which time the widget may be gone, so it is held
  // weakly. The window is looked up only then too, and a widget that belongs to no window entry
  // changes nothing.
  QPointer<QWidget> self = context;
  QTimer::singleShot(0, context, [self, title, iconName, iconKind] {
    if (!self) return;
    if (WindowEntry* window = WindowScope::of(self))
      WindowManagerTaskbar::instance().updateWindowTitle(window->id, title, iconName, iconKind);
  });
}

// An icon that runs an action on a click, in the colour `color` gives when it is drawn (the mode
// of the moment).
class IconButton : public QWidget {
 public:
  // The colour is a function and not a value, so a repaint after a switch of day and night picks
  // up the new one without the button being made again.
  IconButton(QString icon, std::function<QColor()> color, int size, std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), _icon(std::move(icon)), _color(std::move(color)), _size(size), _onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    // The 8 extra pixels leave 4 on each side of the picture that still take the click; a layout
    // may stretch the button further, and paintEvent keeps the picture centred.
    setMinimumSize(size + 8, size + 8);
  }
  QString icon() const { return _icon; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    FIcons::paint(p, QRectF((width() - _size) / 2.0, (height() - _size) / 2.0, _size, _size), _icon, _color());
  }
  // The press is the icon's own: passed on, the pager behind would take it for the start of a
  // drag that its release, delivered here, never ends.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A press that is dragged off the icon before the release does nothing, which lets the user
    // back out of a click.
    if (rect().contains(event->position().toPoint()) && _onTap) _onTap();
  }

 private:
  QString _icon;
  std::function<QColor()> _color;
  int _size;
  std::function<void()> _onTap;
};

// The header's label picture with the automatic code over it.
class CardHeader : public QWidget {
 public:
  explicit CardHeader(QWidget* parent) : QWidget(parent) {}
  int label = 0;
  QString code;
  // Run on a click on the code box; the card uses it to open and close the label palette.
  std::function<void()> onCode;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The shape reaches 20 below the widget, as much as the corner radius, so the lower round
    // corners are clipped away: the header is round at the top and square where it meets the form.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 20), 20, 20);
    // Worked out when drawn: the header follows a switch of day and night.
    p.fillPath(path, FileDetailsCard::headerColor(label));
    const QRectF box((width() - 160) / 2.0, (height() - 42.5) / 2.0, 160, 42.5);
    const QImage picture(Utility::getFileDetailLabelDrawable(label));
    // Without a picture for this label, a plain pill in the label's colour stands behind the code,
    // so the white text keeps a background.
    if (!picture.isNull()) {
      p.drawImage(box, picture);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(Utility::getLabelColor(label));
      p.drawRoundedRect(box, 21, 21);
    }
    p.setPen(Qt::white);
    p.setFont(appFont(20, QFont::Bold));
    p.drawText(box, Qt::AlignCenter, code);
  }
  // Only the code box keeps the press. Elsewhere on the header it is ignored and travels up to the
  // pager, so the cards can be dragged by the header. The box must match the one in paintEvent and
  // mouseReleaseEvent.
  void mousePressEvent(QMouseEvent* event) override {
    const QRectF box((width() - 160) / 2.0, (height() - 42.5) / 2.0, 160, 42.5);
    if (box.contains(event->position())) event->accept();
    else event->ignore();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    const QRectF box((width() - 160) / 2.0, (height() - 42.5) / 2.0, 160, 42.5);
    if (box.contains(event->position()) && onCode) onCode();
  }
};

// The six label circles, left to right for labels 1 to 6.
class LabelPalette : public QWidget {
 public:
  // The ticked label is fixed for the life of the palette; the card makes a new palette when the
  // file's label changes.
  LabelPalette(int current, std::function<void(int)> onChoose, QWidget* parent)
      : QWidget(parent), _current(current), _onChoose(std::move(onChoose)) {
    setObjectName(QStringLiteral("detailsPalette"));
  }
  // Serves both drawing and hit testing, so the two agree. Each label has a sixth of the width
  // with a circle of 35 centred in it: at a width of 360 a cell is 60, and label 3 starts at 60 *
  // 2 + 12.5 = 132.5. Plain coordinates are used, so the right-to-left layout does not mirror the
  // order.
  QRectF circle(int label) const {
    const qreal cell = width() / 6.0;
    return QRectF(cell * (label - 1) + (cell - 35) / 2, (height() - 35) / 2.0, 35, 35);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), FColors::primaryBackground);
    for (int label = 1; label <= 6; ++label) {
      const QRectF c = circle(label);
      p.setPen(QPen(FColors::secondaryBackground, 1.5));
      p.setBrush(Utility::getLabelColor(label));
      p.drawEllipse(c);
      if (label == _current) FIcons::paint(p, QRectF(c.center().x() - 11, c.center().y() - 11, 22, 22), QStringLiteral("check"), Qt::white);
    }
  }
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release in the gap between two circles matches none of them and chooses nothing.
    for (int label = 1; label <= 6; ++label)
      if (circle(label).contains(event->position()) && _onChoose) _onChoose(label);
  }

 private:
  int _current;
  std::function<void(int)> _onChoose;
};

}  // namespace

// --- card ---

QColor FileDetailsCard::headerColor(int label) {
  // At night the label's tint gives way to one common background, so the label is then told by the
  // picture and the palette alone.
  if (FColors::nightMode) return FColors::primaryBackground;
  return detailsform::itemBackColor(label);
}

FileDetailsCard::FileDetailsCard(FileDetailsBloc& bloc, repository::ApplicationRepository& repository, int index,
                                 std::function<void(bool)> lock, QWidget* parent)
    : QWidget(parent),
      _bloc(bloc),
      _repository(repository),
      _index(index),
      _lock(std::move(lock)),
      _file(std::make_shared<localdb::File>()) {
  // The card stays without a form, header or bars until the first setInputs. The empty File given
  // to _file lets code that reads _file.file() work before then.
  setObjectName(QStringLiteral("fileDetailsCard"));
  setLayoutDirection(Qt::RightToLeft);
}

bool FileDetailsCard::hasMenuIcon() const { return !_file.file()->draft; }

// The one way new data enters a card. The pager calls it for each card in reach on every layout,
// so also on every step of an animation or drag; the parts below are therefore made once or only
// when their inputs change. The index must lie within state.files, as at() throws otherwise.
void FileDetailsCard::setInputs(const FileDetailsState& state, int index) {
  _state = state;
  // Files can shift in the list while the card stays, so the index sent along with its events is
  // renewed each time.
  _index = index;
  _file = state.files.at(std::size_t(index));
  // Pins are kept per user, so the file is asked with the server id of the user in the state.
  // rebuildMenu reads the answer to choose between pin and unpin, which is why it comes first.
  const std::string me = state.user && state.user->user.serverId ? *state.user->user.serverId : std::string();
  _pinned = _file.isPinned(me);
  if (!_form) {
    _form = new FileDetailsForm(_repository.folvanDatabase(), state.user, _file, _lock, this);
    _form->setBloc(&_bloc);
    // A card made while the pager moves is already shown: a child made after that is not.
    _form->show();
  } else {
    _form->setFile(state.user, _file);
  }
  if (!_header) {
    auto* header = new CardHeader(this);
    header->setObjectName(QStringLiteral("detailsCardHeader"));
    header->onCode = [this] { setPaletteOpen(!_paletteOpen); };
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(15, 0, 15, 0);
    row->setSpacing(24);
    header->show();
    _header = header;
  }
  auto* header = static_cast<CardHeader*>(_header);
  header->label = int(_file.file()->label);
  header->code = code(_file);
  header->setAccessibleName(header->code);
  // The header's icons: the menu and the advertisement, not for a draft. Made again only when
  // they change, so that an icon is never deleted under its own click.
  const bool unpublished = _file.file()->adStatus.value_or(localdb::AdStatus::unpublished) == localdb::AdStatus::unpublished;
  // 0 is a draft with no icons, 1 a file whose advertisement is unpublished or has no status, 2
  // any other status. Going from 1 to 2 swaps the outlined bullhorn for the filled one.
  const int iconsKey = _file.file()->draft ? 0 : unpublished ? 1 : 2;
  QLayout* row = header->layout();
  if (iconsKey != _headerIcons) {
    _headerIcons = iconsKey;
    // A layout does not own its widgets, so the button and the layout item are deleted separately.
    while (QLayoutItem* item = row->takeAt(0)) {
      delete item->widget();
      delete item;
    }
  }
  // The row is empty only when the icons have just been cleared or were not made yet, so repeated
  // calls add no second pair.
  if (!_file.file()->draft && row->count() == 0) {
    const auto iconColor = [] { return detailsform::headerIconColor(); };
    auto* menu = new IconButton(QStringLiteral("menu"), iconColor, 26, [this] { setMenuOpen(!_menuOpen); });
    menu->setObjectName(QStringLiteral("detailsMenuIcon"));
    auto* ad = new IconButton(unpublished ? QStringLiteral("bullhorn-outline") : QStringLiteral("bullhorn"), iconColor, 26,
                              [this] {
                                // A click while the cards slide could come from a card that is not
                                // the state's current one, and the dialog works from the whole
                                // bloc state rather than from this card's file.
                                if (auto* pager = qobject_cast<FileDetailsPager*>(parentWidget()); pager && pager->moving())
                                  return;
                                FileDetailsShare::showAdvertisementDialog(this, _bloc.state(), _repository);
                              });
    ad->setObjectName(QStringLiteral("detailsAdIcon"));
    static_cast<QHBoxLayout*>(row)->addWidget(menu);
    static_cast<QHBoxLayout*>(row)->addWidget(ad);
    static_cast<QHBoxLayout*>(row)->addStretch(1);
  }
  header->update();
  rebuildMenu();
  rebuildPalette();
  place();
}

// Called by the pager when it comes to rest on this card. The event goes out once in the card's
// life, even if the pager returns to it before the bloc has answered.
void FileDetailsCard::markSeen() {
  if (_seenSent || !_state.user) return;
  if (!_file.notSeen(&_state.user->user)) return;
  _seenSent = true;
  _bloc.add(FileDetailsSeenEvent{_file, _index});
}

// The order here is the order of the icons in the bar. A file in the recycle bin offers only
// restore and delete, and those only to manager level; other users get an empty bar. Pin and
// instagram need no user, the rest do.
QStringList FileDetailsCard::menuActions() const {
  if (_file.file()->draft) return {};
  const localdb::File& f = *_file.file();
  const std::optional<localdb::UserModel>& user = _state.user;
  QStringList out;
  if (!f.recycleBin) {
    out << (_pinned ? QStringLiteral("unpin") : QStringLiteral("pin"));
    if (user && user->canDeleteFile(f)) out << QStringLiteral("bin");
    if (user && user->canArchiveFile(f)) out << QStringLiteral("archive");
    // canEditFile returns a reason for refusing, so an empty answer means editing is allowed, and
    // the hashtag entry appears in that case. runBottomAction reads the same result the same way.
    if (user && !user->canEditFile(f)) out << QStringLiteral("hashtag");
    if (user && user->isManager()) out << QStringLiteral("send");
    out << QStringLiteral("instagram");
  } else if (user && user->isManagerLevel()) {
    out << QStringLiteral("restore") << QStringLiteral("delete");
  }
  return out;
}

// Compares the wanted actions with those last built and leaves the bar alone when they agree,
// since setInputs calls this on every step of a slide. Pinning changes the first entry, so the bar
// is then built anew.
void FileDetailsCard::rebuildMenu() {
  const QStringList actions = menuActions();
  if (_file.file()->draft) {
    delete _menu;
    _menu = nullptr;
    _builtMenu.clear();
    return;
  }
  if (_menu && actions == _builtMenu) return;
  delete _menu;
  _builtMenu = actions;
  _menu = new QWidget(this);
  _menu->setObjectName(QStringLiteral("detailsMenu"));
  _menu->setAutoFillBackground(true);
  QPalette palette = _menu->palette();
  palette.setColor(QPalette::Window, FColors::colorPrimaryDark);
  _menu->setPalette(palette);
  auto* row = new QHBoxLayout(_menu);
  row->setContentsMargins(0, 0, 0, 0);
  static const QHash<QString, QString> icons{
      {QStringLiteral("pin"), QStringLiteral("pin")},           {QStringLiteral("unpin"), QStringLiteral("pin-off")},
      {QStringLiteral("bin"), QStringLiteral("delete-variant")}, {QStringLiteral("archive"), QStringLiteral("archive")},
      {QStringLiteral("hashtag"), QStringLiteral("pound-box")},  {QStringLiteral("send"), QStringLiteral("file-send")},
      {QStringLiteral("instagram"), QStringLiteral("instagram")}, {QStringLiteral("restore"), QStringLiteral("restore")},
      {QStringLiteral("delete"), QStringLiteral("delete-forever")}};
  for (const QString& action : actions) {
    // The action name is captured by value and later decides the branch in runAction, so a new
    // entry needs a place in menuActions, in the icon table and in runAction.
    auto* icon = new IconButton(icons.value(action), [] { return QColor(Qt::white); }, 25, [this, action] { runAction(action); });
    icon->setObjectName(QStringLiteral("detailsMenu_") + action);
    row->addWidget(icon, 1);
  }
  _menu->lower();
  place();
}

void FileDetailsCard::rebuildPalette() {
  if (_file.file()->draft) {
    delete _palette;
    _palette = nullptr;
    return;
  }
  // The tick is fixed when a palette is made, so a changed label is the only reason to make
  // another.
  if (_palette && _builtLabel == _file.file()->label) return;
  delete _palette;
  _builtLabel = _file.file()->label;
  _palette = new LabelPalette(int(_file.file()->label), [this](int label) { chooseLabel(label); }, this);
  place();
}

// Drafts have no menu bar, so there is nothing to open. The open flag outlives a rebuild of the
// bar: place() applies it to the new one.
void FileDetailsCard::setMenuOpen(bool open) {
  if (_file.file()->draft) return;
  _menuOpen = open;
  place();
}

void FileDetailsCard::setPaletteOpen(bool open) {
  if (_file.file()->draft) return;
  _paletteOpen = open;
  place();
}

// Sets geometry and stacking in one go and may run at any stage of building, hence the checks for
// parts not made yet. The order of the raise() calls is the stacking: menu, then palette, then
// header on top.
void FileDetailsCard::place() {
  // The form starts 2 below the header. An open bar lies over its first rows instead of pushing it
  // down, and max() keeps the height from going negative on a very low card.
  if (_form) _form->setGeometry(0, kHeader + 2, width(), std::max(0, height() - kHeader - 2));
  // The bars slide out from under the header: the palette over the menu, both under the header.
  if (_menu) {
    // Open, the bar spans 50 to 98; closed, it goes back to 2 and is hidden as well.
    _menu->setGeometry(0, _menuOpen ? kHeader : 2, width(), kBar);
    _menu->setVisible(_menuOpen);
    _menu->raise();
  }
  if (_palette) {
    _palette->setGeometry(0, _paletteOpen ? kHeader : 2, width(), kBar);
    _palette->setVisible(_paletteOpen);
    _palette->raise();
  }
  if (_header) {
    _header->setGeometry(0, 0, width(), kHeader);
    _header->raise();
  }
}

void FileDetailsCard::resizeEvent(QResizeEvent*) { place(); }

void FileDetailsCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 20, 20);
  p.fillPath(path, FColors::cardBg);
}

// The card does not change its own label here. The new one arrives with the next state, and
// setInputs then recolours the header and remakes the palette.
void FileDetailsCard::chooseLabel(int label) {
  FileActionModel action{"label", _file.file()->serverId.value_or(std::string()), std::int64_t(label), std::nullopt};
  _bloc.add(FileDetailsActionEvent{action, _index});
}

void FileDetailsCard::runAction(const QString& action) {
  // The id and index are taken now, since a confirmation comes later and the card may by then be
  // gone or stand at another index. For the same reason the bloc is held weakly in the callbacks.
  const std::string id = _file.file()->serverId.value_or(std::string());
  const int index = _index;
  FileDetailsBloc* bloc = &_bloc;
  QPointer<FileDetailsBloc> guard = bloc;
  auto confirm = [this](QString title, QString message, QString animation, std::function<void()> onConfirm) {
    ConfirmBottomSheet sheet;
    sheet.title = std::move(title);
    sheet.message = std::move(message);
    sheet.animation = Utility::assetsRoot() + animation;
    sheet.onConfirm = std::move(onConfirm);
    sheet.show(this);
  };
  if (action == QLatin1String("pin") || action == QLatin1String("unpin")) {
    // Both menu entries send the one action "pin"; the value tells them apart, being the opposite
    // of the present state: an unpinned file sends true.
    _bloc.add(FileDetailsActionEvent{FileActionModel{"pin", id, !_pinned, std::nullopt}, index});
  } else if (action == QLatin1String("bin")) {
    confirm(QStringLiteral("آیا مطمئن هستید؟"), QStringLiteral("فایل حذف شده به سطل آشغال منتقل خواهد شد!"),
            QStringLiteral("/lottie/anim_delete.json"), [guard, id, index] {
              if (guard) guard->add(FileDetailsActionEvent{FileActionModel{"bin", id, true, std::nullopt}, index});
            });
  } else if (action == QLatin1String("restore")) {
    confirm(QStringLiteral("آیا مطمئن هستید؟"), QStringLiteral("بعد از بازگردانی ،فایل به فولوان اصلی منتقل می شود!"),
            QStringLiteral("/lottie/anim_restore.json"), [guard, id, index] {
              // Restoring is the same "bin" action with false instead of true.
              if (guard) guard->add(FileDetailsActionEvent{FileActionModel{"bin", id, false, std::nullopt}, index});
            });
  } else if (action == QLatin1String("delete")) {
    confirm(QStringLiteral("آیا مطمئن هستید؟"), QStringLiteral("بعد از حذف فایل قادر به بازگردانی آن نخواهید بود!"),
            QStringLiteral("/lottie/anim_delete_forever.json"), [guard, id, index] {
              if (guard) guard->add(FileDetailsActionEvent{FileActionModel{"delete", id, false, std::nullopt}, index});
            });
  } else if (action == QLatin1String("archive")) {
    archive();
  } else if (action == QLatin1String("hashtag")) {
    hashtags();
  } else if (action == QLatin1String("send")) {
    send();
  } else if (action == QLatin1String("instagram")) {
    Utility::pushPage(this, QStringLiteral("instagram"),
                      {{QStringLiteral("query"), QStringLiteral("{\"file_id\":%1}").arg(_file.file()->id)}});
    titleLater(this, QStringLiteral("قالب استوری فایل ") + code(_file), QStringLiteral("instagram"), QStringLiteral("icon"));
  }
}

// Works both ways, by the trade type: 1 to 8 are live files and 9 to 16 their archived
// counterparts. The user confirms first, then picks a date, and only then does the event go out.
void FileDetailsCard::archive() {
  const std::int64_t trade = _file.file()->tradeType;
  const bool into = trade <= 8;
  const QString where = into ? QStringLiteral("بایگانی") : QStringLiteral("اصلی");
  ConfirmBottomSheet sheet;
  sheet.title = into ? QStringLiteral("آیا مطمئن هستید؟") : QStringLiteral("انتقال به فولوان اصلی");
  sheet.message = QStringLiteral("آیا میخواهید فایل را به فولوان") + QLatin1Char(' ') + where + QStringLiteral(" منتقل نمایید؟");
  sheet.animation = Utility::assetsRoot() + QStringLiteral("/lottie/") +
                    (into ? QStringLiteral("anim_archive") : QStringLiteral("anim_unarchive")) + QStringLiteral(".json");
  const std::string id = _file.file()->serverId.value_or(std::string());
  const int index = _index;
  QPointer<FileDetailsBloc> guard = &_bloc;
  QPointer<QWidget> self = this;
  // The date dialog needs this card as its parent, so if the card has gone in the meantime the
  // whole action is dropped.
  sheet.onConfirm = [guard, self, id, index, trade] {
    if (!self) return;
    ArchiveDateDialog::show(self, trade < 9, [guard, id, index, trade](std::int64_t date) {
      // Archiving adds 8 and bringing back takes 8 away: 3 becomes 11, and 11 becomes 3 again.
      const std::int64_t value = trade < 9 ? trade + 8 : trade - 8;
      if (guard) guard->add(FileDetailsActionEvent{FileActionModel{"archive", id, value, date}, index});
    });
  };
  sheet.show(this);
}

// Lists all hashtags with the file's own ones ticked, and sends only the differences to the bloc.
void FileDetailsCard::hashtags() {
  const std::vector<localdb::Hashtag> all = _repository.hashtagRepository().getHashtags();
  const std::vector<std::string> held = _file.file()->hashtags.value_or(std::vector<std::string>());
  CheckListItems items;
  for (const localdb::Hashtag& tag : all) {
    const std::string id = tag.serverId.value_or(std::string());
    const bool ticked = std::find(held.begin(), held.end(), id) != held.end();
    items << std::make_shared<CheckListItem>(QString::fromStdString(tag.title.value_or(std::string())), ticked,
                                             std::any(id));
  }
  const std::string fileId = _file.file()->serverId.value_or(std::string());
  const int index = _index;
  QPointer<FileDetailsBloc> guard = &_bloc;
  // Copying the list copies shared pointers, so this list and the dialog's refer to the same
  // items, and the ticks set on them can be read in the callback.
  auto state = std::make_shared<CheckListItems>(items);
  CheckListDialog dialog(items, QStringLiteral("برچسب ها"), QStringLiteral("pound-box"), false, false,
                         [guard, state, fileId, index] {
                           FileDetailsHashtagEvent event{fileId, index, {}, {}};
                           for (const auto& item : *state) {
                             const std::string id = std::any_cast<std::string>(item->data);
                             // Only changes count: a tag ticked at the start and cleared goes to
                             // removed, a newly ticked one to added, and an untouched one to
                             // neither.
                             if (item->initialChecked && !item->isChecked) event.removed.push_back(id);
                             if (!item->initialChecked && item->isChecked) event.added.push_back(id);
                           }
                           if (guard) guard->add(event);
                         });
  dialog.show(this);
}

void FileDetailsCard::send() {
  const std::string fileId = _file.file()->serverId.value_or(std::string());
  QPointer<FileDetailsBloc> guard = &_bloc;
  // Set before the page is pushed, so it is in place when receivers are chosen. It holds the bloc
  // and not the card, so the card may be deleted while the picker is open.
  pageResultCallback() = [guard, fileId](const QVariant& result) {
    if (!guard) return;
    // The picker hands back a list of ids, each receiver once.
    std::vector<std::string> receivers;
    for (const QString& v : result.toStringList()) receivers.push_back(v.toStdString());
    // Leaving the picker without a choice gives an empty list and sends nothing.
    if (!receivers.empty()) guard->add(FileDetailsSendEvent{fileId, receivers});
  };
  Utility::pushPage(this, QStringLiteral("friend"),
                    {{QStringLiteral("query"), QStringLiteral("{\"file_id\":%1}").arg(_file.file()->id)}});
  titleLater(this, QStringLiteral("ارسال فایل ") + code(_file), QStringLiteral("instagram"), QStringLiteral("icon"));
}

// --- pager ---

FileDetailsPager::FileDetailsPager(FileDetailsBloc& bloc, repository::ApplicationRepository& repository, QWidget* parent)
    : QWidget(parent), _bloc(bloc), _repository(repository) {
  setObjectName(QStringLiteral("fileDetailsPager"));
  setFocusPolicy(Qt::StrongFocus);
  _animation = new QVariantAnimation(this);
  _animation->setDuration(animationMs);
  _animation->setEasingCurve(QEasingCurve::InOutQuad);
  connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setPosition(v.toDouble()); });
  // The last value comes while the animation still runs: the page is reported once it rests.
  connect(_animation, &QVariantAnimation::finished, this, [this] { setPosition(_position); });
  // Builds both arrows alike. The order of icons follows the layout of the cards: the next file is
  // on the left, so its arrow points left.
  const auto mover = [this](const QString& icon, const char* name, std::function<void()> go) {
    auto* button = new CircleIcon(icon, 22, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setColor(QColor(0, 0, 0, 153));
    button->setIconSize(35);
    button->setTapAction(std::move(go));
    // A click leaves the keyboard with the pager: a button holding it would take the arrow
    // keys to move the focus between buttons.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
  };
  _nextButton = mover(QStringLiteral("chevron-left"), "detailsNext", [this] {
    if (!_locked) next();
  });
  _previousButton = mover(QStringLiteral("chevron-right"), "detailsPrevious", [this] {
    if (!_locked) previous();
  });
  // The arrows page wherever the focus is on the cards: a card's scrolling form would take them
  // for a sideways scroll it does not have.
  for (const auto& [key, go] : {std::pair<Qt::Key, void (FileDetailsPager::*)()>{Qt::Key_Left, &FileDetailsPager::next},
                                {Qt::Key_Right, &FileDetailsPager::previous}}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    // With this context the shortcut works while the focus is on the pager or on any widget inside
    // it, but not elsewhere in the window.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, go);
  }
}

// True while an animation runs, while a press is held, even one that has not moved anything, and
// while the position lies between two files, such as 2.4. The bottom bar and the advertisement
// icon refuse clicks in that time.
bool FileDetailsPager::moving() const {
  return _animation->state() == QAbstractAnimation::Running || _dragFrom.has_value() ||
         _position != std::floor(_position);
}

// Reached from a card's form through the function made in layoutCards. A drag under way is
// dropped, and mousePressEvent starts no new one while the lock holds.
void FileDetailsPager::setLocked(bool locked) {
  _locked = locked;
  if (locked) _dragFrom.reset();
  _nextButton->setEnabled(!locked);
  _previousButton->setEnabled(!locked);
}

void FileDetailsPager::setState(const FileDetailsState& state) {
  // Read before _state is replaced below. render() holds back states that are still open, so a
  // kept status of open means no loaded state has arrived, and the position is then taken from the
  // state's index.
  const bool first = _state.status == FileDetailsStatus::open;
  // Files read in before the shown one move it along: the pager follows the state's index.
  const bool shifted = !_state.files.empty() && !state.files.empty() && !moving() &&
                       int(_position) < int(_state.files.size()) &&
                       _state.files[std::size_t(_position)].file()->id != state.files[std::size_t(std::clamp(
                                                                               state.currentIndex, 0,
                                                                               int(state.files.size()) - 1))].file()->id;
  _state = state;
  if (first || shifted) _position = state.files.empty() ? 0 : state.currentIndex;
  // When the list gets shorter the pager falls back to the last file: at position 4 of five files,
  // losing one gives 3. An empty list gives 0.
  if (_position > 0 && _position > double(state.files.size()) - 1) _position = std::max(0, int(state.files.size()) - 1);
  layoutCards();
}

// The floor keeps a second press during a slide on the same target: from 2.4 the pager goes to 3,
// as it would from 2. Nothing happens at the last file.
void FileDetailsPager::next() {
  if (_position < double(_state.files.size()) - 1) animateTo(std::floor(_position) + 1);
}

void FileDetailsPager::previous() {
  if (_position > 0) animateTo(std::floor(_position) - 1);
}

// Starts from wherever the cards are now, so a new target in the middle of a slide causes no jump.
void FileDetailsPager::animateTo(double target) {
  _animation->stop();
  _animation->setStartValue(_position);
  _animation->setEndValue(target);
  _animation->start();
}

// Every step lays the cards out, but the bloc is told only when the position is whole, no
// animation runs and no press is held. Otherwise each file passed on the way would become the
// current one and be marked as seen.
void FileDetailsPager::setPosition(double position) {
  _position = position;
  layoutCards();
  if (position == std::floor(position) && _animation->state() != QAbstractAnimation::Running && !_dragFrom) {
    const int index = int(position);
    // Coming back to the same file, as after a small drag or a plain click, sends no event.
    if (index != _state.currentIndex) _bloc.add(FileDetailsCurrentChangedEvent{index});
    if (FileDetailsCard* card = cardAt(index)) card->markSeen();
  }
}

QList<FileDetailsCard*> FileDetailsPager::cards() const {
  QList<FileDetailsCard*> out;
  for (const auto& card : _cards)
    if (card) out << card;
  return out;
}

// Cards are kept by file id, so the index is first turned into the id at that place. Null means
// the index is out of range or the file has no card at present.
FileDetailsCard* FileDetailsPager::cardAt(int index) const {
  if (index < 0 || index >= int(_state.files.size())) return nullptr;
  const auto it = _cards.find(_state.files[std::size_t(index)].file()->id);
  return it == _cards.end() ? nullptr : it->data();
}

// Keeps cards only for the files in view and one more on each side, and places them around the
// position. Position 2.4 in a list of ten gives lo 1 and hi 4, so four cards; with no files hi is
// -1 and all the cards go.
void FileDetailsPager::layoutCards() {
  const int count = int(_state.files.size());
  const int lo = std::max(0, int(std::floor(_position)) - 1);
  const int hi = std::min(count - 1, int(std::ceil(_position)) + 1);
  QSet<std::int64_t> wanted;
  QPointer<FileDetailsPager> self = this;
  const auto lock = [self](bool locked) {
    if (self) self->setLocked(locked);
  };
  for (int i = lo; i <= hi; ++i) {
    const std::int64_t id = _state.files[std::size_t(i)].file()->id;
    wanted.insert(id);
    QPointer<FileDetailsCard>& card = _cards[id];
    const bool made = !card;
    if (made) card = new FileDetailsCard(_bloc, _repository, i, lock, this);
    // Comes before show(), so a new card already has its form and header when it first appears.
    // The id as key lets a card live on, with its form, when its file moves to another index.
    card->setInputs(_state, i);
    if (made) card->show();
    // The next file lies to the left; a neighbour is drawn a little smaller.
    const double offset = i - _position;
    // A neighbour one step away gets 1 - 1 / 3 * 0.12 = 0.96 of the full size, and the size
    // changes smoothly as it slides to the middle.
    const double scale = 1 - std::abs(offset) / 3 * 0.12;
    const double w = (itemWidth - 10) * scale;
    const double h = (height() - 10) * scale;
    const double centre = width() / 2.0 - offset * itemWidth;
    card->setGeometry(int(std::round(centre - w / 2)), int(std::round((height() - h) / 2)), int(std::round(w)),
                      int(std::round(h)));
  }
  for (auto it = _cards.begin(); it != _cards.end();) {
    // Cards out of reach are deleted and their entries erased, so paging through a long list does
    // not pile up forms.
    if (!wanted.contains(it.key())) {
      delete it->data();
      it = _cards.erase(it);
    } else {
      ++it;
    }
  }
  const int mid = height() / 2 - 22;
  _nextButton->move(10, mid);
  _previousButton->move(width() - 10 - _previousButton->sizeHint().width(), mid);
  // An arrow shows only where it leads somewhere: none past the first or the last file.
  _nextButton->setVisible(count > 0 && _position < count - 1);
  _previousButton->setVisible(count > 0 && _position > 0);
  // New cards are stacked above older children, so the arrows are lifted again after each layout
  // or they would vanish behind them.
  _nextButton->raise();
  _previousButton->raise();
}

// A position between files drops to the lower one, 2.7 to 2, unless an animation is running, which
// is left to reach its own target.
void FileDetailsPager::resizeEvent(QResizeEvent*) {
  // The card it was on stays in front.
  if (!_animation || _animation->state() != QAbstractAnimation::Running) _position = std::trunc(_position);
  layoutCards();
}

void FileDetailsPager::showEvent(QShowEvent*) {
  // Also when shown again after a page opened over it (edit, notes, print): opening that page
  // took the focus away.
  setFocus(Qt::OtherFocusReason);
}

void FileDetailsPager::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (_locked || _state.files.empty()) return;
  _animation->stop();
  _dragFrom = event->position().x();
  // Together with the press point this is the base for the whole drag: moves are measured from the
  // start and not added up, so rounding does not build up.
  _dragStartPosition = _position;
  // A press a card's child passed on (a picture, a row) has its release delivered to that
  // child: the drag must end with it all the same, or the page counts as moving for ever and
  // the bottom bar refuses every action.
  qApp->installEventFilter(this);
}

// Watches the whole application for the one release that ends the press, then takes itself off.
// The event is not consumed, so the widget it was meant for still gets it; if that is the pager,
// the second endDrag finds no drag and returns.
bool FileDetailsPager::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    qApp->removeEventFilter(this);
    endDrag();
  }
  return QWidget::eventFilter(watched, event);
}

void FileDetailsPager::endDrag() {
  if (!_dragFrom) return;
  // Must come before setPosition, which takes a held press for movement and would not report the
  // file.
  _dragFrom.reset();
  // A press that never moved the cards (a click) leaves them at rest at once.
  if (_position == std::round(_position)) setPosition(_position);
  else animateTo(std::round(_position));
}

void FileDetailsPager::mouseMoveEvent(QMouseEvent* event) {
  if (!_dragFrom || _locked) return;
  // A release that went to a child ended the drag all the same.
  if (!(event->buttons() & Qt::LeftButton)) {
    _dragFrom.reset();
    animateTo(std::round(_position));
    return;
  }
  // Dragging to the left brings the next file.
  const double moved = (*_dragFrom - event->position().x()) / itemWidth;
  _position = std::clamp(_dragStartPosition + moved, 0.0, double(_state.files.size()) - 1);
  layoutCards();
}

void FileDetailsPager::mouseReleaseEvent(QMouseEvent*) { endDrag(); }

// --- page ---

FileDetailsPage::FileDetailsPage(repository::ApplicationRepository& repository, const QString& params, QWidget* parent)
    : QWidget(parent), _repository(repository), _bloc(makeBloc<FileDetailsBloc>(repository)) {
  setObjectName(QStringLiteral("page_file_details"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _pager = new FileDetailsPager(*_bloc, repository);
  column->addWidget(_pager, 1);
  _bottom = new QWidget;
  _bottom->setObjectName(QStringLiteral("detailsBottomMenu"));
  _bottom->setFixedHeight(kBottomHeight);
  column->addWidget(_bottom);
  FScaffold::Options options;
  options.backgroundColor = FColors::fileDetailBg;
  layout->addWidget(new FScaffold(body, options));

  // The two controls are children of the page and not of the layout, so they float over the cards;
  // resizeEvent gives them their places.
  auto* backButton = new FBackButton(false, this);
  backButton->setObjectName(QStringLiteral("detailsBack"));
  backButton->setColor(FColors::secondaryTextColor);
  backButton->setTapAction([this] { back(); });
  _back = backButton;
  auto* closeMinimise = new FCloseMinimizeButton(FColors::secondaryTextColor, this);
  _close = closeMinimise;
  // In windows the close and minimise pair stands over the top right corner of the page: the
  // cards begin below it, so that the neighbour on the right does not run under the buttons.
  if (closeMinimise->closeButton())
    column->setContentsMargins(0, kDetailsControlsTop + closeMinimise->sizeHint().height(), 0, 0);

  // Subscribed before the initial event is added, so that the states it leads to reach render().
  _bloc->subscribe(this, [this](const FileDetailsState& state) { render(state); });
  _bloc->add(FileDetailsInitialEvent{params});
}

FileDetailsPage::~FileDetailsPage() = default;

// The index is clamped because it may lag behind a list that got shorter. The pointer leads into
// the state's own list, so use it at once and do not keep it across a change of state.
const localdb::FileModel* FileDetailsPage::currentFile() const {
  const FileDetailsState& s = _bloc->state();
  if (s.files.empty()) return nullptr;
  return &s.files[std::size_t(std::clamp(s.currentIndex, 0, int(s.files.size()) - 1))];
}

void FileDetailsPage::render(const FileDetailsState& state) {
  if (state.status == FileDetailsStatus::removed) {
    // Further removed states may come while the page is closing; without this flag the callback
    // and the pop would run again and could take the page below away too.
    if (_closing) return;
    _closing = true;
    const std::string removed = state.removeId.value_or(std::string());
    // This takes a copy of the callback, so one that clears pageResultCallback() while it runs, as
    // the one for editing does, does not destroy itself in the middle of the call.
    if (auto callback = pageResultCallback()) callback(QString::fromStdString(removed));
    if (Router* router = Router::of(this); router && router->canPop()) router->pop(QString());
    return;
  }
  if (state.status == FileDetailsStatus::open) return;
  // The pager comes first: rebuildBottom reads its position to find the file the icons are for.
  _pager->setState(state);
  rebuildBottom();
  showCurrentTitle();
}

void FileDetailsPage::showCurrentTitle() {
  // The window is named after the file shown: when the page opens and as the pager moves.
  if (!isVisible()) return;
  if (const localdb::FileModel* file = currentFile())
    titleLater(this, code(*file), QString::number(file->file()->label), QStringLiteral("file"));
}

// A hidden page leaves the window title alone, so a page opened over this one keeps its own title.
// Being shown again brings the file's title back.
void FileDetailsPage::showEvent(QShowEvent*) { showCurrentTitle(); }

QStringList FileDetailsPage::bottomIcons() const { return _builtIcons; }

void FileDetailsPage::rebuildBottom() {
  const FileDetailsState& s = _bloc->state();
  QStringList icons;
  if (!s.files.empty()) {
    // While the cards slide the position is fractional, and the file counted is the lower one: 2.6
    // gives file 2.
    const int at = std::clamp(int(_pager->position()), 0, int(s.files.size()) - 1);
    const std::int64_t t = s.files[std::size_t(at)].file()->tradeType;
    icons = {QStringLiteral("pencil"), QStringLiteral("message-bulleted"), QStringLiteral("account-details"),
             detailsform::isRequest(t) ? QStringLiteral("attachment") : QStringLiteral("clipboard-account"),
             QStringLiteral("share-variant"), QStringLiteral("printer")};
  }
  // The icons differ only between requests and other files, so most states change nothing. The
  // layout check lets the first call through even when there are no icons.
  if (icons == _builtIcons && _bottom->layout()) return;
  _builtIcons = icons;
  // A widget takes no second layout, so the old one goes first. Deleting it leaves the widgets
  // alone, so the old bar is deleted on its own, and its icons with it.
  delete _bottom->layout();
  for (QWidget* child : _bottom->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
  auto* outer = new QHBoxLayout(_bottom);
  outer->setContentsMargins(0, 0, 0, 0);
  if (icons.isEmpty()) return;
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("detailsBottomBar"));
  bar->setFixedSize(FileDetailsPager::itemWidth, kBottomHeight);
  bar->setAutoFillBackground(false);
  setLiveStyleSheet(bar, [] {
    return QStringLiteral("#detailsBottomBar{background:%1;border-top-left-radius:15px;border-top-right-radius:15px;}")
        .arg(FColors::cardBg.name());
  });
  bar->setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < icons.size(); ++i) {
    // The place in the list is the entry number in runBottomAction, so the order of the icons and
    // the cases there must change together.
    auto* icon = new IconButton(icons[i], [] { return FColors::cardTitle; }, 25, [this, i] { runBottomAction(i); });
    icon->setObjectName(QStringLiteral("detailsBottom%1").arg(i));
    row->addWidget(icon, 1);
  }
  outer->addStretch(1);
  outer->addWidget(bar);
  outer->addStretch(1);
}

void FileDetailsPage::setTitle(const QString& title, const QString& iconName) {
  titleLater(this, title, iconName, QStringLiteral("icon"));
}

// Runs the action for one icon of the bottom bar, counted from 0 in the order set by
// rebuildBottom. It refuses while the pager moves, as the state's index then need not be the file
// in front of the user.
void FileDetailsPage::runBottomAction(int entry) {
  const FileDetailsState& s = _bloc->state();
  if (s.files.empty() || _pager->moving()) return;
  const int index = std::clamp(s.currentIndex, 0, int(s.files.size()) - 1);
  // A copy and not a reference into the state, which may be replaced while the steps below run.
  const localdb::FileModel file = s.files[std::size_t(index)];
  const localdb::File& f = *file.file();
  const QString autoCode = code(file);
  switch (entry) {
    case 0: {
      if (!s.user) return;
      // The result holds the reason for refusing, which is shown as it is; an empty one lets the
      // edit page open.
      if (const auto refused = s.user->canEditFile(f)) {
        Utility::showSnack(QString::fromStdString(*refused));
        return;
      }
      FileOpenModel open;
      open.fileId = f.id;
      // Types 9 to 12 are the archived counterparts of 1 to 4, eight higher, so both ranges open
      // the editor for files and the remaining types the one for requests.
      open.pageType = (f.tradeType >= 1 && f.tradeType <= 4) || (f.tradeType >= 9 && f.tradeType <= 12)
                          ? FilePageType::fileEdit
                          : FilePageType::requestEdit;
      QPointer<FileDetailsBloc> bloc = _bloc.get();
      pageResultCallback() = [bloc, index](const QVariant& result) {
        // Results of another type are ignored, since reading the raw data as a FileModel is valid
        // only when the stored type is exactly that.
        if (bloc && result.metaType() == QMetaType::fromType<localdb::FileModel>())
          bloc->add(FileDetailsRefreshEvent{*static_cast<const localdb::FileModel*>(result.constData()), index});
        // Cleared last, when the captured bloc and index have been used, so that a later page does
        // not answer to this editor's callback.
        pageResultCallback() = nullptr;
      };
      setTitle(QStringLiteral("ویرایش ") + autoCode, QStringLiteral("edit"));
      Utility::pushPage(this, QStringLiteral("file"), {{QStringLiteral("query"), open.toJson()}},
                        [bloc, index](const QVariant&) {
                          pageResultCallback() = nullptr;
                          // No file is passed here, unlike in the callback above, which hands over
                          // the edited one; the index is that of the file shown when editing
                          // began.
                          if (bloc) bloc->add(FileDetailsRefreshEvent{std::nullopt, index});
                        });
      return;
    }
    case 1:
      if (f.draft) {
        Utility::showSnack(kDraft);
        return;
      }
      setTitle(QStringLiteral("یادداشت ") + autoCode, QStringLiteral("noteFile"));
      Utility::pushPage(this, QStringLiteral("file_note"),
                        {{QStringLiteral("query"), QStringLiteral("{\"file_id\":%1}").arg(f.id)}});
      return;
    case 2: {
      const int at = std::clamp(int(_pager->position()), 0, int(s.files.size()) - 1);
      if (s.user) ContactBottomSheet::open(this, s.files[std::size_t(at)], *s.user);
      return;
    }
    case 3: {
      FileListOpenModel open;
      open.matchFileId = f.id;
      open.pageTitle = "فایل های مرتبط";
      open.removeWhenDelete = true;
      open.requiresAccessCheck = true;
      setTitle(QStringLiteral("فایل مرتبط با ") + autoCode,
               detailsform::isRequest(f.tradeType) ? QStringLiteral("attachment") : QStringLiteral("clipboardAccount"));
      Utility::pushPage(this, QStringLiteral("file_list"), {{QStringLiteral("query"), open.toJsonText()}});
      return;
    }
    case 4:
      FileDetailsShare::showShareDialog(this, s, _repository);
      return;
    case 5:
      if (f.draft) {
        Utility::showSnack(kDraft);
        return;
      }
      setTitle(QStringLiteral("چاپ ") + autoCode, QStringLiteral("print"));
      // Printing is given the server id, while the notes and related files pages get the local id.
      // Drafts have been turned away above.
      Utility::pushPage(this, QStringLiteral("print"),
                        {{QStringLiteral("fileId"), QString::fromStdString(f.serverId.value_or(std::string()))}});
      return;
    default:
      return;
  }
}

// Goes back within the router when it has a page to return to; as the only page, or outside a
// router, it leaves the matter to handleBackAction.
void FileDetailsPage::back() {
  if (Router* router = Router::of(this); router && router->canPop())
    router->pop();
  else
    handleBackAction();
}

// adjustSize comes before move because the place of the right-hand pair depends on its width. Both
// are raised, or the scaffold that fills the page could cover them.
void FileDetailsPage::resizeEvent(QResizeEvent*) {
  _back->adjustSize();
  _back->move(10, kDetailsControlsTop);
  _close->adjustSize();
  _close->move(width() - 10 - _close->width(), kDetailsControlsTop);
  _back->raise();
  _close->raise();
}

}  // namespace app
