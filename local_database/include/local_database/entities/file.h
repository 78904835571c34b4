#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "local_database/entities/city.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/file_info.h"
#include "local_database/entities/file_meter.h"
#include "local_database/entities/file_note.h"
#include "local_database/entities/location.h"
#include "local_database/entities/relations.h"
#include "local_database/entities/tenant.h"
#include "local_database/entities/user.h"
#include "local_database/entities/visit.h"
#include "local_database/enums/ad_status.h"

namespace localdb {

// A property file: one listing of a property offered, or one request looking for one.
struct File {
  int64_t id = 0;
  ToOne<User> user;   // the owning account
  ToOne<User> agent;  // the assigned agent; none means unassigned
  std::optional<std::string> serverId;
  int64_t tradeType = 0;     // 1..4 offers, 5..8 requests, +8 when archived
  int64_t propertyType = 0;  // 50..68
  int64_t date = 0;
  int64_t editDate = 0;
  std::optional<int64_t> createDate;
  int64_t viewCount = 0;
  bool isPrivate = false;
  bool draft = false;
  bool recycleBin = false;
  int64_t label = 0;
  std::optional<std::vector<std::string>> pin;
  std::optional<std::vector<std::string>> notSeen;
  std::optional<std::vector<std::string>> documents;
  ToOne<Contact> customer;
  ToOne<Contact> guard;
  ToOne<Location> location;
  std::optional<std::vector<std::string>> hashtags;
  std::optional<std::vector<std::string>> districts;
  std::optional<std::string> districtNames;  // each title followed by "#,#,#,#"
  std::optional<std::string> hashtagNames;   // each title followed by "#,#,#,#"
  int64_t autoCode = 0;
  std::optional<std::string> manualCode;
  std::optional<std::string> description;
  std::optional<std::string> address;
  std::optional<std::string> cover;
  std::optional<double> area;
  std::optional<double> home;
  std::optional<int64_t> price1;
  std::optional<int64_t> price2;
  std::optional<int64_t> price3;
  std::optional<int64_t> price4;
  std::optional<int64_t> loan;
  std::optional<int64_t> room;
  std::optional<std::string> customerName;
  std::optional<std::string> customerMobile;
  ToOne<FileInfo> info;
  ToOne<FileMeter> meter;
  ToOne<Tenant> tenant;
  ToOne<Visit> visit;
  ToOne<City> city;
  std::optional<std::vector<std::string>> toggles;  // "parentKey.key" of each FormToggle set
  std::optional<AdStatus> adStatus;                 // persisted through dbAdStatus
  std::optional<int64_t> totalPrice;
  std::optional<std::vector<std::string>> documentsMetadata;
  ToMany<FileNote> notes;

  // Not stored.
  std::map<std::string, bool> toggleCache;  // toggle entry -> whether `toggles` holds it
  std::optional<int64_t> matchCount;

  std::optional<int64_t> dbAdStatus() const;
  void setDbAdStatus(std::optional<int64_t> code);

  // The file equality: both server ids present, non-empty and equal. A file without a
  // server id equals nothing, not even itself.
  bool equals(const File& other) const;
  // For containers: the same object, the same stored record (equal non-zero local ids), or
  // equal by `equals`. So an unsaved file is still found and removed by identity.
  bool operator==(const File& other) const;
};

}  // namespace localdb
