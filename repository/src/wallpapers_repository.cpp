/*
 * Reads and changes the stored wallpapers through the wallpaper database API. Every operation runs
 * inside guarded, which gets a label for the operation and a fallback value of the result's type.
 * Changes that touch several records also open a write transaction inside the guard, so that the
 * records change together.
 */
#include "repository/wallpapers_repository.h"

#include <objectstore/store.h>

#include "local_database/folvan_database.h"
#include "repository_support.h"

namespace repository {

using localdb::Wallpapers;
using support::guarded;

std::optional<std::int64_t> WallpapersRepository::getActive() const {
  return guarded("getActive", std::optional<std::int64_t>(), [&] { return wallpapersDbApi_.getActive(); });
}

std::vector<Wallpapers> WallpapersRepository::getWallpapers() const {
  return guarded("getWallpapers", std::vector<Wallpapers>(), [&] { return wallpapersDbApi_.getWallpapers(); });
}

std::int64_t WallpapersRepository::getCount() const {
  return guarded("getCount", std::int64_t{0}, [&] { return wallpapersDbApi_.getCount(); });
}

bool WallpapersRepository::setActive(std::int64_t id) const {
  return guarded("setActive", false, [&] {
    // Both flags change in one transaction: never two active wallpapers, nor none by accident.
    return database_.obxStore().runInTransaction(objectstore::TxMode::Write, [&] {
      auto chosen = wallpapersDbApi_.findByLocalId(id);
      // An unknown id is turned away before the old flag is touched, so the current wallpaper
      // stays active.
      if (!chosen) return false;
      if (const auto active = wallpapersDbApi_.getActive()) {
        if (auto previous = wallpapersDbApi_.findByLocalId(*active)) {
          previous->active = false;
          wallpapersDbApi_.saveWallpapers(*previous);
        }
      }
      // This save must come last. If the chosen wallpaper is already active, the block above has
      // just stored the same record as inactive, and this puts the flag back.
      chosen->active = true;
      wallpapersDbApi_.saveWallpapers(*chosen);
      return true;
    });
  });
}

bool WallpapersRepository::saveWallpapers(Wallpapers& wallpaper) const {
  return guarded("saveWallpapers", false, [&] {
    wallpapersDbApi_.saveWallpapers(wallpaper);
    return true;
  });
}

bool WallpapersRepository::reset() const {
  return guarded("resetting the wallpapers", false, [&] {
    wallpapersDbApi_.reset();
    return true;
  });
}

bool WallpapersRepository::replaceAll(std::vector<Wallpapers> wallpapers) const {
  return guarded("replacing the wallpapers", false, [&] {
    // Removal and inserts share one transaction, so a failure halfway does not leave the list
    // empty or partly filled.
    database_.obxStore().runInTransaction(objectstore::TxMode::Write, [&] {
      wallpapersDbApi_.reset();
      for (Wallpapers& wallpaper : wallpapers) {
        // An id of 0 asks the store for a new one. The vector is the method's own copy, so the
        // caller's records keep their ids.
        wallpaper.id = 0;
        wallpapersDbApi_.saveWallpapers(wallpaper);
      }
    });
    return true;
  });
}

}  // namespace repository
