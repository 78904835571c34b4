#pragma once

#include <QCoreApplication>
#include <QString>

namespace testshots {

// Where the widget tests leave their day and night pictures, next to the test program.
inline QString shotsDir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/widget-shots"); }

}  // namespace testshots
