#pragma once

#include <QFont>

#include "app/common/common_export.h"

namespace app {

// Registers the bundled Vazirmatn faces and makes Vazirmatn the application's font, with the
// system's colour emoji font behind it for the emoji it lacks.
// Call once after the QApplication exists; later calls do nothing. Returns false when a
// face could not be registered.
FOLVAN_APP_EXPORT bool loadFonts();

// The application's text font at a size in logical pixels.
FOLVAN_APP_EXPORT QFont appFont(int pixelSize, QFont::Weight weight = QFont::Normal);

}  // namespace app
