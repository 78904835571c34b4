/*
 * Answers questions about stored wallpapers straight from the database on each call and keeps no
 * copy; active() gives only an id, so the caller fetches the record separately.
 */
#include "local_database/dao/wallpapers_dao.h"

#include "local_database/model/query_handles.h"

namespace localdb {

std::optional<int64_t> WallpapersDao::active() const {
  // When several records are flagged active, just the first one found counts; nullopt means none
  // is.
  auto first = getQuery<Wallpapers>(Wallpapers_.active.equals(true)).build().findFirst();
  if (!first) return std::nullopt;
  return first->id;
}

std::vector<Wallpapers> WallpapersDao::get() const { return findAll<Wallpapers>(); }

int64_t WallpapersDao::count() const { return static_cast<int64_t>(getBox<Wallpapers>().count()); }

void WallpapersDao::reset() { getBox<Wallpapers>().removeAll(); }

}  // namespace localdb
