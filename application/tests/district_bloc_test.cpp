// The district page's state holder over a signed-in world of the server double and a real store:
// loading and the search, saving and renaming on the server first, removing only unused
// districts, merging, and live changes from the double's notifications, also while an action
// waits for its answer.

#include <QPointer>
#include <QSignalSpy>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/district/district_bloc.h"
#include "local_database/api/district_db_api.h"
#include "local_database/api/file_db_api.h"
#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/district_repository.h"

#include <gtest/gtest.h>

using app::DistrictBloc;
using app::DistrictStatus;
using repotest::Json;
using repotest::toQt;

namespace {

const std::string kVanak = "5e000000000000000000a401";   // "ونک", the small world's
const std::string kJordan = "5e000000000000000000a402";  // "جردن"
const std::string kSaadat = "5e000000000000000000a403";  // "سعادت آباد"
// Follows each name in a file's districtNames, the last one included: a single name x is stored as
// x#,#,#,#.
const std::string S = "#,#,#,#";

// Blocs are opened over a store that already holds two districts. Tests either run one event to
// its end with run(), or add events and live notifications side by side and wait for the state
// they should lead to.
class DistrictBlocTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    // The order matters: the lists follow it, so without more districts ونک is at place 0 and جردن
    // at place 1. The requests of the sign-in are then forgotten, so that sent() starts empty.
    store(kVanak, "ونک");
    store(kJordan, "جردن");
    clearRequests();
  }
  // The watching pointers are taken before the blocs are released, because they may be destroyed
  // later than clear(). The base, and with it the store they read, is torn down once all are gone.
  void TearDown() override {
    std::vector<QPointer<DistrictBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    SignedInScreen::TearDown();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  // Writes to the local store without going through a bloc or sending a request, so it belongs
  // before open(), which reads the store.
  void store(const std::string& id, const std::string& title) const {
    localdb::DistrictDbApi(db()).saveDistrict(Json{{"_id", id}, {"title", title}});
  }

  // The status is checked without waiting: the opening must be finished by the time add() returns.
  // The reference is to the bloc itself, so it stays valid when the vector grows.
  DistrictBloc& open() {
    blocs.push_back(app::makeBloc<DistrictBloc>(*app));
    DistrictBloc& bloc = *blocs.back();
    bloc.add(app::DistrictInitialEvent{});
    EXPECT_EQ(bloc.state().status, DistrictStatus::normal);
    return bloc;
  }
  // Waits until no handler of the bloc is running, not just the one for this event. A test that
  // wants something to happen during an action must therefore call add() itself.
  template <class Event>
  void run(DistrictBloc& bloc, Event event) {
    bloc.add(std::move(event));
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  }
  static std::vector<std::string> titles(const std::vector<localdb::District>& list) {
    std::vector<std::string> out;
    for (const auto& d : list) out.push_back(d.title.value_or("<none>"));
    return out;
  }
  static bool lists(const std::vector<localdb::District>& list, const std::string& id) {
    return std::any_of(list.begin(), list.end(), [&](const localdb::District& d) { return d.serverId == id; });
  }
  // Returns once the server double has taken the message, not when the bloc has handled it;
  // callers wait for the change in the state.
  void notify(const std::string& type, const Json& data) const {
    world.post(QStringLiteral("notify"), toQt({{"event", "district_notify"}, {"type", type}, {"data", data}}));
  }
  // The path is matched as a part of the recorded one. The default "district" therefore also finds
  // property/merge_district, and an expected empty result covers merges too.
  std::vector<Json> sent(const char* method, const QString& path = QStringLiteral("district")) const {
    std::vector<Json> out;
    for (const Json& entry : requests())
      if (entry.at("method") == method && QString::fromStdString(entry.at("path").get<std::string>()).contains(path))
        out.push_back(entry);
    return out;
  }
  // The double's answer given after 3 s without doing anything itself (so no live echo follows):
  // live messages posted meanwhile are handled before it.
  void delayedAnswer(const std::string& method, const std::string& path, const Json& data) const {
    // Times 1 uses the fault up with the first matching request; a later one gets the double's
    // normal answer.
    fault({{"path", path}, {"method", method}, {"status", 200}, {"times", 1}, {"delay", 3000},
           {"body", {{"statusCode", 200}, {"data", data}, {"timestamp", 1}}}});
  }
  // A file of the agency naming `districts` (with their titles), as the server sends it.
  localdb::File file(const std::string& id, const std::vector<std::pair<std::string, std::string>>& districts,
                     bool binned = false) const {
    // Builds the district list from id and title pairs in their given order, which the stored ids
    // and names keep. The binned flag becomes status.delete, the mark of a file in the recycle
    // bin.
    Json list = Json::array();
    for (const auto& [d, title] : districts) list.push_back({{"_id", d}, {"title", title}});
    localdb::FileDbApi(db()).saveFile(Json{{"_id", id},
                                           {"type", 50},
                                           {"trade_ref", 1},
                                           {"user_ref", repotest::kManager},
                                           {"agent_ref", nullptr},
                                           {"code", {{"auto", 1}, {"manual", nullptr}}},
                                           {"dates", {{"register", 1717000000000}, {"create", 1717000000000}}},
                                           {"status", {{"pin", false}, {"delete", binned}, {"is_private", false}}},
                                           {"district", list},
                                           {"hashtag", Json::array()},
                                           {"media_links", Json::array()},
                                           {"created_at", 1717000000000}});
    // The returned file is a snapshot of this moment. After the bloc has changed the store,
    // reread() fetches the row again by its local id.
    return *localdb::FileDbApi(db()).findByServerId(id);
  }
  localdb::File reread(const localdb::File& f) const { return *db().obxStore().box<localdb::File>().get(f.id); }

  std::vector<app::BlocPtr<DistrictBloc>> blocs;
};

TEST_F(DistrictBlocTest, LoadsTheOwnersDistrictsAndSearchesWithoutCaseAndWithAsciiDigits) {
  store("d-12", "Block 12");
  store("d-abc", "abc");
  // Saved directly, because store() takes a string and cannot write a null title.
  localdb::DistrictDbApi(db()).saveDistrict(Json{{"_id", "d-none"}, {"title", nullptr}});
  DistrictBloc& bloc = open();
  EXPECT_EQ(titles(bloc.state().districts), (std::vector<std::string>{"ونک", "جردن", "Block 12", "abc", "<none>"}));
  // Before a search the shown list equals the full one, the district without a title included.
  EXPECT_EQ(titles(bloc.state().showDistricts), titles(bloc.state().districts));
  ASSERT_TRUE(bloc.state().searchController);
  EXPECT_EQ(bloc.state().selectedIndex, -1);

  struct Case {
    QString text;
    std::vector<std::string> shown;
  };
  // Digits are brought to ASCII and case is ignored before comparing: "۱۲" becomes "12" and is
  // found in "Block 12", and "ABC" finds "abc". The empty text matches every title but still needs
  // one, so after clearing the search the untitled district is missing, unlike at opening.
  const std::vector<Case> cases = {
      {QStringLiteral("۱۲"), {"Block 12"}},  // Persian digits
      {QStringLiteral("١٢"), {"Block 12"}},  // Arabic-Indic digits
      {QStringLiteral("ABC"), {"abc"}},
      {QStringLiteral("block"), {"Block 12"}},
      {QStringLiteral("جر"), {"جردن"}},
      {QStringLiteral("zz"), {}},
      {QString(), {"ونک", "جردن", "Block 12", "abc"}},  // cleared: all with a title
  };
  for (const Case& c : cases) {
    run(bloc, app::DistrictSearchEvent{c.text});
    EXPECT_EQ(titles(bloc.state().showDistricts), c.shown) << c.text.toStdString();
    EXPECT_EQ(bloc.state().searchText(), c.text);
    EXPECT_EQ(bloc.state().status, DistrictStatus::normal);
  }
  EXPECT_TRUE(sent("GET").empty()) << "districts are read from the store";
}

TEST_F(DistrictBlocTest, ATitleThatExistsIsRefusedWithoutSending) {
  DistrictBloc& bloc = open();
  run(bloc, app::DistrictSaveEvent{QStringLiteral("ونک"), std::nullopt});  // as a new one
  // A district's own present title counts as taken as well, so saving a rename without a change is
  // refused like a duplicate.
  run(bloc, app::DistrictSaveEvent{QStringLiteral("جردن"), kJordan});      // its own rename
  EXPECT_TRUE(sent("POST").empty());
  EXPECT_TRUE(sent("PUT").empty());
  // One error for the new district and one for the rename.
  EXPECT_EQ(shownToasts().count(QStringLiteral("ToastStatus.error|") + DistrictBloc::duplicateMessage()), 2);
  EXPECT_EQ(titles(bloc.state().districts), (std::vector<std::string>{"ونک", "جردن"}));
}

TEST_F(DistrictBlocTest, ANewDistrictJoinsBothListsAndItsLiveEchoLeavesOneEntry) {
  DistrictBloc& bloc = open();
  // "ون" is part of ونک and of the coming پونک but not of جردن, so the new district has to pass
  // the search to be shown.
  run(bloc, app::DistrictSearchEvent{QStringLiteral("ون")});
  run(bloc, app::DistrictSaveEvent{QStringLiteral("پونک"), std::nullopt});
  const auto posts = sent("POST");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].at("body"), Json({{"title", "پونک"}}));
  EXPECT_EQ(titles(bloc.state().districts), (std::vector<std::string>{"ونک", "جردن", "پونک"}));
  EXPECT_EQ(titles(bloc.state().showDistricts), (std::vector<std::string>{"ونک", "پونک"}));
  const std::string id = bloc.state().districts.back().serverId.value_or("");
  // The server double also announces the new district live. The test waits until that message has
  // reached the bloc and been handled, since a second entry could appear no earlier.
  ASSERT_TRUE(repotest::waitFor([&] { return log->count("DistrictRefreshEvent") >= 1; }));
  EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(titles(bloc.state().showDistricts), (std::vector<std::string>{"ونک", "پونک"}));
  // Counted by server id: the echo must find the entry the save has already added, not append
  // another.
  EXPECT_EQ(std::count_if(bloc.state().districts.begin(), bloc.state().districts.end(),
                          [&](const localdb::District& d) { return d.serverId == id; }),
            1);
}

TEST_F(DistrictBlocTest, ARenameKeepsItsPlaceAmongTheShownAndMovesToTheEndOfAll) {
  // A third district is needed to tell the places apart: with ونک renamed, the shown list keeps it
  // first while the full list has it last.
  store(kSaadat, "سعادت آباد");
  DistrictBloc& bloc = open();
  run(bloc, app::DistrictEditEvent{0});
  EXPECT_EQ(bloc.state().status, DistrictStatus::edit);
  ASSERT_TRUE(bloc.state().selected());
  EXPECT_EQ(bloc.state().selected()->serverId, kVanak);

  run(bloc, app::DistrictSaveEvent{QStringLiteral("ونک شمالی"), kVanak});
  const auto puts = sent("PUT");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].at("path"), "/v1/district/" + kVanak);
  EXPECT_EQ(puts[0].at("body"), Json({{"title", "ونک شمالی"}}));
  EXPECT_EQ(titles(bloc.state().showDistricts), (std::vector<std::string>{"ونک شمالی", "جردن", "سعادت آباد"}));
  EXPECT_EQ(titles(bloc.state().districts), (std::vector<std::string>{"جردن", "سعادت آباد", "ونک شمالی"}));
  EXPECT_EQ(bloc.state().status, DistrictStatus::normal);

  // A dialog closed without saving puts the state back, so that a search does not ask again.
  run(bloc, app::DistrictEditEvent{1});
  // Closing sends nothing and clears the selection; -1 stands for no district selected.
  run(bloc, app::DistrictEditClosedEvent{});
  EXPECT_EQ(bloc.state().status, DistrictStatus::normal);
  EXPECT_EQ(bloc.state().selectedIndex, -1);
}

TEST_F(DistrictBlocTest, OnlyADistrictNoLiveFileUsesIsRemovedAndNoFileKeepsIt) {
  store(kSaadat, "سعادت آباد");
  // One live file uses ونک. The binned one names جردن and ونک, and no file names سعادت آباد, which
  // gives a district in use, one used in the bin and one unused.
  file("5e0000000000000000001001", {{kVanak, "ونک"}});
  const localdb::File binned = file("5e0000000000000000001002", {{kJordan, "جردن"}, {kVanak, "ونک"}}, true);
  DistrictBloc& bloc = open();

  // Used by a live file: refused before the server.
  QSignalSpy spy(&bloc, &app::BlocBase::stateChanged);
  run(bloc, app::DistrictRemoveEvent{kVanak});
  EXPECT_TRUE(sent("DELETE").empty());
  // The refusal shows in the message alone; the state is not emitted again.
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(shownToasts().count(QStringLiteral("ToastStatus.error|") + DistrictBloc::inUseMessage()), 1);

  // Used only by a file in the recycle bin, or by none: removed, and the file names it no more.
  run(bloc, app::DistrictSearchEvent{QStringLiteral("ر")});
  // With "ر" typed, جردن is the one title shown, so its removal empties the shown list while the
  // full list still has entries.
  run(bloc, app::DistrictRemoveEvent{kJordan});
  run(bloc, app::DistrictRemoveEvent{kSaadat});
  const auto deletes = sent("DELETE");
  ASSERT_EQ(deletes.size(), 2u);
  EXPECT_EQ(deletes[0].at("path"), "/v1/district/" + kJordan);
  EXPECT_EQ(titles(bloc.state().districts), (std::vector<std::string>{"ونک"}));
  EXPECT_TRUE(bloc.state().showDistricts.empty()) << "the last shown one went: an empty list";
  EXPECT_EQ(bloc.state().status, DistrictStatus::normal);
  // The binned file loses جردن from its ids and its names alike and keeps ونک. The two fields
  // describe the same districts and must change together.
  EXPECT_EQ(reread(binned).districts, (std::vector<std::string>{kVanak}));
  EXPECT_EQ(reread(binned).districtNames, "ونک" + S);
  EXPECT_FALSE(localdb::DistrictDbApi(db()).findByServerId(kJordan));
}

TEST_F(DistrictBlocTest, AMergeRewritesTheFilesAndReloadsBothLists) {
  store(kSaadat, "سعادت آباد");
  // The first file has the district that will vanish but not the one that stays; the second has
  // both, so a plain replacement would leave جردن in it twice.
  const localdb::File one = file("5e0000000000000000001001", {{kSaadat, "سعادت آباد"}, {kVanak, "ونک"}});
  const localdb::File both = file("5e0000000000000000001002", {{kVanak, "ونک"}, {kJordan, "جردن"}});
  DistrictBloc& bloc = open();
  run(bloc, app::DistrictSearchEvent{QStringLiteral("ن")});
  // Sets every count to 4, so that the zeros checked after the merge prove the lists were read
  // anew.
  for (const auto& d : bloc.state().districts) run(bloc, app::DistrictCountChangedEvent{4, d.id});

  // Into itself: nothing is sent.
  run(bloc, app::DistrictMergeEvent{kVanak, kVanak});
  EXPECT_TRUE(sent("PUT", QStringLiteral("merge_district")).empty());

  // The first id is merged into the second: ونک disappears and جردن takes over its files.
  run(bloc, app::DistrictMergeEvent{kVanak, kJordan});
  const auto merges = sent("PUT", QStringLiteral("property/merge_district"));
  ASSERT_EQ(merges.size(), 1u);
  EXPECT_EQ(merges[0].at("body"), (Json{{"id_1", kVanak}, {"id_2", kJordan}}));
  // The reload may come after the merge's handler has ended, so the test waits for the list and
  // not just for the handlers.
  ASSERT_TRUE(repotest::waitFor([&] { return !lists(bloc.state().districts, kVanak); }));
  EXPECT_EQ(titles(bloc.state().districts), (std::vector<std::string>{"جردن", "سعادت آباد"}));
  // "ن" is part of جردن but not of سعادت آباد, so the search typed before the merge still filters
  // the reloaded list.
  EXPECT_EQ(titles(bloc.state().showDistricts), (std::vector<std::string>{"جردن"}));  // the search stays
  for (const auto& d : bloc.state().districts) EXPECT_EQ(d.fileCount, 0) << "counted again";
  // The replacement takes the old district's place in the list: سعادت آباد stays first and جردن
  // comes second.
  EXPECT_EQ(reread(one).districts, (std::vector<std::string>{kSaadat, kJordan}));
  EXPECT_EQ(reread(one).districtNames, "سعادت آباد" + S + "جردن" + S);
  // Where the file already had both, one entry is left, without a duplicate id or name.
  EXPECT_EQ(reread(both).districts, (std::vector<std::string>{kJordan}));
  EXPECT_EQ(reread(both).districtNames, "جردن" + S);
  EXPECT_FALSE(localdb::DistrictDbApi(db()).findByServerId(kVanak));
}

TEST_F(DistrictBlocTest, LiveChangesFollowTheSearchAsTypedAndALiveMergeReloads) {
  DistrictBloc& bloc = open();
  run(bloc, app::DistrictSearchEvent{QStringLiteral("AB")});
  notify("create", {{"_id", "5e000000000000000000b101"}, {"title", "ab"}, {"user_ref", repotest::kManager}});
  ASSERT_TRUE(repotest::waitFor([&] { return lists(bloc.state().districts, "5e000000000000000000b101"); }));
  // A district arriving live is compared with the search text as typed: "ab" does not contain
  // "AB", while "cAB" below does. The typed search ignores case.
  EXPECT_FALSE(lists(bloc.state().showDistricts, "5e000000000000000000b101")) << "the live test keeps case";
  notify("create", {{"_id", "5e000000000000000000b102"}, {"title", "cAB"}, {"user_ref", repotest::kManager}});
  ASSERT_TRUE(repotest::waitFor([&] { return lists(bloc.state().showDistricts, "5e000000000000000000b102"); }));

  notify("edit", {{"_id", kVanak}, {"title", "ونک جدید"}, {"user_ref", repotest::kManager}});
  // After a live edit the district is first in the full list; a rename saved on this page would
  // have put it at the end.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().districts.front().title == "ونک جدید"; }));
  notify("remove", {{"_id", kVanak}, {"district_id", kVanak}});
  ASSERT_TRUE(repotest::waitFor([&] { return !lists(bloc.state().districts, kVanak); }));

  // Another device's merge: both lists are read again, filtered by the search.
  for (const auto& d : bloc.state().districts) run(bloc, app::DistrictCountChangedEvent{2, d.id});
  // Here جردن is merged into "ab", again with the first id being the one that goes.
  notify("merge", {{"id_1", kJordan}, {"id_2", "5e000000000000000000b101"}});
  ASSERT_TRUE(repotest::waitFor([&] { return !lists(bloc.state().districts, kJordan); }));
  EXPECT_EQ(titles(bloc.state().districts), (std::vector<std::string>{"ab", "cAB"}));
  // "ab" is shown now although its live arrival was not: reloading filters like the typed search,
  // without regard to case.
  EXPECT_EQ(titles(bloc.state().showDistricts), (std::vector<std::string>{"ab", "cAB"}));
  for (const auto& d : bloc.state().districts) EXPECT_EQ(d.fileCount, 0);
}

TEST_F(DistrictBlocTest, ARenameStaysOnItsDistrictWhileALiveCreateArrives) {
  DistrictBloc& bloc = open();
  // Set up before the save is added, so the request finds the delay. The body holds the new title,
  // because the double changes nothing itself for this request.
  delayedAnswer("PUT", "district/" + kJordan, {{"_id", kJordan}, {"title", "جردن شمالی"}});
  // Added without run(), which would wait for the delayed answer and leave no time for the live
  // messages.
  bloc.add(app::DistrictSaveEvent{QStringLiteral("جردن شمالی"), kJordan});
  notify("remove", {{"_id", kVanak}, {"district_id", kVanak}});  // shifts every place in the lists
  notify("create", {{"_id", "5e000000000000000000b201"}, {"title", "تازه"}, {"user_ref", repotest::kManager}});
  ASSERT_TRUE(repotest::waitFor([&] { return lists(bloc.state().districts, "5e000000000000000000b201"); }));
  // Proves that the rename is still waiting. Had it already ended, the checks below would pass
  // without testing the overlap.
  ASSERT_GT(bloc.runningHandlers(), 0) << "the rename's answer came before the live messages";
  EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  // The removal leaves جردن alone, the live district joins it, and the rename then moves جردن
  // شمالی to the end of the full list. In the shown list it keeps its place, so the order there is
  // the reverse. A place remembered from before the removal would have been 1 and pointed at the
  // new district.
  EXPECT_EQ(titles(bloc.state().districts), (std::vector<std::string>{"تازه", "جردن شمالی"}));
  EXPECT_EQ(titles(bloc.state().showDistricts), (std::vector<std::string>{"جردن شمالی", "تازه"}));
}

TEST_F(DistrictBlocTest, ACountIsKeptInBothListsWithoutAnEmission) {
  DistrictBloc& bloc = open();
  run(bloc, app::DistrictSearchEvent{QStringLiteral("جر")});
  // The count is addressed by the local id, since the places differ: جردن is at 0 in the filtered
  // list and at 1 in the full one.
  const std::int64_t localId = bloc.state().showDistricts.front().id;
  QSignalSpy spy(&bloc, &app::BlocBase::stateChanged);
  run(bloc, app::DistrictCountChangedEvent{3, localId});
  // The new count is already in the state, but no change is signalled for it.
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(bloc.state().showDistricts.front().fileCount, 3);
  EXPECT_EQ(bloc.state().districts[1].fileCount, 3);
  // The neighbour at place 0 keeps its zero, so the count was not written by the shown list's
  // place.
  EXPECT_EQ(bloc.state().districts[0].fileCount, 0);
}

}  // namespace
