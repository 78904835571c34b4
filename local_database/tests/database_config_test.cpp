/*
 * Pins how the preferences object reads and writes preferences.ini, using temporary directories so
 * that tests share no state. Values go in through a loaded Config, are flushed with sync, and are
 * then read back twice: as raw QSettings keys and through a second Config. That fixes both the key
 * names and the round trip. load has to come before the accessors, which throw std::logic_error
 * until then.
 */
#include "local_database/config.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "testsupport/temp_dir.h"

namespace {

using localdb::Config;

// Pairs a getter with the value it must give when the directory holds no preferences; name merely
// labels a failed expectation.
struct IntDefault {
  const char* name;
  std::function<qint64(const Config&)> get;
  qint64 expected;
};

TEST(DatabaseConfig, FreshPreferencesReadTheDefaults) {
  testsupport::TempDir dir;
  Config config;
  config.load(dir.path());
  const IntDefault cases[] = {
      {"db_version", [](const Config& c) { return c.getDbVersion(); }, -1},
      {"form_version", [](const Config& c) { return c.getFormVersion(); }, -1},
      {"assets_version", [](const Config& c) { return c.getAssetsVersion(); }, -1},
      {"wallpapers_version", [](const Config& c) { return c.getWallpapersVersion(); }, -1},
      {"app_build", [](const Config& c) { return c.getAppBuild(); }, -1},
      {"taskbarColor", [](const Config& c) { return c.taskbarColor(); }, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.get(config), c.expected) << c.name;
  // The two flags default in opposite directions, so a single fallback shared by booleans would
  // fail here.
  EXPECT_FALSE(config.nightMode());
  EXPECT_TRUE(config.multiWindowMode());
}

TEST(DatabaseConfig, ValuesAreStoredUnderTheirKeysAndSurviveANewConfig) {
  testsupport::TempDir dir;
  {
    // The inner scope destroys the writer after sync, before the same file is opened as raw
    // settings and by a second Config.
    Config config;
    config.load(dir.path());
    config.setFormVersion(12);
    config.setAssetsVersion(7);
    config.setWallpaperVersion(3);
    // Both flags are set against their defaults (false and true), so a setter that stored nothing
    // would be noticed.
    config.setNightMode(true);
    config.setMultiWindowMode(false);
    config.setTaskbarColor(20);
    // These two setters take no argument: they write fixed numbers, read back below as 4 and 233.
    config.setDbVersion();
    config.setAppBuild();
    config.sync();
  }
  // The file on disk carries the keys exactly as named.
  QSettings raw(dir.file("preferences.ini"), QSettings::IniFormat);
  EXPECT_EQ(raw.value("db_version").toLongLong(), 4);
  EXPECT_EQ(raw.value("form_version").toLongLong(), 12);
  EXPECT_EQ(raw.value("assets_version").toLongLong(), 7);
  EXPECT_EQ(raw.value("wallpapers_version").toLongLong(), 3);
  EXPECT_EQ(raw.value("app_build").toLongLong(), 233);
  EXPECT_TRUE(raw.value("night_mode").toBool());
  EXPECT_FALSE(raw.value("multiWindowMode").toBool());
  EXPECT_EQ(raw.value("taskbarColor").toLongLong(), 20);

  Config again;
  again.load(dir.path());
  EXPECT_EQ(again.getDbVersion(), 4);
  EXPECT_EQ(again.getFormVersion(), 12);
  EXPECT_EQ(again.getAssetsVersion(), 7);
  EXPECT_EQ(again.getWallpapersVersion(), 3);
  EXPECT_EQ(again.getAppBuild(), 233);
  EXPECT_TRUE(again.nightMode());
  EXPECT_FALSE(again.multiWindowMode());
  EXPECT_EQ(again.taskbarColor(), 20);
}

// The ini format stores one-entry and empty lists in forms of their own; each must read back
// as the list that was written, commas and Persian text included.
TEST(DatabaseConfig, SearchHistoryReadsBackAsWritten) {
  testsupport::TempDir dir;
  const QStringList cases[] = {
      {},
      {QStringLiteral("ونک")},
      {QStringLiteral("ونک"), QStringLiteral("a, b; c"), QStringLiteral("سعادت آباد")},
  };
  // The lists go through one directory in turn, so a later list must fully replace the one before
  // it.
  for (const QStringList& history : cases) {
    {
      Config config;
      config.load(dir.path());
      config.setSearchHistory(history);
      config.sync();
    }
    Config again;
    again.load(dir.path());
    EXPECT_EQ(again.searchHistory(), history) << history.join('|').toStdString();
    QSettings raw(dir.file("preferences.ini"), QSettings::IniFormat);
    // Even the empty list must leave its key in the file, so clearing the history is a stored
    // value and not a removed key.
    EXPECT_TRUE(raw.contains("fab_menu_search_history"));
  }
  // A second directory is needed here because the loop leaves three entries behind in the first.
  Config fresh;
  testsupport::TempDir other;
  fresh.load(other.path());
  EXPECT_TRUE(fresh.searchHistory().isEmpty());
}

TEST(DatabaseConfig, FixedSettersOverwriteWhateverWasStored) {
  testsupport::TempDir dir;
  {
    QSettings raw(dir.file("preferences.ini"), QSettings::IniFormat);
    // 5 and 209 differ from the fixed 4 and 233, so reading them back first shows that load leaves
    // stored numbers alone and that the setters replace them.
    raw.setValue("db_version", 5);
    raw.setValue("app_build", 209);
    raw.setValue("form_version", "not a number");
  }
  Config config;
  config.load(dir.path());
  EXPECT_EQ(config.getDbVersion(), 5);
  EXPECT_EQ(config.getAppBuild(), 209);
  EXPECT_EQ(config.getFormVersion(), -1);  // an unreadable value counts as absent
  config.setDbVersion();
  config.setAppBuild();
  EXPECT_EQ(config.getDbVersion(), 4);
  EXPECT_EQ(config.getAppBuild(), 233);
}

TEST(DatabaseConfig, AnUnloadedConfigRefusesEveryAccess) {
  Config config;
  EXPECT_FALSE(config.isLoaded());
  EXPECT_THROW(config.getDbVersion(), std::logic_error);
  EXPECT_THROW(config.nightMode(), std::logic_error);
  // Setters refuse as well as getters, so a value set too early is reported instead of being lost
  // silently.
  EXPECT_THROW(config.setTaskbarColor(1), std::logic_error);
}

}  // namespace
