#pragma once

#include <QByteArray>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/models/map.h"

class QNetworkAccessManager;

namespace api {

// Place search on the outside geocoder (not the system's server): its own HTTP client, with
// the User-Agent "FolvanApp/1.0 (<contact>)" and Accept "application/json", no tokens.
//
// Nothing crosses this class as an exception and nothing is shown to the user: a failed search
// (network, time-out, an error status, an answer that is not a list of places) answers nothing,
// its cause in the debug log; neither the query nor the answer is logged.
class MapApi {
 public:
  static constexpr int kLimit = 5;

  // `baseUrl` and `contact` empty take the deployment's geocoder and contact address.
  explicit MapApi(QUrl baseUrl = {}, QString contact = {});
  ~MapApi();
  MapApi(MapApi&&) noexcept;
  MapApi& operator=(MapApi&&) noexcept;

  // At most five places in the geocoder's order; an empty list for an empty answer body.
  [[nodiscard]] QCoro::Task<std::optional<std::vector<AddressModel>>> searchPlaces(std::string query) const;

  const QUrl& baseUrl() const { return baseUrl_; }
  const QByteArray& userAgent() const { return userAgent_; }
  // How long a search may stall before it fails (30 s unless a test shortens it).
  void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

 private:
  std::shared_ptr<QNetworkAccessManager> client_;
  QUrl baseUrl_;
  QByteArray userAgent_;
  std::chrono::milliseconds timeout_{30000};
};

}  // namespace api
