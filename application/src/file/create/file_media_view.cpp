/*
 * Shows the media of the edited file as one grid per kind and uploads, one after another, the
 * items that have no address yet. applyState takes the list and cover from the bloc's state,
 * refresh matches the tiles to that list, and layoutGrids places them by hand. The upload pass
 * needs a tile's controller, so refresh has to run before it. Results are written into the shared
 * MediaModel items, while cover changes and the end of loading go back to the bloc as events.
 * Tiles and given-up items are keyed by the item's address in memory, so both must be cleared when
 * an item is removed.
 */
#include "app/file/create/file_media_view.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>

#include "app/common/dialog/bottom_sheets.h"
#include "app/common/util/file_util.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/simple_menu_widget.h"
#include "app/common/widget/upload_image_view.h"
#include "app/file/create/file_bloc.h"

namespace app {

// Milliseconds before the second attempt of an upload; uploadWithRetries doubles it after each
// wait.
int FileMediaView::retryDelayMs = 1000;

namespace {

constexpr int kColumns = 4;
constexpr int kRowGap = 5;
constexpr int kColumnGap = 10;
constexpr int kNameLine = 32;

// Slot of a kind in _kinds. Whatever is not an image, video or audio shares slot 3 with the
// documents.
int indexOf(MediaType kind) {
  switch (kind) {
    case MediaType::image: return 0;
    case MediaType::video: return 1;
    case MediaType::audio: return 2;
    default: return 3;
  }
}

// Kinds with a text line under the tile. The same test decides whether an item's name is kept
// after its upload, so pictures and videos keep theirs untouched.
bool hasName(MediaType kind) { return kind == MediaType::audio || kind == MediaType::document; }

QString trimmed(const std::optional<QString>& value) { return value ? value->trimmed() : QString(); }

// A kind's title: its icon and text over a line that fades at both ends.
class SectionTitle : public QLabel {
 public:
  SectionTitle(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFont(appFont(20));
    setStyleSheet(QStringLiteral("color: %1;").arg(FColors::primaryTextColor.name()));
    // Leaves room under the text for the line that paintEvent draws 4 above the bottom edge.
    setFixedHeight(44);
  }

 protected:
  // The line is at most 340 wide and centred: in a title 500 wide it starts at x = 80, in one 300
  // wide it spans the full width.
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    QPainter p(this);
    const qreal w = std::min<qreal>(340, width());
    const qreal x = (width() - w) / 2;
    QLinearGradient fade(x, 0, x + w, 0);
    QColor edge = FColors::primaryTextColor;
    edge.setAlpha(0);
    fade.setColorAt(0, edge);
    fade.setColorAt(0.5, FColors::primaryTextColor);
    fade.setColorAt(1, edge);
    p.fillRect(QRectF(x, height() - 4, w, 2), fade);
  }
};

// The small menu at the tap point: rows of an icon and a text, 48 high.
class MediaMenu : public QWidget {
 public:
  MediaMenu(QWidget* parent, const QList<std::pair<MenuModel, std::function<void()>>>& rows)
      : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("fileMediaMenu"));
    // Nothing holds on to the menu after show(), so closing it, also by a click outside, has to
    // free it.
    setAttribute(Qt::WA_DeleteOnClose);
    setLayoutDirection(Qt::RightToLeft);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    for (const auto& [model, action] : rows) {
      auto* row = new SimpleMenuWidget(model, this);
      row->setObjectName(QStringLiteral("fileMediaMenu_") + model.value.value_or(QString()));
      row->setFixedHeight(48);
      row->setMinimumWidth(160);
      QPointer<MediaMenu> self = this;
      auto run = action;
      // The menu closes first, so that a sheet opened by the action does not meet an open popup.
      // Deletion on close is left to the event loop, so the row and its captured action still
      // exist when run is called.
      row->setTapAction([self, run] {
        if (self) self->close();
        if (run) run();
      });
      column->addWidget(row);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(FColors::splitterLine, 1));
    p.setBrush(FColors::primaryBackground);
    // The half-pixel inset keeps the 1 wide border, which is centred on its path, inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  }
};

MenuModel menuRow(const QString& title, const QString& key, const QString& icon) {
  MenuModel model(title, std::nullopt, key);
  model.icon = icon;
  return model;
}

}  // namespace

// Titles and grids are made once and stay hidden until layoutGrids counts items for them. The
// grids get no layout of their own: their tiles are positioned by layoutGrids.
FileMediaView::FileMediaView(FileBloc& bloc, QWidget* parent) : FileSectionCard(bloc, FileSectionKind::media, parent) {
  setObjectName(QStringLiteral("fileMedia"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(6);
  for (MediaType kind : kinds) {
    Kind& k = kindOf(kind);
    k.title = new SectionTitle(titleOf(kind), this);
    k.grid = new QWidget(this);
    k.grid->setObjectName(QStringLiteral("fileMediaGrid_%1").arg(name(kind)));
    column->addWidget(k.title);
    column->addWidget(k.grid);
    k.title->hide();
    k.grid->hide();
  }
  hide();
}

FileMediaView::~FileMediaView() {
  // An upload still running reports no failure once its item is gone with the page.
  if (_media)
    for (const auto& item : *_media)
      if (item && item->uploading) item->canceled = true;
}

QString FileMediaView::titleOf(MediaType kind) {
  switch (kind) {
    case MediaType::image: return QStringLiteral("تصاویر");
    case MediaType::video: return QStringLiteral("ویدئوها");
    case MediaType::audio: return QStringLiteral("صداها");
    default: return QStringLiteral("اسناد");
  }
}

// Rows are rounded up. With 5 items, a screen of 400 and a margin of 20, q is 90 and there are 2
// rows: 180 for pictures, 2 * (90 + 32) = 244 for audio. No items give 0.
int FileMediaView::gridHeight(MediaType kind, int count, int screenWidth, int margin) {
  const int q = (screenWidth - 2 * margin) / kColumns;
  const int rows = (count + kColumns - 1) / kColumns;
  return rows * (hasName(kind) ? q + kNameLine : q);
}

FileMediaView::Kind& FileMediaView::kindOf(MediaType type) { return _kinds[std::size_t(indexOf(type))]; }
const FileMediaView::Kind& FileMediaView::kindOf(MediaType type) const { return _kinds[std::size_t(indexOf(type))]; }

const std::vector<std::shared_ptr<MediaModel>>& FileMediaView::items(MediaType kind) const {
  return kindOf(kind).items;
}

// Null when the item has no tile. It uses find because operator[] would insert an empty Tile for
// an unknown item.
UploadImageView* FileMediaView::tileOf(const MediaModel* item) const {
  const auto it = _tiles.find(item);
  return it == _tiles.end() ? nullptr : it->second.view;
}

QWidget* FileMediaView::grid(MediaType kind) const { return kindOf(kind).grid; }

QString FileMediaView::nameUnder(const MediaModel* item) const {
  const auto it = _tiles.find(item);
  return it == _tiles.end() || !it->second.name ? QString() : it->second.name->text();
}

// The item's own name comes first, then the file name in its server address, and the local path
// only while there is no address.
std::optional<QString> FileMediaView::displayName(const MediaModel& item) {
  if (!trimmed(item.name).isEmpty()) return trimmed(item.name);
  const QString source = item.url ? *item.url : item.localUrl.value_or(QString());
  const QString last = FileUtil::getFileName(source);
  if (!last.isEmpty()) return last;
  return std::nullopt;
}

// Unlike displayName, this leaves the server address out. Once url is set, displayName would
// prefer its file name; storing this value in item->name keeps the label the user saw when picking
// the file.
std::optional<QString> FileMediaView::preservedName(const MediaModel& item) {
  if (!trimmed(item.name).isEmpty()) return trimmed(item.name);
  const QString last = FileUtil::getFileName(item.localUrl.value_or(QString())).trimmed();
  if (!last.isEmpty()) return last;
  return std::nullopt;
}

// An item is pending while it uploads, or while it has no address and has not been given up.
// Given-up items do not count, so one failed upload cannot hold the editor in loading for good.
bool FileMediaView::hasPending(const MediaList& media) const {
  return std::any_of(media.begin(), media.end(), [&](const std::shared_ptr<MediaModel>& item) {
    return item && (item->uploading || (!item->url && !gaveUp(item.get())));
  });
}

// Counts every item without an address, including those still waiting or uploading. It equals the
// number of given-up items only once hasPending is false.
int FileMediaView::failedCount(const MediaList& media) {
  return int(std::count_if(media.begin(), media.end(),
                           [](const std::shared_ptr<MediaModel>& item) { return item && !item->url; }));
}

void FileMediaView::applyState(const FileState& state, int margin, int screenWidth) {
  _media = state.media;
  _cover = state.fileModel ? state.fileModel->file()->cover : std::nullopt;
  _margin = margin;
  _screenWidth = screenWidth;
  refresh();
  // Calling this on every state change is harmless: a pass already running makes the new one
  // return at once.
  startUploading().detach();
}

// Finds the owning pointer by identity. Null means the item has left the list, which callers also
// use as the test for a removed item.
std::shared_ptr<MediaModel> FileMediaView::shared(const MediaModel* item) const {
  if (!_media) return nullptr;
  for (const auto& m : *_media)
    if (m.get() == item) return m;
  return nullptr;
}

FileMediaView::Tile& FileMediaView::tileFor(const std::shared_ptr<MediaModel>& item) {
  // The first access inserts an empty Tile; a null view is what marks it as new.
  Tile& tile = _tiles[item.get()];
  if (tile.view) return tile;
  tile.controller = new UploadController(this);
  UploadImageView::Options options;
  QPointer<FileMediaView> self = this;
  // The callbacks hold the item weakly and the view through a QPointer, since a tile waiting for
  // deletion can outlive its item's place in the list, and the item can outlive the view.
  std::weak_ptr<MediaModel> weak = item;
  options.onRemove = [self, weak] {
    if (const auto m = weak.lock(); m && self) self->remove(m);
  };
  options.onRetry = [self, weak] {
    if (!self) return;
    // Makes the item pending again; left in _gaveUp, it would be skipped by the pass and would not
    // hold back the end of loading.
    if (const auto m = weak.lock()) self->_gaveUp.erase(m.get());
    self->_bloc.add(FileLoadingEvent{true});
  };
  options.onUploaded = [self, weak](const std::optional<QString>& address) {
    if (const auto m = weak.lock(); m && self) self->retried(m, address);
  };
  options.onTap = [self, weak](const QPoint& at) {
    if (const auto m = weak.lock(); m && self) self->tapTile(m.get(), at);
  };
  options.shape = ImageShape::rectangle;
  options.uploadType = 2;
  options.repository = &_bloc.repository();
  const MediaType kind = item->type;
  tile.view = new UploadImageView(item, tile.controller, options, kindOf(kind).grid);
  if (hasName(kind)) {
    tile.name = new QLabel(kindOf(kind).grid);
    tile.name->setObjectName(QStringLiteral("fileMediaName"));
    tile.name->setAlignment(Qt::AlignCenter);
    tile.name->setFont(appFont(16));
    tile.name->setStyleSheet(QStringLiteral("color: %1;").arg(FColors::primaryTextColor.name()));
  }
  return tile;
}

void FileMediaView::dropTile(const MediaModel* item) {
  const auto it = _tiles.find(item);
  if (it == _tiles.end()) return;
  // The controller may still be awaited by the pass: it goes with the view.
  if (it->second.view) {
    // Removal can start from this tile's own onRemove callback, so deleting it here would destroy
    // an object still in use. It is hidden at once because the deferred deletion comes later.
    it->second.view->hide();
    it->second.view->deleteLater();
  }
  if (it->second.name) it->second.name->deleteLater();
  _tiles.erase(it);
}

// Rebuilds the per-kind lists from _media, drops the tiles whose item is gone, then creates or
// updates the rest. It may be run at any time, and existing tiles keep their view and controller.
void FileMediaView::refresh() {
  for (Kind& k : _kinds) k.items.clear();
  std::set<const MediaModel*> present;
  if (_media)
    for (const auto& item : *_media) {
      if (!item) continue;
      kindOf(item->type).items.push_back(item);
      present.insert(item.get());
    }
  // Collected first, because dropTile erases from _tiles and would invalidate the iterator of a
  // loop over it.
  std::vector<const MediaModel*> gone;
  for (const auto& [item, tile] : _tiles)
    if (!present.count(item)) gone.push_back(item);
  for (const MediaModel* item : gone) dropTile(item);
  for (MediaType kind : kinds)
    for (const auto& item : kindOf(kind).items) {
      Tile& tile = tileFor(item);
      // Only pictures carry the cover mark, and only the one that is the file's cover.
      const bool cover = kind == MediaType::image && item->url && _cover && item->url->toStdString() == *_cover;
      // Refresh runs after every upload and removal, so a tile is rebuilt only when its cover mark
      // really changes.
      if (tile.view->options().isCover != cover) {
        UploadImageView::Options options = tile.view->options();
        options.isCover = cover;
        tile.view->rebuild(item, tile.controller, options);
      }
      if (tile.name) {
        const auto shown = displayName(*item);
        tile.name->setText(shown.value_or(QString()));
        tile.name->setVisible(shown.has_value());
      }
      tile.view->show();
    }
  setVisible(_media && !_media->empty());
  layoutGrids();
}

// Tile width comes from the card's own width, tile height is capped by the screen-based q. With a
// screen of 400, a margin of 20 and a card 360 wide, q is 90 and side is (360 - 30) / 4 = 82, so
// tiles are 82 by 82. The lower bounds keep sizes positive while the card has hardly any width.
void FileMediaView::layoutGrids() {
  const int screen = _screenWidth > 0 ? _screenWidth : width();
  const int q = std::max(1, (screen - 2 * _margin) / kColumns);
  const int inner = std::max(kColumns, width());
  const int side = std::max(1, (inner - (kColumns - 1) * kColumnGap) / kColumns);
  for (MediaType kind : kinds) {
    Kind& k = kindOf(kind);
    const int count = int(k.items.size());
    k.title->setVisible(count > 0);
    k.grid->setVisible(count > 0);
    k.grid->setFixedHeight(gridHeight(kind, count, screen, _margin));
    const int rowHeight = std::min(side, q) + (hasName(kind) ? kNameLine : 0);
    for (int i = 0; i < count; ++i) {
      // Relies on refresh having made a tile for every listed item. A missing one would be
      // inserted here with a null view and crash below, so the lists and _tiles must change
      // together.
      const Tile& tile = _tiles[k.items[std::size_t(i)].get()];
      const int column = i % kColumns;
      // Right to left: the first tile at the right.
      const int x = inner - (column + 1) * side - column * kColumnGap;
      const int y = (i / kColumns) * (rowHeight + kRowGap);
      const int tileSide = std::min(side, q);
      tile.view->setGeometry(x, y, side, tileSide);
      // The label starts 6 under the tile and is 24 high, which stays within the 32 of kNameLine.
      if (tile.name) tile.name->setGeometry(x, y + tileSide + 6, side, kNameLine - 8);
    }
  }
}

void FileMediaView::resizeEvent(QResizeEvent* event) {
  FileSectionCard::resizeEvent(event);
  layoutGrids();
}

// One pass runs at a time, guarded by _running. The state is read anew on each turn, because items
// can be added or removed while an upload is awaited.
OwnedTask<> FileMediaView::startUploading() {
  if (_running) co_return;
  _running = true;
  // Calls arriving during this wait return on _running, yet their items are still taken up, as the
  // list is read only afterwards.
  co_await QCoro::sleepFor(std::chrono::milliseconds(200));
  for (;;) {
    const FileState& state = _bloc.state();
    if (!state.loading) break;
    // Owning, so the item survives the await even if it is removed from the list meanwhile.
    std::shared_ptr<MediaModel> next;
    for (const auto& item : *state.media)
      if (item && !item->url && !item->uploading && !gaveUp(item.get())) {
        next = item;
        break;
      }
    if (!next) break;
    // Picked but not yet laid out: the next refresh starts the pass again.
    const auto& list = kindOf(next->type).items;
    if (std::find(list.begin(), list.end(), next) == list.end() || !tileOf(next.get())) break;
    const std::optional<QString> preserved = preservedName(*next);
    const std::optional<QString> address = co_await uploadWithRetries(next);
    if (address) {
      next->url = address;
      if (hasName(next->type) && preserved) next->name = preserved;
    } else if (!next->canceled) {
      // Without this mark the loop would pick the same failed item again and again. A canceled
      // item needs none, since remove has taken it off the list.
      _gaveUp.insert(next.get());
    }
    // Must come before the check below: an item still marked as uploading counts as pending, and
    // loading would not be ended.
    next->uploading = false;
    if (!hasPending(*_bloc.state().media)) _bloc.add(FileLoadingEvent{false});
    refresh();
  }
  // The loop is left only by break, so the flag is cleared here; a return inside it would block
  // every later pass.
  _running = false;
  // Nothing left to send (everything given up or removed): saving is possible again.
  if (_bloc.state().loading && !hasPending(*_bloc.state().media)) _bloc.add(FileLoadingEvent{false});
}

// Tries up to four times, waiting 1000, 2000 and 4000 ms in between with the default delay. The
// item is taken by value so that the coroutine owns it across its suspensions.
OwnedTask<std::optional<QString>> FileMediaView::uploadWithRetries(std::shared_ptr<MediaModel> item) {
  int delay = retryDelayMs;
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt > 0) {
      co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
      delay *= 2;
      // Removed meanwhile, the page closed, or the editor stopped loading.
      if (item->canceled || !shared(item.get()) || !_bloc.state().loading) co_return std::nullopt;
    }
    // Looked up on every attempt, as a refresh during the wait may have dropped the tile.
    UploadImageView* tile = tileOf(item.get());
    if (!tile || !tile->controller()) co_return std::nullopt;
    const std::optional<QString> address = co_await tile->controller()->upload();
    // Checked before the address, so that a late success for a removed item is discarded.
    if (item->canceled) co_return std::nullopt;
    if (address) co_return address;
  }
  co_return std::nullopt;
}

// Takes the outcome reported by the tile itself. An empty address is a failure: the item goes back
// to _gaveUp, from which onRetry had taken it, and no longer counts as pending.
void FileMediaView::retried(const std::shared_ptr<MediaModel>& item, const std::optional<QString>& address) {
  const std::optional<QString> preserved = preservedName(*item);
  item->url = address;
  if (hasName(item->type) && preserved) item->name = preserved;
  if (!address && !item->canceled) _gaveUp.insert(item.get());
  if (_media && !hasPending(*_media)) _bloc.add(FileLoadingEvent{false});
  refresh();
}

// Pictures and videos react only once they have a server address, documents also with just a local
// path. Audio opens directly, preferring the local copy, and gets no menu.
void FileMediaView::tapTile(const MediaModel* raw, const QPoint& at) {
  const std::shared_ptr<MediaModel> item = shared(raw);
  if (!item) return;
  const bool hasUrl = item->url && !item->url->isEmpty();
  const bool hasAny = hasUrl || !trimmed(item->localUrl).isEmpty();
  switch (item->type) {
    case MediaType::image:
      // The cover is not offered to itself.
      if (hasUrl) showMenu(item, at, !(item->url && _cover && item->url->toStdString() == *_cover));
      break;
    case MediaType::video:
      if (hasUrl) showMenu(item, at, false);
      break;
    case MediaType::document:
      if (hasAny) showMenu(item, at, false);
      break;
    case MediaType::audio:
      if (hasAny) FileUtil::openAudio(!trimmed(item->localUrl).isEmpty() ? trimmed(item->localUrl) : trimmed(item->url));
      break;
  }
}

// The menu can stay open while the list changes, so both actions look the item up again when run.
// Without withCover the cover function stays empty, and showItemMenu then leaves out its row.
void FileMediaView::showMenu(const std::shared_ptr<MediaModel>& item, const QPoint& at, bool withCover) {
  QPointer<FileMediaView> self = this;
  std::weak_ptr<MediaModel> weak = item;
  std::function<void()> cover;
  if (withCover)
    cover = [self, weak] {
      const auto m = weak.lock();
      if (self && m && m->url) self->_bloc.add(FileChangeCoverEvent{m->url->toStdString()});
    };
  showItemMenu(this, at, item->type == MediaType::image, std::move(cover), [self, weak] {
    const auto m = weak.lock();
    if (self && m) self->remove(m);
  });
}

// Uses only its arguments. The cover action runs at once, removal only after the confirmation
// sheet; the parent is checked at both the tap and the confirmation, as it may be destroyed in
// between. The image flag changes nothing but the sheet's title.
void FileMediaView::showItemMenu(QWidget* parent, const QPoint& at, bool image, std::function<void()> cover,
                                 std::function<void()> remove) {
  QPointer<QWidget> owner = parent;
  QList<std::pair<MenuModel, std::function<void()>>> rows;
  if (cover) rows.append({menuRow(QStringLiteral("کاور"), QStringLiteral("cover"), QStringLiteral("image")), cover});
  rows.append({menuRow(QStringLiteral("حذف"), QStringLiteral("remove"), QStringLiteral("delete")), [owner, image, remove] {
                 if (!owner) return;
                 ConfirmBottomSheet sheet;
                 sheet.title = image ? QStringLiteral("حذف تصویر") : QStringLiteral("حذف فایل");
                 sheet.message = QStringLiteral("آیا مطمئن هستید میخواهید حذف کنید؟");
                 sheet.confirmText = QStringLiteral("حذف");
                 sheet.cancelText = QStringLiteral("منصـــرف شدم");
                 sheet.onConfirm = [owner, remove] {
                   if (owner && remove) remove();
                 };
                 sheet.show(owner);
               }});
  auto* menu = new MediaMenu(parent, rows);
  menu->adjustSize();
  // The popup is a window of its own, so the point has to be in screen coordinates.
  menu->move(at);
  menu->show();
}

// The caller must pass a pointer of its own, not a reference into _media: the erase shifts the
// elements, and item is still read after it. A second call for the same item does nothing.
void FileMediaView::remove(const std::shared_ptr<MediaModel>& item) {
  if (!_media || !shared(item.get())) return;
  if (item->uploading) item->canceled = true;
  if (item->type == MediaType::image && item->url && _cover && item->url->toStdString() == *_cover) {
    // The new cover is chosen while the item is still in the list, so this has to precede the
    // erase.
    _bloc.add(FileChangeCoverEvent{coverAfterRemoving(*_media, item)});
  }
  _media->erase(std::remove(_media->begin(), _media->end(), item), _media->end());
  // A later item could be allocated at the same address and would then wrongly be taken as given
  // up.
  _gaveUp.erase(item.get());
  refresh();
  const bool empty = _media->empty();
  if (hasPending(*_media)) {
    if (empty) _bloc.add(FileRebuildEvent{});
    // Other items still wait, so a pass is started in case none is running.
    startUploading().detach();
  } else {
    _bloc.add(FileLoadingEvent{false});
    if (empty) _bloc.add(FileRebuildEvent{});
  }
}

}  // namespace app
