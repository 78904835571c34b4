#include "app/app_main.h"

#include <QMainWindow>
#include <QString>

namespace app {

QString applicationTitle() { return QStringLiteral("فولوان"); }

void main(QMainWindow* window) {
  window->setWindowTitle(applicationTitle());
  window->setMinimumSize(800, 600);
  window->show();
}

}  // namespace app
