#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/entities/file_item_template.h"
#include "local_database/entities/relations.h"
#include "local_database/enums/folvan_list_type.h"

namespace localdb {

// The one settings record of the installation; its id is given by the program.
struct Settings {
  int64_t id = 0;
  bool locked = false;
  bool canUnlockUsingFingerprint = false;
  // A salted slow hash of the lock password, never the password itself
  // (set it with setLockPassword, check a typed code with verifyLockPassword).
  std::optional<std::string> lockPassword;
  std::optional<std::string> autoLockTime;
  bool openStartingDoor = true;
  bool largeFileItems = false;
  int64_t wallpaper = 17;
  ToOne<FileItemTemplate> fileItemTemplate;
  std::optional<FolvanListType> folvanListType;  // persisted through dbFolvanListType
  bool voiceCommand = false;
  bool oldFiles = true;
  int64_t wallpaperColor = 1;
  int64_t numOfWallpapers = 18;
  int64_t chatColor = 0;
  bool fileColor = true;

  std::optional<int64_t> dbFolvanListType() const;
  void setDbFolvanListType(std::optional<int64_t> code);

  // Replaces the lock password by the hash of `plain`; an absent value clears it.
  void setLockPassword(const std::optional<std::string>& plain);
  // True when `typed` is the lock password; false when none is set.
  bool verifyLockPassword(const std::string& typed) const;
};

}  // namespace localdb
