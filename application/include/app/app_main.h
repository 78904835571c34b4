#pragma once

#include <QtGlobal>

class QMainWindow;

#if defined(FOLVAN_APP_BUILD)
#define FOLVAN_APP_EXPORT Q_DECL_EXPORT
#else
#define FOLVAN_APP_EXPORT Q_DECL_IMPORT
#endif

namespace app {

// The application's entry point, called by the program once the main window exists.
FOLVAN_APP_EXPORT void main(QMainWindow* window);

// The application's title, shown in the window's title bar.
FOLVAN_APP_EXPORT QString applicationTitle();

}  // namespace app
