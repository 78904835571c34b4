#include "app/app/bootstrap.h"

#include "app/navigation/shell.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

#include "api/folvan_api.h"
#include "app/app/app.h"
#include "app/app/bloc.h"
#include "app/navigation/window_manager_taskbar.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "local_database/api/settings_db_api.h"
#include "local_database/config.h"
#include "local_database/folvan_database.h"
#include "platform/deployment.h"
#include "platform/services.h"
#include "platform/window_control.h"

namespace app {

Q_LOGGING_CATEGORY(lcStart, "folvan.start")

namespace {

// Observes every state holder and adds nothing.
class AppBlocObserver : public BlocObserver {};

// A control that edits text keeps Backspace for itself.
bool editsText(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
         qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

// Esc leaves full screen and F11 enters it; the key still reaches the focused control. Alt+Left
// and the mouse's back button are the back action, and so are Escape and Backspace (outside a
// text input) when no control of the program's window took them.
class KeyHandler : public QObject {
 public:
  explicit KeyHandler(platform::WindowControl* control) : control_(control) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A key no control took is handed up to the top-level widget: seen there, it is unused.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const App* app = App::globalKey();
      if (app && watched == app->window() && (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Backspace) &&
          !(key->modifiers() & ~Qt::KeypadModifier) && !key->isAutoRepeat() &&
          !(key->key() == Qt::Key_Backspace && editsText(QApplication::focusWidget())))
        return handleBackAction();
      return false;
    }
    // Input reaches the window first and is then passed on to the widgets: acting at the
    // window sees each press once.
    if (!qobject_cast<QWindow*>(watched)) return false;
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Escape && control_) control_->setFullScreen(false);
      if (key->key() == Qt::Key_F11 && control_) control_->setFullScreen(true);
      if (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier) return handleBackAction();
    } else if (event->type() == QEvent::MouseButtonPress) {
      if (static_cast<QMouseEvent*>(event)->button() == Qt::BackButton) return handleBackAction();
    }
    return false;
  }

 private:
  QPointer<platform::WindowControl> control_;
};

struct Runtime {
  std::unique_ptr<repository::ApplicationRepository> repository;
  QPointer<App> app;
  std::unique_ptr<KeyHandler> keys;
};

Runtime& runtime() {
  static Runtime r;
  return r;
}

// The navigation context when it is part of a shown window, else nullptr.
Router* mountedContext() {
  Router* context = Utility::navigationContext();
  return Utility::isMounted(context) ? context : nullptr;
}

}  // namespace

nlohmann::ordered_json deviceDescription(const platform::DeviceInfo::Facts& facts) {
  nlohmann::ordered_json device;
  device["app"] = ("Folvan " + platform::DeviceInfo::getOsName() + " 7.2.9").toStdString();
  device["model"] = facts.model.toStdString();
  device["os"] = facts.os.toStdString();
  device["version"] = 233;
  device["platform"] = platform::DeviceInfo::getPlatform();
  device["deviceId"] = facts.deviceId ? nlohmann::ordered_json(facts.deviceId->toStdString()) : nullptr;
  return device;
}

nlohmann::ordered_json deviceDescription() { return deviceDescription(platform::DeviceInfo::getDeviceInfo()); }

repository::ApplicationRepository::Callbacks startupCallbacks() {
  repository::ApplicationRepository::Callbacks callbacks;
  callbacks.onAddAccount = [] {
    if (Router* context = mountedContext())
      Utility::pushToTop(context, {{QStringLiteral("add_account"), QStringLiteral("true")}});
  };
  callbacks.onSigningOut = [] { App::keepWorkOnSignOut(); };
  callbacks.onNeedReset = [] { Statics::needReset().setValue(true); };
  callbacks.onRefreshUi = [] {
    if (mountedContext()) GlobalRefreshNotifier::instance().fire();
  };
  callbacks.onReset = [] {
    FColors::nightMode = false;
    FColors::setColors();
    if (App* app = App::globalKey()) app->update();
    if (Router* context = mountedContext()) Utility::reset(context);
  };
  callbacks.onSettingsChanged = [](const localdb::Settings& settings) {
    Statics::currentSettings = settings;
    Statics::flatDesign = settings.largeFileItems;
    if (mountedContext()) GlobalRefreshNotifier::instance().fire();
  };
  return callbacks;
}

repository::ApplicationRepository* rootRepository() { return runtime().repository.get(); }

namespace {
// The kit reaches the root repository through navigation's hook, from the moment the library loads.
[[maybe_unused]] const bool rootHookInstalled = [] {
  shell::rootRepositoryHook() = [] { return rootRepository(); };
  return true;
}();
}  // namespace

QCoro::Task<> bootstrap(QMainWindow* window) {
  QPointer<QMainWindow> guard(window);
  platform::Services* services = platform::Services::current();
  platform::WindowControl* control = services ? &services->windowControl() : nullptr;

  // Qt's own warnings already go to the debug log; there is nothing to route.
  // The immersive mode of phones has no meaning here.
  runtime().keys = std::make_unique<KeyHandler>(control);
  qApp->installEventFilter(runtime().keys.get());
  BlocBase::setObserver(std::make_shared<AppBlocObserver>());

  runtime().repository =
      std::make_unique<repository::ApplicationRepository>(startupCallbacks(), platform::Deployment::current());
  repository::ApplicationRepository& repository = *runtime().repository;

  const nlohmann::ordered_json device = deviceDescription();
  const repository::Generic opened = co_await repository.init(device);
  if (!guard) co_return;
  if (!opened.success.value_or(false)) qCDebug(lcStart) << "root repository did not start";

  repository.folvanApi().setOnError(
      [](const std::string& message) { Utility::showSnack(QString::fromStdString(message), true); });

  localdb::FolvanDatabase& database = repository.folvanDatabase();
  try {
    const localdb::Config& config = database.config();
    FColors::nightMode = config.nightMode();
    Statics::multiWindowsMode = config.multiWindowMode();
    Statics::taskbarColorIndex = static_cast<int>(config.taskbarColor());
  } catch (const std::exception& e) {
    // Preferences unreadable: the defaults (day, multi-window, first taskbar colour).
    qCDebug(lcStart) << "preferences:" << e.what();
  }
  FColors::setColors();

  // Read through the database facade until the settings repository takes this over.
  try {
    Statics::currentSettings = localdb::SettingsDbApi(database).getSettings();
  } catch (const std::exception& e) {
    qCDebug(lcStart) << "settings:" << e.what();
    Statics::currentSettings = localdb::Settings{};
  }
  Statics::flatDesign = Statics::currentSettings->largeFileItems;

  WindowManagerTaskbar::instance();
  GlobalRefreshNotifier::instance();
  auto* app = new App(repository, control);
  runtime().app = app;
  window->setCentralWidget(app);
}

void shutdown() {
  Runtime& r = runtime();
  if (r.keys) qApp->removeEventFilter(r.keys.get());
  r.keys.reset();
  delete r.app.data();
  // A sign-out the interface did not see through is over with it.
  Statics::needReset().setValue(false);
  WindowManagerTaskbar::instance().closeAllWindow();
  WindowManagerTaskbar::instance().hideTaskbar();
  delete Statics::routerKey.data();
  // The closed windows' widgets go now, while the store and the event loop's objects still exist.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  r.repository.reset();
}

}  // namespace app
