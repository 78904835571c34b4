#include "app/image_cropper/image_cropper.h"

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cmath>

#include "app/navigation/router.h"
#include "platform/deployment.h"
#include "app/common/util/luban.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_icons.h"
#include "app/common/widget/network_image_cache.h"
#include "app/common/widget/f_scaffold.h"

namespace app {

namespace {

// The picture as shown (its metadata's turn applied) and its size there in whole pixels, decoded
// no larger than `longest` on its long side so that a large photo never needs more memory than
// that to show.
struct ShownPicture {
  QImage image;
  QSize size;
};
ShownPicture decodeShown(const QByteArray& bytes, int longest) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  QSize stored = reader.size();
  if (!stored.isValid() || stored.isEmpty()) return {};
  if (std::max(stored.width(), stored.height()) > longest) reader.setScaledSize(stored.scaled(longest, longest, Qt::KeepAspectRatio));
  ShownPicture shown{reader.read(), stored};
  if (shown.image.isNull()) return {};
  if (reader.transformation() & QImageIOHandler::TransformationRotate90) shown.size.transpose();
  return shown;
}

// Stored pixels to the pixels shown once the metadata's turn (`t`) is applied, for a picture
// stored `w` x `h`: mirrored and flipped first, then turned a quarter clockwise, as Qt applies it.
QTransform orientation(QImageIOHandler::Transformations t, int w, int h) {
  QTransform m;
  if (t & QImageIOHandler::TransformationMirror) m *= QTransform(-1, 0, 0, 1, w, 0);
  if (t & QImageIOHandler::TransformationFlip) m *= QTransform(1, 0, 0, -1, 0, h);
  if (t & QImageIOHandler::TransformationRotate90) m *= QTransform(0, 1, -1, 0, h, 0);
  return m;
}

// The largest centred square of a rectangle.
QRectF centredSquare(const QRectF& r) {
  const double side = std::min(r.width(), r.height());
  return QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
}

// A white icon 30 high that acts on a press.
class CropMenuItem : public QWidget {
 public:
  CropMenuItem(const QString& icon, const char* name, std::function<void()> onTap)
      : icon_(icon), onTap_(std::move(onTap)) {
    setObjectName(QLatin1String(name));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    FIcons::paint(p, QRectF(width() / 2.0 - 15, height() / 2.0 - 15, 30, 30), icon_, Qt::white);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
  }

 private:
  QString icon_;
  std::function<void()> onTap_;
};

}  // namespace

// ---- ImageEditor ----

ImageEditor::ImageEditor(const QByteArray& bytes, QWidget* parent) : QWidget(parent), raw_(bytes) {
  ShownPicture shown = decodeShown(bytes, shownSide);
  picture_ = std::move(shown.image);
  size_ = shown.size;
  setObjectName(QStringLiteral("imageEditor"));
  setMinimumSize(120, 120);
  setCursor(Qt::OpenHandCursor);
  reset();
}

void ImageEditor::reset() {
  rotation_ = 0;
  mirrored_ = false;
  crop_ = centredSquare(QRectF(QPointF(0, 0), QSizeF(size_)));
  update();
}

QRect ImageEditor::cropRect() const {
  // Rounded to whole pixels, still square and inside the picture.
  const int w = size_.width(), h = size_.height();
  const int side = std::clamp(static_cast<int>(std::lround(std::min(crop_.width(), crop_.height()))), 1,
                              std::max(1, std::min(w, h)));
  const int x = std::clamp(static_cast<int>(std::lround(crop_.x())), 0, std::max(0, w - side));
  const int y = std::clamp(static_cast<int>(std::lround(crop_.y())), 0, std::max(0, h - side));
  return QRect(x, y, side, side);
}

QTransform ImageEditor::displayTransform() const {
  // Picture pixels -> shown picture whose top-left corner is the origin.
  const double w = size_.width(), h = size_.height();
  QTransform t;
  if (mirrored_) t = QTransform(-1, 0, 0, 1, w, 0);
  QTransform r;
  r.rotate(rotation_);
  const QRectF turned = r.mapRect(QRectF(0, 0, w, h));
  r *= QTransform::fromTranslate(-turned.left(), -turned.top());
  return t * r;
}

QSizeF ImageEditor::displaySize() const {
  return (rotation_ % 180 == 0) ? QSizeF(size_) : QSizeF(size_.height(), size_.width());
}

QRectF ImageEditor::displayCrop() const { return displayTransform().mapRect(crop_); }

void ImageEditor::setDisplayCrop(QRectF crop) {
  const QSizeF size = displaySize();
  const double largest = std::min(size.width(), size.height());
  const double side = std::clamp(crop.width(), largest / maxZoom, largest);
  QPointF centre = crop.center();
  centre.setX(std::clamp(centre.x(), side / 2, size.width() - side / 2));
  centre.setY(std::clamp(centre.y(), side / 2, size.height() - side / 2));
  const QRectF shown(centre.x() - side / 2, centre.y() - side / 2, side, side);
  crop_ = displayTransform().inverted().mapRect(shown);
  update();
}

void ImageEditor::rotate(int degrees) {
  if (!hasPicture()) return;
  rotation_ = (rotation_ + degrees) % 360;
  update();
}

void ImageEditor::flip() {
  if (!hasPicture()) return;
  // Mirroring what is on screen left-right: the mirror goes under the turn, which then turns back.
  mirrored_ = !mirrored_;
  rotation_ = (-rotation_) % 360;
  update();
}

void ImageEditor::zoomBy(double factor) {
  if (!hasPicture() || factor <= 0) return;
  const QRectF c = displayCrop();
  const double side = c.width() / factor;
  setDisplayCrop(QRectF(c.center().x() - side / 2, c.center().y() - side / 2, side, side));
}

void ImageEditor::panBy(QPointF delta) {
  if (!hasPicture()) return;
  const QRectF frame = frameRect();
  const QRectF c = displayCrop();
  if (frame.width() <= 0) return;
  const double scale = c.width() / frame.width();
  // Dragging the picture right shows what lies to its left.
  setDisplayCrop(c.translated(-delta.x() * scale, -delta.y() * scale));
}

QRectF ImageEditor::frameRect() const {
  return centredSquare(QRectF(rect()).adjusted(frameInset, frameInset, -frameInset, -frameInset));
}

void ImageEditor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!hasPicture()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = frameRect();
  const QRectF c = displayCrop();
  const double scale = frame.width() / c.width();
  QTransform view = displayTransform();
  view *= QTransform::fromTranslate(-c.left(), -c.top());
  view *= QTransform::fromScale(scale, scale);
  view *= QTransform::fromTranslate(frame.left(), frame.top());
  p.save();
  p.setTransform(view);
  // The picture may have been decoded smaller than it is: drawn over its whole size.
  p.drawImage(QRectF(QPointF(0, 0), QSizeF(size_)), picture_);
  p.restore();
  QPainterPath outside;
  outside.addRect(rect());
  outside.addRect(frame);
  p.fillPath(outside, QColor(0, 0, 0, 150));
  p.setPen(QPen(QColor(255, 255, 255, 200), 1));
  p.drawRect(frame);
  // Corner handles.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  const double len = 16, thick = 3;
  for (const QPointF corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
    const double dx = corner.x() < frame.center().x() ? 0 : -len;
    const double dy = corner.y() < frame.center().y() ? 0 : -len;
    const double tx = corner.x() < frame.center().x() ? 0 : -thick;
    const double ty = corner.y() < frame.center().y() ? 0 : -thick;
    p.drawRect(QRectF(corner.x() + dx, corner.y() + ty, len, thick));
    p.drawRect(QRectF(corner.x() + tx, corner.y() + dy, thick, len));
  }
}

void ImageEditor::wheelEvent(QWheelEvent* event) {
  zoomBy(std::pow(1.0015, event->angleDelta().y()));
  event->accept();
}

void ImageEditor::mousePressEvent(QMouseEvent* event) { lastDrag_ = event->position(); }

void ImageEditor::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  panBy(event->position() - lastDrag_);
  lastDrag_ = event->position();
}

// ---- the native edit ----

ImageEditOptions ImageEditOptions::fromEditor(const ImageEditor& editor) {
  ImageEditOptions options;
  const QRect crop = editor.cropRect();
  if (crop != QRect(QPoint(0, 0), editor.pictureSize())) options.clip = crop;
  options.flipHorizontal = editor.mirrored();
  if (editor.rotation() % 360 != 0) options.rotation = editor.rotation();
  return options;
}

std::optional<QByteArray> editImage(const QByteArray& bytes, const ImageEditOptions& options) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(false);
  const QSize stored = reader.size();
  if (!stored.isValid() || stored.isEmpty()) return std::nullopt;
  const QImageIOHandler::Transformations turn = reader.transformation();
  // Only the clip is decoded, and no larger than the result may be: the clip is given in shown
  // pixels and read in stored ones.
  QRect clip(QPoint(0, 0), stored);
  if (options.clip) {
    clip = orientation(turn, stored.width(), stored.height()).inverted().mapRect(QRectF(*options.clip)).toRect();
    clip &= QRect(QPoint(0, 0), stored);
    if (clip.isEmpty()) return std::nullopt;
    reader.setClipRect(clip);
  }
  if (std::max(clip.width(), clip.height()) > ImageEditOptions::maxSide) {
    reader.setScaledSize(clip.size().scaled(ImageEditOptions::maxSide, ImageEditOptions::maxSide, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  if (turn & (QImageIOHandler::TransformationMirror | QImageIOHandler::TransformationFlip)) {
    image = image.mirrored(turn & QImageIOHandler::TransformationMirror, turn & QImageIOHandler::TransformationFlip);
  }
  if (turn & QImageIOHandler::TransformationRotate90) image = image.transformed(QTransform().rotate(90));
  if (options.flipHorizontal) image = image.mirrored(true, false);
  if (options.rotation) image = image.transformed(QTransform().rotate(*options.rotation));
  QByteArray out;
  QBuffer output(&out);
  output.open(QIODevice::WriteOnly);
  if (!image.convertToFormat(QImage::Format_RGB888).save(&output, "JPEG", options.quality)) return std::nullopt;
  return out;
}

// ---- ImageCropperBloc ----

ImageCropperBloc::ImageCropperBloc() : Bloc(ImageCropperState{}) {
  on<ImageCropperInitialEvent>([this](ImageCropperInitialEvent e) { return onInitial(std::move(e)); });
  on<ImageCropperCropEvent>([this](const ImageCropperCropEvent&) { return onCrop(); });
}

const QString& ImageCropperBloc::failedMessage() {
  static const QString text = QStringLiteral("ویرایش تصویر انجام نشد");
  return text;
}

ImageCropperBloc::Editor& ImageCropperBloc::editFunction() {
  static Editor edit = editImage;
  return edit;
}

void ImageCropperBloc::setEditor(ImageEditor* editor) { editor_ = editor; }

qint64 ImageCropperBloc::maxPixels() { return platform::Deployment::current().pictureDownload.maxPixels; }

void ImageCropperBloc::refuse(const QString& message) {
  // Nothing to crop: the cropper goes with the reason, back to the page that picked the file.
  Utility::showSnack(message, true);
  ImageCropperState next = state();
  next.status = ImageCropperStatus::refused;
  emitState(next);
}

const QString& ImageCropperBloc::unreadableMessage() {
  static const QString text = QStringLiteral("این فایل خوانده نشد");
  return text;
}

OwnedTask<> ImageCropperBloc::onInitial(ImageCropperInitialEvent event) {
  if (event.path.isEmpty()) {
    refuse(unreadableMessage());
    co_return;
  }
  // Taken as a file's pictures are: one that fits is read at once; one past the pixel cap, past
  // what a decode may take or past the byte bound is reduced first, off the interface thread,
  // never read whole; one that is no raster picture (an SVG among them) is refused.
  std::optional<QByteArray> bytes;
  {
    QFile file(event.path);
    if (!file.open(QIODevice::ReadOnly)) {
      refuse(unreadableMessage());
      co_return;
    }
    if (file.size() <= maxFileBytes && RasterImage::check(&file, maxPixels()).ok()) {
      file.seek(0);
      bytes = file.readAll();
    }
  }
  if (!bytes) bytes = co_await Luban::fitPicture(event.path, maxPixels(), maxFileBytes);
  if (!bytes) {
    refuse(Luban::refusedText());
    co_return;
  }
  ImageCropperState next = state();
  next.image = std::move(bytes);
  next.editorKey = state().editorKey + 1;
  emitState(next);
}

OwnedTask<> ImageCropperBloc::onCrop() {
  if (cropping_ || !editor_ || !editor_->hasPicture()) co_return;
  cropping_ = true;
  const QByteArray raw = editor_->rawBytes();
  const ImageEditOptions options = ImageEditOptions::fromEditor(*editor_);
  const Editor edit = editFunction();
  // The edit runs off the interface thread; a throw comes back as a failure.
  std::optional<QByteArray> result;
  bool failed = false;
  QFuture<std::optional<QByteArray>> future = QtConcurrent::run([raw, options, edit] { return edit(raw, options); });
  co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  try {
    future.waitForFinished();
    result = future.result();
  } catch (...) {
    failed = true;
  }
  if (failed || !result || result->isEmpty()) {
    // Nothing to hand back: the user is told and may try again or leave.
    cropping_ = false;
    Utility::showSnack(failedMessage(), true);
    co_return;
  }
  ImageCropperState next = state();
  next.status = ImageCropperStatus::select;
  emitState(next);
  // A copy: the opener's routine may empty or refill the slot while it runs.
  if (const auto callback = pageResultCallback()) callback(QVariant(*result));
  cropping_ = false;
}

// ---- ImageCropperView ----

ImageCropperView::ImageCropperView(ImageCropperBloc& bloc, QWidget* parent) : QWidget(parent), bloc_(bloc) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  area_ = new QWidget(this);
  area_->setObjectName(QLatin1String(editorAreaName));
  auto* areaLayout = new QVBoxLayout(area_);
  areaLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(area_, 1);

  auto* menu = new QWidget(this);
  menu->setObjectName(QLatin1String(menuName));
  menu->setFixedHeight(60);
  menu->setAutoFillBackground(true);
  QPalette palette = menu->palette();
  palette.setColor(QPalette::Window, FColors::primaryIconColor);
  menu->setPalette(palette);
  auto* row = new QHBoxLayout(menu);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(new CropMenuItem(QStringLiteral("refresh"), "cropperReset", [this] { tapReset(); }));
  row->addWidget(new CropMenuItem(QStringLiteral("rotate-right"), "cropperRotateRight", [this] { tapRotateRight(); }));
  row->addWidget(new CropMenuItem(QStringLiteral("rotate-left"), "cropperRotateLeft", [this] { tapRotateLeft(); }));
  row->addWidget(new CropMenuItem(QStringLiteral("flip-horizontal"), "cropperFlip", [this] { tapFlip(); }));
  row->addWidget(new CropMenuItem(QStringLiteral("crop"), "cropperCrop", [this] { tapCrop(); }));
  column->addWidget(menu);

  bloc_.subscribe(this, [this](const ImageCropperState& s) { render(s); });
  render(bloc_.state());
}

void ImageCropperView::render(const ImageCropperState& state) {
  if (state.status != ImageCropperStatus::open) {
    // Chosen or refused: popped once this emission is over, since the pop deletes this view.
    QPointer<ImageCropperView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (Router* router = self ? Router::of(self) : nullptr) router->pop();
        },
        Qt::QueuedConnection);
    return;
  }
  if (!state.image || state.editorKey == shownSerial_) return;
  shownSerial_ = state.editorKey;
  delete editor_;
  editor_ = new ImageEditor(*state.image, area_);
  area_->layout()->addWidget(editor_);
  bloc_.setEditor(editor_);
}

void ImageCropperView::tapReset() {
  if (editor_) editor_->reset();
}
// Each button turns the way its arrow shows: "rotate-right" is drawn as a clockwise arrow, and
// positive angles turn clockwise on screen.
void ImageCropperView::tapRotateRight() {
  if (editor_) editor_->rotate(90);
}
void ImageCropperView::tapRotateLeft() {
  if (editor_) editor_->rotate(-90);
}
void ImageCropperView::tapFlip() {
  if (editor_) editor_->flip();
}
void ImageCropperView::tapCrop() { bloc_.add(ImageCropperCropEvent{}); }

// ---- ImageCropper ----

ImageCropper::ImageCropper(const QString& imagePath, QWidget* parent)
    : QWidget(parent), bloc_(makeBloc<ImageCropperBloc>()) {
  setObjectName(QStringLiteral("page_image_cropper"));
  setLayoutDirection(Qt::RightToLeft);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new ImageCropperView(*bloc_);
  // The tick is the header's page action: a trailing view is not shown in multi-window mode.
  ScaffoldBody::Options body;
  body.title = QStringLiteral("انتخاب تصویر");
  body.pageIcon = QStringLiteral("check");
  body.pageAction = [view = view_] { view->tapCrop(); };
  FScaffold::Options options;
  options.backgroundColor = FColors::secondaryBackground;
  auto* scaffoldBody = new ScaffoldBody(body, view_, {});
  if (auto* tick = scaffoldBody->findChild<QWidget*>(QStringLiteral("actionBarPageIcon")))
    tick->setObjectName(QLatin1String(ImageCropperView::tickName));
  layout->addWidget(new FScaffold(scaffoldBody, options));
  bloc_->add(ImageCropperInitialEvent{imagePath});
}

ImageCropper::~ImageCropper() = default;

}  // namespace app
