#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/common/common_export.h"
#include "app/common/enums/shared_enums.h"

namespace app {

// The application's short notice: a coloured card with an icon and a line (two where the
// message breaks once, as a saved file's notice does before its path) that slides
// up into the bottom-right corner of the window, stays about two seconds and slides away.
// Each notice is a new Toast; toasts are not queued, a later one covers an earlier one.
class FOLVAN_APP_EXPORT Toast {
 public:
  Toast(QString message, ToastStatus status) : _message(std::move(message)), _status(status) {}

  // Shows the toast on the overlay, or on the window of the context when none is given,
  // and returns at once; the rest runs on timers. Returns the card, or nothing when there
  // is nowhere to show it.
  QPointer<QWidget> show(QWidget* context, QWidget* overlay = nullptr) const;

  const QString& message() const { return _message; }
  ToastStatus status() const { return _status; }

  // What the card shows of a message: one line of at most `maxShownChars` characters (breaks
  // become blanks, a longer text ends with an ellipsis); the card then elides it to its width.
  static QString shownText(const QString& message);
  static constexpr int maxShownChars = 300;

  // A line of the card within `width` pixels. A path, written as a left-to-right isolate
  // (U+2066 ... U+2069), gives up the middle of its folders and keeps its file name whole;
  // other text ends with an ellipsis.
  static QString fittedLine(const QString& line, const QFontMetrics& metrics, int width);

  // The card colour and icon name of a kind.
  static QColor cardColor(ToastStatus status);
  static QString iconName(ToastStatus status);

  // Times of the timeline, from the call.
  static constexpr int startDelayMs = 100;
  static constexpr int slideMs = 200;
  static constexpr int countdownStartMs = 500;
  static constexpr int tickMs = 1000;
  static constexpr int ticks = 2;

 private:
  QString _message;
  ToastStatus _status;
};

}  // namespace app
