/*
 * Hands wallpaper requests to the WallpapersDao taken from the database on each call. The active
 * wallpaper is reported as an optional number, so a caller has to deal with there being none
 * before using it.
 */
#include "local_database/api/wallpapers_db_api.h"

#include "local_database/dao/wallpapers_dao.h"
#include "local_database/folvan_database.h"

namespace localdb {

WallpapersDao& WallpapersDbApi::wallpapers() const { return db_.getDao<WallpapersDao>(); }

std::vector<Wallpapers> WallpapersDbApi::getWallpapers() const { return wallpapers().get(); }

int64_t WallpapersDbApi::getCount() const { return wallpapers().count(); }

std::optional<int64_t> WallpapersDbApi::getActive() const { return wallpapers().active(); }

std::optional<Wallpapers> WallpapersDbApi::findByLocalId(int64_t id) const {
  return wallpapers().findById<Wallpapers>(id);
}

void WallpapersDbApi::saveWallpapers(Wallpapers& wallpaper) { wallpapers().save(wallpaper); }

void WallpapersDbApi::reset() { wallpapers().reset(); }

}  // namespace localdb
