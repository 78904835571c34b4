#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QVector>
#include <optional>

#include "app/common/common_export.h"

class QAbstractScrollArea;
class QScrollBar;
class QTimer;

namespace app {

// A critically-or-over-damped spring from a start to a target, as a function of time.
class FOLVAN_APP_EXPORT SpringSimulation {
 public:
  SpringSimulation(double mass, double stiffness, double damping, double start, double end, double velocity);
  double x(double seconds) const;
  double dx(double seconds) const;
  // At rest: within half a pixel of the target and slower than 20 pixels a second.
  bool isDone(double seconds) const;
  double end() const { return _end; }

 private:
  double _end;
  // x(t) - end, by the form of the roots.
  double _r1 = 0, _r2 = 0, _c1 = 0, _c2 = 0, _w = 0;
  enum class Kind { critical, over, under } _kind;
};

// Page snapping for a scroll area whose pages are each one viewport long: a drag moves the
// pages with the pointer, and on release the nearest page (a fling leans it a fifth of a page
// forwards or backwards) is reached by a spring. Wheel scrolling settles the same way once
// the wheel stops.
class FOLVAN_APP_EXPORT FScrollPhysics : public QObject {
  Q_OBJECT
 public:
  static constexpr double kFlingTolerance = 20;  // logical pixels per second
  static constexpr double kMass = 1, kStiffness = 250, kDamping = 40;

  FScrollPhysics(QAbstractScrollArea* area, Qt::Orientation orientation = Qt::Horizontal);

  // The page to settle on, released at the fractional page with the velocity (pixels per
  // second, positive towards later pages) in a list of pageCount pages.
  static int targetPage(double page, double velocity, int pageCount);

  // Settles from where the pages stand now with that velocity.
  void release(double velocity);
  bool isSettling() const;
  // The fractional page shown now and the number of pages.
  double page() const;
  int pageCount() const;

 signals:
  // The spring came to rest on that page.
  void settled(int page);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QScrollBar* bar() const;
  double extent() const;
  // Pointer travel turned into travel towards later pages.
  double forward(const QPointF& delta) const;
  void tick();

  QPointer<QAbstractScrollArea> _area;
  Qt::Orientation _orientation;
  QTimer* _ticker;
  QTimer* _wheelRest;
  QElapsedTimer _clock;
  std::optional<SpringSimulation> _spring;
  double _offset = 0;
  bool _dragging = false;
  QPointF _lastPos;
  struct Sample {
    qint64 ms;
    double offset;
  };
  QVector<Sample> _samples;
  QElapsedTimer _dragClock;
};

// The application's scroll behaviour: any scroll area can be dragged with the left mouse
// button as with a finger; a click that does not move still reaches the item under it.
struct FOLVAN_APP_EXPORT FCustomScrollBehavior {
  static void apply(QAbstractScrollArea* area);
};

}  // namespace app
