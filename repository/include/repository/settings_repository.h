#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local_database/api/settings_db_api.h"
#include "local_database/entities/file_item_template.h"
#include "local_database/entities/settings.h"

namespace repository {

class ApplicationRepository;

// The one settings record of this device: read at once, and every change stored and then handed
// to the root repository's settings callback (which makes open pages redraw). No request.
//
// Built from the root repository, which must outlive it. A store failure is logged and the
// setter answers false; the callback is then not called.
class SettingsRepository {
 public:
  explicit SettingsRepository(ApplicationRepository& root);

  localdb::Settings getSettings() const;
  // The stored record is read again, dropping the one kept for the thread.
  void reset() const;

  // Turning the lock on needs a stored code: without one this answers false and locks nothing.
  bool setLock(bool locked) const;
  // Stores only the salted hash of `password`, and turns the lock on.
  bool setPassword(const std::string& password) const;
  bool setFingerprint(bool enabled) const;
  bool setOpenDoor(bool open) const;
  bool setFlatDesign(bool flat) const;
  bool setVoiceCommand(bool enabled) const;
  bool setOldFiles(bool shown) const;
  bool setFileColor(bool coloured) const;
  bool changeWallpaper(std::int64_t wallpaper) const;
  bool changeWallpaperColor(std::int64_t color) const;
  bool setChatColor(std::int64_t color) const;
  // 0 normal, 1 large, 2 xLarge, anything else unknown.
  bool setFolvanSize(std::int64_t size) const;
  // A given template is stored first; none leaves the record without one.
  bool setFileItemTemplate(std::optional<localdb::FileItemTemplate> itemTemplate) const;
  // Sets the marquee of the record's template when it has one; the record is saved either way.
  bool setMarquee(bool marquee) const;

 private:
  bool saveSettings(localdb::Settings& settings) const;
  template <class Change>
  bool change(const char* operation, Change&& change) const;

  ApplicationRepository& root_;
  mutable localdb::SettingsDbApi settingsDbApi_;
};

}  // namespace repository
