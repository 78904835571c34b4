#pragma once

#include <memory>

class QWidget;

namespace platform {

class Connectivity;
class WindowControl;

// The platform services the program registers for the application, built in a fixed order
// (connectivity, device information, ..., window control; device information is static,
// see DeviceInfo). One per process: the program makes it over its main window before it runs
// the application, which reads it through current().
class Services {
 public:
  explicit Services(QWidget* mainWindow);
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  Connectivity& connectivity() const { return *connectivity_; }
  WindowControl& windowControl() const { return *windowControl_; }

  // The services made last and still alive; nullptr before.
  static Services* current();

 private:
  std::unique_ptr<Connectivity> connectivity_;
  std::unique_ptr<WindowControl> windowControl_;
};

}  // namespace platform
