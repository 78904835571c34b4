#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

#include "app/common/common_export.h"

class QPainter;

namespace app::itemtext {

// One line of text as the file items draw it, shaped once and kept: the items of a list repeat
// the same titles, names, dates and many of the same values on every file, and shaping
// (Persian joining, fallback fonts) costs far more than drawing the glyphs. The texts are kept
// by font, direction and text in a bounded cache shared by all items (interface thread only).

// Draws `text` in `box` as QPainter::drawText(box, flags, text) draws one line: the painter's
// font, pen and direction, the alignment in `flags`, clipped to `box` unless Qt::TextDontClip.
FOLVAN_APP_EXPORT void draw(QPainter& painter, const QRectF& box, int flags, const QString& text);
// QFontMetricsF(font).horizontalAdvance(text).
FOLVAN_APP_EXPORT double width(const QFont& font, const QString& text);
// QFontMetrics(font).elidedText(text, Qt::ElideRight, width).
FOLVAN_APP_EXPORT QString elided(const QFont& font, const QString& text, int width);
// How many shaped texts are kept now; and the most kept.
FOLVAN_APP_EXPORT int keptCount();
constexpr int kMaxKept = 1500;

}  // namespace app::itemtext
