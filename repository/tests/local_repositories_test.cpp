// The settings, form and wallpaper repositories over the real store of an initialised root
// repository: what each change stores, that the interface hears of it once, and what is refused.

#include <functional>
#include <string>
#include <vector>

#include "local_database/api/settings_db_api.h"
#include "local_database/entities/settings.h"
#include "local_database/enums/folvan_list_type.h"
#include "local_database/folvan_database.h"
#include "repository/form_repository.h"
#include "repository/settings_repository.h"
#include "repository/wallpapers_repository.h"
#include "repository_test_bed.h"

using localdb::FolvanListType;
using localdb::Settings;
using repository::FormRepository;
using repository::SettingsRepository;
using repository::WallpapersRepository;
using namespace repotest;

namespace {

class LocalRepositoryTest : public RepositoryWorld {
 protected:
  void SetUp() override {
    RepositoryWorld::SetUp();
    initApp();
  }
  SettingsRepository settings() const { return SettingsRepository(*app); }
  // The record the store holds now, read past the one kept for the thread.
  Settings stored() const {
    localdb::SettingsDbApi api(app->folvanDatabase());
    api.reset();
    return api.getSettings();
  }
  long changes() const { return std::count(calls.begin(), calls.end(), "settingsChanged"); }
};

TEST_F(LocalRepositoryTest, EverySetterStoresTheRecordAndThenTellsTheInterfaceOnce) {
  struct Case {
    const char* name;
    std::function<bool(const SettingsRepository&)> set;
    std::function<bool(const Settings&)> holds;
  };
  const std::vector<Case> cases = {
      {"setFingerprint", [](auto& s) { return s.setFingerprint(true); },
       [](const Settings& r) { return r.canUnlockUsingFingerprint; }},
      {"setOpenDoor", [](auto& s) { return s.setOpenDoor(false); }, [](const Settings& r) { return !r.openStartingDoor; }},
      {"setFlatDesign", [](auto& s) { return s.setFlatDesign(true); }, [](const Settings& r) { return r.largeFileItems; }},
      {"setVoiceCommand", [](auto& s) { return s.setVoiceCommand(true); }, [](const Settings& r) { return r.voiceCommand; }},
      {"setOldFiles", [](auto& s) { return s.setOldFiles(false); }, [](const Settings& r) { return !r.oldFiles; }},
      {"setFileColor", [](auto& s) { return s.setFileColor(false); }, [](const Settings& r) { return !r.fileColor; }},
      {"changeWallpaper", [](auto& s) { return s.changeWallpaper(5); }, [](const Settings& r) { return r.wallpaper == 5; }},
      {"changeWallpaperColor", [](auto& s) { return s.changeWallpaperColor(7); },
       [](const Settings& r) { return r.wallpaperColor == 7; }},
      {"setChatColor", [](auto& s) { return s.setChatColor(3); }, [](const Settings& r) { return r.chatColor == 3; }},
      {"setFolvanSize", [](auto& s) { return s.setFolvanSize(1); },
       [](const Settings& r) { return r.folvanListType == FolvanListType::large; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    // When the interface hears of it, the store already holds the change.
    bool storedFirst = false;
    onCall = [&](const std::string& name) {
      if (name == "settingsChanged") storedFirst = c.holds(stored());
    };
    EXPECT_TRUE(c.set(settings()));
    EXPECT_EQ(changes(), 1);
    EXPECT_TRUE(storedFirst);
    EXPECT_TRUE(c.holds(settings().getSettings()));
  }
}

TEST_F(LocalRepositoryTest, BinderSizesOutsideTheThreeKnownOnesAreUnknown) {
  const std::vector<std::pair<std::int64_t, FolvanListType>> cases = {
      {0, FolvanListType::normal}, {1, FolvanListType::large}, {2, FolvanListType::xLarge},
      {3, FolvanListType::unknown}, {7, FolvanListType::unknown}, {-1, FolvanListType::unknown}};
  for (const auto& [size, type] : cases) {
    std::optional<FolvanListType> heard;
    app.reset();
    makeApp();
    initApp();
    onCall = [&](const std::string&) { heard = settings().getSettings().folvanListType; };
    EXPECT_TRUE(settings().setFolvanSize(size));
    EXPECT_EQ(heard, type) << size;
  }
}

TEST_F(LocalRepositoryTest, ThePasswordIsStoredOnlyAsAHashAndTurnsTheLockOn) {
  // Without a code there is nothing to unlock with: the lock stays off.
  EXPECT_FALSE(settings().setLock(true));
  EXPECT_FALSE(stored().locked);
  EXPECT_EQ(changes(), 0);

  EXPECT_TRUE(settings().setPassword("1234"));
  const Settings record = stored();
  EXPECT_TRUE(record.locked);
  ASSERT_TRUE(record.lockPassword);
  EXPECT_EQ(record.lockPassword->find("1234"), std::string::npos);
  EXPECT_TRUE(record.verifyLockPassword("1234"));
  EXPECT_FALSE(record.verifyLockPassword("4321"));

  EXPECT_TRUE(settings().setLock(false));
  EXPECT_FALSE(stored().locked);
  EXPECT_TRUE(settings().setLock(true));
  EXPECT_TRUE(stored().locked);
  EXPECT_EQ(changes(), 3);
}

TEST_F(LocalRepositoryTest, TheMarqueeChangesOnlyAnExistingTemplateAndSurvivesARestart) {
  EXPECT_TRUE(settings().setFileItemTemplate(std::nullopt));
  EXPECT_TRUE(settings().setMarquee(false));
  EXPECT_FALSE(stored().fileItemTemplate.hasTarget());
  EXPECT_EQ(changes(), 2) << "the record is saved in any case";

  localdb::FileItemTemplate row;
  row.isRow = true;
  row.marquee = true;
  EXPECT_TRUE(settings().setFileItemTemplate(row));
  EXPECT_TRUE(settings().setMarquee(false));

  app.reset();
  makeApp();
  initApp();
  const auto itemTemplate = settings().getSettings().fileItemTemplate.target();
  ASSERT_TRUE(itemTemplate);
  EXPECT_TRUE(itemTemplate->isRow);
  EXPECT_FALSE(itemTemplate->marquee);
}

// Two cards of the same property type, and the trade and property choices.
const char* const kForm = R"([
  {"trade_type": 2, "property_type": 50, "title": "اجاره", "single_select": 0, "inputs": [],
   "toggles": [{"key": 2, "parent_key": "trade", "title": "رهن و اجاره", "request_title": "رهن و اجاره",
                "attachedInputs": []}]},
  {"trade_type": 1, "property_type": 50, "title": "فروش", "single_select": 0, "inputs": [],
   "toggles": [{"key": 1, "parent_key": "trade", "title": "فروش", "request_title": "خرید", "attachedInputs": []},
               {"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان",
                "attachedInputs": []}]}
])";

std::vector<std::string> titles(const std::vector<localdb::FormCard>& cards) {
  std::vector<std::string> out;
  for (const auto& card : cards) out.push_back(card.title.value_or(""));
  return out;
}

TEST_F(LocalRepositoryTest, ArchivedTradesUseTheFormOfTheirLiveTrade) {
  signIn();  // the cards are those the signed-in user has not hidden
  const FormRepository form(app->folvanDatabase());
  EXPECT_TRUE(form.needToInitDb());
  EXPECT_FALSE(form.initDb("{")) << "a document that does not read";
  ASSERT_TRUE(form.initDb(kForm));

  EXPECT_EQ(titles(form.findCards(2, 50)), std::vector<std::string>{"اجاره"});
  EXPECT_EQ(titles(form.findCards(10, 50)), titles(form.findCards(2, 50)));
  EXPECT_EQ(titles(form.findCards(9, 50)), titles(form.findCards(1, 50)));
  EXPECT_TRUE(form.findCards(4, 50).empty());
  EXPECT_EQ(titles(form.findCards(12, 50)), titles(form.findCards(4, 50)));

  EXPECT_EQ(form.getTradeTypes().size(), 2u);
  ASSERT_EQ(form.getPropertyTypes().size(), 1u);
  EXPECT_EQ(form.getPropertyTypes()[0].title, "آپارتمان");

  EXPECT_TRUE(form.clearFormDb());
  EXPECT_TRUE(form.findCards(2, 50).empty());
}

TEST_F(LocalRepositoryTest, OneWallpaperIsActiveAndAnUnknownIdChangesNothing) {
  const WallpapersRepository wallpapers(app->folvanDatabase());
  std::vector<std::int64_t> ids;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    localdb::Wallpapers wallpaper;
    wallpaper.name = name;
    ASSERT_TRUE(wallpapers.saveWallpapers(wallpaper));
    ids.push_back(wallpaper.id);
  }
  EXPECT_EQ(wallpapers.getCount(), 3);
  EXPECT_FALSE(wallpapers.getActive());

  const auto activeOnes = [&] {
    std::vector<std::int64_t> out;
    for (const auto& w : wallpapers.getWallpapers())
      if (w.active) out.push_back(w.id);
    return out;
  };
  EXPECT_TRUE(wallpapers.setActive(ids[1]));
  EXPECT_EQ(activeOnes(), std::vector<std::int64_t>{ids[1]});
  EXPECT_TRUE(wallpapers.setActive(ids[1])) << "the active one again";
  EXPECT_EQ(activeOnes(), std::vector<std::int64_t>{ids[1]});
  EXPECT_TRUE(wallpapers.setActive(ids[2]));
  EXPECT_EQ(activeOnes(), std::vector<std::int64_t>{ids[2]});

  EXPECT_FALSE(wallpapers.setActive(9999));
  EXPECT_EQ(wallpapers.getActive(), ids[2]);

  EXPECT_TRUE(wallpapers.reset());
  EXPECT_EQ(wallpapers.getCount(), 0);
}

}  // namespace
