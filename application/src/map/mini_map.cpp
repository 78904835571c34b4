#include "app/map/mini_map.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace app {

void MiniMapController::move(const LatLng& center, double zoom) {
  _center = center;
  _zoom = zoom;
  emit moved(center, zoom);
}

MiniMap::MiniMap(const LatLng& latLng, std::function<void()> onTap, MapType /*mapType: always the normal layer*/,
                 bool showMarker, MiniMapController* controller, QWidget* parent)
    : QWidget(parent), _latLng(latLng), _onTap(std::move(onTap)), _showMarker(showMarker), _controller(controller) {
  setObjectName("miniMap");
  if (!_controller) _controller = new MiniMapController(this);
  _controller->move(latLng, 14);
  connect(_controller, &MiniMapController::moved, this, [this](const LatLng& center, double) {
    _latLng = center;
    update();
  });
  if (_onTap) setCursor(Qt::PointingHandCursor);
  setMinimumHeight(80);
}

LatLng MiniMap::latLng() const { return _latLng; }

void MiniMap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(QPen(QColor(0x9e, 0x9e, 0x9e), 1));
  p.setBrush(QColor(0xe8, 0xee, 0xe4));
  p.drawRoundedRect(box, 8, 8);
  // A few streets so the box reads as a map.
  p.setPen(QPen(QColor(0xff, 0xff, 0xff), 6));
  p.drawLine(QPointF(box.left(), box.center().y() + 18), QPointF(box.right(), box.center().y() - 12));
  p.drawLine(QPointF(box.center().x() - 40, box.top()), QPointF(box.center().x() + 20, box.bottom()));
  if (_showMarker) {
    const QPointF tip = box.center();
    QPainterPath pin;
    pin.moveTo(tip);
    pin.cubicTo(tip + QPointF(-14, -16), tip + QPointF(-10, -34), tip + QPointF(0, -34));
    pin.cubicTo(tip + QPointF(10, -34), tip + QPointF(14, -16), tip);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe5, 0x39, 0x35));
    p.drawPath(pin);
    p.setBrush(Qt::white);
    p.drawEllipse(tip + QPointF(0, -23), 4, 4);
  }
  p.setPen(QColor(0x42, 0x42, 0x42));
  const QString text = QString::number(_latLng.latitude, 'f', 5) + ", " + QString::number(_latLng.longitude, 'f', 5);
  p.drawText(box.adjusted(8, 8, -8, -8), Qt::AlignBottom | Qt::AlignHCenter, text);
}

void MiniMap::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
  QWidget::mouseReleaseEvent(event);
}

}  // namespace app
