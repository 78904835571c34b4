/*
 * Shows a picture loaded by address through a shared cache, with a spinner while it waits and
 * fallbacks when it fails. A new address restarts the cycle: the load ends either in a finished
 * picture or in the placeholder step, which picks a given picture, the default avatar or an icon.
 * _status decides what is painted, and _generation ties each answer to the start that asked for
 * it. The free painting function does the scaling, clipping and border for pictures and
 * placeholder pictures alike.
 */
#include "app/common/widget/f_network_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "app/common/enums/shared_enums.h"
#include "app/common/values/f_icons.h"
#include "app/common/values/material_colors.h"
#include "app/common/widget/circular_loading.h"
#include "app/common/widget/network_image_cache.h"
#include "platform/deployment.h"

namespace app {

// Scales the image by the fit, centres it on the box and clips it to the shape. For an image of
// 200 x 200 in a box of 100 x 50, cover takes the larger ratio, 0.5: the target is 100 x 100 and
// 25 px are cut at top and bottom. Contain takes 0.25 and leaves a 50 x 50 picture in the middle.
// A null image still gets its border.
void paintFitted(QPainter& p, const QRectF& box, const QImage& image, ImageFit fit, FilterQuality quality,
                 ImageShape shape, qreal radius, const std::optional<ImageBorder>& border) {
  if (box.isEmpty()) return;
  QPainterPath clip;
  if (shape == ImageShape::circle) {
    const qreal d = qMin(box.width(), box.height());
    clip.addEllipse(QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
  } else if (radius > 0) {
    clip.addRoundedRect(box, radius, radius);
  } else {
    clip.addRect(box);
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform, quality != FilterQuality::low);
  if (!image.isNull()) {
    // Sizes are compared in logical pixels: an image 400 px wide with a device pixel ratio of 2
    // counts as 200.
    const QSizeF img = QSizeF(image.size()) / image.devicePixelRatioF();
    qreal sx = 1, sy = 1;
    switch (fit) {
      case ImageFit::fill:
        sx = box.width() / img.width();
        sy = box.height() / img.height();
        break;
      case ImageFit::contain:
        sx = sy = qMin(box.width() / img.width(), box.height() / img.height());
        break;
      case ImageFit::cover:
        sx = sy = qMax(box.width() / img.width(), box.height() / img.height());
        break;
      case ImageFit::fitWidth:
        sx = sy = box.width() / img.width();
        break;
      case ImageFit::fitHeight:
        sx = sy = box.height() / img.height();
        break;
      case ImageFit::none:
        break;
      case ImageFit::scaleDown:
        // The ratio is capped at 1, so a small image keeps its size and only a larger one shrinks.
        sx = sy = qMin(1.0, qMin(box.width() / img.width(), box.height() / img.height()));
        break;
    }
    const QSizeF out(img.width() * sx, img.height() * sy);
    const QRectF target(box.center().x() - out.width() / 2, box.center().y() - out.height() / 2, out.width(),
                        out.height());
    p.setClipPath(clip.intersected([&] {
      QPainterPath r;
      r.addRect(box);
      return r;
    }()));
    p.drawImage(target, image);
    p.setClipping(false);
  }
  if (border && border->width > 0) {
    p.setPen(QPen(border->color.value(), border->width));
    p.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the path moves in by half the width and the stroke stays
    // inside the box. With a width of 4 and a radius of 10 the path has an inset of 2 and a radius
    // of 8, and the outer edge keeps its radius of 10.
    const qreal in = border->width / 2;
    if (shape == ImageShape::circle) {
      const qreal d = qMin(box.width(), box.height()) - border->width;
      p.drawEllipse(QRectF(box.center().x() - d / 2, box.center().y() - d / 2, d, d));
    } else {
      p.drawRoundedRect(box.adjusted(in, in, -in, -in), qMax<qreal>(0, radius - in), qMax<qreal>(0, radius - in));
    }
  }
  p.restore();
}

FNetworkImage::FNetworkImage(Options options, QWidget* parent) : QWidget(parent), _options(std::move(options)) {
  // Sizes are rounded up, so 40.2 gives 41. They are fixed before start(), which centres the
  // spinner by the widget's width and height.
  if (_options.width && _options.height) {
    setFixedSize(qCeil(*_options.width), qCeil(*_options.height));
  } else if (_options.width) {
    setFixedWidth(qCeil(*_options.width));
  } else if (_options.height) {
    setFixedHeight(qCeil(*_options.height));
  }
  start();
}

FNetworkImage* FNetworkImage::avatar(const QString& url, qreal height, qreal width, std::optional<ImageBorder> border,
                                     QWidget* parent) {
  Options o;
  o.url = url;
  o.width = width;
  o.height = height;
  o.filterQuality = FilterQuality::medium;
  o.shape = ImageShape::circle;
  // This icon does more than fill a gap: showPlaceholder() recognises it and tries the default
  // avatar before drawing it.
  o.placeholderIcon = QString::fromLatin1(avatarIcon);
  o.iconSize = width;
  o.iconColor = avatarIconColor();
  o.fit = ImageFit::cover;
  o.border = border;
  return new FNetworkImage(std::move(o), parent);
}

QColor FNetworkImage::avatarIconColor() { return materialColor(MaterialSwatch::blueGrey, 600); }

QString FNetworkImage::defaultAvatarUrl() { return platform::Deployment::current().defaultAvatar(); }

void FNetworkImage::setUrl(const QString& url) {
  // The same address does not load again, even if it failed before.
  if (url == _options.url) return;
  _options.url = url;
  start();
}

// Empty unless the icon is the fallback in use: not while loading, nor with a picture or a
// placeholder picture on show.
QString FNetworkImage::placeholderIconShown() const {
  if (_status != Status::placeholder || !_placeholderImage.isNull()) return {};
  return _options.placeholderIcon;
}

QSize FNetworkImage::sizeHint() const {
  return {qCeil(_options.width.value_or(100)), qCeil(_options.height.value_or(100))};
}

void FNetworkImage::start() {
  // The new number makes the answer to any earlier load stale, so a slow old picture cannot
  // replace the new one. Clearing _avatarFailed gives the default avatar another chance for the
  // new address.
  ++_generation;
  _image = QImage();
  _placeholderImage = QImage();
  _avatarFailed = false;
  if (!_options.url.trimmed().isEmpty()) {
    loadAddress(_options.url);
  } else {
    showPlaceholder();
  }
}

QSize FNetworkImage::decodeBox() const {
  // Only a box of known size limits decoding; a free one (a zoomable picture) keeps it whole.
  if (!_options.width || !_options.height) return {};
  // The box is in device pixels, so that the picture stays sharp: 40 x 40 on a screen with a ratio
  // of 2 asks for 80 x 80.
  const qreal dpr = devicePixelRatioF();
  return {qCeil(*_options.width * dpr), qCeil(*_options.height * dpr)};
}

// Serves both the wanted address and the default avatar. It leaves _generation alone, so the
// fallback belongs to the same start as the picture that failed.
void FNetworkImage::loadAddress(const QString& url) {
  _shownUrl = url;
  if (!_spinner) {
    _spinner = new CircularLoading(IndicatorSize::normal, materialColor(MaterialSwatch::blue, 500), 2, this);
    _spinner->setObjectName(QStringLiteral("imageSpinner"));
  }
  _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
  _spinner->show();
  // The status is set before the request: if the answer came during the call, setting it
  // afterwards would put loading over the finished state.
  setStatus(Status::loading);
  const quint64 generation = _generation;
  NetworkImageCache::instance().load(
      url, this,
      [this, generation, url](const QImage& image) {
        if (generation == _generation) loaded(url, image);
      },
      decodeBox());
}

// A null image means the load failed. Only a failure of the default avatar itself sets the flag;
// after any other failure showPlaceholder() may still ask for that avatar.
void FNetworkImage::loaded(const QString& url, const QImage& image) {
  if (!image.isNull()) {
    if (_spinner) _spinner->hide();
    _image = image;
    setStatus(Status::completed);
    update();
    return;
  }
  if (url == defaultAvatarUrl() && _options.placeholderIcon == QLatin1String(avatarIcon)) _avatarFailed = true;
  showPlaceholder();
}

// Tries in turn the given placeholder picture, the default avatar and the icon. The avatar branch
// returns early because it starts a new load, which comes back through loaded().
void FNetworkImage::showPlaceholder() {
  _image = QImage();
  if (!_options.placeholder.isEmpty()) {
    if (_spinner) _spinner->hide();
    // A file that cannot be read gives a null image, and paintEvent() then falls back to the icon,
    // if one is set.
    _placeholderImage = QImage(_options.placeholder);
    setStatus(Status::placeholder);
  } else if (_options.placeholderIcon == QLatin1String(avatarIcon) && !_avatarFailed) {
    // The default avatar, loaded like any picture; when it fails in turn the icon itself is
    // drawn, rather than asking for the same picture again and again.
    loadAddress(defaultAvatarUrl());
    return;
  } else {
    if (_spinner) _spinner->hide();
    setStatus(Status::placeholder);
  }
  update();
}

void FNetworkImage::setStatus(Status status) {
  // Listeners hear only of real changes. Going from a failed picture to the default avatar stays
  // in loading and emits nothing.
  if (status == _status) return;
  _status = status;
  emit statusChanged(status);
}

void FNetworkImage::resizeEvent(QResizeEvent*) {
  if (_spinner) _spinner->move((width() - _spinner->width()) / 2, (height() - _spinner->height()) / 2);
}

void FNetworkImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF box(rect());
  const ImageFit fit = _options.fit.value_or(ImageFit::scaleDown);
  // While loading nothing is painted here; the spinner is a child widget and draws itself.
  if (_status == Status::completed) {
    paintFitted(p, box, _image, fit, _options.filterQuality, _options.shape, _options.borderRadius, _options.border);
  } else if (_status == Status::placeholder) {
    if (!_placeholderImage.isNull()) {
      paintFitted(p, box, _placeholderImage, fit, _options.filterQuality, _options.shape, _options.borderRadius,
                  _options.border);
    } else if (!_options.placeholderIcon.isEmpty()) {
      const qreal size = _options.iconSize.value_or(24);
      const QRectF icon(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
      FIcons::paint(p, icon, _options.placeholderIcon, _options.iconColor.value_or(QColor(Qt::black)));
    }
  }
}

}  // namespace app
