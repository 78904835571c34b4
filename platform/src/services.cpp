/*
 * Builds the connectivity and window-control objects for the main window and publishes the newest
 * instance through a process-wide pointer, which stays null until one exists.
 */
#include "platform/services.h"

#include "platform/connectivity.h"
#include "platform/window_control.h"

namespace platform {

namespace {
Services* currentServices = nullptr;
}

Services::Services(QWidget* mainWindow) {
  connectivity_ = std::make_unique<Connectivity>();
  windowControl_ = std::make_unique<WindowControl>(mainWindow);
  currentServices = this;
}

Services::~Services() {
  if (currentServices == this) currentServices = nullptr;
}

Services* Services::current() { return currentServices; }

}  // namespace platform
