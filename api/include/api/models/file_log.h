#pragma once

#include "api/models/json_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace api {

// One entry of a file's change history.
struct FileLogModel {
  std::string serverId;  // _id
  std::optional<std::string> fileRef;
  std::optional<std::string> userRef;
  std::optional<std::int64_t> type;
  std::optional<std::int64_t> platform;
  std::optional<std::string> desc;  // the change, as the server's HTML text

  [[nodiscard]] static FileLogModel fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const FileLogModel&) const = default;
};

struct FileLogListResponse {
  std::optional<std::vector<FileLogModel>> data;

  [[nodiscard]] static FileLogListResponse fromJson(const Json& json, const JsonPath& path = {});
  Json toJson() const;
  bool operator==(const FileLogListResponse&) const = default;
};

}  // namespace api
