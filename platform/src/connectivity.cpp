/*
 * Reports a connection unless Qt's network information says Disconnected; without a backend, or
 * with reachability unknown, it answers true.
 */
#include "platform/connectivity.h"

#include <QNetworkInformation>

namespace platform {

Connectivity::Connectivity() { hasBackend_ = QNetworkInformation::loadDefaultBackend(); }

bool Connectivity::isConnected() const {
  const QNetworkInformation* info = QNetworkInformation::instance();
  if (!hasBackend_ || !info) return true;
  return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

}  // namespace platform
