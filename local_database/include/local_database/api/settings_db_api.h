#pragma once

#include "local_database/entities/file_item_template.h"
#include "local_database/entities/settings.h"

namespace localdb {

class FolvanDatabase;
class SettingsDao;

// The store's entry for the settings record and its file item template. The record is kept
// for the thread once read (see SettingsDao), so that screens read it without the store.
//
// Made anew wherever needed; holds only the database object. Nothing is caught.
class SettingsDbApi {
 public:
  explicit SettingsDbApi(FolvanDatabase& db) : db_(db) {}

  // The kept record, else the stored one, else a new default record (not stored).
  Settings getSettings() const;
  // The kept record is read again from the store.
  void reset();
  // Stores the record and its file item template. When the kept record is this one, it
  // becomes the saved one, so that the next getSettings answers what was just saved.
  void saveSettings(Settings& settings);
  // Stores the template alone; a kept record that links it sees the saved one.
  void saveTemplate(FileItemTemplate& itemTemplate);

 private:
  SettingsDao& settingsDao() const;

  FolvanDatabase& db_;
};

}  // namespace localdb
