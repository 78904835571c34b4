#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

#include "app/app/bootstrap.h"
#include "app/app_main.h"
#include "app/common/values/f_fonts.h"
#include "local_database/config.h"
#include "platform/deployment.h"
#include "platform/deployment_options.h"
#include "platform/services.h"
#include "platform/single_instance.h"

namespace {

// The data directory stayed held by a program that is closing: said in a dialog, so that a start
// never ends without a word.
void tellStillClosing() {
  app::loadFonts();
  QMessageBox box(QMessageBox::Information, app::applicationTitle(),
                  QStringLiteral("نسخه دیگری از برنامه هنوز در حال بسته شدن است. "
                                 "چند لحظه دیگر دوباره برنامه را باز کنید."),
                  QMessageBox::Ok);
  box.setObjectName(QStringLiteral("stillClosing"));
  box.setButtonText(QMessageBox::Ok, QStringLiteral("باشه"));
  box.exec();
}

// Prints the options and returns true when the command line asks for them.
bool printedHelp(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Folvan: property files, binders and shelves of an estate agency."));
  const QCommandLineOption help = parser.addHelpOption();
  platform::addDeploymentOptions(parser);
  // Qt's own options (-platform and the like) and unknown ones are left to the program.
  parser.parse(arguments);
  if (!parser.isSet(help)) return false;
  // Without an application object the parser knows no program name.
  const QString text = parser.helpText().replace(QStringLiteral("<executable_name>"),
                                                 QFileInfo(arguments.constFirst()).fileName());
  std::fputs(text.toLocal8Bit().constData(), stdout);
  return true;
}

}  // namespace

// The program: the application object, right to left, one main window and the platform
// services over it; everything else happens in the App library.
int main(int argc, char** argv) {
  // --help is answered before anything starts: no window, no display, no data directory.
  if (printedHelp(argc, argv)) return 0;
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("folvan"));
  QApplication::setOrganizationName(QStringLiteral("folvan"));
  QApplication::setLayoutDirection(Qt::RightToLeft);

  const platform::Deployment deployment = platform::Deployment::fromArguments(application.arguments());
  platform::Deployment::setCurrent(deployment);

  // One program per data directory: a second start brings the first one's window forward, or
  // waits for one that is closing.
  localdb::makePrivateDirectory(deployment.dataDir);
  platform::SingleInstance instance(deployment.dataDir);
  switch (instance.acquire()) {
    case platform::SingleInstance::Start::acquired:
      break;
    case platform::SingleInstance::Start::raised:
      // Said where a start from a terminal shows it; the window that came forward says the rest.
      std::fprintf(stderr, "folvan is already running on %s: its window was brought forward.\n",
                   qUtf8Printable(QDir::toNativeSeparators(deployment.dataDir)));
      return 0;
    case platform::SingleInstance::Start::stillClosing:
      tellStillClosing();
      return 1;
  }
  // From here on a second start waits for the lock rather than for an answer.
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &instance,
                   &platform::SingleInstance::stopListening);

  QMainWindow window;
  QObject::connect(&instance, &platform::SingleInstance::raiseRequested, &window, [&window] {
    if (window.isMinimized()) window.showNormal();
    window.raise();
    window.activateWindow();
    // A window manager that refuses a program's own activation still shows the window as asking
    // for attention, so the second start is never silent. (Activation arrives later, if at all.)
    QTimer::singleShot(500, &window, [&window] {
      if (!window.isActiveWindow()) QApplication::alert(&window);
    });
  });
  // A session that ends (SIGTERM, SIGHUP) or Ctrl+C ends the program as a confirmed close does,
  // with the store closed cleanly and a file half typed kept as a draft.
  app::quitOnSignals(&window);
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
