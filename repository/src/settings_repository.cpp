/*
 * Reads and writes the settings as one record. The single-value setters go through change, which
 * loads the record, lets a lambda edit it in memory and passes it to saveSettings; that stores it
 * and then calls the root's settings callback, if one is set. Store exceptions are logged by
 * guarded and come back as false, or as default Settings from getSettings.
 */
#include "repository/settings_repository.h"

#include <memory>
#include <utility>

#include "local_database/enums/folvan_list_type.h"
#include "repository/application_repository.h"
#include "repository_support.h"

namespace repository {

using localdb::Settings;
using support::guarded;

SettingsRepository::SettingsRepository(ApplicationRepository& root)
    : root_(root), settingsDbApi_(root.folvanDatabase()) {}

// A failed read gives default Settings, which a caller cannot tell from stored defaults; change
// therefore does its own read.
Settings SettingsRepository::getSettings() const {
  return guarded("getSettings", Settings(), [&] { return settingsDbApi_.getSettings(); });
}

void SettingsRepository::reset() const {
  // guarded has to return a value, so the lambda answers true and the result is dropped. A failed
  // reset shows only in the log.
  guarded("resetting the settings", false, [&] {
    settingsDbApi_.reset();
    return true;
  });
}

bool SettingsRepository::saveSettings(Settings& settings) const {
  const bool stored = guarded("saving the settings", false, [&] {
    settingsDbApi_.saveSettings(settings);
    return true;
  });
  // Pages redraw only with what the store now holds.
  if (stored && root_.onSettingsChanged()) root_.onSettingsChanged()(settings);
  return stored;
}

// Reads the record, lets `change` edit it (false: leave it as it was), then saves it.
template <class Change>
bool SettingsRepository::change(const char* operation, Change&& change) const {
  // The optional keeps a failed read apart from a real record. Falling back to default Settings
  // here would save the defaults over everything the user had set.
  auto settings = guarded(operation, std::optional<Settings>(),
                          [&] { return std::optional<Settings>(settingsDbApi_.getSettings()); });
  if (!settings) return false;
  // False means that the lambda declined or threw. Either way the edited copy is dropped and the
  // stored record is not written.
  const bool changed = guarded(operation, false, [&] { return std::forward<Change>(change)(*settings); });
  if (!changed) return false;
  return saveSettings(*settings);
}

bool SettingsRepository::setLock(bool locked) const {
  return change("setLock", [&](Settings& s) {
    // A lock nobody can open: refused.
    if (locked && !s.lockPassword) return false;
    s.locked = locked;
    return true;
  });
}

bool SettingsRepository::setPassword(const std::string& password) const {
  return change("setPassword", [&](Settings& s) {
    // The password and the lock go into the same save, so the store does not take one without the
    // other.
    s.setLockPassword(password);
    s.locked = true;
    return true;
  });
}

bool SettingsRepository::setFingerprint(bool enabled) const {
  // The comma assigns first and then yields true, which tells change to save. Returning the
  // assignment alone would make setFingerprint(false) answer false, and the new value would be
  // dropped unsaved. The one-line setters below rely on the same form.
  return change("setFingerprint", [&](Settings& s) { return s.canUnlockUsingFingerprint = enabled, true; });
}

bool SettingsRepository::setOpenDoor(bool open) const {
  return change("setOpenDoor", [&](Settings& s) { return s.openStartingDoor = open, true; });
}

bool SettingsRepository::setFlatDesign(bool flat) const {
  return change("setFlatDesign", [&](Settings& s) { return s.largeFileItems = flat, true; });
}

bool SettingsRepository::setVoiceCommand(bool enabled) const {
  return change("setVoiceCommand", [&](Settings& s) { return s.voiceCommand = enabled, true; });
}

bool SettingsRepository::setOldFiles(bool shown) const {
  return change("setOldFiles", [&](Settings& s) { return s.oldFiles = shown, true; });
}

bool SettingsRepository::setFileColor(bool coloured) const {
  return change("setFileColor", [&](Settings& s) { return s.fileColor = coloured, true; });
}

bool SettingsRepository::changeWallpaper(std::int64_t wallpaper) const {
  return change("changeWallpaper", [&](Settings& s) { return s.wallpaper = wallpaper, true; });
}

bool SettingsRepository::changeWallpaperColor(std::int64_t color) const {
  return change("changeWallpaperColor", [&](Settings& s) { return s.wallpaperColor = color, true; });
}

bool SettingsRepository::setChatColor(std::int64_t color) const {
  return change("setChatColor", [&](Settings& s) { return s.chatColor = color, true; });
}

bool SettingsRepository::setFolvanSize(std::int64_t size) const {
  using localdb::FolvanListType;
  return change("setFolvanSize", [&](Settings& s) {
    // A number outside 0 to 2 is not refused: 3, for example, is saved as unknown and the call
    // still succeeds.
    switch (size) {
      case 0: s.folvanListType = FolvanListType::normal; break;
      case 1: s.folvanListType = FolvanListType::large; break;
      case 2: s.folvanListType = FolvanListType::xLarge; break;
      default: s.folvanListType = FolvanListType::unknown; break;
    }
    return true;
  });
}

bool SettingsRepository::setFileItemTemplate(std::optional<localdb::FileItemTemplate> itemTemplate) const {
  return change("setFileItemTemplate", [&](Settings& s) {
    if (itemTemplate) {
      // The template is stored before the settings link to it. If that throws, change drops the
      // edit and the settings keep their former link.
      settingsDbApi_.saveTemplate(*itemTemplate);
      s.fileItemTemplate.setTarget(*itemTemplate);
    } else {
      // An empty pointer clears the link; the template's own record is not deleted here.
      s.fileItemTemplate.setTarget(std::shared_ptr<localdb::FileItemTemplate>());
    }
    return true;
  });
}

bool SettingsRepository::setMarquee(bool marquee) const {
  return change("setMarquee", [&](Settings& s) {
    // Without a linked template there is nothing to edit, yet the lambda answers true, so the
    // settings are saved and the callback runs all the same.
    if (auto itemTemplate = s.fileItemTemplate.target()) {
      auto changed = *itemTemplate;
      changed.marquee = marquee;
      settingsDbApi_.saveTemplate(changed);
      s.fileItemTemplate.setTarget(changed);
    }
    return true;
  });
}

}  // namespace repository
