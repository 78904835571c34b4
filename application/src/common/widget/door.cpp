/*
 * Covers the parent widget with a panel that slides up out of sight and back down, with a centred
 * logo and a tiled pattern on it. An openness from 0 (covering) to 1 (one full height above) is
 * driven by an animation, and place() turns it into geometry. An event filter on the parent keeps
 * the panel fitted and on top.
 */
#include "app/common/widget/door.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

#include "app/common/util/statics.h"
#include "app/common/util/utility_lookups.h"
#include "app/common/values/f_colors.h"

namespace app {

Door::Door(QWidget* parent, bool closed)
    : QWidget(parent), _closed(closed), _openness(closed ? 0 : 1), _move(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("door"));
  connect(_move, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    _openness = value.toReal();
    place();
  });
  if (parent) parent->installEventFilter(this);
  place();
  raise();
}

int Door::moveDuration() {
  const auto& settings = Statics::currentSettings;
  // Only settings that are present and switch the opening off shorten the move to 10 ms; with none
  // it takes 2000.
  return settings && !settings->openStartingDoor ? 10 : 2000;
}

QString Door::logoPath() { return UtilityLookups::getImage(QStringLiteral("general/img_logo")); }
QString Door::linePath() { return UtilityLookups::getImage(QStringLiteral("general/img_line")); }

void Door::setClosed(bool closed) {
  if (closed == _closed) return;
  _closed = closed;
  _move->stop();
  _move->setDuration(moveDuration());
  // A door turned round midway starts from where it stands, and takes the full duration for what
  // is left.
  _move->setStartValue(_openness);
  _move->setEndValue(closed ? 0.0 : 1.0);
  _move->start();
}

void Door::place() {
  QWidget* host = parentWidget();
  if (!host) return;
  const int h = host->height();
  // With a parent 800 high and an openness of 0.25 the top sits at -200, a quarter out of sight.
  setGeometry(0, -qRound(_openness * h), host->width(), h);
  // Out of sight it must not take the clicks meant for the page.
  setVisible(_openness < 1);
}

bool Door::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  // Content added to the page later stays behind the door.
  if (watched == parentWidget() && event->type() == QEvent::ChildAdded) raise();
  return QWidget::eventFilter(watched, event);
}

// Loads from disk only when the path differs from the last one, so repaints reuse the cached
// pixmap.
const QPixmap& Door::picture(const QString& path, QString& loadedPath, QPixmap& cache) {
  if (path != loadedPath) {
    loadedPath = path;
    // A missing file leaves a null picture: the plain background shows.
    cache = QPixmap(path);
  }
  return cache;
}

void Door::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), FColors::secondaryBackground);
  const QPixmap& logo = picture(logoPath(), _logoPath, _logo);
  if (!logo.isNull()) {
    const QSizeF size = logo.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), logo);
  }
  const QPixmap& line = picture(linePath(), _linePath, _line);
  if (!line.isNull()) {
    // The tiles are laid out from one centred on the panel.
    const QSizeF tile = line.deviceIndependentSize();
    auto start = [](qreal extent, qreal side) {
      // For an extent of 100 and a tile of 30, the centred tile starts at 35, so origin is 5 and
      // the offset into the first tile is 25. The outer fmod turns a full tile into 0.
      const qreal origin = std::fmod((extent - side) / 2, side);
      return std::fmod(side - (origin < 0 ? origin + side : origin), side);
    };
    p.drawTiledPixmap(QRectF(rect()), line, QPointF(start(width(), tile.width()), start(height(), tile.height())));
  }
}

}  // namespace app
