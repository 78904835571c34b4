/*
 * Plays a Lottie animation in a widget: the file is parsed by rlottie, a timer advances frame_,
 * and paintEvent renders that frame into a cached image and draws it. Changes of source, mode or
 * play state go through startTimer, which decides whether the timer may run; tick stops it at the
 * end of a run that does not loop. The cache holds one frame at one pixel size. renderFile uses
 * the same reading and drawing helpers without a widget.
 */
#include "app/common/widget/lottie_view.h"

#include <QFile>
#include <QPainter>
#include <QTimer>

#include <rlottie.h>

#include <algorithm>
#include <cmath>

namespace app {

namespace {

std::unique_ptr<rlottie::Animation> readAnimation(const QString& path) {
  if (path.isEmpty()) return nullptr;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray json = file.readAll();
  // No model cache: the same path may hold a newer download next time.
  auto animation = rlottie::Animation::loadFromData(json.toStdString(), path.toStdString(), std::string(), false);
  // An animation without frames counts as unreadable, so the last index, totalFrame() - 1, cannot
  // fall below 0 in renderFile's clamp.
  if (animation && animation->totalFrame() == 0) return nullptr;
  return animation;
}

// Draws a frame into `image`, whose buffer is kept when it has the size already: a fresh buffer
// per frame cost an allocation and its first-touch page faults 30 to 60 times a second.
void renderFrame(rlottie::Animation& animation, int frame, const QSize& size, QImage& image) {
  if (size.isEmpty()) {
    image = QImage();
    return;
  }
  if (image.size() != size || image.format() != QImage::Format_ARGB32_Premultiplied)
    image = QImage(size, QImage::Format_ARGB32_Premultiplied);
  // A kept buffer still holds the previous frame and a new one is uninitialised, so both are
  // cleared.
  image.fill(Qt::transparent);
  rlottie::Surface surface(reinterpret_cast<uint32_t*>(image.bits()), static_cast<size_t>(image.width()),
                           static_cast<size_t>(image.height()), static_cast<size_t>(image.bytesPerLine()));
  // The last argument keeps the aspect ratio: in a box of another shape the picture is fitted, not
  // stretched.
  animation.renderSync(static_cast<size_t>(frame), surface, true);
}

}  // namespace

LottieView::LottieView(const QString& path, Mode mode, QWidget* parent)
    : QWidget(parent), path_(path), mode_(mode), timer_(new QTimer(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  connect(timer_, &QTimer::timeout, this, &LottieView::tick);
  load();
}

LottieView::~LottieView() = default;

void LottieView::load() {
  animation_ = readAnimation(path_);
  frame_ = 0;
  // No frame has the number -1, so the next paint renders afresh even if frame 0 of the old file
  // is cached.
  cachedFrame_ = -1;
  startTimer();
  update();
}

void LottieView::startTimer() {
  // Stopped first, so that each early return below leaves the timer off.
  timer_->stop();
  if (!animation_ || mode_ == Mode::firstFrame || !playing_) return;
  // 60 frames a second give 17 ms; a file without a usable rate is played at 30, which is 33 ms.
  const double rate = animation_->frameRate() > 0 ? animation_->frameRate() : 30.0;
  timer_->start(std::max(1, static_cast<int>(std::lround(1000.0 / rate))));
}

void LottieView::setSource(const QString& path) {
  path_ = path;
  load();
}

void LottieView::setMode(Mode mode) {
  mode_ = mode;
  if (mode_ == Mode::firstFrame) frame_ = 0;
  cachedFrame_ = -1;
  startTimer();
  update();
}

void LottieView::setPlaying(bool playing) {
  playing_ = playing;
  startTimer();
}

bool LottieView::isPlaying() const { return timer_->isActive(); }

void LottieView::restart() {
  // After a run that ended, frame_ still stands on the last frame: without this rewind the next
  // tick would only finish again.
  frame_ = 0;
  playing_ = true;
  startTimer();
  update();
}

void LottieView::showFrame(int frame) {
  playing_ = false;
  startTimer();
  frame_ = std::clamp(frame, 0, std::max(0, frameCount() - 1));
  update();
}

int LottieView::frameCount() const { return animation_ ? static_cast<int>(animation_->totalFrame()) : 0; }

double LottieView::frameRate() const { return animation_ ? animation_->frameRate() : 0; }

QSize LottieView::sizeHint() const {
  if (!animation_) return {0, 0};
  size_t w = 0, h = 0;
  animation_->size(w, h);
  return {static_cast<int>(w), static_cast<int>(h)};
}

void LottieView::tick() {
  const int last = frameCount() - 1;
  if (last < 0) return;
  // With 10 frames the last is 9: a loop goes from 9 to 0, another mode stays on 9. The timer is
  // stopped before finished() is emitted, so a slot may call restart().
  if (frame_ >= last) {
    if (mode_ == Mode::loop) {
      frame_ = 0;
    } else {
      timer_->stop();
      playing_ = false;
      emit finished();
      return;
    }
  } else {
    ++frame_;
  }
  update();
}

void LottieView::paintEvent(QPaintEvent*) {
  if (!animation_) return;
  const qreal ratio = devicePixelRatioF();
  // Rendered in device pixels: a 100 x 50 widget at ratio 1.5 needs 150 x 75. The ratio set on the
  // image below makes it draw at 100 x 50 again.
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  if (cachedFrame_ != frame_ || cache_.size() != pixels) {
    renderFrame(*animation_, frame_, pixels, cache_);
    cache_.setDevicePixelRatio(ratio);
    cachedFrame_ = frame_;
  }
  QPainter p(this);
  p.drawImage(QPointF(0, 0), cache_);
}

QImage LottieView::renderFile(const QString& path, int frame, const QSize& size) {
  const auto animation = readAnimation(path);
  if (!animation) return {};
  QImage image;
  renderFrame(*animation, std::clamp(frame, 0, static_cast<int>(animation->totalFrame()) - 1), size, image);
  return image;
}

}  // namespace app
