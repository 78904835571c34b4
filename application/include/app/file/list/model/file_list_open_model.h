#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/common_export.h"
#include "app/common/enums/shared_enums.h"
#include "local_database/models/filter/filter_model.h"

namespace localdb {
struct District;
struct Contact;
struct Hashtag;
struct User;
class UserModel;
}  // namespace localdb
namespace repository {
class FolvanModel;
}

namespace app {

// The one argument of the file list page, carried as JSON text in the route's "query": which
// files it lists, what kind of page it is, its title, colours and empty-list picture.
struct FOLVAN_APP_EXPORT FileListOpenModel {
  std::optional<std::int64_t> tradeType;     // 1 to 16 (archived = trade + 8); none: all trades
  std::optional<std::int64_t> propertyType;  // 50 to 68; none: no kind chosen
  std::vector<localdb::FilterModel> filters;
  bool channelPage = false;
  std::optional<std::int64_t> folvanId;  // local id of the binder listed
  std::optional<std::int64_t> folvanColor;
  std::optional<std::int64_t> actionBarColor;  // a binder colour code
  std::optional<std::int64_t> matchFileId;     // local id of the file whose counterparts are listed
  std::string pageTitle;
  bool removeWhenDelete = false;  // carried along; the list does not act on it
  std::optional<std::string> orderField;
  std::optional<std::string> orderType;
  bool isSearch = false;    // results of the filter editor
  bool isFiltered = false;  // a filtered list with property tabs
  bool canSetArchiveDate = false;
  std::string emptyAnimation;  // full path of the empty-list picture; empty: the default one
  bool requiresAccessCheck = true;

  // The nine keys always, in a fixed order, then each optional one that is set.
  nlohmann::ordered_json toJson() const;
  QString toJsonText() const;
  // None when a required key is missing or any key holds the wrong JSON kind; a missing or null
  // "requires_access_check" reads as true, a missing or null optional key as unset.
  static std::optional<FileListOpenModel> fromJson(const nlohmann::ordered_json& json);
  static std::optional<FileListOpenModel> fromJsonText(const QString& text);

  // The first of: filtered, search, binder, channel; otherwise a match page.
  FileListPageType pageType() const;

  // <assets root>/image/placeholder/<name>
  static std::string placeholder(const char* name);

  // The standard openers. Each filter they build is enabled, without title or default mark.
  static FileListOpenModel fromFolvan(const repository::FolvanModel& folvan);
  static FileListOpenModel fromDistrict(const localdb::District& district);
  static FileListOpenModel fromHashtag(const localdb::Hashtag& hashtag);
  // Every file naming the contact in the role of `type` (guard for 17, else customer), of any
  // trade and in the recycle bin too; no empty-list picture.
  static FileListOpenModel fromContact(const localdb::Contact& contact, std::int64_t type);
  static FileListOpenModel forOldFiles(const std::optional<localdb::UserModel>& user);
  static FileListOpenModel forManualCode(const std::string& code);
  static FileListOpenModel forPin();
  static FileListOpenModel forAgentFiles(const std::string& agentRef);
  static FileListOpenModel forRentDue();
  static FileListOpenModel fromAgent(const localdb::User& agent);
  // Times in epoch milliseconds; `archived` lists archived files instead of active ones.
  static FileListOpenModel forReport(const std::optional<localdb::User>& user, std::int64_t start, std::int64_t end,
                                     bool archived);

  // The clock of the date windows (old files, rent due); tests pin it.
  static std::int64_t now();
  static void setClock(std::int64_t (*clock)());

  bool operator==(const FileListOpenModel&) const = default;
};

}  // namespace app
