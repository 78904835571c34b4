/*
 * Keeps the settings record and a copy of it in memory. Lookups use the copy first and read the
 * database only when there is none; initialisation replaces the stored record with defaults and
 * then fills the copy. Saving writes the record and its template but does not touch the copy.
 */
#include "local_database/dao/settings_dao.h"

#include "local_database/entities/file_item_template.h"
#include "local_database/enums/folvan_list_type.h"

namespace localdb {

std::optional<Settings>& SettingsDao::cache() {
  // Each thread has its own copy, so filling or resetting one leaves the others unchanged.
  thread_local std::optional<Settings> settings;
  return settings;
}

std::optional<Settings> SettingsDao::find() const {
  if (cache()) return cache();
  auto first = getQuery<Settings>().build().limit(1).find();
  if (first.empty()) return std::nullopt;
  return first.front();
}

Settings SettingsDao::get() const {
  if (auto found = find()) return *found;
  // These defaults are only returned, not stored.
  return Settings{};
}

void SettingsDao::reset() {
  // The copy must be emptied first, or find would just return it again.
  cache().reset();
  cache() = find();
}

void SettingsDao::init() {
  Settings settings;
  runInTransaction([&] {
    if (auto old = find()) {
      remove<Settings>(old->id);
      // --- notes: the replaced record's template goes with it, so none is left behind ---
      if (const int64_t oldTemplate = old->fileItemTemplate.targetId()) remove<FileItemTemplate>(oldTemplate);
      // --- end notes ---
    }
    auto itemTemplate = std::make_shared<FileItemTemplate>();
    BaseDao::save(*itemTemplate);
    settings.fileItemTemplate.setTarget(itemTemplate);
    settings.folvanListType = FolvanListType::normal;
    save(settings);
  });
  // Filled only once the defaults are committed.
  cache() = settings;
}

int64_t SettingsDao::save(Settings& settings) {
  return runInTransaction([&] {
    const int64_t id = BaseDao::save(settings);
    if (auto itemTemplate = settings.fileItemTemplate.target()) BaseDao::save(*itemTemplate);
    return id;
  });
}

}  // namespace localdb
