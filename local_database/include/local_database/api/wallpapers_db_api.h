#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "local_database/entities/wallpapers.h"

namespace localdb {

class FolvanDatabase;
class WallpapersDao;

// The store's entry for the downloaded main-screen wallpapers.
//
// Made anew wherever needed; holds only the database object. Nothing is caught.
class WallpapersDbApi {
 public:
  explicit WallpapersDbApi(FolvanDatabase& db) : db_(db) {}

  std::vector<Wallpapers> getWallpapers() const;
  int64_t getCount() const;
  // The local id of the active wallpaper.
  std::optional<int64_t> getActive() const;
  std::optional<Wallpapers> findByLocalId(int64_t id) const;
  // Id 0 inserts and writes the new id into `wallpaper`.
  void saveWallpapers(Wallpapers& wallpaper);
  // Removes every wallpaper.
  void reset();

 private:
  WallpapersDao& wallpapers() const;

  FolvanDatabase& db_;
};

}  // namespace localdb
