#include "app/app_main.h"

#include <QMainWindow>
#include <QString>

#include <clocale>

#include "app/app/app.h"
#include "app/app/bootstrap.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "platform/quit_signals.h"
#include "platform/services.h"
#include "platform/window_control.h"

namespace app {

QString applicationTitle() { return QStringLiteral("فولوان"); }

void quitOnSignals(QObject* owner) {
  auto* quit = new platform::QuitSignals(owner);
  QObject::connect(quit, &platform::QuitSignals::received, owner, [] { App::endBySignal(); });
}

void main(QMainWindow* window) {
  // The media engine reads numbers in the C locale.
  std::setlocale(LC_NUMERIC, "C");
  loadFonts();
  FColors::setColors();
  window->setWindowTitle(applicationTitle());

  platform::Services* services = platform::Services::current();
  if (!services) {
    // Run without the program (tests): the services live as long as the window.
    auto* holder = new QObject(window);
    auto owned = std::make_shared<platform::Services>(window);
    QObject::connect(holder, &QObject::destroyed, [owned]() mutable { owned.reset(); });
    services = owned.get();
  }
  platform::WindowControl& control = services->windowControl();
  control.setMinimumSize(QSize(800, 600));
  control.setPreventClose(true);
  control.maximize();

  // Start-up goes on in the event loop; a failure inside leaves the window as it is.
  [](QMainWindow* w) -> QCoro::Task<> { co_await bootstrap(w); }(window);
}

}  // namespace app
