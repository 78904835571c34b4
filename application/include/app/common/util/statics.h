#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

#include "app/common/common_export.h"
#include "app/common/values/kit_flags.h"
#include "app/navigation/page_guards.h"
#include "local_database/entities/settings.h"

namespace app {

class Router;

// A flag that tells its listeners when it changes.
class FOLVAN_APP_EXPORT FlagNotifier : public QObject {
  Q_OBJECT

 public:
  bool value() const { return value_; }
  void setValue(bool value) {
    if (value == value_) return;
    value_ = value;
    emit changed(value);
  }

 signals:
  void changed(bool value);

 private:
  bool value_ = false;
};

// Process-wide flags and keys of the shell. The window mode and the flat-design flag are the
// kit's own (KitFlags), so Statics::multiWindowsMode is the value the kit reads.
struct FOLVAN_APP_EXPORT Statics : KitFlags {
  // The single-window router; none in multi-window mode or before the interface starts.
  static QPointer<Router> routerKey;
  // The taskbar widget, once it exists.
  static QPointer<QWidget> taskbarKey;

  static constexpr bool isDesktop = true;
  static constexpr bool isMacOS = false;
  static constexpr bool isLinux = true;
  static constexpr bool isMobile = false;
  static constexpr bool isAndroid = false;
  static constexpr bool isIOS = false;
  static constexpr bool isWindows = false;

  // Set after a sign-out; the main screen offers the reset and clears it.
  static FlagNotifier& needReset();
  static RouteObserver& routeObserver();

  // The taskbar colour, 0 to 20 (preference "taskbarColor").
  static int taskbarColorIndex;
  // The signed-in user's settings record; replaced whenever stored settings change.
  static std::optional<localdb::Settings> currentSettings;
  // A command of a home-screen shortcut that arrived before the main screen was open.
  static std::optional<QString> pendingShortcutCommand;
};

// The page-result slot: an opener fills it before it opens a page that answers, the page
// calls it with its result, and the opener's callback empties it.
FOLVAN_APP_EXPORT std::function<void(const QVariant&)>& pageResultCallback();

}  // namespace app
