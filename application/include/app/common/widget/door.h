#pragma once

#include <QPixmap>
#include <QWidget>

#include "app/common/common_export.h"

class QVariantAnimation;

namespace app {

// The panel that covers a page while it starts and slides up out of sight to open it.
// It lies over its parent and follows the parent's size; the parent's content stays below.
class FOLVAN_APP_EXPORT Door : public QWidget {
  Q_OBJECT
 public:
  explicit Door(QWidget* parent, bool closed = true);

  // Closing or opening slides the panel; see moveDuration().
  void setClosed(bool closed);
  bool isClosed() const { return _closed; }
  // 0 covers the parent, 1 is out of sight above it.
  qreal openness() const { return _openness; }

  // 10 ms when the current settings turn the opening door off, else 2000 ms (none loaded included).
  static int moveDuration();

  // The pictures as the panel reads them now (night variants where they apply).
  static QString logoPath();
  static QString linePath();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();
  const QPixmap& picture(const QString& path, QString& loadedPath, QPixmap& cache);

  bool _closed;
  qreal _openness;
  QVariantAnimation* _move;
  QString _logoPath, _linePath;
  QPixmap _logo, _line;
};

}  // namespace app
