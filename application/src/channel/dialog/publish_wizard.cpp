/*
 * Runs a five-step dialog (district, media, map, description, done) that either publishes a file
 * to the channel or edits its public information. show() opens it and starts init(), which loads
 * the stored information; until that arrives the body is a spinner. The steps read and write one
 * shared State, and redraw() rebuilds the body from it. The main button goes through
 * buttonClick(), which on the description step calls sendRequest(); success leads to the last
 * step, failure to an error line. SendToChannelDialog and PublicInfoDialog choose the kind and
 * supply the callbacks.
 */
#include "app/channel/dialog/publish_wizard.h"
#include "app/map/map_view.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include "app/channel/dialog/public_district_dialog.h"
#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/common_dialogs.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/file_util.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/circular_loading.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/f_input_view.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/f_switch.h"
#include "app/common/widget/info_container.h"
#include "app/common/widget/text_label.h"
#include "app/media/media_full_screen_page.h"
#include "common/dialog/frame_parts.h"
#include "local_database/entities/file.h"
#include "local_database/entities/location.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/channel_repository.h"
#include "repository/file_repository.h"

namespace app {

namespace {

using WizardState = PublishWizard::State;
using StatePtr = std::shared_ptr<WizardState>;

// What marks the current tab and the chosen tiles.
const QColor kSelectionGreen(0x17, 0xA8, 0x1A);

// Texts in the selection green or in red: by day their darker shades, which read on the white card.
QColor wizardTextGreen() { return FColors::nightMode ? kSelectionGreen : materialColor(MaterialSwatch::green, 800); }
QColor wizardErrorRed() { return materialColor(MaterialSwatch::red, FColors::nightMode ? 500 : 700); }

const QString& wizardSendingText() {
  static const QString text = QStringLiteral("در حال انتشار");
  return text;
}

// A missing file, record or document list all give an empty list, so callers need no checks of
// their own.
QStringList fileMedia(const WizardState& s) {
  QStringList media;
  if (s.file && s.file->file() && s.file->file()->documents)
    for (const std::string& address : *s.file->file()->documents) media << QString::fromStdString(address);
  return media;
}

// A route that is closing still exists for a while, so both tests are needed before touching the
// dialog.
bool routeOpen(const WizardState& s) { return s.route && !s.route->isClosing(); }

// Does nothing once the wizard is closed, which lets request callbacks and timers call it without
// asking first. Widgets made by the previous build must not be relied on after it.
void redraw(WizardState& s) {
  if (routeOpen(s) && s.rebuild) s.rebuild();
}

// Runs `action` after `ms` while the wizard is on screen.
void later(const StatePtr& state, int ms, std::function<void()> action) {
  if (!state->route) return;
  // The route is the timer's context, so its destruction cancels the wait. The test inside covers
  // a route that is still there but already closing.
  QTimer::singleShot(ms, state->route.data(), [state, action = std::move(action)] {
    if (routeOpen(*state)) action();
  });
}

void goToPage(const StatePtr& state, int page) {
  // Every page change clears the error line and the sending flag.
  state->sending = false;
  state->errorShown = false;
  state->currentPage = page;
  redraw(*state);
}

// Shows a line under the main button for three seconds. It clears `sending`, so the button works
// again and the user can retry from the same step.
void setError(const StatePtr& state, const QString& text) {
  state->errorText = text;
  state->sending = false;
  state->errorShown = true;
  redraw(*state);
  // Each error waits on its own: an earlier wait may hide a later line.
  later(state, 3000, [state] {
    state->errorShown = false;
    state->errorText.clear();
    redraw(*state);
  });
}

// Prefers the point already chosen, then the user's own location if it has both coordinates, then
// the fixed fallback. The small map and the selection map both start from it.
LatLng startPoint(const WizardState& s) {
  if (s.location) return *s.location;
  if (s.user) {
    if (const auto place = s.user->user.location.target(); place && place->lat && place->lng)
      return LatLng{*place->lat, *place->lng};
  }
  return PublishWizard::fallbackPoint;
}

// The wizard is closed; the callbacks that belong to the way it was left run afterwards.
void closeWizard(const StatePtr& state, const std::function<void()>& then) {
  // The wizard goes first, so a callback that opens or closes other dialogs does not find it on
  // top.
  if (state->route) state->route->pop();
  if (then) then();
}

// Leaves from the last step, whether by the main button or by the back arrow.
void leaveDone(const StatePtr& state) {
  // The publishing wizard's completion runs from the route's closing, whatever closed it.
  closeWizard(state, state->kind == PublishWizard::Kind::edit ? state->onDone : std::function<void()>());
}

// Gathers the State into one request, either the edit or the publishing, and handles the answer.
// The flags set here give the disabled button and its sending text.
void sendRequest(const StatePtr& state) {
  // `sending` alone would not do as the guard: goToPage() clears it, so a user who steps back and
  // returns during the request would be able to send a second one.
  if (state->requestInFlight) return;
  state->requestInFlight = true;
  state->sending = true;
  redraw(*state);
  const std::string fileId =
      state->file && state->file->file() ? state->file->file()->serverId.value_or(std::string()) : std::string();
  const std::string district = state->publicDistrict ? state->publicDistrict->serverId : std::string();
  std::optional<api::Location> map;
  // The point goes out only when the switch is on. With it off the chosen point stays in the State
  // and returns when the switch is turned on again.
  if (state->showOnMap && state->location) map = api::Location{state->location->latitude, state->location->longitude};
  std::vector<std::string> media;
  for (const QString& m : state->selectedMedia) media.push_back(m.toStdString());
  const bool edit = state->kind == PublishWizard::Kind::edit;
  // This lambda is no coroutine itself: it runs at once and returns the repository's task. Its
  // captures by reference therefore last only for this statement; adding co_await inside would
  // change that.
  QCoro::Task<bool> task = [&]() -> QCoro::Task<bool> {
    if (edit)
      return state->repository->fileRepository().setPublicInfo(fileId, state->description.toStdString(), district, map,
                                                                media);
    const auto& channel = state->repository->channelModel();
    return state->repository->channelRepository().sendToChannel(channel ? channel->serverId : std::string(), fileId,
                                                                 state->description.toStdString(), district, map, media);
  }();
  QCoro::connect(std::move(task), QCoreApplication::instance(), [state, edit](bool ok) {
    // Cleared before anything else, so neither a failure nor a closed wizard leaves later requests
    // blocked.
    state->requestInFlight = false;
    // Closed meanwhile: the store follows the server all the same, the wizard shows nothing.
    if (!routeOpen(*state)) return;
    if (!ok) {
      setError(state, edit ? PublishWizard::editFailed() : PublishWizard::publishFailed());
      return;
    }
    // Set before the short wait for the last step, so closing the dialog during that wait still
    // counts as published for the handler in show().
    if (!edit) state->published = true;
    state->sending = false;
    redraw(*state);
    later(state, 200, [state] { goToPage(state, 4); });
  });
}

// The main button's action for each step. Only the first step has a condition; media, point and
// description may be left empty.
void buttonClick(const StatePtr& state) {
  switch (state->currentPage) {
    case 0:
      // A district alone is not enough, the city must be known too. Choosing another city clears
      // the district, so it leads back to this check.
      if (!state->city || !state->publicDistrict) return setError(state, PublishWizard::districtRequired());
      return goToPage(state, 1);
    case 1: return goToPage(state, 2);
    case 2: return goToPage(state, 3);
    case 3: return sendRequest(state);
    default: return leaveDone(state);
  }
}

// The first step closes the wizard, and only the editor has a callback for that. From the last
// step the arrow finishes as the main button does, since the request has already succeeded. The
// others go one step back, such as from 3 to 2.
void backClick(const StatePtr& state) {
  switch (state->currentPage) {
    case 0:
      return closeWizard(state, state->kind == PublishWizard::Kind::edit ? state->onClose : std::function<void()>());
    case 4: return leaveDone(state);
    default: return goToPage(state, state->currentPage - 1);
  }
}

// --- loading ---

void init(const StatePtr& state) {
  // Marks the loading as begun, so opening the same wizard again does not ask a second time.
  state->initStarted = true;
  const std::string fileId =
      state->file && state->file->file() ? state->file->file()->serverId.value_or(std::string()) : std::string();
  auto task = state->repository->fileRepository().getPublicInfo(fileId);
  QCoro::connect(std::move(task), QCoreApplication::instance(), [state](const std::optional<api::PublicInfo>& info) {
    // Without an answer the wizard stays in its loading state.
    if (!info) return;
    // The answer replaces what the State held for district, point, media and description. The city
    // is not part of it and comes from show().
    state->publicDistrict = info->publicDistrict;
    state->location.reset();
    if (info->publicMap) state->location = LatLng{info->publicMap->lat.value_or(0), info->publicMap->lng.value_or(0)};
    state->selectedMedia.clear();
    for (const std::string& m : info->publicMedia.value_or(std::vector<std::string>{}))
      state->selectedMedia << QString::fromStdString(m);
    state->description = QString::fromStdString(info->publicDescription.value_or(std::string()));
    // A stored point means it was meant to be shown, so the switch starts on exactly when there is
    // one.
    state->showOnMap = state->location.has_value();
    state->loaded = true;
    // Opens the media step on the first tab that has files. With two videos and one audio file
    // that is tab 1; with no files at all it stays 0.
    state->mediaTab = 0;
    const QStringList media = fileMedia(*state);
    for (int tab = 0; tab < 4; ++tab)
      if (!PublishWizard::mediaByIndex(media, tab).isEmpty()) {
        state->mediaTab = tab;
        break;
      }
    redraw(*state);
  });
}

// --- pieces ---

QLabel* note(const QString& text, QWidget* parent) {
  QLabel* label = textLabel(text, 16, FColors::secondaryTextColor, parent);
  label->setObjectName(QLatin1String(PublishWizard::noteName));
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  return label;
}

// Leaves the tap action to the caller. The default height suits the main, city and district
// buttons, while the map step passes 45.
FButton* wideButton(const QString& text, const char* name, int height = 65) {
  auto* button = new FButton(text);
  button->setObjectName(QLatin1String(name));
  button->setBoxSize(0, height);
  button->setCornerRadius(22.5);
  button->setFontSize(20);
  return button;
}

QWidget* header(const StatePtr& state, QWidget* parent) {
  // Icons and titles are parallel arrays indexed by the step, so a new step needs an entry in both
  // and a wider clamp below. The last title is empty on purpose of layout: its label still takes
  // the stretch and keeps the back arrow at the edge.
  static const char* icons[] = {"map", "image-album", "map-marker", "file-document", "file-document-check"};
  static const QString titles[] = {QStringLiteral("محله آگهی"), QStringLiteral("پیوست آگهی"),
                                   QStringLiteral("محدوده مکانی آگهی"), QStringLiteral("توضیحات آگهی"), QString()};
  const int page = std::clamp(state->currentPage, 0, 4);
  auto* row = new QWidget(parent);
  row->setFixedHeight(55);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new frame::IconView(QLatin1String(icons[page]), 22, [] { return FColors::cardTitle; }, row));
  layout->addSpacing(10);
  // The title takes its icon's colour: blue 900 by day, a light blue that reads on the night card.
  QLabel* title = textLabel(titles[page], 20, FColors::cardTitle, row);
  title->setObjectName(QLatin1String(PublishWizard::titleName));
  layout->addWidget(title, 1);
  auto* back = new FBackButton(true, row);
  back->setObjectName(QLatin1String(PublishWizard::backName));
  back->setTapAction([state] { backClick(state); });
  layout->addWidget(back);
  return row;
}

// Step 0: the file's own district and address, the city and the public district.
QWidget* districtPage(const StatePtr& state) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(note(QStringLiteral("نام محله و آدرس دقیق فایل\n(غیر قابل مشاهده برای دیگران)"), page));
  // Without both a file and a user the address is requested as not visible; otherwise the user's
  // own rights to this file decide.
  const bool seen = state->file && state->user && state->user->canSeeFileAddress(*state->file->file());
  const QString address = state->file ? QString::fromStdString(state->file->getAddressDetailed(seen)) : QString();
  column->addWidget(new InfoContainer(address, QMargins(10, 10, 10, 10), QMargins(0, 20, 0, 20)));
  column->addWidget(note(QStringLiteral("نام محله جهت ثبت در آگهی را انتخاب کنید"), page));
  column->addSpacing(10);
  FButton* city = wideButton(state->city ? QStringLiteral("شهر : ") + QString::fromStdString(state->city->title.value_or(""))
                                         : QStringLiteral("انتخاب شهر"),
                             PublishWizard::cityName);
  city->setTapAction([state, city] {
    // The menu's entries and the handler use this one copy of the list, so the index that comes
    // back points to the city the user saw.
    const std::vector<localdb::City> cities = state->repository->accountRepository().getCities();
    MenuDialog menu;
    menu.title = QStringLiteral("انتخاب شهر");
    menu.icon = QStringLiteral("city");
    for (const localdb::City& c : cities) menu.items << MenuModel(QString::fromStdString(c.title.value_or("")));
    menu.onSelected = [state, cities](int i) {
      // The index is tested before it is used, which leaves the choice unchanged for a negative or
      // too large value.
      if (i < 0 || std::size_t(i) >= cities.size()) return;
      state->city = cities[std::size_t(i)];
      // The district belongs to the former city, so it is dropped and must be chosen again before
      // the wizard goes on.
      state->publicDistrict.reset();
      redraw(*state);
    };
    if (routeOpen(*state)) menu.show(city);
  });
  column->addWidget(city);
  column->addSpacing(20);
  FButton* district = wideButton(state->publicDistrict ? QStringLiteral("محله : ") + QString::fromStdString(state->publicDistrict->title)
                                                       : QStringLiteral("انتخاب محله"),
                                 PublishWizard::districtName);
  district->setTapAction([state, district] {
    // Serves for both outcomes of the district dialog: a district picked from the list and one
    // just created are taken over alike.
    const auto chosen = [state](const api::PublicDistrict& d) {
      state->publicDistrict = d;
      redraw(*state);
    };
    // Without a city the id is empty; the district dialog then opens with no rows and asks the
    // server for nothing. The empty list passed below makes it load the districts itself when
    // there is a city.
    const QString cityId = state->city ? QString::fromStdString(state->city->serverId.value_or("")) : QString();
    PublicDistrictDialog(*state->repository, cityId, {}, chosen, chosen).show(district);
  });
  column->addWidget(district);
  column->addStretch(1);
  return page;
}

// One medium of the media step: its picture or a stand-in, the selection veil and border, and
// the badge that toggles the selection. A tap previews, a long press toggles.
class PublishMediaTile : public QWidget {
 public:
  // Takes the whole list of the tab and its own index, not a single address, because the full
  // screen preview receives both.
  PublishMediaTile(const StatePtr& state, QStringList list, int index, QWidget* parent)
      : QWidget(parent), _state(state), _list(std::move(list)), _index(index) {
    setObjectName(QLatin1String(PublishWizard::tileName));
    setMinimumSize(60, 45);
    const QString& address = _list.at(index);
    if (FileUtil::isImage(address)) {
      FNetworkImage::Options options;
      options.url = address;
      options.fit = ImageFit::cover;
      options.placeholderIcon = QStringLiteral("image");
      options.iconSize = 80;
      options.iconColor = FColors::primaryIconColor;
      options.borderRadius = 10;
      _image = new FNetworkImage(options, this);
      // The picture must not take the mouse; the presses belong to the overlay.
      _image->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // A press held for 500 ms toggles the selection while the button is still down. The flag tells
    // released() that the press has been used up.
    _press.setSingleShot(true);
    _press.setInterval(500);
    QObject::connect(&_press, &QTimer::timeout, this, [this] {
      _longPressed = true;
      toggle();
    });
  }

  QString address() const { return _list.at(_index); }
  // Selection goes by address, so two entries with the same address are marked and unmarked
  // together.
  bool selected() const { return _state->selectedMedia.contains(address()); }
  // Stands 11 in from the top and right: 5 for the tile's margin and 6 inside the card. On a tile
  // 160 wide the left edge is at 119. The overlay paints in this rectangle and released() tests
  // against it, so both follow a change.
  QRect badgeRect() const { return QRect(width() - 5 - 6 - 30, 5 + 6, 30, 30); }
  void toggle() {
    QStringList& chosen = _state->selectedMedia;
    const qsizetype at = chosen.indexOf(address());
    if (at >= 0) {
      chosen.removeAt(at);
    } else {
      // Added at the end, so the media are sent in the order in which they were chosen.
      chosen << address();
    }
    redraw(*_state);
  }
  // Only pictures and videos have a preview; a tap on audio or another document does nothing.
  void preview() {
    const QString& a = address();
    if (FileUtil::isAudio(a) || !(FileUtil::isImage(a) || FileUtil::isVideo(a))) return;
    MediaFullScreenPage::open(this, _list, _index);
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    // The inset of 5 is the same as in both paint methods. If one changes, the picture and the
    // selection border no longer line up.
    if (_image) _image->setGeometry(rect().adjusted(5, 5, -5, -5));
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(5, 5, -5, -5);
    QPainterPath clip;
    clip.addRoundedRect(box, 10, 10);
    const QString& a = address();
    if (!_image) {
      if (FileUtil::isVideo(a)) {
        p.fillPath(clip, Qt::black);
        FIcons::paint(p, QRectF(box.center() - QPointF(21, 21), QSizeF(42, 42)), QStringLiteral("play-circle"), Qt::white);
      } else {
        p.fillPath(clip, FColors::cardBg);
        const QString icon = FileUtil::isAudio(a) ? QStringLiteral("voicemail") : QStringLiteral("file");
        const QRectF inner = box.adjusted(8, 0, -8, 0);
        const QFont font = appFont(16);
        const QFontMetricsF metrics(font);
        const qreal textHeight = metrics.lineSpacing() * 2;
        // Centres icon, gap and two text lines as one block. With a line spacing of 20 the block
        // is 32 + 8 + 40 = 80 high and starts 40 above the middle; the text below begins at top +
        // 40, past icon and gap.
        const qreal top = box.center().y() - (32 + 8 + textHeight) / 2;
        FIcons::paint(p, QRectF(box.center().x() - 16, top, 32, 32), icon, FColors::primaryTextColor);
        p.setFont(font);
        p.setPen(FColors::primaryTextColor);
        // The name may wrap onto two lines, so it is cut at twice the inner width less 8 for what
        // wrapping wastes. An inner width of 140 allows 272.
        const QString name = metrics.elidedText(FileUtil::getFileName(a), Qt::ElideRight, inner.width() * 2 - 8);
        p.drawText(QRectF(inner.left(), top + 40, inner.width(), textHeight), Qt::AlignHCenter | Qt::TextWordWrap, name);
      }
    }
  }

 private:
  friend class PublishMediaTileOverlay;
  StatePtr _state;
  QStringList _list;
  int _index;
  FNetworkImage* _image = nullptr;
  QTimer _press;
  bool _longPressed = false;

 public:
  // The overlay forwards the left button's press and release to this pair; the tile gets no mouse
  // events of its own.
  void pressed() {
    _longPressed = false;
    _press.start();
  }
  void released(const QPoint& at) {
    // Read before the reset below, since the rest of the method depends on how the press ended.
    const bool wasLong = _longPressed;
    _press.stop();
    _longPressed = false;
    // After a long press the toggle has already happened, and letting go outside the tile cancels
    // the tap.
    if (wasLong || !rect().contains(at)) return;
    // The badge reacts 4 beyond its edge on each side, so the target is 38 by 38 for a drawn
    // circle of 30.
    if (badgeRect().adjusted(-4, -4, 4, 4).contains(at)) return toggle();
    preview();
  }
};

// Drawn over the tile's picture: the veil, the border and the badge; takes the tile's clicks.
class PublishMediaTileOverlay : public QWidget {
 public:
  // Created as the tile's child after the tile has made its picture, which puts it above the
  // picture in stacking order.
  explicit PublishMediaTileOverlay(PublishMediaTile* tile) : QWidget(tile), _tile(tile) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(5, 5, -5, -5);
    QPainterPath clip;
    clip.addRoundedRect(box, 10, 10);
    const bool selected = _tile->selected();
    if (selected) {
      p.fillPath(clip, QColor(0, 0, 0, 66));
      p.setPen(QPen(kSelectionGreen, 2));
      p.drawPath(clip);
    }
    const QRectF badge = _tile->badgeRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 138));
    p.drawEllipse(badge);
    FIcons::paint(p, badge.adjusted(2, 2, -2, -2),
                  selected ? QStringLiteral("checkbox-marked-circle") : QStringLiteral("checkbox-blank-circle-outline"),
                  Qt::white);
  }
  // Not passing the event on keeps it accepted, so this widget also receives the matching release.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) _tile->pressed();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) _tile->released(event->position().toPoint());
  }

 private:
  PublishMediaTile* _tile;
};

class TileCell : public QWidget {
 public:
  // The overlay needs the finished tile as its parent, so the order of these two lines matters.
  TileCell(const StatePtr& state, QStringList list, int index, QWidget* parent) : QWidget(parent) {
    _tile = new PublishMediaTile(state, std::move(list), index, this);
    _overlay = new PublishMediaTileOverlay(_tile);
  }
  bool hasHeightForWidth() const override { return true; }
  // Keeps the cells near a 4:3 shape as the grid's columns change width: 160 gives 120, the same
  // as the size hint.
  int heightForWidth(int width) const override { return qRound(width / 1.33); }
  QSize sizeHint() const override { return {160, 120}; }

 protected:
  // Tile and overlay are in no layout, so both are placed by hand whenever the cell is resized.
  void resizeEvent(QResizeEvent*) override {
    _tile->setGeometry(rect());
    _overlay->setGeometry(_tile->rect());
  }

 private:
  PublishMediaTile* _tile;
  PublishMediaTileOverlay* _overlay;
};

QWidget* mediaPage(const StatePtr& state) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  static const QString labels[] = {QStringLiteral("تصویر"), QStringLiteral("ویدئو"), QStringLiteral("صدا"),
                                   QStringLiteral("اسناد")};
  static const char* icons[] = {"image", "video", "voicemail", "file"};
  auto* tabs = new QWidget(page);
  auto* tabRow = new QHBoxLayout(tabs);
  tabRow->setContentsMargins(0, 0, 0, 0);
  tabRow->setSpacing(0);
  // The tabs are plain widgets without a click handler. Their object names carry the tab number,
  // and StepClicks reads it back from there.
  for (int tab = 0; tab < 4; ++tab) {
    const bool current = state->mediaTab == tab;
    auto* button = new QWidget(tabs);
    button->setObjectName(QString::fromLatin1(PublishWizard::tabName).arg(tab));
    button->setCursor(Qt::PointingHandCursor);
    auto* inner = new QHBoxLayout(button);
    inner->setContentsMargins(0, 12, 0, 12);
    inner->setSpacing(6);
    inner->addStretch(1);
    inner->addWidget(new frame::IconView(QLatin1String(icons[tab]), 22,
                                         [current] { return current ? kSelectionGreen : FColors::primaryIconColor; }, button));
    inner->addWidget(textLabel(labels[tab], 16, current ? wizardTextGreen() : FColors::secondaryTextColor, button));
    inner->addStretch(1);
    tabRow->addWidget(button, 1);
  }
  column->addWidget(tabs);
  column->addSpacing(10);

  const QStringList media = PublishWizard::mediaByIndex(fileMedia(*state), state->mediaTab);
  // Tested before the empty case, so the audio and document tabs show their notice even when the
  // file has such media.
  if (state->mediaTab >= 2) {
    column->addStretch(1);
    column->addWidget(note(QStringLiteral("به زودی این بخش فعال می شود."), page));
    column->addStretch(1);
  } else if (media.isEmpty()) {
    column->addStretch(1);
    column->addWidget(new frame::IconView(QLatin1String(icons[state->mediaTab]), 40, [] { return FColors::primaryIconColor; }, page),
                      0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(note(QStringLiteral("مدیایی برای نمایش در این بخش وجود ندارد."), page));
    column->addStretch(1);
  } else {
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* grid = new QWidget;
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(0);
    // The index counts within the tab's filtered list. Three cells go in a row: item 4 lands in
    // row 1, column 1.
    for (int i = 0; i < media.size(); ++i) cells->addWidget(new TileCell(state, media, i, grid), i / 3, i % 3);
    for (int c = 0; c < 3; ++c) cells->setColumnStretch(c, 1);
    // The number of rows rounded up is also the index of the first free row, which takes the spare
    // height. Four items give 6 / 3 = 2, so rows 0 and 1 hold tiles and row 2 stretches.
    cells->setRowStretch(int(media.size() + 2) / 3, 1);
    scroll->setWidget(grid);
    grid->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
  }
  return page;
}

// The switch of the map step: moving the switch sets the flag, a tap elsewhere on the row flips it.
class MapSwitchRow : public QWidget {
 public:
  MapSwitchRow(const StatePtr& state, QWidget* parent) : QWidget(parent), _state(state) {
    setObjectName(QLatin1String(PublishWizard::mapSwitchName));
    setFixedHeight(50);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->addWidget(textLabel(QStringLiteral("نمایش محدوده روی نقشه"), 18, FColors::secondaryTextColor, this), 1);
    auto* toggle = new FSwitch(state->showOnMap, true, this);
    toggle->setChangeAction([state](bool on) { set(state, on); });
    row->addWidget(toggle);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The new value is worked out from the State and not from the switch; the redraw then creates
    // a switch that shows it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) set(_state, !_state->showOnMap);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::secondaryBackground);
    p.drawRoundedRect(QRectF(rect()), 5, 5);
  }

 private:
  // Both ways of switching end here. The redraw is needed because the button for choosing a point
  // exists only while the flag is on.
  static void set(const StatePtr& state, bool on) {
    state->showOnMap = on;
    redraw(*state);
  }
  StatePtr _state;
};

// Step 2: whether the point goes out, the small map, and the way to choose the point.
QWidget* mapPage(const StatePtr& state) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new MapSwitchRow(state, page));
  column->addSpacing(15);
  column->addWidget(note(QStringLiteral("در صورت تمایل محدوده آگهی ملک را روی نقشه تعیین کنید"), page));
  column->addSpacing(15);
  // The controller belongs to the State and not to this page, so it outlasts the rebuilds and can
  // be moved when a point comes back.
  auto* map = new MiniMap(startPoint(*state), {}, MapType::normal, true, state->mapController.get(), page);
  column->addWidget(map, 1);
  column->addSpacing(10);
  if (state->showOnMap) {
    FButton* select = wideButton(QStringLiteral("انتخاب محدوده"), PublishWizard::selectPointName, 45);
    select->setTapAction([state, select] {
      const LatLng start = startPoint(*state);
      // The result slot is filled before the map is opened, so the handler is in place whenever
      // the point is delivered.
      pageResultCallback() = [state](const QVariant& result) {
        // Emptying the slot destroys this handler: what it needs is copied first.
        const StatePtr kept = state;
        pageResultCallback() = nullptr;
        // A result of another type, such as an empty one, leaves the point as it was. The slot has
        // been emptied by then in either case.
        if (!result.canConvert<LatLng>()) return;
        const LatLng point = result.value<LatLng>();
        kept->location = point;
        kept->mapController->move(point, 14);
        redraw(*kept);
      };
      // Tested first because the slot can be replaced from outside and may hold no function.
      if (PublishWizard::mapSelect()) PublishWizard::mapSelect()(select, start);
    });
    column->addWidget(select);
  }
  return page;
}

// Keeps a child 5 in from the bottom right corner of its parent.
class CornerKeeper : public QObject {
 public:
  CornerKeeper(QWidget* child, QObject* parent) : QObject(parent), _child(child) {}

 protected:
  // For a box of 500 by 100 and a child of 80 by 24 the child goes to 415, 71. Returning false
  // lets the box handle its own resize as usual.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && _child) {
      const auto* box = static_cast<QWidget*>(watched);
      _child->move(box->width() - _child->width() - 5, box->height() - _child->height() - 5);
    }
    return false;
  }

 private:
  QPointer<QWidget> _child;
};

QWidget* descriptionPage(const StatePtr& state) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(note(QStringLiteral("توضیحات فعلی فایل (به صورت پیش فرض برای عموم غیر قابل مشاهده می باشد.)"), page));
  column->addSpacing(10);
  const std::string stored = state->file && state->file->file() ? state->file->file()->description.value_or("") : "";
  // The bottom margin of 45 leaves room for the copy chip, which lies over the box and is unknown
  // to its layout.
  auto* box = new InfoContainer(QString::fromStdString(stored), QMargins(10, 10, 10, 45), QMargins());
  auto* chip = new QWidget(box);
  chip->setObjectName(QLatin1String(PublishWizard::copyName));
  chip->setCursor(Qt::PointingHandCursor);
  chip->setAutoFillBackground(true);
  QPalette pal = chip->palette();
  pal.setColor(QPalette::Window, FColors::cardBg);
  chip->setPalette(pal);
  auto* chipRow = new QHBoxLayout(chip);
  chipRow->setContentsMargins(6, 2, 6, 2);
  chipRow->setSpacing(4);
  chipRow->addWidget(new frame::IconView(QStringLiteral("content-copy"), 15, [] { return FColors::primaryTextColor; }, chip));
  chipRow->addWidget(textLabel(QStringLiteral("کپی متن"), 14, FColors::primaryTextColor, chip));
  // No layout sizes the chip, so it takes its size from its contents here. CornerKeeper reads that
  // size when the box is resized.
  chip->adjustSize();
  box->installEventFilter(new CornerKeeper(chip, box));
  column->addWidget(box);
  column->addSpacing(10);
  column->addWidget(note(QStringLiteral("توضیحاتی که می خواهید در آگهی نمایش داده شود را در اینحا بنویسید"), page));
  column->addSpacing(10);
  auto* input = new FInputView2(QString(), 3, 4);
  input->setObjectName(QLatin1String(PublishWizard::descriptionName));
  input->setFontSize(20);
  input->setTextAlignment(Qt::AlignCenter);
  input->setCornerRadius(25);
  input->setKeyboard(KeyboardType::multiline);
  // Set before the change action is attached, so filling the field does not count as typing.
  input->setText(state->description);
  // Typing goes to the State without a redraw; a rebuild at each letter would replace the field
  // under the cursor.
  input->setChangeAction([state](const QString& typed) { state->description = typed; });
  column->addWidget(input);
  column->addStretch(1);
  return page;
}

QWidget* donePage(const StatePtr& state) {
  auto* page = new QWidget;
  page->setObjectName(QLatin1String(PublishWizard::doneName));
  auto* column = new QVBoxLayout(page);
  column->addStretch(1);
  column->addWidget(new frame::IconView(QStringLiteral("check-circle"), 120, [] { return kSelectionGreen; }, page), 0,
                    Qt::AlignHCenter);
  column->addSpacing(30);
  QLabel* text = textLabel(state->kind == PublishWizard::Kind::edit ? QStringLiteral("مشخصات آگهی با موفقیت ویرایش شد.")
                                                                    : QStringLiteral("فایل با موفقیت به کانال ارسال شد."),
                           18, FColors::secondaryTextColor, page, QFont::Bold);
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  column->addStretch(1);
  return page;
}

// Clicks on the plain widgets of the steps (the media tabs, the copy chip).
class StepClicks : public QObject {
 public:
  StepClicks(StatePtr state, QObject* parent) : QObject(parent), _state(std::move(state)) {}

 protected:
  // Installed by the builder on the copy chip and the tabs, and tells them apart by object name. A
  // handled release is consumed; other events pass through.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const QString name = watched->objectName();
    if (name == QLatin1String(PublishWizard::copyName)) {
      // The file's description takes the place of whatever was typed before, and the redraw brings
      // it into the input field. The clipboard is not involved.
      _state->description = _state->file ? QString::fromStdString(_state->file->getDescription()) : QString();
      redraw(*_state);
      return true;
    }
    for (int tab = 0; tab < 4; ++tab)
      if (name == QString::fromLatin1(PublishWizard::tabName).arg(tab)) {
        _state->mediaTab = tab;
        redraw(*_state);
        return true;
      }
    return false;
  }

 private:
  StatePtr _state;
};

// The pages come back without a parent, so the caller has to give them one. Any number outside 0
// to 3 gives the closing page.
QWidget* stepPage(const StatePtr& state) {
  switch (state->currentPage) {
    case 0: return districtPage(state);
    case 1: return mediaPage(state);
    case 2: return mapPage(state);
    case 3: return descriptionPage(state);
    default: return donePage(state);
  }
}

// `busy` changes the text on the description step only, the one the request is sent from.
QString mainButtonText(const WizardState& s, bool busy) {
  switch (s.currentPage) {
    case 3:
      if (busy) return wizardSendingText();
      return s.kind == PublishWizard::Kind::edit ? QStringLiteral("ویرایش اطلاعات") : QStringLiteral("آگهی عمومی");
    case 4: return QStringLiteral("خُب!");
    default: return QStringLiteral("ادامه");
  }
}

}  // namespace

// --- PublishWizard ---

PublishWizard::MapSelect& PublishWizard::mapSelect() {
  // The slot is returned by reference, so the way the map opens can be replaced by assigning to
  // it. The default is created at the first call.
  static MapSelect slot = [](QWidget* context, const LatLng& start) {
    // The wizard is a dialog, in no router: the map opens as a dialog over it.
    MapSelectDialog dialog;
    dialog.model.selectable = true;
    dialog.model.place = start;
    dialog.show(context);
  };
  return slot;
}

QString PublishWizard::mapOpenModelJson(const LatLng& place) {
  // The coordinates go longitude first, the reverse of the LatLng order: latitude 10.25 and
  // longitude 20.5 are written as 20.5, 10.25. The ordered JSON type keeps "selectable" ahead of
  // "place" in the text.
  const nlohmann::ordered_json model{{"selectable", true},
                                     {"place", {{"coordinates", {place.longitude, place.latitude}}}}};
  return QString::fromStdString(model.dump());
}

const QString& PublishWizard::districtRequired() {
  static const QString text = QStringLiteral("لطفا محله فایل را انتخاب کنید.");
  return text;
}

const QString& PublishWizard::publishFailed() {
  static const QString text = QStringLiteral("متاسفانه انتشار آگهی با مشکل مواجه شد.");
  return text;
}

const QString& PublishWizard::editFailed() {
  static const QString text = QStringLiteral("متاسفانه به\u200cروزرسانی آگهی با مشکل مواجه شد.");
  return text;
}

// Filters by tab: 0 pictures, 1 videos, 2 audio, anything else documents. The last also collects
// files that none of the tests recognise, so an unknown type still has a tab. The order of the
// list is kept.
QStringList PublishWizard::mediaByIndex(const QStringList& media, int tab) {
  QStringList kept;
  for (const QString& m : media) {
    const bool image = FileUtil::isImage(m), video = FileUtil::isVideo(m), audio = FileUtil::isAudio(m);
    const bool take = tab == 0   ? image
                      : tab == 1 ? video
                      : tab == 2 ? audio
                                 : (FileUtil::isDocument(m) || !(image || video || audio));
    if (take) kept << m;
  }
  return kept;
}

// Stores the inputs only; nothing is loaded before show(). The repository is held by address and
// must outlive the wizard and its requests.
PublishWizard::PublishWizard(repository::ApplicationRepository& repository, Kind kind,
                             std::optional<localdb::FileModel> file, std::optional<localdb::UserModel> user)
    : state_(std::make_shared<State>()) {
  state_->kind = kind;
  state_->repository = &repository;
  state_->file = std::move(file);
  state_->user = std::move(user);
}

QPointer<ModalRoute> PublishWizard::show(QWidget* context) const {
  const StatePtr state = state_;
  // The editor takes the manager's city at every opening, the wizard only when it has none.
  if (state->kind == Kind::edit || !state->city) {
    // Cleared first, so a user without a manager's city leaves it empty and the first step asks
    // for one.
    state->city.reset();
    if (state->user)
      if (const auto city = state->user->manager().city.target()) state->city = *city;
  }
  DialogInfo info;
  info.width = 550;
  info.hasHeader = false;
  info.hasDivider = false;
  info.hasCloseButton = false;
  info.builder = [state](QWidget* parent, const std::function<void()>& rebuild) -> QWidget* {
    // Renewed at each build, so redraw() calls the function that goes with the dialog on screen.
    state->rebuild = rebuild;
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("publishWizardBody"));
    // The extra 50 makes room for the error line and its spacing, so the step above keeps its
    // height.
    body->setFixedHeight(state->errorShown ? 600 : 550);
    // Owned by the body, so the filter goes away together with the widgets it watches.
    auto* clicks = new StepClicks(state, body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header(state, body));
    column->addWidget(new frame::GradientRule(body));
    if (state->loaded) {
      column->addSpacing(10);
      QWidget* step = stepPage(state);
      step->setParent(body);
      // Reaches the widgets at any depth of the step. The prefix has to agree with the names
      // mediaPage() makes from tabName, or the tabs stop reacting.
      for (QWidget* w : step->findChildren<QWidget*>())
        if (w->objectName() == QLatin1String(PublishWizard::copyName) ||
            w->objectName().startsWith(QLatin1String("wizardTab")))
          w->installEventFilter(clicks);
      column->addWidget(step, 1);
      column->addSpacing(10);
      // The second part covers a return to the description step during a request: paging has
      // cleared `sending`, yet the answer is still to come.
      const bool busy = state->sending || (state->currentPage == 3 && state->requestInFlight);
      FButton* button = wideButton(mainButtonText(*state, busy), PublishWizard::mainButtonName);
      button->setEnabled(!busy);
      button->setTapAction([state] {
        // Reads the flag at the moment of the tap, since the button's enabled state dates from the
        // last build.
        if (state->sending) return;
        buttonClick(state);
      });
      column->addWidget(button);
      column->addSpacing(10);
    } else {
      column->addStretch(1);
      QWidget* spinner = state->kind == Kind::edit
                             ? static_cast<QWidget*>(new CircularLoading(IndicatorSize::big, {}, 3, body))
                             : static_cast<QWidget*>(new CircularLoading(IndicatorSize::normal, FColors::cardTitle, 3, body));
      spinner->setObjectName(QLatin1String(PublishWizard::loadingName));
      if (state->kind == Kind::publish) spinner->setFixedSize(30, 30);
      column->addWidget(spinner, 0, Qt::AlignCenter);
      column->addStretch(1);
    }
    if (state->errorShown) {
      column->addSpacing(15);
      QLabel* error = textLabel(state->errorText, 20, wizardErrorRed(), body);
      error->setObjectName(QLatin1String(PublishWizard::errorName));
      error->setAlignment(Qt::AlignCenter);
      column->addWidget(error);
      column->addSpacing(15);
    }
    return body;
  };
  QPointer<ModalRoute> route = BaseDialog(info).show(context);
  state->route = route;
  // Listening to the route's closing catches every way out of the publishing wizard. The handler
  // reports only after a successful publishing, and `completed` keeps it to one report even if the
  // same State is opened again.
  if (route && state->kind == Kind::publish)
    QObject::connect(route.data(), &ModalRoute::closed, QCoreApplication::instance(), [state] {
      if (!state->published || state->completed) return;
      state->completed = true;
      if (state->onComplete) state->onComplete();
    });
  // Started after the route is stored, as the answer's redraw needs it. A wizard that is already
  // loaded opens with what its State holds.
  if (!state->loaded && !state->initStarted) init(state);
  return route;
}

SendToChannelDialog::SendToChannelDialog(repository::ApplicationRepository& repository,
                                         std::optional<localdb::FileModel> file, std::function<void()> onComplete,
                                         std::optional<localdb::UserModel> user)
    : PublishWizard(repository, Kind::publish, std::move(file), std::move(user)) {
  // The base constructor has created the State by now. The callback runs after the wizard closes,
  // and only if the file was published.
  state_->onComplete = std::move(onComplete);
}

PublicInfoDialog::PublicInfoDialog(repository::ApplicationRepository& repository,
                                   std::optional<localdb::FileModel> file, std::optional<localdb::UserModel> user,
                                   std::function<void()> onClose, std::function<void()> onDone)
    : PublishWizard(repository, Kind::edit, std::move(file), std::move(user)) {
  // `onClose` is for stepping back from the first page, `onDone` for leaving the last one. Both
  // run after the editor's route has been told to close, and either may be empty.
  state_->onClose = std::move(onClose);
  state_->onDone = std::move(onDone);
}

}  // namespace app
