#pragma once

#include <optional>

#include "local_database/dao/base_dao.h"
#include "local_database/entities/settings.h"

namespace localdb {

// The one Settings record of the installation with its FileItemTemplate, read
// through a cache shared by every SettingsDao of the thread (it survives closing
// and reopening the store; a worker thread has its own).
class SettingsDao : public BaseDao {
 public:
  using BaseDao::BaseDao;

  // The cached record, else the first stored one, else new defaults (neither stored nor cached).
  Settings get() const;
  // The cached record, else the first stored one or none; the cache is not filled.
  std::optional<Settings> find() const;
  // Reloads the cache from the store (the first Settings, or none).
  void reset();
  // Replaces the stored settings by the defaults, with a new default template.
  void init();

  // A Settings is stored, then its template when it has one (one transaction).
  using BaseDao::save;
  int64_t save(Settings& settings);

  // The cache of the calling thread.
  static std::optional<Settings>& cache();
};

}  // namespace localdb
