#pragma once

#include <QByteArray>
#include <QColor>
#include <QPageSize>
#include <QSizeF>

#include "app/common/common_export.h"

class QPainter;
class QPrinter;

namespace app {

struct PrintState;

// The three colours of the printed sheet.
struct PrintColors {
  QColor lineColor = QColor(0x22, 0x22, 0x22);  // borders and cell titles
  QColor textColor = QColor(0, 0, 0);           // values and the header
  QColor fillColor = QColor(0xf2, 0xf4, 0xf6);  // header, title bands, item titles
};

// The A5 page the preview and the saved PDF use: 419.53 × 595.28 pt.
FOLVAN_APP_EXPORT QPageSize printPageSize();

// Paints the one-page sheet of `state` on a painter whose unit is the PDF point, the page's
// top-left corner at (0, 0). The single layout of the sheet: the PDF, the printer and the
// preview all draw through it.
FOLVAN_APP_EXPORT void paintPrintSheet(QPainter& painter, const QSizeF& page, const PrintState& state,
                                       const PrintColors& colors = {});

// The sheet as the bytes of a one-page PDF of the given format, fonts embedded.
FOLVAN_APP_EXPORT QByteArray generatePrintInfo(const QPageSize& format, const PrintState& state);

// Lays the sheet out again for the printer's paper and prints one page; false when the printer
// could not start.
FOLVAN_APP_EXPORT bool printSheet(QPrinter& printer, const PrintState& state);

}  // namespace app
