#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <array>

#include "app/common/common_export.h"

namespace app {

// The rings around a playing voice message's button.
struct FOLVAN_APP_EXPORT WavePainter {
  qreal progress = 0;  // 0 to 1 over a second
  bool isPlaying = false;
  QColor color;

  // The three ring radii in an area `width` wide: 4 × i + w/2 + 5 × sin(2π × progress), kept
  // between w/2 and w/2 + 10.
  static std::array<qreal, 3> radii(qreal progress, qreal width);
  // Nothing when not playing.
  void paint(QPainter& painter, const QSizeF& size) const;
};

// The content of a voice message's play button: a play icon, or a pause icon ringed by three
// thin circles that swell and shrink once a second while the message plays.
class FOLVAN_APP_EXPORT WaveEqualizer : public QWidget {
  Q_OBJECT
 public:
  static constexpr int periodMs = 1000;
  static constexpr int iconBox = 60;

  WaveEqualizer(bool isPlaying, const QColor& color, QWidget* parent = nullptr);

  // New inputs: the rings loop on from where they stood while playing, and freeze when not.
  void setInputs(bool isPlaying, const QColor& color);
  bool isPlaying() const { return isPlaying_; }
  const QColor& color() const { return color_; }
  // "pause" or "play".
  QString iconName() const { return isPlaying_ ? QStringLiteral("pause") : QStringLiteral("play"); }
  QColor iconColor() const;
  bool animationRunning() const { return animation_.state() == QAbstractAnimation::Running; }
  qreal progress() const { return progress_; }
  // The width the rings are measured from: the button the icon sits on, which may be smaller
  // than this widget so that the rings have room around it. The widget's width when not set.
  void setRingBase(qreal width) { ringBase_ = width; }

  QSize sizeHint() const override { return {iconBox, iconBox}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool isPlaying_;
  QColor color_;
  qreal progress_ = 0;
  qreal offset_ = 0;  // where the loop stood when it was last started
  qreal ringBase_ = 0;
  QVariantAnimation animation_;
};

}  // namespace app
