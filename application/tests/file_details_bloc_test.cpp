// The file details page's state holder and its open model, over a signed-in world of the server
// double and a real store: the list rebuilt around the opened file, one file alone under the
// user's rights, match tabs, and the card's actions, server first.

#include <QPointer>
#include <QSignalSpy>

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "app/file/details/state/file_details_bloc.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/hashtag_db_api.h"
#include "local_database/api/initial_db_api.h"
#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "repository/file_repository.h"
#include "repository/initial_repository.h"
#include "repository_test_bed.h"

#include <gtest/gtest.h>

using app::FileActionModel;
using app::FileDetailsBloc;
using app::FileDetailsOpenModel;
using app::FileDetailsState;
using app::FileDetailsStatus;
using app::FileListPageType;
using repotest::Json;
using repotest::toJson;

namespace {

// Drives the details page's state holder through the events the page would send and checks the
// state it emits, the rows it reads from the store and the requests the server double logs. The
// fixture signs in, stores one page of downloaded files and clears the request log, so a test
// counts its own requests alone. Tests open a holder from the JSON text of an open model, wait for
// its normal status, then send further events and wait until no handler runs. The fixture owns the
// holders it opened and ends them before the app they work on. Two derived fixtures change just
// the signed-in role.
const std::string kDetailsF1 = "5e0000000000000000001001";  // the manager's, not yet seen by agent-all-rights
const std::string kDetailsF3 = "5e0000000000000000001003";  // agent-all-rights' private file

// Checks the text form both ways. The key list is compared in written order, so a key that moves
// fails the test as a missing one does. Options left unset, such as file_id here, write no key at
// all.
TEST(FileDetailsOpenModel, WritesRequiredKeysFirstAndReadsItsOwnText) {
  FileDetailsOpenModel model;
  model.currentId = 12;
  model.filters = {localdb::FilterModel("label", localdb::FilterValueModel("3"))};
  model.page = 4;
  model.requiresAccessCheck = false;
  model.tradeType = 1;
  model.keyword = "ونک";
  model.currentIndex = 305;
  model.matchTag = 2;
  model.folvanColor = "5";
  model.pageType = FileListPageType::rentDue;
  const Json json = model.toJson();
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"channel_page", "current_id", "filters", "page", "requires_access_check",
                                            "trade_type", "keyword", "current_index", "match_tag", "folvanColor",
                                            "page_type"}));
  EXPECT_EQ(json.at("page_type"), "rentDue");
  // A text that failed to parse would give an empty optional, which never equals a model, so this
  // line covers parsing as well as the values.
  EXPECT_EQ(FileDetailsOpenModel::fromJsonText(model.toJsonText()), model);

  // The single-file form: nothing but the five required keys and the file.
  EXPECT_EQ(FileDetailsOpenModel::forFile(7).toJson(),
            Json::parse(R"({"channel_page":false,"current_id":-1,"filters":[],"page":1,"requires_access_check":true,"file_id":7})"));

  // The reader forgives two things: a missing requires_access_check, and a page type it does not
  // know, which becomes unknown instead of failing the whole text.
  const auto read = FileDetailsOpenModel::fromJsonText(
      QStringLiteral(R"({"channel_page":false,"current_id":3,"filters":[],"page":1,"page_type":"nonsense"})"));
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->requiresAccessCheck) << "absent counts as true";
  EXPECT_EQ(read->pageType, FileListPageType::unknown);

  // In order: channel_page missing, current_id as a string, filters as an object, page missing, an
  // array at the top, and text that is no JSON. Any one of them refuses the whole model; no
  // half-read model comes back.
  for (const char* text : {R"({"current_id":3,"filters":[],"page":1})", R"({"channel_page":false,"current_id":"3","filters":[],"page":1})",
                           R"({"channel_page":false,"current_id":3,"filters":{},"page":1})", R"({"channel_page":false,"current_id":3,"filters":[]})",
                           "[]", "not json"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(FileDetailsOpenModel::fromJsonText(QString::fromUtf8(text)).has_value());
  }
}

// Base fixture: a store filled as after a first download, and helpers that open a state holder and
// wait for it.
class FileDetailsBlocTest : public repotest::SignedInRepository {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInRepository::SetUp());
    ASSERT_TRUE(repotest::await(repository::InitialRepository(app->folvanApi(), db()).getAgent(1)).succeeded());
    // The page is fetched by a direct call to the server double and saved record by record, so
    // these tests do not depend on the app's own download code. It needs the signed-in user's
    // token.
    const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=1"), {},
                                  QByteArray::fromStdString(db().currentUser()->accessToken.value_or("")));
    ASSERT_EQ(reply.status, 200);
    const Json records = toJson(reply.json()).at("data");
    for (const Json& record : records) localdb::FileDbApi(db()).saveFile(record);
    // Set-up's own requests must go from the log, since tests below expect exact counts such as
    // one call to property/die.
    clearRequests();
  }
  // The weak pointers are taken before the list is cleared and turn null once each holder is
  // really destroyed. Waiting for that comes before the base tear-down, so that no handler still
  // at work outlives the app it uses.
  void TearDown() override {
    std::vector<QPointer<FileDetailsBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    SignedInRepository::TearDown();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  // A missing file is reported as a failure, but the helper still returns 0, because gtest's fatal
  // assertions cannot be used in a function that returns a value.
  std::int64_t localId(const std::string& serverId) const {
    const auto file = localdb::FileDbApi(db()).findByServerId(serverId);
    EXPECT_TRUE(file.has_value()) << serverId;
    return file ? file->id : 0;
  }

  // The reference stays good when later calls make the vector grow: the owning pointers move, the
  // holders do not. It waits for the normal status, so an unreadable model cannot be opened
  // through here.
  FileDetailsBloc& open(const FileDetailsOpenModel& model) {
    blocs.push_back(app::makeBloc<FileDetailsBloc>(*app));
    FileDetailsBloc& bloc = *blocs.back();
    bloc.add(app::FileDetailsInitialEvent{model.toJsonText()});
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.state().status == FileDetailsStatus::normal; }));
    return bloc;
  }
  // Waits for the handlers to finish and not for a certain state, so it also suits events that
  // emit nothing or end in an error.
  template <class Event>
  void run(FileDetailsBloc& bloc, Event event) {
    bloc.add(std::move(event));
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  }
  // A file without a server id gives an empty string instead of being left out, so positions here
  // match positions in the state's files and one index serves both.
  static std::vector<std::string> ids(const FileDetailsState& state) {
    std::vector<std::string> out;
    for (const auto& f : state.files) out.push_back(f.file()->serverId.value_or(""));
    return out;
  }

  std::vector<app::BlocPtr<FileDetailsBloc>> blocs;
};

// The same world seen by an agent without rights, for the cases where the access rule empties the
// list.
class FileDetailsAgentTest : public FileDetailsBlocTest {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

class FileDetailsSeenTest : public FileDetailsBlocTest {
 protected:
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

}  // namespace

TEST_F(FileDetailsBlocTest, OneFileAloneAndAListOfOne) {
  FileDetailsBloc& one = open(FileDetailsOpenModel::forFile(localId(kDetailsF1)));
  EXPECT_EQ(ids(one.state()), std::vector<std::string>{kDetailsF1});
  EXPECT_EQ(one.state().currentIndex, 0);
  ASSERT_TRUE(one.state().user.has_value());

  // An id no stored file has still ends in the normal status, with an empty list and index 0.
  // Index 0 therefore does not prove there is a file: check the list before using it.
  FileDetailsBloc& none = open(FileDetailsOpenModel::forFile(987654));
  EXPECT_TRUE(none.state().files.empty());
  EXPECT_EQ(none.state().currentIndex, 0);

  // Unreadable: no state at all.
  blocs.push_back(app::makeBloc<FileDetailsBloc>(*app));
  // Made by hand and not through open(), which would wait for a normal status that never comes.
  // The spy is attached before the event, so even an emission made at once would be counted.
  QSignalSpy emitted(blocs.back().get(), &app::BlocBase::stateChanged);
  run(*blocs.back(), app::FileDetailsInitialEvent{QStringLiteral("{}")});
  EXPECT_EQ(emitted.count(), 0);
  EXPECT_EQ(blocs.back()->state().status, FileDetailsStatus::open);
}

TEST_F(FileDetailsAgentTest, AnAgentOpeningAnotherAgentsPrivateFileGetsAnEmptyList) {
  // The file as the manager's download holds it; this agent's own download never had it.
  Json record{{"_id", kDetailsF3},
              {"type", 51},
              {"trade_ref", 1},
              {"user_ref", repotest::kManager},
              {"agent_ref", nullptr},
              {"code", {{"auto", 1003}, {"manual", nullptr}}},
              {"status", {{"pin", false}, {"delete", false}, {"is_private", true}, {"ad", 0}}},
              {"dates", {{"register", 1}, {"create", 1}}}};
  // The file is put in the store first, so the empty lists below come from the access rule and not
  // from a file that could not be found.
  const localdb::File stored = localdb::FileDbApi(db()).saveFile(record);
  FileDetailsBloc& page = open(FileDetailsOpenModel::forFile(stored.id));
  EXPECT_TRUE(page.state().files.empty());

  // An agent on a search list under the access rule, with no type to choose binders by: nothing.
  FileDetailsOpenModel search;
  search.currentId = stored.id;
  search.pageType = FileListPageType::search;
  EXPECT_TRUE(open(search).state().files.empty());
}

TEST_F(FileDetailsBlocTest, DeepInALongListOnlyAWindowOfPagesIsRead) {
  Json page = Json::array();
  // Adding 1000 keeps the suffix at four digits (1000 to 2049), so the ids are of one length. The
  // register dates rise with i, so sorted by date descending, file i stands at position 1049 - i.
  for (int i = 0; i < 1050; ++i) {
    page.push_back({{"_id", "5e00000000000000000a" + std::to_string(1000 + i)},
                    {"type", 52},
                    {"trade_ref", 3},
                    {"user_ref", repotest::kManager},
                    {"code", {{"auto", 20000 + i}, {"manual", nullptr}}},
                    {"status", {{"pin", false}, {"delete", false}, {"is_private", false}, {"ad", 0}}},
                    {"dates", {{"register", 1000 + i}, {"create", 1000 + i}}}});
  }
  localdb::InitialDbApi(db()).saveFiles(Json{{"data", page}}, {}, {}, {}, {});
  const repository::FileRepository files = app->fileRepository();
  // Reads the list straight from the repository with the type, trade and order the model is given
  // below. The two must stay the same, or the expected ids no longer describe the list the page
  // rebuilds.
  const auto listPage = [&](std::int64_t p) { return files.getFiles({}, p, 52, 3, std::nullopt, "date.register", "desc"); };
  // Pages count from 1 and hold 100 files, so item 5 of page 10 is at position 9 * 100 + 5 = 905
  // of the whole list: the file made with i = 144.
  const localdb::FileModel opened = listPage(10)[5];

  FileDetailsOpenModel model;
  model.currentId = opened.file()->id;
  model.currentIndex = 905;
  model.page = 10;
  model.tradeType = 3;
  model.propertyType = 52;
  model.orderField = "date.register";
  model.orderType = "desc";
  model.pageType = FileListPageType::filtered;
  FileDetailsBloc& details = open(model);
  const FileDetailsState& s = details.state();
  // Position 905 lies on page 10, and one page on each side is read with it: 100 + 100 + 50 files.
  // The eight pages before the window hold 800 files, so the shown index is 905 - 800 = 105. Page
  // 11 is the last, hence nothing more after.
  EXPECT_EQ(s.firstPage, 9);
  ASSERT_EQ(s.files.size(), 250u) << "pages 9 to 11, the last one of 50";
  EXPECT_EQ(s.files[s.currentIndex].file()->id, opened.file()->id);
  EXPECT_EQ(s.currentIndex, 105);
  EXPECT_TRUE(s.moreBefore);
  EXPECT_FALSE(s.moreAfter);

  // Paging back near the window's start reads the page before and keeps the file shown.
  run(details, app::FileDetailsCurrentChangedEvent{3});
  EXPECT_EQ(details.state().firstPage, 8);
  EXPECT_EQ(details.state().currentIndex, 103);
  // The whole window is compared in order, which would show a page read twice, skipped or joined
  // at the wrong end.
  std::vector<std::string> expected;
  for (std::int64_t p = 8; p <= 11; ++p)
    for (const auto& f : listPage(p)) expected.push_back(*f.file()->serverId);
  EXPECT_EQ(ids(details.state()), expected);

  // The file gone since the list showed it: the first of the window.
  model.currentId = 424242;
  EXPECT_EQ(open(model).state().currentIndex, 0);

  // Without the file's position the pages the list had loaded are read, and the file found.
  model.currentId = opened.file()->id;
  model.currentIndex.reset();
  // With no position there is no window: pages 1 to 10 are read, 1000 files, and as the list
  // starts at its first page the index is the full 905.
  FileDetailsBloc& whole = open(model);
  EXPECT_EQ(whole.state().firstPage, 1);
  EXPECT_EQ(whole.state().files.size(), 1000u);
  EXPECT_EQ(whole.state().currentIndex, 905);
}

TEST_F(FileDetailsBlocTest, AMatchTabKeepsTheFilesOfItsTag) {
  // Five offers tagged against one request: none, and each of the three verdicts.
  const std::string request = "5e0000000000000000001005";
  Json page = Json::array();
  for (int i = 0; i < 4; ++i) {
    page.push_back({{"_id", "5e00000000000000000b" + std::to_string(1000 + i)},
                    {"type", 53},
                    {"trade_ref", 1},
                    {"user_ref", repotest::kManager},
                    {"code", {{"auto", 30000 + i}, {"manual", nullptr}}},
                    {"status", {{"pin", false}, {"delete", false}, {"is_private", false}, {"ad", 0}}},
                    {"dates", {{"register", 1000 + i}, {"create", 1000 + i}}}});
  }
  localdb::InitialDbApi(db()).saveFiles(Json{{"data", page}}, {}, {}, {}, {});
  // File 0 stays untagged. Verdict 1 marks file 1 not suitable, 2 marks file 2 visited, 3 marks
  // file 3 part paid; the array starts at 0, hence verdict - 1.
  for (int verdict = 1; verdict <= 3; ++verdict)
    localdb::FileDbApi(db()).tagFile("5e00000000000000000b" + std::to_string(1000 + verdict), request,
                                     localdb::code(std::array{localdb::MatchTagType::notSuitable, localdb::MatchTagType::visited,
                                                              localdb::MatchTagType::partPaid}[verdict - 1]));
  // The tab number equals the file's number, so tab 2 must list just the id ending in 1002, and
  // tab 0 the one without a tag.
  for (int tab = 0; tab <= 3; ++tab) {
    SCOPED_TRACE(tab);
    FileDetailsOpenModel model;
    model.currentId = -1;
    model.propertyType = 53;
    model.tradeType = 1;
    model.matchTag = tab;
    model.matchFileId = request;
    model.pageType = FileListPageType::match;
    EXPECT_EQ(ids(open(model).state()), std::vector<std::string>{"5e00000000000000000b" + std::to_string(1000 + tab)});
  }
}

TEST_F(FileDetailsBlocTest, CardActionsGoToTheServerFirst) {
  // With the sockets muted, no live notice of these same changes can reach the page and add an
  // emission to the exact counts below.
  world.post(QStringLiteral("sockets/*/mute"));
  FileDetailsOpenModel model;
  model.currentId = localId(kDetailsF1);
  model.propertyType = 50;
  model.tradeType = 1;
  model.pageType = FileListPageType::folvan;
  FileDetailsBloc& page = open(model);
  // Two files are needed because a later step deletes one other than the file being labelled.
  ASSERT_GE(page.state().files.size(), 2u);
  const int at = page.state().currentIndex;
  ASSERT_EQ(ids(page.state())[at], kDetailsF1);

  // A label: re-read and re-emitted; refused: the same state emitted again.
  QSignalSpy emitted(&page, &app::BlocBase::stateChanged);
  run(page, app::FileDetailsActionEvent{FileActionModel{"label", kDetailsF1, std::int64_t(3), std::nullopt}, at});
  EXPECT_EQ(emitted.count(), 1);
  EXPECT_EQ(page.state().files[at].file()->label, 3);
  // The fault answers one label request with 500 and is then used up, so the calls that follow
  // reach the normal server.
  world.post(QStringLiteral("faults"), repotest::toQt({{"path", "property/label"}, {"status", 500}, {"times", 1}}));
  run(page, app::FileDetailsActionEvent{FileActionModel{"label", kDetailsF1, std::int64_t(5), std::nullopt}, at});
  // A refusal still emits once, which lets the view drop what it showed in advance, while the
  // label stays at the 3 the server accepted.
  EXPECT_EQ(emitted.count(), 2);
  EXPECT_EQ(page.state().files[at].file()->label, 3);
  EXPECT_EQ(page.state().status, FileDetailsStatus::normal);

  // Hashtags: sent even with nothing added or removed.
  run(page, app::FileDetailsHashtagEvent{kDetailsF1, at, {}, {}});
  EXPECT_EQ(requests(QString::fromStdString("property/property_hashtag/" + kDetailsF1)).size(), 1u);

  // Deleting for ever always sends true; the file leaves this page a moment after the answer.
  const std::string other = ids(page.state())[at == 0 ? 1 : 0];
  // The action says false and the body below still carries true. The index passed is 0 even when
  // the file stands at 1; the id to remove comes from the action's file id.
  run(page, app::FileDetailsActionEvent{FileActionModel{"delete", other, false, std::nullopt}, 0});
  const auto log = requests(QStringLiteral("property/die"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.front().at("body"), Json({{"property_ids", {other}}, {"type", true}}));
  EXPECT_EQ(page.state().status, FileDetailsStatus::removed);
  EXPECT_EQ(page.state().removeId, other);

  // A restore from the bin also leaves the list.
  FileDetailsBloc& again = open(FileDetailsOpenModel::forFile(localId(kDetailsF1)));
  // False for the bin means taking the file out of it. The page treats this like a removal too,
  // with the removed status and the file's id.
  run(again, app::FileDetailsActionEvent{FileActionModel{"bin", kDetailsF1, false, std::nullopt}, 0});
  EXPECT_EQ(again.state().status, FileDetailsStatus::removed);
  EXPECT_EQ(again.state().removeId, kDetailsF1);
  // Over all the actions above, just the forced 500 may report an error; a second entry would mean
  // that another action failed unnoticed.
  EXPECT_EQ(errors.size(), 1u) << "the refused label alone";
}

// Open details follow a hashtag change of their file made on another device, as they follow its
// edits: the notice names the file, and the shown copy is read again.
TEST_F(FileDetailsBlocTest, OpenDetailsFollowAHashtagChangeMadeElsewhere) {
  const std::string tag = "5e0000000000000000007001";
  localdb::HashtagDbApi(db()).saveHashtag(Json{{"_id", tag}, {"title", "نوساز"}, {"user_ref", repotest::kManager}});
  FileDetailsBloc& bloc = open(FileDetailsOpenModel::forFile(localId(kDetailsF1)));
  ASSERT_EQ(bloc.state().files.size(), 1u);
  const auto shownTags = [&] {
    return bloc.state().files.front().file()->hashtags.value_or(std::vector<std::string>{});
  };
  ASSERT_EQ(std::count(shownTags().begin(), shownTags().end(), tag), 0);
  // The notice is sent by the server double over the live channel, so unlike the test above this
  // one must leave the sockets unmuted.
  world.post(QStringLiteral("notify"),
             repotest::toQt({{"event", "property_notify"},
                             {"type", "hashtag"},
                             {"data", {{"file_id", kDetailsF1}, {"success_add", Json::array({tag})}, {"success_remove", Json::array()}}}}));
  // No event was added here whose handler could be waited for, so the state is polled. A count of
  // exactly one also rules out the tag being added twice.
  EXPECT_TRUE(repotest::waitFor([&] {
    const auto tags = shownTags();
    return std::count(tags.begin(), tags.end(), tag) == 1;
  }));
}

TEST_F(FileDetailsSeenTest, ASeenReportTakesTheUserOffTheFilesNotSeenList) {
  // Not yet seen by this agent, as the download's not-seen list would have it.
  auto unseen = localdb::FileDbApi(db()).findByServerId(kDetailsF1);
  ASSERT_TRUE(unseen.has_value());
  // Written straight into the store, and before the page opens, since the page takes its copy of
  // the file when it loads.
  unseen->notSeen = std::vector<std::string>{repotest::kAgentAll, repotest::kAgentNone};
  db().obxStore().box<localdb::File>().put(*unseen);
  // Opened from a binder's list: the agent's shelves, which a search by code would ask for, play
  // no part.
  FileDetailsOpenModel model;
  model.currentId = localId(kDetailsF1);
  model.propertyType = 50;
  model.tradeType = 1;
  model.pageType = FileListPageType::folvan;
  FileDetailsBloc& page = open(model);
  ASSERT_FALSE(page.state().files.empty());
  const int at = page.state().currentIndex;
  ASSERT_EQ(ids(page.state())[at], kDetailsF1);
  // Reads the state anew at each call, so the lists before and after the event really are two
  // readings of the shown copy.
  const auto notSeen = [&] { return page.state().files[at].file()->notSeen.value_or(std::vector<std::string>{}); };
  const auto before = notSeen();
  // Without this check the test would pass even if the user had never been on the list.
  ASSERT_EQ(std::count(before.begin(), before.end(), repotest::kAgentAll), 1);
  run(page, app::FileDetailsSeenEvent{page.state().files[at], at});
  const auto after = notSeen();
  EXPECT_EQ(std::count(after.begin(), after.end(), repotest::kAgentAll), 0);
  EXPECT_EQ(requests(QStringLiteral("property/seen/")).size(), 1u);
}
