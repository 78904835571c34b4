#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <functional>

#include "app/common/common_export.h"
#include "app/common/values/f_colors.h"

class QWidget;

namespace app {

// A colour as a view keeps it. Given one of FColors' day-and-night colours itself (FColors::cardBg,
// not a copy of it), it reads that colour whenever it is asked, so a view that paints with it shows
// the mode of the moment after a switch; any other colour stays as given. Views take it wherever they
// took a QColor, so callers pass FColors' colours as before.
class FOLVAN_APP_EXPORT LiveColor {
 public:
  LiveColor() = default;
  LiveColor(const QColor& color)  // NOLINT(google-explicit-constructor): stands where a QColor stood
      : _mode(FColors::isModeColor(&color) ? &color : nullptr), _fixed(color) {}
  LiveColor(Qt::GlobalColor color) : _fixed(color) {}  // NOLINT(google-explicit-constructor)

  QColor value() const { return _mode ? *_mode : _fixed; }
  operator QColor() const { return value(); }  // NOLINT(google-explicit-constructor)
  // Whether it follows the mode.
  bool isLive() const { return _mode != nullptr; }
  bool operator==(const LiveColor& other) const { return _mode == other._mode && _fixed == other._fixed; }

 private:
  const QColor* _mode = nullptr;
  QColor _fixed;
};

// For what a view works out from the mode when it is set up (a colour of its own, a pixmap in a
// colour, rows of a read-only list): `apply` runs after every switch of day and night, for as long
// as `widget` lives. Never for a view that holds what the user types: it retakes, it does not rebuild.
FOLVAN_APP_EXPORT void onColorSwitch(QWidget* widget, std::function<void()> apply);

// `widget`'s palette `role` in `color`. A mode colour is set again after every switch, unless the
// role was given another colour since.
FOLVAN_APP_EXPORT void setLiveColor(QWidget* widget, QPalette::ColorRole role, const LiveColor& color);

// `widget`'s style sheet as `write` makes it from FColors now, made again after every switch unless
// another sheet was set since.
FOLVAN_APP_EXPORT void setLiveStyleSheet(QWidget* widget, std::function<QString()> write);

}  // namespace app
