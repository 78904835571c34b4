#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/connection.h"
#include "api/models/account.h"
#include "api/models/file_log.h"
#include "api/models/public_info.h"

namespace localdb {
class FilterModel;
}

namespace api {

// Appends a file's public data to a request body, each member only when present, in the order
// the server reads them: "public_media" (a non-empty list), "public_description" (non-empty),
// "public_district" (a non-empty public district id), "public_map" {"lat","lng"} (when given).
// Shared by the file's own public data and by publishing the file on a channel.
void appendPublicInfo(Json& body, const std::vector<std::string>& media, const std::string& description,
                      const std::string& districtId, const std::optional<Location>& map);

// Every server operation on property files. The raw answers are the server's answer objects
// (their "data" is the stored file where there is one), or nothing after the connection has
// shown the failure. Ids are server ids; an id that is no server id sends nothing.
class FileApi {
 public:
  explicit FileApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  using Answer = QCoro::Task<std::optional<Json>>;
  using Ids = std::vector<std::string>;

  // `form` is the file's request form, sent unchanged.
  [[nodiscard]] Answer create(std::string accessToken, std::string refreshToken, Json form) const;
  [[nodiscard]] Answer edit(std::string accessToken, std::string refreshToken, Json form, std::string id) const;
  // The file as the server holds it now, as the asker may see it (its "data").
  [[nodiscard]] Answer getFile(std::string accessToken, std::string refreshToken, std::string id) const;
  [[nodiscard]] Answer copy(std::string accessToken, std::string refreshToken, std::string id) const;
  // `code` is the file's automatic code.
  [[nodiscard]] Answer seenFile(std::string accessToken, std::string refreshToken, std::int64_t code) const;
  [[nodiscard]] Answer sendFiles(std::string accessToken, std::string refreshToken, Ids ids, Ids receivers) const;
  [[nodiscard]] Answer hashtag(std::string accessToken, std::string refreshToken, Ids added, std::string id,
                               Ids removed) const;
  [[nodiscard]] Answer label(std::string accessToken, std::string refreshToken, std::string id,
                             std::int64_t type) const;
  // true pins, false unpins.
  [[nodiscard]] Answer pin(std::string accessToken, std::string refreshToken, Ids ids, bool type) const;
  // `tradeType` is the new trade type code (an archived file's is its trade plus 8); `date` in
  // milliseconds since the epoch, 0 when none.
  [[nodiscard]] Answer archive(std::string accessToken, std::string refreshToken, std::int64_t date, Ids ids,
                               std::int64_t tradeType) const;
  // The server's "delete" (a word C++ keeps): true moves the files into the recycle bin, false
  // takes them out.
  [[nodiscard]] Answer deleteFiles(std::string accessToken, std::string refreshToken, Ids ids, bool type) const;
  // Deletes for good (the file list sends true).
  [[nodiscard]] Answer die(std::string accessToken, std::string refreshToken, Ids ids, bool type) const;
  [[nodiscard]] Answer emptyRecycleBin(std::string accessToken, std::string refreshToken,
                                       std::vector<localdb::FilterModel> filters, std::int64_t propertyType,
                                       std::int64_t tradeType) const;
  [[nodiscard]] Answer filesAssignToAgent(std::string accessToken, std::string refreshToken, std::string agentId,
                                          Ids ids) const;
  // The due date, milliseconds since the epoch.
  [[nodiscard]] Answer date(std::string accessToken, std::string refreshToken, std::string id,
                            std::int64_t date) const;
  // Tags the matched file `tagFor` (of property type `type`) on the matches of file `id`;
  // status -1 clears the tag.
  [[nodiscard]] Answer tag(std::string accessToken, std::string refreshToken, std::string id, std::string tagFor,
                           std::int64_t type, std::int64_t status) const;

  // The file's change history; empty when no answer came. Throws localdb::JsonTypeError when
  // the answer cannot be read.
  [[nodiscard]] QCoro::Task<std::vector<FileLogModel>> getFileLogs(std::string accessToken,
                                                                   std::string refreshToken, std::string id) const;
  // The file's public data (the answer's "data"), or nothing. Throws localdb::JsonTypeError when
  // the answer cannot be read.
  [[nodiscard]] QCoro::Task<std::optional<PublicInfo>> getPublicInfo(std::string accessToken,
                                                                    std::string refreshToken, std::string id) const;
  // Sends only the members that are present (see appendPublicInfo); nothing present sends {}.
  [[nodiscard]] Answer setPublicInfo(std::string accessToken, std::string refreshToken, std::string id,
                                     std::string description, std::string districtId,
                                     std::optional<Location> map, std::vector<std::string> media) const;

  // Posts the file's text and picture links to the agency manager's Telegram channel through
  // the relay of the deployment (outside the REST interface: no token, no digit normalisation,
  // no error shown). True only when the relay answered with a 2xx status; false on an error
  // status, no network, a time-out, or when the deployment has no relay (nothing is sent then).
  [[nodiscard]] QCoro::Task<bool> sendToTelegram(std::string channel, std::vector<std::string> pictures,
                                                 std::string text) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
