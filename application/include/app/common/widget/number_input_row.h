#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/common/common_export.h"

class QLineEdit;

namespace app {

// The boxes of a row of one-character digit boxes, kept by their owner so that it can read,
// refill, clear and focus them. Each box is its own text holder and focus target; a box that
// gains focus selects its character, so the next one typed replaces it.
//
// The boxes are made here without a parent; the row that shows them adopts them. They go
// with this object, or with the row when it goes first (the getters then answer nullptr).
class FOLVAN_APP_EXPORT NumberInputState : public QObject {
  Q_OBJECT

 public:
  // `count` empty boxes, then box i gets the i-th character of `text` (extra characters are
  // dropped).
  explicit NumberInputState(int count, const std::optional<QString>& text = std::nullopt,
                            QObject* parent = nullptr);
  ~NumberInputState() override;

  int count() const { return static_cast<int>(boxes_.size()); }
  // The box at `index`; nullptr at or beyond the count.
  QLineEdit* getController(int index) const;
  QWidget* getFocus(int index) const;
  // The boxes' characters in box order; an empty box adds nothing.
  QString text() const;
  // Box i gets the i-th character of `text`, the rest are emptied; nothing is selected.
  void fill(const std::optional<QString>& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<QPointer<QLineEdit>> boxes_;
};

// The view of a NumberInputState: the boxes side by side, left to right also in the right to
// left interface, sharing the width. Typing a character moves to the next box, the last box
// reports completion; Backspace goes back to the previous editable box; Enter in the last box
// submits once; a paste inserts nothing and hands what it yields to `onPaste`. The first
// `fixed` boxes show their character but take neither focus nor input.
class FOLVAN_APP_EXPORT NumberInputRow : public QWidget {
  Q_OBJECT

 public:
  NumberInputRow(int count, int fixed, NumberInputState* state, QWidget* parent = nullptr);
  ~NumberInputRow() override;

  void setOnSubmit(std::function<void()> action) { onSubmit_ = std::move(action); }
  void setOnComplete(std::function<void()> action) { onComplete_ = std::move(action); }
  void setOnPaste(std::function<void(const QString&)> action) { onPaste_ = std::move(action); }
  void setObscure(bool obscure);
  // Only digits (ASCII, Persian, Arabic-Indic) go into the boxes; any other character typed is
  // dropped where it is typed and the focus stays.
  void setDigitsOnly(bool digitsOnly);

  NumberInputState* state() const { return state_; }
  int count() const { return count_; }
  int fixed() const { return fixed_; }
  bool obscure() const { return obscure_; }
  bool digitsOnly() const { return digitsOnly_; }

  // What a paste of `clipboard` yields: a mobile number found in it as "09" and its last nine
  // characters, else a text of exactly six characters as it is, else nothing. Only a whole
  // number counts (digits normalised first; a text with blanks inside is no number).
  static std::optional<QString> pasteResult(const QString& clipboard);

  // Takes the clipboard's plain text as a paste into the row.
  void paste();

  static constexpr int boxHeight = 45;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int indexOf(const QObject* box) const;
  void paintBox(QLineEdit* box);
  void advance(int index);

  int count_;
  int fixed_;
  QPointer<NumberInputState> state_;
  bool obscure_ = false;
  bool digitsOnly_ = false;
  std::function<void()> onSubmit_;
  std::function<void()> onComplete_;
  std::function<void(const QString&)> onPaste_;
};

}  // namespace app
