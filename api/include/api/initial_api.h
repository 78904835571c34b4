#pragma once

#include <QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "api/connection.h"

namespace api {

// One page of the first full download: the server's answer unchanged, or the failure text.
struct PageResult {
  std::optional<Json> answer;
  std::string error;  // set when no answer came

  bool ok() const { return answer.has_value(); }
};

// The record count the first download announces, with the server's time of the answer: the
// download holds every change up to that time, so the next synchronisation starts there.
struct InitialCount {
  std::int64_t count = -1;                 // -1 without an answer, a "data" object or an integer count
  std::optional<std::int64_t> timestamp;   // the envelope's "timestamp"
};

// The first full download, page by page (500 records a page, counted from 1), its record
// count beforehand, and the changes since the last synchronisation. Every path is public:
// the requests go out while the live channel is not joined, and a transport failure is
// silent (the caller shows the page failure itself).
class InitialApi {
 public:
  // What a failed page carries.
  static const char* const kPageError;

  explicit InitialApi(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

  [[nodiscard]] QCoro::Task<PageResult> getAgent(std::string accessToken, std::string refreshToken, int page) const;
  [[nodiscard]] QCoro::Task<PageResult> getContacts(std::string accessToken, std::string refreshToken, int page) const;
  [[nodiscard]] QCoro::Task<PageResult> getDistricts(std::string accessToken, std::string refreshToken, int page) const;
  [[nodiscard]] QCoro::Task<PageResult> getHashtags(std::string accessToken, std::string refreshToken, int page) const;
  [[nodiscard]] QCoro::Task<PageResult> getFolvans(std::string accessToken, std::string refreshToken, int page) const;
  [[nodiscard]] QCoro::Task<PageResult> getShelves(std::string accessToken, std::string refreshToken, int page) const;
  [[nodiscard]] QCoro::Task<PageResult> getFiles(std::string accessToken, std::string refreshToken, int page) const;
  [[nodiscard]] QCoro::Task<PageResult> getNotes(std::string accessToken, std::string refreshToken, int page) const;
  [[nodiscard]] QCoro::Task<PageResult> getTasks(std::string accessToken, std::string refreshToken, int page) const;
  [[nodiscard]] QCoro::Task<PageResult> getFileNotes(std::string accessToken, std::string refreshToken, int page) const;
  [[nodiscard]] QCoro::Task<PageResult> getUnseen(std::string accessToken, std::string refreshToken, int page) const;

  // The answer's "data"."count"; -1 without an answer, a "data" object or an integer count.
  [[nodiscard]] QCoro::Task<std::int64_t> getInitialCount(std::string accessToken, std::string refreshToken) const;
  // The same with the answer's time.
  [[nodiscard]] QCoro::Task<InitialCount> getInitialCountAt(std::string accessToken, std::string refreshToken) const;

  // The changes after `timestamp` (0 when never synchronised): the raw answer, or nothing.
  [[nodiscard]] QCoro::Task<std::optional<Json>> sync(std::string accessToken, std::string refreshToken,
                                                      std::int64_t timestamp) const;
  // The same answer's text, checked whole and its envelope read but nothing else of it built: a delta of tens
  // of thousands of records is read one record at a time (InitialDbApi::sync).
  [[nodiscard]] QCoro::Task<std::optional<platform::CheckedJsonText>> syncUndecoded(std::string accessToken,
                                                                                    std::string refreshToken,
                                                                                    std::int64_t timestamp) const;

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace api
