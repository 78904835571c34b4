#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/common/dialog/base_dialog.h"

class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace app::frame {

// A card with rounded corners: all four, or only the top two (sheets).
class Card : public QWidget {
 public:
  Card(std::function<QColor()> fill, qreal radius, bool topOnly, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<QColor()> _fill;
  qreal _radius;
  bool _topOnly;
};

// One line of text that scrolls sideways, over and over, when it does not fit.
class MarqueeText : public QWidget {
 public:
  MarqueeText(QString text, int fontSize, std::function<QColor()> color, QWidget* parent = nullptr);

  const QString& text() const { return _text; }
  bool isScrolling() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QString _text;
  int _fontSize;
  std::function<QColor()> _color;
  QTimer* _timer;
  qreal _offset = 0;
};

// The rule under a header: a horizontal gradient of five greys, 1.25 high.
class GradientRule : public QWidget {
 public:
  explicit GradientRule(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {10, 2}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// An icon of the bundled set at a size and colour.
class IconView : public QWidget {
 public:
  IconView(QString icon, int size, std::function<QColor()> color, QWidget* parent = nullptr);
  const QString& icon() const { return _icon; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _icon;
  int _size;
  std::function<QColor()> _color;
};

// Holds the body a builder made and makes it anew on rebuild, keeping the scroll positions
// of the lists inside it.
class BodyHost : public QWidget {
 public:
  BodyHost(BodyBuilder builder, QWidget* parent = nullptr);

  void rebuild();
  QWidget* body() const { return _body; }
  std::function<void()> rebuildFunction();

 private:
  BodyBuilder _builder;
  QVBoxLayout* _layout;
  QPointer<QWidget> _body;
};

// A plain vertical list on the card's own fill, with a thin scroll bar.
QScrollArea* scrollingList(QWidget* parent, QWidget* content);

}  // namespace app::frame
