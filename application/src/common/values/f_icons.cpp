#include "app/common/values/f_icons.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtMath>

namespace app {

namespace {

QString iconPath(const QString& name) { return QStringLiteral(":/folvan/icons/%1.svg").arg(name); }

// Renderers are parsed once per icon and kept for the process (interface thread only).
QSvgRenderer* renderer(const QString& name) {
  static QHash<QString, QSvgRenderer*> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it.value();
  auto* r = new QSvgRenderer(iconPath(name));
  if (!r->isValid()) {
    delete r;
    r = nullptr;
  }
  cache.insert(name, r);
  return r;
}

struct IconKey {
  QString name;
  QRgb color;
  int side;
  qreal ratio;
  bool operator==(const IconKey&) const = default;
};

size_t qHash(const IconKey& key, size_t seed = 0) { return qHashMulti(seed, key.name, key.color, key.side, key.ratio); }

constexpr qsizetype kMaxKeptIcons = 512;

}  // namespace

bool FIcons::exists(const QString& name) { return renderer(name) != nullptr; }

QPixmap FIcons::pixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio) {
  const int side = qMax(1, qRound(size * devicePixelRatio));
  // Drawing the SVG costs far more than the blit: lists draw the same few icons on every item,
  // so each drawn size and colour is kept (a bounded set: started over when full).
  static QHash<IconKey, QPixmap> kept;
  const IconKey key{name, color.rgba(), side, devicePixelRatio};
  if (const auto found = kept.constFind(key); found != kept.constEnd()) return *found;
  if (kept.size() >= kMaxKeptIcons) kept.clear();
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  if (QSvgRenderer* r = renderer(name)) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    r->render(&p, QRectF(0, 0, side, side));
    // The icon set is one-coloured: keep the shape, take the colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), color);
  }
  QPixmap pm = QPixmap::fromImage(image);
  pm.setDevicePixelRatio(devicePixelRatio);
  kept.insert(key, pm);
  return pm;
}

void FIcons::paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
  const qreal side = qMin(rect.width(), rect.height());
  if (side <= 0) return;
  const QRectF square(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
  const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  painter.drawPixmap(square, pixmap(name, color, qCeil(side), dpr), QRectF());
}

}  // namespace app
