#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "local_database/api/wallpapers_db_api.h"
#include "local_database/entities/wallpapers.h"

namespace localdb {
class FolvanDatabase;
}

namespace repository {

// The downloaded wallpapers and the active one, over a database, which must outlive it. No
// request. A store failure is logged and gives nothing, zero or false.
class WallpapersRepository {
 public:
  explicit WallpapersRepository(localdb::FolvanDatabase& database)
      : database_(database), wallpapersDbApi_(database) {}

  // The local id of the active wallpaper.
  std::optional<std::int64_t> getActive() const;
  std::vector<localdb::Wallpapers> getWallpapers() const;
  std::int64_t getCount() const;
  // Makes the wallpaper with that local id the only active one. An id no wallpaper has changes
  // nothing and answers false.
  bool setActive(std::int64_t id) const;
  // Id 0 inserts and writes the new id into `wallpaper`.
  bool saveWallpapers(localdb::Wallpapers& wallpaper) const;
  // Removes every wallpaper.
  bool reset() const;
  // Removes every wallpaper and stores these in their order, in one transaction: on failure the
  // stored list is as it was.
  bool replaceAll(std::vector<localdb::Wallpapers> wallpapers) const;

 private:
  localdb::FolvanDatabase& database_;
  mutable localdb::WallpapersDbApi wallpapersDbApi_;
};

}  // namespace repository
