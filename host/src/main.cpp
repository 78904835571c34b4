#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include "app/app/bootstrap.h"
#include "app/app_main.h"
#include "local_database/config.h"
#include "platform/deployment.h"
#include "platform/services.h"
#include "platform/single_instance.h"

// The program: the application object, right to left, one main window and the platform
// services over it; everything else happens in the App library.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("folvan"));
  QApplication::setOrganizationName(QStringLiteral("folvan"));
  QApplication::setLayoutDirection(Qt::RightToLeft);

  const platform::Deployment deployment = platform::Deployment::fromArguments(application.arguments());
  platform::Deployment::setCurrent(deployment);

  // One program per data directory: a second start brings the first one's window forward.
  localdb::makePrivateDirectory(deployment.dataDir);
  platform::SingleInstance instance(deployment.dataDir);
  if (!instance.acquire()) return 0;

  QMainWindow window;
  QObject::connect(&instance, &platform::SingleInstance::raiseRequested, &window, [&window] {
    if (window.isMinimized()) window.showNormal();
    window.raise();
    window.activateWindow();
  });
  platform::Services services(&window);
  app::main(&window);

  if (deployment.exitAfterMs >= 0) {
    QTimer::singleShot(deployment.exitAfterMs, &application, [&window, &deployment] {
      if (!deployment.grabPath.isEmpty()) window.grab().save(deployment.grabPath, "PNG");
      // exit, not quit: quit would first ask the window to close, which the close confirmation refuses.
      QApplication::exit(0);
    });
  }
  const int code = application.exec();
  app::shutdown();
  return code;
}
