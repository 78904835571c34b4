#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include "app/app_main.h"
#include "platform/deployment.h"

// The program: the application object, right to left, and the one main window;
// everything else happens in the App library.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("folvan"));
  QApplication::setOrganizationName(QStringLiteral("folvan"));
  QApplication::setLayoutDirection(Qt::RightToLeft);

  const platform::Deployment deployment = platform::Deployment::fromArguments(application.arguments());
  platform::Deployment::setCurrent(deployment);

  QMainWindow window;
  window.setMinimumSize(800, 600);
  app::main(&window);

  if (deployment.exitAfterMs >= 0) {
    QTimer::singleShot(deployment.exitAfterMs, &application, &QApplication::quit);
  }
  return application.exec();
}
