#pragma once

#include <QString>

#include "app/common/common_export.h"

class QMainWindow;

namespace app {

// The application's entry point, called by the program once the main window exists.
FOLVAN_APP_EXPORT void main(QMainWindow* window);

// The application's title, shown in the window's title bar.
FOLVAN_APP_EXPORT QString applicationTitle();

}  // namespace app
