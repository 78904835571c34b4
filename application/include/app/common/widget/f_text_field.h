#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>
#include <functional>

#include "app/common/common_export.h"

class QLineEdit;
class QPlainTextEdit;

namespace app {

// What kind of text a field takes; on the desktop it sets input hints and, for the
// plain kinds, the right-to-left direction.
enum class KeyboardType { text, multiline, number, phone, email, url };

// The common frame of the kit's text fields: a filled rounded box with a hairline
// outline that turns blue on focus, an optional floating label, and one editor (a line
// edit, or a plain-text edit for several lines). Colours are read from the palette at
// every paint, so a repaint after a change of mode shows the new colours.
class FOLVAN_APP_EXPORT FTextField : public QWidget {
  Q_OBJECT
 public:
  explicit FTextField(bool multiLine = false, QWidget* parent = nullptr);

  QLineEdit* lineEdit() const { return _line; }
  QPlainTextEdit* textEdit() const { return _multi; }
  QWidget* editor() const;

  QString text() const;
  void setText(const QString& text);
  bool hasEditorFocus() const;

  void setMargin(const QMargins& margin);
  void setFontSize(int size);
  // The label floats 5 pixels below the top while the field has focus or text.
  void setLabel(const QString& label, int size = 16);
  void setHint(const QString& hint);
  void setKeyboardType(KeyboardType type);
  // Number of lines shown by a multi-line field.
  void setLines(int minLines, int maxLines);
  void setDense(bool dense);
  // A view at the trailing end of the field (the left in right-to-left).
  void setTrailing(QWidget* view);

  // The colours and radius a paint uses now.
  struct Look {
    QColor fill;
    QColor outline;
    qreal radius = 0;
  };
  virtual Look look() const = 0;
  // Colours of the text, the label and the hint.
  virtual QColor textColor() const;
  virtual QColor labelColor() const;
  virtual QColor hintColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void textEdited(const QString& text);
  void focusGained();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

  QRectF boxRect() const;
  // Space kept free at the left end of the box (for a floating button).
  void setLeftReserve(int pixels);
  void layoutEditor();
  void syncEditorLook();
  int fontSize() const { return _fontSize; }

 private:
  bool labelFloats() const;

  QLineEdit* _line = nullptr;
  QPlainTextEdit* _multi = nullptr;
  QWidget* _trailing = nullptr;
  QMargins _margin;
  QString _label;
  int _labelSize = 16;
  int _fontSize = 18;
  int _minLines = 1;
  bool _dense = false;
  int _leftReserve = 0;
};

}  // namespace app
