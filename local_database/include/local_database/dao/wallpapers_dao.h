#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "local_database/dao/base_dao.h"
#include "local_database/entities/wallpapers.h"

namespace localdb {

// The downloaded wallpapers and which of them is chosen.
class WallpapersDao : public BaseDao {
 public:
  using BaseDao::BaseDao;

  // The id of the first active wallpaper, or none.
  std::optional<int64_t> active() const;
  // All wallpapers in store order.
  std::vector<Wallpapers> get() const;
  int64_t count() const;
  // Removes every wallpaper.
  void reset();
};

}  // namespace localdb
