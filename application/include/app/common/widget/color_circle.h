#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <optional>

#include "app/common/common_export.h"

class QVariantAnimation;

namespace app {

// A round colour swatch with a check mark on the chosen one (label, note and banner colours).
// With a ring width above 0 the swatch sits inside a ring; the check mark fades in and out.
class FOLVAN_APP_EXPORT ColorCircle : public QAbstractButton {
  Q_OBJECT
 public:
  // Gives the colour of a label; may give none.
  using ColorBuilder = std::function<std::optional<QColor>(int label)>;

  explicit ColorCircle(QWidget* parent = nullptr);

  void setTapAction(std::function<void()> action) { _onTap = std::move(action); }
  void setLabel(int label);
  void setColorBuilder(ColorBuilder builder);
  void setColor(std::optional<QColor> color);
  // The diameter; the widget is a square of this side.
  void setDiameter(int size);
  void setRingWidth(qreal width);
  void setRingColor(std::optional<QColor> color);
  void setCheckSize(int size);
  // Fades the check mark in or out.
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }

  // The inner circle's colour; none when a builder in the ringed form gives none.
  std::optional<QColor> fillColor() const;
  // The outer circle of the ringed form.
  QColor ringColor() const;
  // The check mark's colour and how far it has faded in (0 hidden, 1 shown).
  QColor checkColor() const;
  qreal checkOpacity() const { return _checkOpacity; }
  int checkSize() const;

  static constexpr int kFadeMs = 350;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> _onTap;
  ColorBuilder _builder;
  std::optional<QColor> _color;
  std::optional<QColor> _ringColor;
  int _label = 0;
  int _size = 40;
  qreal _ringWidth = 0;
  int _checkSize = 20;
  bool _selected = false;
  qreal _checkOpacity = 0;
  QVariantAnimation* _fade;
};

}  // namespace app
