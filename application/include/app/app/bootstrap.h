#pragma once

#include <QMainWindow>
#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

#include "app/common/common_export.h"
#include "platform/device_info.h"
#include "repository/application_repository.h"

namespace app {

// The device description sent when the live channel joins and at sign-in: app, model, os,
// version, platform, deviceId (null without a machine id), in that order.
FOLVAN_APP_EXPORT nlohmann::ordered_json deviceDescription(const platform::DeviceInfo::Facts& facts);
FOLVAN_APP_EXPORT nlohmann::ordered_json deviceDescription();

// The five callbacks through which the server layer reaches the interface: add account,
// signed out, refresh, reset, settings changed. Each needs a mounted navigation context,
// except signed out, which only raises Statics::needReset.
FOLVAN_APP_EXPORT repository::ApplicationRepository::Callbacks startupCallbacks();

// Start-up after the window is prepared: key handler, state-holder observer, root repository,
// device description, store and live channel, error toasts, appearance from the preferences,
// the current settings, then the interface in the window. Completes when the interface is up.
FOLVAN_APP_EXPORT QCoro::Task<> bootstrap(QMainWindow* window);

// The root repository of the running interface, or nullptr.
FOLVAN_APP_EXPORT repository::ApplicationRepository* rootRepository();

// Takes the interface down and closes the store: the program calls it after its event loop.
FOLVAN_APP_EXPORT void shutdown();

}  // namespace app
