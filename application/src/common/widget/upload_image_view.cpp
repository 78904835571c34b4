#include "app/common/widget/upload_image_view.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QImageReader>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include "app/navigation/shell.h"
#include "app/common/util/file_util.h"
#include "app/common/util/luban.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/f_button.h"
#include "repository/application_repository.h"
#include "repository/upload_repository.h"

namespace app {

namespace {

constexpr double mebibyte = 1048576.0;
constexpr int ringSide = 30;
constexpr int inset = 5;
constexpr int coverStrip = 30;

// A local picture decoded only as large as a tile needs.
QImage readPicture(QImageReader& reader) {
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && qMax(size.width(), size.height()) > 1024) {
    reader.setScaledSize(size.scaled(1024, 1024, Qt::KeepAspectRatio));
  }
  return reader.read();
}

}  // namespace

// The layers above the picture: the size line, the failure overlay, the ring and the cover
// strip. It takes the clicks of the failure overlay.
class UploadImageView::Overlay : public QWidget {
 public:
  explicit Overlay(UploadImageView* tile) : QWidget(tile), _tile(tile) { setObjectName(QStringLiteral("uploadOverlay")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    _tile->paintOverlay(p);
  }
  // The overlay lies over the whole tile, so every click on the tile is its own: the failure's
  // retry, else the tile's tap. A press it does not take goes to the views behind.
  void mousePressEvent(QMouseEvent* event) override {
    event->setAccepted(retries(event) || taps(event));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!rect().contains(event->position().toPoint())) return;
    if (retries(event)) {
      _tile->retry();
    } else if (taps(event)) {
      // Copied: the tap may rebuild or remove the tile.
      const auto tap = _tile->_options.onTap;
      tap(event->globalPosition().toPoint());
    }
  }
  // A right click's menu is the tap's; nothing behind opens another.
  void contextMenuEvent(QContextMenuEvent* event) override { event->setAccepted(_tile->_options.onTap != nullptr); }

 private:
  bool retries(const QMouseEvent* event) const { return event->button() == Qt::LeftButton && _tile->showsFailure(); }
  bool taps(const QMouseEvent* event) const {
    return !_tile->showsFailure() && _tile->_options.onTap &&
           (event->button() == Qt::LeftButton || event->button() == Qt::RightButton);
  }


  UploadImageView* _tile;
};

UploadImageView::UploadImageView(std::shared_ptr<MediaModel> media, UploadController* controller, Options options,
                                 QWidget* parent)
    : QWidget(parent), _media(std::move(media)), _controller(controller), _options(std::move(options)) {
  _overlay = new Overlay(this);
  _remove = new CircleIcon(QStringLiteral("delete"), 15, this);
  _remove->setObjectName(QStringLiteral("removeMedia"));
  _remove->setColor(materialColor(MaterialSwatch::red, 500));
  _remove->setIconSize(18);
  _remove->setIconColor(Qt::white);
  _remove->setTapAction([this] {
    if (_media->uploading) _media->canceled = true;
    if (_options.onRemove) _options.onRemove();
  });
  _spin.setInterval(33);
  connect(&_spin, &QTimer::timeout, this, [this] {
    _spinAngle = (_spinAngle + 12) % 360;
    if (showsRing()) _overlay->update();
  });
  _spin.start();
  bind();
}

UploadImageView::~UploadImageView() = default;

void UploadImageView::rebuild(std::shared_ptr<MediaModel> media, UploadController* controller, Options options) {
  _media = std::move(media);
  _controller = controller;
  _options = std::move(options);
  bind();
}

void UploadImageView::bind() {
  if (_controller) _controller->_view = this;
  _picture = QImage();
  _pictureSource.clear();
  const MediaModel& m = *_media;
  if (m.type == MediaType::image) {
    if (m.url) {
      _pictureSource = QStringLiteral("url");
      if (!_network || _network->options().url != *m.url) {
        delete _network;
        FNetworkImage::Options o;
        o.url = *m.url;
        o.fit = _options.fit;
        o.filterQuality = FilterQuality::medium;
        o.shape = _options.shape;
        o.borderRadius = radius;
        _network = new FNetworkImage(o, this);
        _network->lower();
        _network->show();
      }
    } else {
      delete _network;
      if (m.localUrl && !m.localUrl->isEmpty()) {
        _pictureSource = QStringLiteral("localUrl");
        QImageReader reader(*m.localUrl);
        _picture = readPicture(reader);
      } else if (m.bytes) {
        _pictureSource = QStringLiteral("bytes");
        _picture = QImage::fromData(*m.bytes);
      } else if (m.placeHolder && !m.placeHolder->isEmpty()) {
        _pictureSource = QStringLiteral("placeHolder");
        _picture = QImage(*m.placeHolder);
      }
    }
  } else {
    delete _network;
    _pictureSource = QStringLiteral("icon");
  }
  layoutChildren();
  refresh();
}

void UploadImageView::refresh() {
  _remove->setVisible(showsRemove());
  _overlay->setCursor(showsFailure() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
  _overlay->update();
}

repository::ApplicationRepository* UploadImageView::repository() const {
  return _options.repository ? _options.repository : shell::repositoryOf(this);
}

void UploadImageView::setUploadState(int state) {
  _media->uploadState = state;
  _media->uploading = state == 0;
  refresh();
}

void UploadImageView::setProgress(std::int64_t sent, std::int64_t total) {
  _sent = sent;
  _total = total;
  _overlay->update();
}

void UploadImageView::setCompressing(bool compressing) {
  _compressing = compressing;
  _overlay->update();
}

QString UploadImageView::sizeText(std::int64_t sent, std::int64_t total) {
  return QStringLiteral("%1/%2 Mb").arg(sent / mebibyte, 0, 'f', 1).arg(total / mebibyte, 0, 'f', 1);
}

QString UploadImageView::statusText() const {
  if (_media->uploadState != 0) return {};
  return _compressing ? compressingText() : sizeText(_sent, _total);
}

bool UploadImageView::showsFailure() const { return _media->uploadState == 2; }

bool UploadImageView::showsRing() const {
  return _media->uploadState == 0 && _media->localUrl.has_value();
}

qreal UploadImageView::ringValue() const {
  const qreal value = _total < 1 ? 0 : qreal(_sent) / _total;
  return value == 0 ? 0.05 : value;
}

bool UploadImageView::showsRemove() const { return _media->removable && _media->uploadState != 1; }

QString UploadImageView::pictureSource() const { return _pictureSource; }

QString UploadImageView::iconName() const {
  const QString address = _media->url.value_or(_media->localUrl.value_or(QString()));
  // A document whose extension the document class lacks (an archive) is still shown as one.
  if (FileUtil::isDocument(address) || _media->type == MediaType::document) return FileUtil::getDocumentIcon(address);
  if (_media->type == MediaType::audio) return QStringLiteral("voicemail");
  return QStringLiteral("video");
}

QColor UploadImageView::iconColor() const {
  const QString address = _media->url.value_or(_media->localUrl.value_or(QString()));
  if (FileUtil::isDocument(address) || _media->type == MediaType::document) return FileUtil::getDocumentColor(address);
  if (_media->type == MediaType::audio) return FColors::accent;
  return FColors::cardTitle;
}

QString UploadImageView::failureText() { return QStringLiteral("خطا در ارسال فایل"); }
QString UploadImageView::retryText() { return QStringLiteral("تلاش مجدد"); }
QString UploadImageView::coverText() { return QStringLiteral("عکس کاور"); }
QString UploadImageView::compressingText() { return QStringLiteral("در حال فشرده سازی"); }

void UploadImageView::retry() {
  if (!_options.onUploaded || !_controller) return;
  if (_options.onRetry) _options.onRetry();
  // The answer reaches onUploaded; the task runs on without being awaited here.
  auto task = _controller->upload(_options.onUploaded);
}

void UploadImageView::resizeEvent(QResizeEvent*) { layoutChildren(); }

void UploadImageView::layoutChildren() {
  if (_network) _network->setGeometry(rect());
  _overlay->setGeometry(rect());
  _overlay->raise();
  const QSize r = _remove->sizeHint();
  _remove->setGeometry(width() - inset - r.width(), inset, r.width(), r.height());
  _remove->raise();
}

void UploadImageView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(rect());
  if (_pictureSource == QLatin1String("icon")) {
    p.setPen(Qt::NoPen);
    p.setBrush(FColors::secondaryBackground);
    if (_options.shape == ImageShape::circle) {
      p.drawEllipse(box);
    } else {
      p.drawRoundedRect(box, radius, radius);
    }
    const QRectF icon(box.center().x() - 30, box.center().y() - 30, 60, 60);
    FIcons::paint(p, icon, iconName(), iconColor());
  } else if (!_picture.isNull()) {
    const ImageFit fit = _pictureSource == QLatin1String("bytes") ? ImageFit::cover : _options.fit;
    paintFitted(p, box, _picture, fit, FilterQuality::medium, _options.shape, radius, {});
  }
}

void UploadImageView::paintOverlay(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(_overlay->rect());
  const int state = _media->uploadState;
  if (state == 0) {
    // The white line reads on any picture, a white one too: a dark strip lies under it, and
    // while the picture is being reduced (seconds for a large photo) the whole tile is dimmed.
    p.setPen(Qt::NoPen);
    if (_compressing) {
      p.setBrush(QColor(0, 0, 0, 110));
      if (_options.shape == ImageShape::circle) {
        p.drawEllipse(box);
      } else {
        p.drawRoundedRect(box, radius, radius);
      }
    }
    if (_options.shape != ImageShape::circle) {
      QPainterPath strip;
      strip.setFillRule(Qt::WindingFill);
      const QRectF r(0, box.bottom() - coverStrip, box.width(), coverStrip);
      strip.addRoundedRect(r, radius, radius);
      strip.addRect(r.adjusted(0, 0, 0, -radius));
      p.setBrush(QColor(0, 0, 0, 150));
      p.drawPath(strip.simplified());
    }
    p.setPen(Qt::white);
    p.setFont(appFont(12));
    const QRectF line(0, box.bottom() - 10 - 18, box.width(), 18);
    // Sizes read left to right whatever the page's direction.
    QTextOption option(Qt::AlignHCenter | Qt::AlignBottom);
    option.setTextDirection(Qt::LeftToRight);
    p.drawText(line, statusText(), option);
  }
  if (state == 2) {
    // At night the primary text colour is light and the white lines would vanish on it.
    QColor veil = FColors::nightMode ? QColor(Qt::black) : FColors::primaryTextColor;
    veil.setAlphaF(0.8);
    p.setPen(Qt::NoPen);
    p.setBrush(veil);
    if (_options.shape == ImageShape::circle) {
      p.drawEllipse(box);
    } else {
      p.drawRoundedRect(box, radius, radius);
    }
    const QFont font = appFont(12);
    const QFontMetricsF fm(font);
    const qreal column = 30 + 10 + fm.height() + 2 + fm.height();
    qreal y = box.center().y() - column / 2;
    FIcons::paint(p, QRectF(box.center().x() - 15, y, 30, 30), QStringLiteral("refresh"), Qt::white);
    y += 40;
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, y, box.width(), fm.height()), Qt::AlignCenter, failureText());
    y += fm.height() + 2;
    p.drawText(QRectF(0, y, box.width(), fm.height()), Qt::AlignCenter, retryText());
  }
  if (showsRing()) {
    const QRectF ring(inset + 1.5, inset + 1.5, ringSide - 3, ringSide - 3);
    p.save();
    p.translate(ring.center());
    p.rotate(_spinAngle);
    p.translate(-ring.center());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(FColors::secondaryBackground, 3));
    p.drawEllipse(ring);
    QPen arc(FColors::accent, 3);
    arc.setCapStyle(Qt::FlatCap);
    p.setPen(arc);
    p.drawArc(ring, 90 * 16, qRound(-ringValue() * 360 * 16));
    p.restore();
  }
  if (_options.isCover) {
    QPainterPath strip;
    const QRectF r(0, box.bottom() - coverStrip, box.width(), coverStrip);
    strip.addRoundedRect(r, radius, radius);
    strip.addRect(r.adjusted(0, 0, 0, -radius));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 178));
    p.drawPath(strip.simplified());
    p.setPen(Qt::white);
    p.setFont(appFont(16));
    p.drawText(r, Qt::AlignCenter, coverText());
  }
}

OwnedTask<std::optional<QString>> UploadController::upload(OnDone onDone) {
  const QPointer<UploadController> self(this);
  UploadImageView* tile = _view;
  if (!tile) co_return std::nullopt;
  repository::ApplicationRepository* root = tile->repository();
  std::shared_ptr<MediaModel> media = tile->media();
  const auto done = [onDone](const std::optional<QString>& address) {
    if (onDone) onDone(address);
  };
  // The tile bound when something happens, if any.
  const auto bound = [self]() -> UploadImageView* { return self ? self->_view.data() : nullptr; };
  if (media->uploading || !root) {
    done(std::nullopt);
    co_return std::nullopt;
  }
  media->uploading = true;
  // The controller may go while this waits (its section laid out again): the medium must not stay
  // marked as on its way, or the next section would never send it.
  auto released = qScopeGuard([media] { media->uploading = false; });
  tile->setUploadState(0);
  const int uploadType = tile->options().uploadType;

  std::optional<QString> path = media->localUrl;
  if (media->type == MediaType::image && media->localUrl) {
    tile->setCompressing(true);
    const QString temp = FileUtil::supportDir() + QStringLiteral("/temp");
    QDir().mkpath(temp);
    // Built apart from the awaiting expression: g++ 12 mishandles braced temporaries held across co_await.
    CompressObject request;
    request.sourceFile = *media->localUrl;
    request.targetFolder = temp;
    request.quality = 80;
    path = co_await Luban::compressImage(std::move(request));
    if (UploadImageView* t = bound()) t->setCompressing(false);
    if (!path) {
      // Refused for what it is (no picture a reader takes, or past what may be sent): said in the
      // words said wherever a picked picture is refused.
      Utility::showSnack(Luban::refusedText(), true);
      media->uploading = false;
      // A retry would be refused the same: a tile that can go, goes, as its remove button takes it,
      // rather than stand as a failed upload.
      if (UploadImageView* t = bound(); t && t->options().onRemove) {
        media->canceled = true;
        const auto remove = t->options().onRemove;
        remove();
        done(std::nullopt);
        co_return std::nullopt;
      }
      // Where nothing else may stand in its place (a note's one picture), the failure shows.
      media->uploadState = 2;
      media->uploading = false;
      if (UploadImageView* t = bound()) t->setUploadState(2);
      done(std::nullopt);
      co_return std::nullopt;
    }
  }
  if (path) {
    if (UploadImageView* t = bound()) t->setProgress(0, QFileInfo(*path).size());
  }

  auto reported = std::make_shared<bool>(false);
  api::UploadCallbacks callbacks;
  callbacks.onProgress = [bound](std::int64_t sent, std::int64_t total, double) {
    if (UploadImageView* t = bound()) t->setProgress(sent, total);
  };
  callbacks.onCanceled = [media] { return media->canceled; };
  callbacks.onFinished = [bound, media, done, reported](const std::string& location) {
    *reported = true;
    media->uploadState = 1;
    media->uploading = false;
    if (UploadImageView* t = bound()) t->setUploadState(1);
    done(QString::fromStdString(location));
  };
  callbacks.onError = [bound, media, done, reported] {
    *reported = true;
    if (!media->canceled) {
      media->uploadState = 2;
      media->uploading = false;
      if (UploadImageView* t = bound()) t->setUploadState(2);
    }
    done(std::nullopt);
  };
  repository::UploadRepository::Source source;
  source.path = path.value_or(QString());
  source.data = media->bytes;
  const std::optional<std::string> answer =
      co_await root->uploadRepository().upload(uploadType, std::move(source), std::move(callbacks));
  if (!*reported) {
    // Nothing to send (no file and no bytes): the repository says nothing, so the tile does.
    if (!media->canceled) {
      media->uploadState = 2;
      media->uploading = false;
      if (UploadImageView* t = bound()) t->setUploadState(2);
    }
    done(std::nullopt);
  }
  if (!answer) co_return std::nullopt;
  co_return QString::fromStdString(*answer);
}

}  // namespace app
