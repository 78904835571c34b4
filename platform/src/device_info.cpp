#include "platform/device_info.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>

namespace platform {

namespace {
QString firstLine(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.read(4096)).section(QLatin1Char('\n'), 0, 0).trimmed();
}
}  // namespace

DeviceInfo::Facts DeviceInfo::getDeviceInfo(const QString& machineIdPath, const QString& productNamePath) {
  Facts facts;
  QString product = firstLine(productNamePath);
  if (product.isEmpty()) product = QStringLiteral("unknown");
  facts.model = product + QStringLiteral(" - ") + QSysInfo::machineHostName();
  facts.os = QSysInfo::prettyProductName();
  // The machine id is hashed with our own prefix, so the server never sees the raw id that
  // other programs on this machine may use.
  const QString machineId = firstLine(machineIdPath);
  if (!machineId.isEmpty()) {
    facts.deviceId = QString::fromLatin1(
        QCryptographicHash::hash("folvan:" + machineId.toUtf8(), QCryptographicHash::Sha256).toHex());
  }
  return facts;
}

}  // namespace platform
