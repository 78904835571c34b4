/*
 * Shows media thumbnails and, on a click, a viewer laid over the host widget that pages through
 * the same list of addresses. A thumbnail hands its list, index and names to the page's open().
 * The page builds an item widget by file type: a zoomable picture, a player or a document card.
 * Paging animates a fractional position, and showItems() creates, places and drops items from that
 * number alone. Players stream while a copy downloads into a cache folder; saving and sharing read
 * from the same cache paths.
 */
#include "app/media/media_full_screen_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEasingCurve>
#include <QFile>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QLabel>
#include <QHash>
#include <QPromise>
#include <QUrl>
#include <QWheelEvent>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include "app/navigation/router.h"
#include "app/common/chat/chat_note_actions.h"
#include "app/common/util/file_util.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/circular_loading.h"
#include "app/common/widget/f_network_image.h"
#include "app/common/widget/network_image_cache.h"
#include "app/common/widget/upload_image_view.h"
#include "platform/deployment.h"
#include "platform/mpv_player.h"
#include "platform/mpv_video_widget.h"
#include "repository/download_repository.h"

Q_LOGGING_CATEGORY(lcMedia, "folvan.media")

namespace app {

namespace {

constexpr int thumbnailHeight = 130;
// The band along a cover's bottom, as high as the editor's.
constexpr int kCoverBand = 30;

bool isWebAddress(const QString& url) {
  return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Shared by the player and by fetched documents, so cacheOf() and VideoPreview::cachePath() must
// keep building their paths from it.
QString videoCacheDir() { return FileUtil::temporaryDir() + QStringLiteral("/cachevideo"); }

// Whatever is neither a picture nor played is shown as a document.
bool isDocumentItem(const QString& url) {
  return !FileUtil::isImage(url) && !FileUtil::isVideo(url) && !FileUtil::isAudio(url);
}

// A white icon that is a button.
class IconButton : public QAbstractButton {
 public:
  IconButton(const QString& icon, int size, QWidget* parent) : QAbstractButton(parent), _icon(icon) {
    setFixedSize(size, size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }
  // Lets the player's bar swap one button between play and pause as the player reports its state.
  void setIconName(const QString& icon) {
    _icon = icon;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    FIcons::paint(p, QRectF(rect()), _icon, Qt::white);
  }

 private:
  QString _icon;
};

// What a document's type is read from: the name it was chosen under when that has an extension
// (an upload's address may have none), else its address.
QString typedBy(const QString& url, const QString& name) {
  // An extension of one character or less does not count, and an empty name falls back to the
  // address as well.
  return FileUtil::getFileExtension(name).size() > 1 ? name : url;
}

// A document inside the viewer: its badge and type, large, and its name, on black. Its
// accessible name is the two lines.
class DocumentView : public QWidget {
 public:
  DocumentView(const QString& url, const QString& name, QWidget* parent)
      : QWidget(parent), _typed(typedBy(url, name)), _name(name.isEmpty() ? FileUtil::getFileName(url) : name) {
    setAccessibleName(FileUtil::getDocumentLabel(_typed) + QLatin1Char('\n') + _name);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // On black a type without a colour of its own is light grey: the text grey of a day page
    // vanished there.
    const QColor mark = FileUtil::getDocumentColor(_typed);
    // The three parts are stacked around the centre: the badge spans 90 above to 30 below it, the
    // type 40 to 70 below, the name 75 to 99 below.
    FIcons::paint(p, QRectF(c.x() - 60, c.y() - 90, 120, 120), FileUtil::getDocumentIcon(_typed),
                  mark == FColors::secondaryTextColor ? FColors::dark9 : mark);
    p.setPen(Qt::white);
    p.setFont(appFont(18, QFont::Bold));
    p.drawText(QRectF(0, c.y() + 40, width(), 30), Qt::AlignCenter, FileUtil::getDocumentLabel(_typed));
    p.setFont(appFont(14));
    p.drawText(QRectF(20, c.y() + 75, width() - 40, 24), Qt::AlignCenter,
               p.fontMetrics().elidedText(_name, Qt::ElideMiddle, width() - 40));
  }

 private:
  QString _typed;
  QString _name;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// ImagePreview

ImagePreview::ImagePreview(QStringList urls, int index, QWidget* parent)
    : QWidget(parent), _urls(std::move(urls)), _index(qBound(0, index, qMax(0, int(_urls.size()) - 1))) {
  // The index was clamped into the list, so 7 in a list of three becomes 2. An empty list gives 0,
  // which is not a valid index, so the methods here test for an empty list before they call url().
  setFixedHeight(thumbnailHeight);
  setMinimumWidth(60);
  setCursor(Qt::PointingHandCursor);
  // Only a picture gets a child widget. For the other kinds _picture stays null and paintEvent()
  // draws the thumbnail itself.
  if (!_urls.isEmpty() && FileUtil::isImage(url())) {
    FNetworkImage::Options o;
    o.url = url();
    o.fit = ImageFit::cover;
    o.filterQuality = FilterQuality::medium;
    o.placeholderIcon = QStringLiteral("image-album");
    o.iconSize = 80;
    o.iconColor = FColors::secondaryInputBg;
    o.borderRadius = 5;
    o.height = thumbnailHeight;
    _picture = new FNetworkImage(o, this);
    // The options fix only a height. The width is left open both ways so that resizeEvent() can
    // stretch the picture to whatever the layout gives the thumbnail.
    _picture->setMaximumWidth(QWIDGETSIZE_MAX);
    _picture->setMinimumWidth(0);
    // Clicks must pass through to this widget, whose release handler opens the viewer.
    _picture->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
}

// The string paintEvent() chooses its drawing by. An empty list counts as a document, which lets
// the painting go on without an address.
QString ImagePreview::kind() const {
  if (_urls.isEmpty()) return QStringLiteral("document");
  if (FileUtil::isImage(url())) return QStringLiteral("picture");
  if (FileUtil::isVideo(url())) return QStringLiteral("video");
  if (FileUtil::isAudio(url())) return QStringLiteral("sound");
  return QStringLiteral("document");
}

void ImagePreview::setCover(bool cover) {
  if (cover == isCover()) return;
  if (!cover) {
    delete _coverMark;
    // Cleared because resizeEvent() tests the pointer and would otherwise move a deleted label.
    _coverMark = nullptr;
    return;
  }
  // A label over the picture, as the editor's tile writes it: the same words, white on a dark band.
  _coverMark = new QLabel(UploadImageView::coverText(), this);
  _coverMark->setObjectName(QStringLiteral("detailsCoverMark"));
  _coverMark->setAlignment(Qt::AlignCenter);
  _coverMark->setFont(appFont(16));
  _coverMark->setAttribute(Qt::WA_TransparentForMouseEvents);
  _coverMark->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 178);"
                                           " border-bottom-left-radius: 5px; border-bottom-right-radius: 5px; }"));
  // Placed here because adding the label does not resize the thumbnail, so no resizeEvent() need
  // follow. At a height of 130 the band starts at y = 100.
  _coverMark->setGeometry(0, height() - kCoverBand, width(), kCoverBand);
  _coverMark->show();
}

void ImagePreview::resizeEvent(QResizeEvent*) {
  if (_picture) _picture->setGeometry(rect());
  if (_coverMark) _coverMark->setGeometry(0, height() - kCoverBand, width(), kCoverBand);
}

void ImagePreview::paintEvent(QPaintEvent*) {
  if (_picture) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  const QString k = kind();
  p.setPen(Qt::NoPen);
  p.setBrush(k == QLatin1String("video") ? QColor(Qt::black) : FColors::secondaryBackground);
  p.drawRoundedRect(box, 5, 5);
  const QPointF c = box.center();
  if (k == QLatin1String("video")) {
    FIcons::paint(p, QRectF(c.x() - 22.5, c.y() - 22.5, 45, 45), QStringLiteral("play-circle-outline"), Qt::white);
  } else if (k == QLatin1String("sound")) {
    FIcons::paint(p, QRectF(c.x() - 23, c.y() - 23, 46, 46), QStringLiteral("music-note-outline"), FColors::accent);
  } else {
    // value() yields an empty name when the names list is shorter than the addresses, and
    // typedBy() then reads the type from the address.
    const QString address = _urls.isEmpty() ? QString() : typedBy(url(), _names.value(_index));
    const QFont font = appFont(18, QFont::Bold);
    const qreal textHeight = QFontMetricsF(font).height();
    // Icon, gap and text are centred as one block. With text 24 high the block is 46 + 10 + 24 =
    // 80, so in a box 130 high the icon starts at 25 and the text at 25 + 56 = 81.
    const qreal top = c.y() - (46 + 10 + textHeight) / 2;
    FIcons::paint(p, QRectF(c.x() - 23, top, 46, 46), FileUtil::getDocumentIcon(address),
                  FileUtil::getDocumentColor(address));
    p.setFont(font);
    p.setPen(FColors::secondaryTextColor);
    p.drawText(QRectF(12, top + 56, box.width() - 24, textHeight), Qt::AlignCenter, typeLabel());
  }
}

QString ImagePreview::typeLabel() const {
  return FileUtil::getDocumentLabel(_urls.isEmpty() ? QString() : typedBy(url(), _names.value(_index)));
}

void ImagePreview::contextMenuEvent(QContextMenuEvent* event) {
  // An ignored event goes on to the parent widget, which may have a menu of its own.
  if (!_contextAction || _urls.isEmpty()) {
    event->ignore();
    return;
  }
  const auto action = _contextAction;  // it may rebuild the row holding this thumbnail
  action(event->globalPos());
}

void ImagePreview::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the thumbnail does nothing, so a press can be taken back by dragging off
  // before letting go.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || _urls.isEmpty()) return;
  // A sound clicked here is handed to openAudio() instead of the viewer. Inside the viewer a sound
  // reached by paging is played by VideoPreview.
  if (FileUtil::isAudio(url())) {
    FileUtil::openAudio(url());
    return;
  }
  // The whole list goes along, not just this address, so that the viewer can page to the
  // neighbours. The result is null when open() finds no host.
  _opened = MediaFullScreenPage::open(this, _urls, _index, _names);
}

// ---------------------------------------------------------------------------------------------
// ZoomableImage

ZoomableImage::ZoomableImage(const QString& url, std::function<void(bool)> onSinglePointer, QWidget* parent)
    : QWidget(parent), _onSinglePointer(std::move(onSinglePointer)) {
  // The picture is laid out by apply() alone: zooming and panning change the child's geometry, and
  // this widget clips what falls outside it.
  FNetworkImage::Options o;
  o.url = url;
  o.fit = ImageFit::contain;
  o.filterQuality = FilterQuality::low;
  _picture = new FNetworkImage(o, this);
  _picture->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ZoomableImage::resizeEvent(QResizeEvent*) { apply(); }

void ZoomableImage::apply() {
  // Keep the enlarged picture over the whole view: no empty margin is panned into sight.
  const QSizeF size = QSizeF(this->size()) * _scale;
  // The offset runs from view minus picture up to 0. A view 400 wide at scale 3 holds a picture
  // 1200 wide, so x stays within -800 and 0. At scale 1 both bounds are 0 and the picture returns
  // to the corner.
  _offset.setX(qBound(width() - size.width(), _offset.x(), 0.0));
  _offset.setY(qBound(height() - size.height(), _offset.y(), 0.0));
  _picture->setGeometry(QRectF(_offset, size).toRect());
}

// Switches between the whole picture and three times its size. A tap at x = 100 gives the offset
// -200, and the tapped point lands at 100 * 3 - 200 = 100 again. The formula counts on scale 1 and
// offset 0 beforehand, which holds while _zoomed is false.
void ZoomableImage::doubleTap(QPointF at) {
  if (_zoomed) {
    _scale = 1;
    _offset = {};
  } else {
    // Three times as large around the point: it stays where it was.
    _scale = 3;
    _offset = QPointF(-2 * at.x(), -2 * at.y());
  }
  _zoomed = !_zoomed;
  apply();
}

void ZoomableImage::wheelEvent(QWheelEvent* event) {
  // 1.25 and 0.8 are inverses, so a step out undoes a step in unless the limits of 1 and 4 cut one
  // short. From scale 1 with the pointer at x = 100, a step in moves the offset to 100 - 100 *
  // 1.25 = -25.
  const qreal factor = event->angleDelta().y() > 0 ? 1.25 : 0.8;
  const qreal scale = qBound<qreal>(1, _scale * factor, 4);
  const QPointF at = event->position();
  // The point under the pointer stays under it.
  _offset = at - (at - _offset) * (scale / _scale);
  _scale = scale;
  // Kept in step with the scale so that a double click after zooming with the wheel goes back to
  // the whole picture.
  _zoomed = _scale > 1;
  apply();
  event->accept();
}

void ZoomableImage::mousePressEvent(QMouseEvent* event) {
  // The page hears whether at most one pointer is down and swipes only then. mouseReleaseEvent()
  // reports again after counting down.
  ++_pointers;
  if (_onSinglePointer) _onSinglePointer(_pointers < 2);
  if (_scale <= 1) {
    // Not enlarged: the press is the page's (swiping and the overlay).
    event->ignore();
    return;
  }
  // From here the press belongs to the enlarged picture: it pans, and the page does not see it.
  _dragFrom = event->position();
  _dragging = false;
}

void ZoomableImage::mouseMoveEvent(QMouseEvent* event) {
  if (_scale <= 1) {
    event->ignore();
    return;
  }
  const QPointF delta = event->position() - _dragFrom;
  if (delta.manhattanLength() > 3) _dragging = true;
  // The start point follows the pointer, so each delta is the step since the last move event and
  // can be added to the offset as it is.
  _dragFrom = event->position();
  _offset += delta;
  apply();
}

void ZoomableImage::mouseReleaseEvent(QMouseEvent* event) {
  // Kept from going below 0 because the second press of a double click arrives as a double click
  // event and is not counted, while its release is.
  _pointers = qMax(0, _pointers - 1);
  if (_onSinglePointer) _onSinglePointer(_pointers < 2);
  // Only the release that ends a drag of the enlarged picture is kept here; the others go on to
  // the page.
  if (_scale <= 1 || !_dragging) {
    event->ignore();
    return;
  }
}

void ZoomableImage::mouseDoubleClickEvent(QMouseEvent* event) {
  doubleTap(event->position());
  // The page hears of it too, so that the first click's overlay toggle is called off.
  event->ignore();
}

// ---------------------------------------------------------------------------------------------
// VideoPreview

VideoPreview::VideoPreview(const QString& url, MediaFullScreenPage* page, QWidget* parent)
    : QWidget(parent), _url(url), _page(page) {
  // Shown until openPlayer() hides it. paintEvent() writes the percentage inside its square.
  _spinner = new CircularLoading(IndicatorSize::humongous, materialColor(MaterialSwatch::blue, 600), 2, this);
  _spinner->setFixedSize(60, 60);
  auto task = start();
}

VideoPreview::~VideoPreview() {
  // The surface was built on the player, so it goes first. Left to the parent's clean-up, the
  // player would go first, being the older child.
  delete _surface;
  delete _player;
}

QString VideoPreview::cachePath(const QString& url) { return videoCacheDir() + QLatin1Char('/') + FileUtil::copyName(url); }

// Picks the source. An address that is not on the web is opened directly. A web address is first
// asked for its length: a cached copy of exactly that length is played from disk, otherwise the
// address is streamed while a copy downloads, and playback moves to the copy once it is whole.
OwnedTask<> VideoPreview::start() {
  QDir().mkpath(videoCacheDir());
  _cachedPath = cachePath(_url);
  const QFileInfo cached(_cachedPath);
  // 0 stands for no cached file, and a size of -1 for a length not known. Both fail the test
  // below, so the address itself is then opened.
  const qint64 cachedSize = cached.isFile() ? cached.size() : 0;
  const bool web = isWebAddress(_url);
  std::int64_t size = -1;
  const QUrl address(_url);
  if (web) size = co_await repository::ChunkedDownloader::getFileSize(address);
  // Whole only at the length the server reports; the downloader writes ".part" until then.
  if (cachedSize > 0 && size > 0 && cachedSize == size) {
    openPlayer(_cachedPath);
    co_return;
  }
  openPlayer(_url);
  if (!web) co_return;
  // The callbacks can fire after the user has paged on and this widget is gone, so they reach it
  // through a guarded pointer.
  QPointer<VideoPreview> self(this);
  repository::ChunkedDownloader::Callbacks callbacks;
  callbacks.onProgress = [self](std::int64_t received, std::int64_t total, double) {
    // A total that is not known yet must not be divided by.
    if (!self || total <= 0) return;
    self->_percent = double(received) / total * 100;
    self->update();
  };
  callbacks.onDone = [self](const QString&) {
    if (!self || !self->_player) return;
    // Read before the player is opened again, because opening another source replaces what the
    // position refers to.
    const double at = self->_player->position();
    self->openPlayer(self->_cachedPath, at);
    self->_switchedAt = at;
    qCDebug(lcMedia).noquote() << QStringLiteral("✅ Switched to cached file at ") + QString::number(at);
    emit self->switchedToCache(at);
  };
  callbacks.onError = [](const QString& error) { qCDebug(lcMedia) << "video cache download failed:" << error; };
  // The handle returned is not kept, so destroying this widget does not cancel the download
  // through it; the callbacks then merely find nothing to update.
  repository::ChunkedDownloader::start(QUrl(_url), _cachedPath, std::move(callbacks),
                                       platform::Deployment::current().videoDownload);
}

// Runs once for the first source and again when playback moves to the cached copy. The player is
// made the first time and reused, so its connections and the bar's stay valid.
void VideoPreview::openPlayer(const QString& source, double at) {
  if (!_player) {
    _player = new platform::MpvPlayer(this);
    _player->setAllowedFolders({videoCacheDir()});
    connect(_player, &platform::MpvPlayer::positionChanged, this, [this] {
      // The player exists before buildSurface() has made the bar, so a position may be reported
      // while there is none.
      if (_controls) _controls->update();
    });
  }
  _player->open(source, at);
  _opened = true;
  _ready = true;
  _spinner->hide();
  buildSurface();
  update();
}

void VideoPreview::buildSurface() {
  // A second source keeps the surface and bar of the first; building them again would double the
  // connections.
  if (_surface) return;
  // Without video output a plain widget takes the surface's place, so layout and object name are
  // the same either way.
  if (_player->nullOutput()) {
    _surface = new QWidget(this);
    _surface->setAttribute(Qt::WA_TransparentForMouseEvents);
  } else {
    _surface = new platform::MpvVideoWidget(_player, this);
    // Presses fall through to VideoPreview, which turns them into page turns and overlay toggles.
    _surface->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  _surface->setObjectName(QStringLiteral("videoSurface"));
  _surface->show();
  // Our own bar, left to right: play or pause, the position, the time.
  _controls = new QWidget(this);
  _controls->setObjectName(QStringLiteral("videoControls"));
  _controls->setLayoutDirection(Qt::LeftToRight);
  auto* row = new QHBoxLayout(_controls);
  row->setContentsMargins(12, 8, 12, 8);
  row->setSpacing(10);
  // Starts as "pause" because playback is expected to be running. The icon names what a click will
  // do, so it becomes "play" when the player reports a pause.
  auto* playPause = new IconButton(QStringLiteral("pause"), 30, _controls);
  playPause->setObjectName(QStringLiteral("playPause"));
  connect(playPause, &QAbstractButton::clicked, this, [this] { _player->togglePause(); });
  connect(_player, &platform::MpvPlayer::pausedChanged, playPause,
          [playPause](bool paused) { playPause->setIconName(paused ? QStringLiteral("play") : QStringLiteral("pause")); });
  auto* slider = new QSlider(Qt::Horizontal, _controls);
  slider->setObjectName(QStringLiteral("videoPosition"));
  // There is nothing to drag until the duration is known. The slider counts milliseconds: 12.5 s
  // is 12500, and releasing the handle there seeks to 12500 / 1000.0 = 12.5.
  slider->setRange(0, 0);
  slider->setFocusPolicy(Qt::NoFocus);
  auto* time = new QLabel(_controls);
  time->setObjectName(QStringLiteral("videoTime"));
  time->setFont(appFont(14));
  QPalette pal = time->palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  time->setPalette(pal);
  time->setText(timeText());
  connect(_player, &platform::MpvPlayer::durationChanged, slider,
          [slider](double d) { slider->setRange(0, int(d * 1000)); });
  connect(_player, &platform::MpvPlayer::positionChanged, slider, [this, slider, time](double s) {
    // While the user holds the handle, playback must not pull it away. The seek follows once, on
    // release.
    if (!slider->isSliderDown()) slider->setValue(int(s * 1000));
    time->setText(timeText());
  });
  connect(slider, &QSlider::sliderReleased, this, [this, slider] { _player->seek(slider->value() / 1000.0); });
  row->addWidget(playPause);
  row->addWidget(slider, 1);
  row->addWidget(time);
  _controls->show();
  // The widget may already have its final size, in which case no resize would place the new
  // children.
  layoutChildren();
}

QString VideoPreview::timeText() const {
  const auto clock = [](double s) {
    // Fractions are cut off and negative times count as 0. Minutes are not carried into hours:
    // 75.9 s reads 1:15 and 3725 s reads 62:05.
    const int t = qMax(0, int(s));
    return QStringLiteral("%1:%2").arg(t / 60).arg(t % 60, 2, 10, QLatin1Char('0'));
  };
  return _player ? clock(_player->position()) + QStringLiteral(" / ") + clock(_player->duration()) : QString();
}

void VideoPreview::resizeEvent(QResizeEvent*) { layoutChildren(); }

void VideoPreview::layoutChildren() {
  _spinner->move((width() - 60) / 2, (height() - 60) / 2);
  // The lowest 60 pixels belong to the bar. The surface's height is held at 0 or more for a widget
  // lower than that.
  if (_surface) _surface->setGeometry(0, 0, width(), qMax(0, height() - 60));
  if (_controls) _controls->setGeometry(0, height() - 60, width(), 60);
}

void VideoPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!_ready) {
    p.setPen(Qt::white);
    p.setFont(appFont(12));
    p.drawText(QRectF(_spinner->geometry()), Qt::AlignCenter, QStringLiteral("%1%").arg(qRound(_percent)));
  }
}

void VideoPreview::mousePressEvent(QMouseEvent* event) {
  _dragFrom = event->position();
  _dragged = false;
}

void VideoPreview::mouseMoveEvent(QMouseEvent* event) {
  const qreal step = event->position().x() - _dragFrom.x();
  _dragFrom = event->position();
  // One press turns at most one page, since _dragged stays set until the next press, and none
  // while the overlay is hidden. The distance tested is the step between two move events, not the
  // whole drag.
  if (_dragged || !_page || !_page->overlayShown()) return;
  if (step > 10) {
    _dragged = true;
    _page->previous();
  } else if (step < -10) {
    _dragged = true;
    _page->next();
  }
}

void VideoPreview::mouseReleaseEvent(QMouseEvent*) {
  // A press that turned no page toggles the overlay at once. The mouse events are accepted here,
  // so the page's own tap timer is not involved.
  if (!_dragged && _page) _page->toggleOverlay();
}

// ---------------------------------------------------------------------------------------------
// MediaFullScreenPage

MediaFullScreenPage::MediaFullScreenPage(QStringList urls, int initialIndex, QWidget* parent, QStringList names)
    : QWidget(parent),
      _urls(std::move(urls)),
      _names(std::move(names)),
      _currentIndex(qBound(0, initialIndex, qMax(0, int(_urls.size()) - 1))),
      _position(_currentIndex) {
  _documents = std::make_unique<DocumentFetches>();
  setObjectName(QStringLiteral("mediaFullScreenPage"));
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent() fills the whole rectangle, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  _overlayTimer.setSingleShot(true);
  _overlayTimer.setInterval(overlayMs);
  connect(&_overlayTimer, &QTimer::timeout, this, [this] { setOverlay(false); });
  _tapTimer.setSingleShot(true);
  // A tap waits out the double click interval before it toggles the overlay, which leaves a second
  // click time to call it off.
  _tapTimer.setInterval(QApplication::doubleClickInterval());
  connect(&_tapTimer, &QTimer::timeout, this, &MediaFullScreenPage::toggleOverlay);
  _slide.setDuration(slideMs);
  _slide.setEasingCurve(QEasingCurve::InOutCubic);
  // The slide animates the position itself, so an intermediate value such as 1.4 shows two items
  // side by side.
  connect(&_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { showItems(v.toReal()); });

  auto* back = new IconButton(QStringLiteral("arrow-left"), 30, this);
  back->setObjectName(QStringLiteral("mediaBack"));
  connect(back, &QAbstractButton::clicked, this, &MediaFullScreenPage::close);
  auto* download = new IconButton(QStringLiteral("download"), 28, this);
  download->setObjectName(QStringLiteral("mediaSave"));
  connect(download, &QAbstractButton::clicked, this, [this] { auto task = save(); });
  auto* shareButton = new IconButton(QStringLiteral("share-variant"), 28, this);
  shareButton->setObjectName(QStringLiteral("mediaShare"));
  connect(shareButton, &QAbstractButton::clicked, this, [this] { share().detach(); });
  // The order matters: layoutOverlay() places these by index, and _fades holds the animation of
  // each button at the same index.
  _overlayWidgets = {back, download, shareButton};
  if (_urls.size() >= 2) {
    auto* prev = new IconButton(QStringLiteral("chevron-left"), 50, this);
    prev->setObjectName(QStringLiteral("mediaPrevious"));
    connect(prev, &QAbstractButton::clicked, this, &MediaFullScreenPage::previous);
    auto* nextButton = new IconButton(QStringLiteral("chevron-right"), 50, this);
    nextButton->setObjectName(QStringLiteral("mediaNext"));
    connect(nextButton, &QAbstractButton::clicked, this, &MediaFullScreenPage::next);
    _overlayWidgets << prev << nextButton;
  }
  for (QWidget* w : _overlayWidgets) {
    auto* effect = new QGraphicsOpacityEffect(w);
    effect->setOpacity(1);
    w->setGraphicsEffect(effect);
    auto* fade = new QVariantAnimation(w);
    fade->setDuration(fadeMs);
    connect(fade, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) { effect->setOpacity(v.toReal()); });
    // A button faded out is hidden as well, since at opacity 0 it would still take clicks.
    connect(fade, &QVariantAnimation::finished, w, [w, effect] { w->setVisible(effect->opacity() > 0); });
    _fades << fade;
  }
  showItems(_position);
  // The overlays hide once, 3 s after opening.
  if (_overlay) _overlayTimer.start();
}

// One download per document, whose end every save or share waiting for it hears. The
// page owns them: its going cancels them, and what awaited them then ends with the page.
struct MediaFullScreenPage::DocumentFetches {
  // The download is held weakly, so an entry does not keep a finished one alive. The future is
  // what several callers can wait on together.
  struct Fetch {
    std::weak_ptr<repository::ChunkedDownloader> download;
    QFuture<bool> done;
  };
  // Keyed by the target path, so that saving and sharing one document at the same time share one
  // download.
  QHash<QString, Fetch> running;

  ~DocumentFetches() {
    for (const Fetch& fetch : std::as_const(running))
      if (auto download = fetch.download.lock()) download->cancel();
  }

  QFuture<bool> fetch(const QString& url, const QString& target) {
    // Only a fetch still under way is joined. After a finished one, failed or not, a new download
    // starts and its entry replaces the old, so a failed document can be tried again.
    if (auto it = running.constFind(target); it != running.cend() && !it->done.isFinished()) return it->done;
    QDir().mkpath(QFileInfo(target).path());
    // Held by a shared pointer because both callbacks carry a copy of the lambda below, and a
    // QPromise cannot be copied.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> done = promise->future();
    const auto end = [promise](bool ok) {
      promise->addResult(ok);
      promise->finish();
    };
    repository::ChunkedDownloader::Callbacks callbacks;
    callbacks.onDone = [end](const QString&) { end(true); };
    callbacks.onError = [end](const QString& error) {
      qCDebug(lcMedia) << "document download failed:" << error;
      end(false);
    };
    // Cached as the viewer caches whatever is not a picture, within the same bounds.
    running.insert(target, Fetch{repository::ChunkedDownloader::start(QUrl(url), target, std::move(callbacks),
                                                                    platform::Deployment::current().videoDownload),
                              done});
    return done;
  }
};

// Defined here, after DocumentFetches is complete, because the unique pointer must be able to
// delete it.
MediaFullScreenPage::~MediaFullScreenPage() = default;

namespace {
// A picture or video in a chat opens here.
[[maybe_unused]] const bool chatMediaViewerInstalled = [] {
  // Set while the program's static objects are initialised; the constant exists only to run this.
  // The chat code can then open the viewer through the hook. No names are passed, so documents are
  // typed by their address.
  ChatPageHooks::mediaViewer() = [](QWidget* from, const QStringList& urls, int index) -> QWidget* {
    return MediaFullScreenPage::open(from, urls, index);
  };
  return true;
}();
}  // namespace

MediaFullScreenPage* MediaFullScreenPage::open(QWidget* context, const QStringList& urls, int initialIndex,
                                               const QStringList& names) {
  // The page covers the router around the context, or the context's window when there is none.
  // Without a host or an address nothing opens and the caller gets null. The page deletes itself
  // in close().
  QWidget* host = context ? Router::of(context) : nullptr;
  if (!host && context) host = context->window();
  if (!host || urls.isEmpty()) return nullptr;
  auto* page = new MediaFullScreenPage(urls, initialIndex, host, names);
  // Noted before the page takes the focus, so that close() can give it back.
  page->_focusBefore = QApplication::focusWidget();
  // The page is a plain child outside any layout, so it watches the host's resize events to go on
  // covering it.
  host->installEventFilter(page);
  page->setGeometry(host->rect());
  page->show();
  page->raise();
  page->setFocus();
  return page;
}

QString MediaFullScreenPage::pictureSavedText() { return QStringLiteral("تصویر فایل در پوشه Downloads ذخیره شد."); }
QString MediaFullScreenPage::videoSavedText() { return QStringLiteral("ویدئو در پوشه Downloads ذخیره شد."); }
QString MediaFullScreenPage::documentSavedText() { return QStringLiteral("سند در پوشه Downloads ذخیره شد."); }
QString MediaFullScreenPage::documentFailedText() { return QStringLiteral("دریافت سند انجام نشد."); }

// Null when that item is not built. This can be so while indexChanged() is being emitted, as
// goTo() sends it before the slide creates the target.
QWidget* MediaFullScreenPage::currentItem() const { return _items.value(_currentIndex); }

bool MediaFullScreenPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  // The host still handles its own event; the page only listens.
  return false;
}

QWidget* MediaFullScreenPage::buildItem(int index) {
  const QString& url = _urls.at(index);
  QWidget* item;
  if (FileUtil::isImage(url)) {
    // A second pointer on the picture turns swiping off for the page until one pointer at most is
    // left.
    auto* image = new ZoomableImage(url, [this](bool single) { _swipe = single; }, this);
    item = image;
  } else if (FileUtil::isVideo(url) || FileUtil::isAudio(url)) {
    item = new VideoPreview(url, this, this);
  } else {
    item = new DocumentView(url, _names.value(index), this);
    // A document has nothing to click, so its mouse events go straight to the page for taps and
    // swipes.
    item->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  item->setObjectName(QStringLiteral("mediaItem%1").arg(index));
  item->show();
  return item;
}

// Keeps only the items the position touches. At 1.4 these are items 1 and 2, and in a page 1000
// wide they stand at x = 400 and x = -600. A whole number leaves a single item. An item dropped
// here is built anew when the user comes back to it.
void MediaFullScreenPage::showItems(qreal position) {
  _position = position;
  const int first = qFloor(position);
  const int last = qCeil(position);
  for (auto it = _items.begin(); it != _items.end();) {
    if (it.key() < first || it.key() > last) {
      // Deleted later because this can run inside the item's own mouse handler, when a drag on a
      // video turns the page.
      it.value()->deleteLater();
      it = _items.erase(it);
    } else {
      ++it;
    }
  }
  for (int i = first; i <= last; ++i) {
    // With an empty list the position is 0 and there is no item to build.
    if (i < 0 || i >= _urls.size()) continue;
    QWidget* item = _items.value(i);
    if (!item) item = _items[i] = buildItem(i);
    // Right to left: the next item waits on the left.
    const int x = qRound((position - i) * width());
    if (qobject_cast<VideoPreview*>(item)) {
      // A video ends 50 pixels above the page's bottom edge; pictures and documents fill the page.
      item->setGeometry(x, 0, width(), qMax(0, height() - 50));
    } else {
      item->setGeometry(x, 0, width(), height());
    }
  }
  // A newly built item is stacked above its older siblings and would cover the buttons.
  for (QWidget* w : _overlayWidgets) w->raise();
}

void MediaFullScreenPage::goTo(int index) {
  if (_urls.isEmpty()) return;
  const int count = int(_urls.size());
  // Wraps at both ends. In C++ -1 % 3 is -1, so the count is added: with three items -1 becomes 2,
  // and 3 becomes 0.
  const int target = ((index % count) + count) % count;
  if (target == _currentIndex && _slide.state() != QAbstractAnimation::Running) return;
  _slide.stop();
  // A jump over several items slides in from the neighbour only.
  qreal from = _position;
  // From position 0 to target 4 the slide starts at 3. Without this, showItems() would build and
  // drop each item it passed.
  if (qAbs(target - from) > 1) from = target + (from > target ? 1 : -1);
  // Set before the slide ends, so a further key press counts from the target and save() takes the
  // item being moved to.
  _currentIndex = target;
  emit indexChanged(target);
  _slide.setStartValue(from);
  _slide.setEndValue(qreal(target));
  _slide.start();
}

void MediaFullScreenPage::previous() { goTo(_currentIndex - 1); }
void MediaFullScreenPage::next() { goTo(_currentIndex + 1); }

void MediaFullScreenPage::toggleOverlay() { setOverlay(!_overlay); }

void MediaFullScreenPage::setOverlay(bool shown) {
  if (shown == _overlay) return;
  _overlay = shown;
  for (int i = 0; i < _overlayWidgets.size(); ++i) {
    QWidget* w = _overlayWidgets[i];
    // The cast relies on the constructor having given each overlay button an opacity effect.
    auto* effect = static_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
    if (shown) w->setVisible(true);
    _fades[i]->stop();
    // Starting from the present opacity lets a fade be reversed halfway without a jump. stop()
    // does not emit finished(), so the interrupted fade does not hide or show the button.
    _fades[i]->setStartValue(effect->opacity());
    _fades[i]->setEndValue(shown ? 1.0 : 0.0);
    _fades[i]->start();
  }
  emit overlayChanged(shown);
}

void MediaFullScreenPage::close() {
  if (!isVisible() && !parentWidget()) return;
  // Hidden with the focus, the viewer would hand it to whichever widget comes next.
  if (_focusBefore && _focusBefore->isVisible()) _focusBefore->setFocus(Qt::OtherFocusReason);
  hide();
  // Emitted while the page still exists. Deletion is put off because the call may come from the
  // page's own key handler or its back button.
  emit closed();
  deleteLater();
}

void MediaFullScreenPage::keyPressEvent(QKeyEvent* event) {
  // Holding an arrow key down turns one page, not one for each repeat. Events are not ignored
  // here, so keys do not travel on to the host.
  if (event->isAutoRepeat()) return;
  switch (event->key()) {
    case Qt::Key_Left:
      previous();
      break;
    case Qt::Key_Right:
      next();
      break;
    case Qt::Key_Escape:
      close();
      break;
    default:
      break;
  }
}

void MediaFullScreenPage::resizeEvent(QResizeEvent*) {
  // The same position laid out at the new width, which also holds in the middle of a slide.
  showItems(_position);
  layoutOverlay();
}

void MediaFullScreenPage::layoutOverlay() {
  if (_overlayWidgets.size() < 3) return;
  _overlayWidgets[0]->move(20, 40);
  _overlayWidgets[1]->move(width() - 20 - 28, 40);
  // Measured from the right edge: in a page 1000 wide, saving stands at 952 and sharing at 914,
  // with a gap of 10 between them.
  _overlayWidgets[2]->move(width() - 20 - 28 - 10 - 28, 40);
  if (_overlayWidgets.size() == 5) {
    _overlayWidgets[3]->move(width() - 10 - 50, height() / 2 - 25);
    _overlayWidgets[4]->move(10, height() / 2 - 25);
  }
}

void MediaFullScreenPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
}

void MediaFullScreenPage::mousePressEvent(QMouseEvent* event) {
  _pressAt = event->position();
  _pressed = true;
}

void MediaFullScreenPage::mouseReleaseEvent(QMouseEvent* event) {
  // A release without a press seen here is dropped, such as the one that ends a double click.
  if (!_pressed) return;
  _pressed = false;
  const QPointF delta = event->position() - _pressAt;
  // More than 40 pixels sideways, and more sideways than up or down, is a swipe; under 6 in total
  // is a tap. A move of (50, 10) turns the page, (3, 2) is a tap, and (50, 60) is neither.
  if (qAbs(delta.x()) > 40 && qAbs(delta.x()) > qAbs(delta.y())) {
    // A swipe: right to left, dragging to the right brings the next item from the left.
    if (_swipe && _urls.size() > 1) delta.x() > 0 ? next() : previous();
    return;
  }
  if (delta.manhattanLength() < 6) _tapTimer.start();
}

void MediaFullScreenPage::mouseDoubleClickEvent(QMouseEvent*) {
  // The first click of a double click toggles nothing; nor does the second.
  _tapTimer.stop();
  // The release still to come finds no press and cannot start the tap timer again.
  _pressed = false;
}

// The name of an item in the cache and in the folders it is copied to. mid(32) relies on
// FileUtil::copyName() beginning with a digest as long as the 32 hex digits of md5Hex(), and keeps
// what follows. With the address in the digest, two documents of the same name do not collide.
QString MediaFullScreenPage::copyName(int index) const {
  const QString url = _urls.value(index);
  if (!isDocumentItem(url)) return FileUtil::copyName(url);
  // The digest of the address and the document's type: an upload's address has no extension,
  // and a copy without one opens with nothing.
  return FileUtil::md5Hex(url) + FileUtil::copyName(typedBy(url, _names.value(index))).mid(32);
}

QString MediaFullScreenPage::cacheOf(int index) const {
  const QString url = _urls.value(index);
  if (FileUtil::isImage(url)) return NetworkImageCache::cachePath(url);
  // A document is cached where the viewer caches whatever is not a picture.
  return isDocumentItem(url) ? videoCacheDir() + QLatin1Char('/') + copyName(index) : VideoPreview::cachePath(url);
}

// Gives the path of a local file for the item, or an empty string. For pictures, videos and sounds
// the path comes back without a check that the file exists, so callers test it themselves.
OwnedTask<QString> MediaFullScreenPage::cached(int index) {
  const QString url = _urls.value(index);
  const QString cache = cacheOf(index);
  // A picture or a video is cached as it is shown; a file under the cache's name is whole.
  if (!isDocumentItem(url) || QFileInfo(cache).isFile()) co_return cache;
  // A document picked here and not yet uploaded is its own copy.
  if (!isWebAddress(url)) co_return QFileInfo(url).isFile() ? url : QString();
  QFuture<bool> fetched = _documents->fetch(url, cache);
  const bool ok = co_await fetched;
  // The download's word is not enough: the file must also be there under the cache's name.
  if (ok && QFileInfo(cache).isFile()) co_return cache;
  Utility::showSnack(documentFailedText(), true);
  emit notice(documentFailedText());
  co_return QString();
}

OwnedTask<> MediaFullScreenPage::save() {
  co_await QCoro::sleepFor(std::chrono::milliseconds(300));
  // The viewer may have been closed during the wait.
  if (!isVisible()) co_return;
  // Taken before the next wait, so paging on during a download does not change which item is
  // saved.
  const int index = _currentIndex;
  const QString url = _urls.value(index);
  const QString cache = co_await cached(index);
  if (cache.isEmpty() || !QFileInfo(cache).isFile()) co_return;
  const QString folder = FileUtil::downloadsDir() + QStringLiteral("/Folvan");
  QDir().mkpath(folder);
  const QString copy = folder + QLatin1Char('/') + copyName(index);
  // QFile::copy() refuses to overwrite. A copy already there is kept, and saving again reports
  // success.
  if (!QFileInfo::exists(copy) && !QFile::copy(cache, copy)) co_return;
  const QString message = FileUtil::isImage(url) ? pictureSavedText()
                          : isDocumentItem(url)  ? documentSavedText()
                                                 : videoSavedText();
  Utility::showSnack(message);
  emit notice(message);
}

OwnedTask<> MediaFullScreenPage::share() {
  const int index = _currentIndex;
  const QString url = _urls.value(index);
  const QString cache = co_await cached(index);
  if (cache.isEmpty() || !QFileInfo(cache).isFile()) co_return;
  // There is no share sheet here: the folder of what would go to it opens for the user to take
  // it from; a picture is copied out of its cache first.
  if (FileUtil::isImage(url)) {
    const QString folder = FileUtil::documentsDir() + QStringLiteral("/folvan");
    QDir().mkpath(folder);
    const QString copy = folder + QLatin1Char('/') + copyName(index);
    if (!QFileInfo::exists(copy) && !QFile::copy(cache, copy)) co_return;
    FileUtil::openFolder(folder);
  } else {
    // For a document not yet uploaded, cached() returned its own address, so this opens the folder
    // it was picked from.
    FileUtil::openFolder(QFileInfo(cache).absolutePath());
  }
}

}  // namespace app
