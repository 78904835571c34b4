/*
 * Holds state shared across the application; the accessors return references, so callers can read
 * it and also replace it.
 */
#include "app/common/util/statics.h"

#include "app/navigation/router.h"

namespace app {

QPointer<Router> Statics::routerKey;
QPointer<QWidget> Statics::taskbarKey;
int Statics::taskbarColorIndex = 0;
std::optional<localdb::Settings> Statics::currentSettings;
std::optional<QString> Statics::pendingShortcutCommand;

FlagNotifier& Statics::needReset() {
  static FlagNotifier flag;
  return flag;
}

RouteObserver& Statics::routeObserver() { return app::routeObserver(); }

// Empty until assigned, so test it before calling.
std::function<void(const QVariant&)>& pageResultCallback() {
  static std::function<void(const QVariant&)> slot;
  return slot;
}

}  // namespace app
