#include "local_database/api/settings_db_api.h"

#include "local_database/dao/settings_dao.h"
#include "local_database/folvan_database.h"

namespace localdb {

SettingsDao& SettingsDbApi::settingsDao() const { return db_.getDao<SettingsDao>(); }

Settings SettingsDbApi::getSettings() const { return settingsDao().get(); }

void SettingsDbApi::reset() { settingsDao().reset(); }

void SettingsDbApi::saveSettings(Settings& settings) {
  settingsDao().save(settings);
  // The kept record is a copy: left alone it would answer the values from before this save,
  // and the next change read from it would undo this one. With none kept yet, the saved one
  // is kept, so values the store cannot hold (an unknown binder size) read back as saved.
  auto& kept = SettingsDao::cache();
  if (!kept || kept->id == settings.id) kept = settings;
}

void SettingsDbApi::saveTemplate(FileItemTemplate& itemTemplate) {
  settingsDao().save(itemTemplate);
  // The kept record would otherwise store its old copy of the template with its next save.
  auto& kept = SettingsDao::cache();
  if (kept && itemTemplate.id != 0 && kept->fileItemTemplate.targetId() == itemTemplate.id)
    kept->fileItemTemplate.setTarget(itemTemplate);
}

}  // namespace localdb
