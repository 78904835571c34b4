#pragma once

#include <QString>

#include <optional>

namespace platform {

// What this machine tells the server about itself.
class DeviceInfo {
 public:
  struct Facts {
    QString model;                   // DMI product name (or "unknown"), " - ", host name
    QString os;                      // the distribution's pretty name
    std::optional<QString> deviceId;  // hex SHA-256 of "folvan:" + machine id; none without one
  };

  static QString getOsName() { return QStringLiteral("Linux"); }
  static int getPlatform() { return 64; }

  // Reads the facts; the two paths are the system's unless a test gives its own files.
  static Facts getDeviceInfo(const QString& machineIdPath = QStringLiteral("/etc/machine-id"),
                             const QString& productNamePath =
                                 QStringLiteral("/sys/class/dmi/id/product_name"));
};

}  // namespace platform
