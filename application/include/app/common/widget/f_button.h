#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <functional>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/values/live_color.h"

namespace app {

// The standard button: a filled card with centred one-line text. Disabled, it shows the
// grey pair (secondaryBackground, secondaryTextColor) whatever colours were given. The kit's
// buttons keep their colours as LiveColor: given FColors' mode colours, they follow a switch.
class FOLVAN_APP_EXPORT FButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit FButton(const QString& text = {}, QWidget* parent = nullptr);

  void setTapAction(std::function<void()> action) { _onTap = std::move(action); }
  // Fixed outer size (margin included); 0 leaves that side free.
  void setBoxSize(int width, int height);
  void setBackgroundColor(std::optional<LiveColor> color);
  void setTextColor(std::optional<LiveColor> color);
  void setCornerRadius(std::optional<qreal> radius);
  void setBorderRadius(std::optional<qreal> radius);
  void setMargin(const QMargins& margin);
  void setFontSize(int size);
  void setElevation(std::optional<qreal> elevation);
  void setFocusable(bool focusable);
  // An icon in the text's colour ahead of the text (in reading order); an empty name removes it.
  void setIcon(const QString& name, int size);

  // What a paint shows now: the card and text colours and the outline radius.
  QColor cardColor() const;
  QColor shownTextColor() const;
  qreal outlineRadius() const;

  QSize sizeHint() const override;

 protected:
  // Enter presses it as Space does.
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF cardRect() const;

  std::function<void()> _onTap;
  std::optional<LiveColor> _background;
  std::optional<LiveColor> _textColor;
  std::optional<qreal> _cornerRadius;
  std::optional<qreal> _borderRadius;
  std::optional<qreal> _elevation;
  QMargins _margin;
  int _fontSize = 18;
  QString _icon;
  int _iconSize = 0;
};

// The back or close button: "بازگشت" and a left chevron, or a close icon alone.
class FOLVAN_APP_EXPORT FBackButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit FBackButton(bool labelled = false, QWidget* parent = nullptr);

  void setTapAction(std::function<void()> action) { _onTap = std::move(action); }
  void setColor(std::optional<LiveColor> color);
  QColor shownColor() const;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> _onTap;
  std::optional<LiveColor> _color;
  bool _labelled;
};

// A round icon button: a card in the colour with the icon centred.
class FOLVAN_APP_EXPORT CircleIcon : public QAbstractButton {
  Q_OBJECT
 public:
  CircleIcon(const QString& icon, qreal radius, QWidget* parent = nullptr);

  void setTapAction(std::function<void()> action) { _onTap = std::move(action); }
  void setColor(const QColor& color);
  void setIcon(const QString& icon);
  void setIconSize(int size);
  void setIconColor(const QColor& color);
  void setElevation(std::optional<qreal> elevation);
  void setMargin(const QMargins& margin);
  // Width and height of the card; each defaults to twice the radius.
  void setCardSize(std::optional<qreal> width, std::optional<qreal> height);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void updateSize();

  std::function<void()> _onTap;
  QString _icon;
  qreal _radius;
  LiveColor _color;
  int _iconSize = 24;
  LiveColor _iconColor = Qt::white;
  std::optional<qreal> _elevation;
  QMargins _margin;
  std::optional<qreal> _width;
  std::optional<qreal> _height;
};

}  // namespace app
