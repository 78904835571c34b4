#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/connection.h"

namespace localdb {
class FilterModel;
}

namespace api {

// A binder put on a shelf: one that exists on the server (by id), or one the shelf editor
// proposes for a trade and property type, which the server creates.
struct FolvanOnShelf {
  std::optional<std::string> folvanId;
  std::int64_t tradeType = 0;
  std::int64_t propertyType = 0;
  std::int64_t color = 0;

  static FolvanOnShelf stored(std::string folvanId) { return {std::move(folvanId)}; }
  static FolvanOnShelf proposed(std::int64_t tradeType, std::int64_t propertyType, std::int64_t color) {
    return {std::nullopt, tradeType, propertyType, color};
  }
  // {"folvan_id"} or {"folvan": {"trade_ref", "property_ref", "color"}}.
  Json toJson() const;
};

// The server operations on binders: create, rename and recolour, remove, who may see them, and
// which binders stand on a shelf. Raw answers, or nothing after the connection showed the
// failure; an id that is no server id sends nothing.
class FolvanApis {
 public:
  explicit FolvanApis(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  using Answer = QCoro::Task<std::optional<Json>>;
  using Ids = std::vector<std::string>;

  // The answer's "data"."result" is the stored binder.
  [[nodiscard]] Answer createFolvan(std::string accessToken, std::string refreshToken, std::string shelfId,
                                    std::string name, std::int64_t tradeType, std::int64_t propertyType,
                                    Ids access, std::int64_t color,
                                    std::vector<localdb::FilterModel> filters) const;
  // The binder as the server holds it now.
  [[nodiscard]] Answer getFolvan(std::string accessToken, std::string refreshToken, std::string id) const;
  [[nodiscard]] Answer editFolvan(std::string accessToken, std::string refreshToken, std::int64_t color,
                                  std::string name, std::string id) const;
  [[nodiscard]] Answer removeFolvan(std::string accessToken, std::string refreshToken, std::string id) const;
  // Agents gaining and losing sight of the binder.
  [[nodiscard]] Answer changeAccess(std::string accessToken, std::string refreshToken, Ids added, std::string id,
                                    Ids removed) const;
  // The answer's "data"."folvans" lists the binder records now on the shelf.
  [[nodiscard]] Answer shelvesFolvans(std::string accessToken, std::string refreshToken, std::string shelfId,
                                      std::vector<FolvanOnShelf> added, Ids removed) const;
  [[nodiscard]] Answer removeFolvanFromShelves(std::string accessToken, std::string refreshToken,
                                               std::string folvanId, std::string shelfId) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
