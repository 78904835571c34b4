#include "app/app_main.h"

#include <QMainWindow>
#include <QString>

#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"

namespace app {

QString applicationTitle() { return QStringLiteral("فولوان"); }

void main(QMainWindow* window) {
  loadFonts();
  FColors::setColors();
  window->setWindowTitle(applicationTitle());
  window->setMinimumSize(800, 600);
  window->show();
}

}  // namespace app
