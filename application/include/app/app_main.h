#pragma once

#include <QString>

#include "app/common/common_export.h"

class QMainWindow;
class QObject;

namespace app {

// The application's entry point, called by the program once the main window exists.
FOLVAN_APP_EXPORT void main(QMainWindow* window);

// Ends the program on SIGTERM, SIGINT and SIGHUP (a session that ends, Ctrl+C) as a confirmed
// close does, after keeping every file half typed in an editor as a draft, without a question.
// The handlers stay in place while `owner` lives.
FOLVAN_APP_EXPORT void quitOnSignals(QObject* owner);

// The application's title, shown in the window's title bar.
FOLVAN_APP_EXPORT QString applicationTitle();

}  // namespace app
