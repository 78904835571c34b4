// The file list's actions, selection and live updates over a signed-in world of the server
// double and a real store: actions go to the double first and patch the shown list only once it
// accepted them; the double's notify route drives the live updates.

#include <QPointer>
#include <QSignalSpy>

#include <algorithm>
#include <functional>
#include <set>

#include "app/app/taskbar.h"
#include "app/common/util/utility_lookups.h"
#include "app/file/list/state/file_list_bloc.h"
#include "local_database/api/form_db_api.h"
#include "local_database/api/initial_db_api.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/folvan_db_api.h"
#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "repository/channel_repository.h"
#include "repository/file_repository.h"
#include "repository/folvan_model.h"
#include "repository/initial_repository.h"
#include "repository_test_bed.h"

#include <gtest/gtest.h>

using app::FileActionModel;
using app::FileListBloc;
using app::FileListOpenModel;
using app::FileListPageType;
using app::FileListState;
using app::FileListStatus;
using localdb::FilterModel;
using localdb::FilterValueModel;
using repotest::Json;
using repotest::toJson;
using repotest::toQt;

namespace {

// The small fixture's sales apartments of the agency: the manager's and agent-no-rights' own.
const std::string kActionsF1 = "5e0000000000000000001001";
const std::string kF2 = "5e0000000000000000001002";
// Its binder of sales apartments, granted to agent-all-rights, and one granted to nobody.
const std::string kBinder = "5e0000000000000000003001";
const std::string kOtherBinder = "5e0000000000000000003002";

template <typename Files>
std::vector<std::string> ids(const Files& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.file()->serverId.value_or(""));
  return out;
}

// How many times the page shows the file.
long shownTimes(const FileListBloc& page, const std::string& id) {
  const auto all = ids(page.state().files);
  return std::count(all.begin(), all.end(), id);
}

class FileListLiveWorld : public repotest::SignedInRepository {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInRepository::SetUp());
    ASSERT_TRUE(repotest::await(repository::InitialRepository(app->folvanApi(), db()).getAgent(1)).succeeded());
    // Five more sales apartments of the agency beside the fixture's two.
    world.post(QStringLiteral("files"), toQt({{"count", 5}}));
    ASSERT_NO_FATAL_FAILURE(download());
    storeForm();
    binder(kBinder, 1, 50, Json::array({repotest::kAgentAll}));
    binder(kOtherBinder, 1, 51, Json::array());
    clearRequests();
  }
  void TearDown() override {
    std::vector<QPointer<FileListBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    SignedInRepository::TearDown();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  std::string bearer() const { return db().currentUser()->accessToken.value_or(std::string()); }

  // The agency's files as the user's first download holds them.
  Json serverFiles() const {
    const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=1"), {},
                                  QByteArray::fromStdString(bearer()));
    EXPECT_EQ(reply.status, 200);
    return toJson(reply.json()).at("data");
  }
  void download() const {
    for (const Json& record : serverFiles()) localdb::FileDbApi(db()).saveFile(record);
  }
  Json serverRecord(const std::string& id) const {
    for (const Json& record : serverFiles())
      if (record.value("_id", std::string()) == id) return record;
    ADD_FAILURE() << "no record " << id;
    return Json::object();
  }

  // Sales offer apartments (50), villas (51) and shops (52): the property tabs.
  void storeForm() const {
    Json toggles = Json::array();
    for (const int key : {50, 51, 52})
      toggles.push_back({{"key", key}, {"parent_key", "property"}, {"title", "t"}, {"request_title", "t"}});
    localdb::FormDbApi(db()).initDb(Json::array({Json{{"trade_type", 1},
                                                       {"property_type", -1},
                                                       {"title", "نوع ملک"},
                                                       {"single_select", 0},
                                                       {"inputs", Json::array()},
                                                       {"toggles", toggles}}})
                                        .dump());
  }

  localdb::Folvan binder(const std::string& id, std::int64_t trade, std::int64_t property, Json access) const {
    return localdb::FolvanDbApi(db()).saveFolvan(Json{{"_id", id},
                                                      {"name", id},
                                                      {"trade_ref", trade},
                                                      {"property_ref", property},
                                                      {"color", 1},
                                                      {"filter", Json::array()},
                                                      {"access", std::move(access)},
                                                      {"user_ref", repotest::kManager}});
  }

  FileListBloc& open(const FileListOpenModel& model) {
    blocs.push_back(app::makeBloc<FileListBloc>(*app));
    FileListBloc& bloc = *blocs.back();
    bloc.add(app::FileListInitialEvent{model.toJsonText()});
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.state().status == FileListStatus::normal; }));
    return bloc;
  }
  FileListBloc& openBinder() {
    const auto folvan = localdb::FolvanDbApi(db()).findByServerId(kBinder);
    EXPECT_TRUE(folvan.has_value());
    return open(FileListOpenModel::fromFolvan(repository::FolvanModel(*folvan, db())));
  }
  // Adds the event and waits for its handler (and its pauses) to end.
  template <class Event>
  void run(FileListBloc& bloc, Event event) {
    bloc.add(std::move(event));
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  }
  static FileActionModel action(std::string key, std::string id, app::FileActionValue value,
                                std::optional<std::int64_t> date = std::nullopt) {
    return FileActionModel{std::move(key), std::move(id), std::move(value), date};
  }
  // Every toast the holder emits from now on.
  std::shared_ptr<std::vector<QString>> toasts(FileListBloc& bloc) {
    auto seen = std::make_shared<std::vector<QString>>();
    bloc.subscribe(&bloc, [seen](const FileListState& s) {
      if (s.toast) seen->push_back(s.toast->message);
    });
    return seen;
  }
  std::int64_t binCount() const {
    return app->fileRepository().getFileCount({localdb::FilterModel("status.delete", localdb::FilterValueModel("true"))},
                                             std::nullopt, 50, 1);
  }
  // The double's own notices of the client's changes stay away: the list's patch is the
  // action's doing alone.
  void mute() const { world.post(QStringLiteral("sockets/*/mute")); }
  // A file notification the double sends to the agency.
  void notify(const std::string& type, const Json& data, const char* event = "property_notify") const {
    world.post(QStringLiteral("notify"), toQt({{"event", event}, {"type", type}, {"data", data}}));
  }

  // The agent's one shelf holds the binder of sales apartments alone.
  void shelveTheBinderForTheAgent() const {
    const auto folvan = localdb::FolvanDbApi(db()).findByServerId(kBinder);
    ASSERT_TRUE(folvan.has_value());
    localdb::InitialDbApi(db()).saveShelves(
        Json{{"data", Json::array({Json{{"_id", "5e0000000000000000004001"}, {"name", "قفسه"}, {"type", 0}, {"color", 1},
                                        {"access", Json::array({repotest::kAgentAll})}, {"folvan", Json::array({kBinder})},
                                        {"user_ref", repotest::kManager}}})}},
        {{kBinder, *folvan}});
  }

  // A search page of sales apartments over 157 of them: the live title counts the files found,
  // past the first page's 100 rows too.
  void expectTheSearchTitleCountsPastAPage() {
    world.post(QStringLiteral("files"), toQt({{"count", 150}}));
    ASSERT_NO_FATAL_FAILURE(download());
    FileListOpenModel model;
    model.isSearch = true;
    model.tradeType = 1;
    model.propertyType = 50;
    model.pageTitle = "تعداد 157 فایل پیدا شد";
    FileListBloc& page = open(model);
    ASSERT_EQ(page.state().files.size(), 100u);
    ASSERT_TRUE(page.state().loadMore);

    // Archived elsewhere: the file leaves the page's trade.
    const auto archive = [&](const std::string& id) {
      notify("action", {{"key", "trade_ref"}, {"action", Json::array({{{"file_id", id}, {"value", 9}}})}});
    };
    archive(ids(page.state().files)[3]);
    EXPECT_TRUE(repotest::waitFor([&] { return page.state().files.size() == 99u && page.runningHandlers() == 0; }));
    EXPECT_EQ(page.state().pageTitle, "تعداد 156 فایل پیدا شد");

    // Every page loaded on the same page, after the removal from its first: the rows are the
    // count, each file once.
    while (page.state().loadMore) run(page, app::FileListLoadMoreEvent{});
    const auto shown = ids(page.state().files);
    ASSERT_EQ(shown.size(), 156u);
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), 156u);
    archive(shown[120]);
    EXPECT_TRUE(repotest::waitFor([&] { return page.state().files.size() == 155u && page.runningHandlers() == 0; }));
    EXPECT_EQ(page.state().pageTitle, "تعداد 155 فایل پیدا شد");
  }

  std::vector<app::BlocPtr<FileListBloc>> blocs;
};

using FileListActionsTest = FileListLiveWorld;

}  // namespace

TEST_F(FileListActionsTest, SingleActionsGoToTheServerThenPatchTheBinderPage) {
  mute();
  FileListBloc& page = openBinder();
  ASSERT_EQ(page.state().pageType, FileListPageType::folvan);
  ASSERT_EQ(page.state().files.size(), 7u);
  auto said = toasts(page);
  const std::string me = *db().currentUser()->serverId;

  // Pin and label replace the file where it stands.
  const std::string third = ids(page.state().files)[2];
  run(page, app::FileListActionEvent{action("pin", third, true)});
  run(page, app::FileListActionEvent{action("label", third, std::int64_t(6))});
  ASSERT_EQ(page.state().files.size(), 7u);
  EXPECT_EQ(ids(page.state().files)[2], third);
  EXPECT_TRUE(page.state().files[2].isPinned(me));
  EXPECT_EQ(page.state().files[2].file()->label, 6);
  EXPECT_FALSE(page.state().refreshList);
  EXPECT_FALSE(page.state().toast.has_value()) << "the notice lives in one state";
  // The pin, which shows no more than an icon, is said in words; the label shows itself.
  EXPECT_EQ(*said, std::vector<QString>{QStringLiteral("فایل با موفقیت سنجاق شد.")});
  said->clear();
  run(page, app::FileListActionEvent{action("pin", third, false)});
  EXPECT_FALSE(page.state().files[2].isPinned(me));
  EXPECT_EQ(*said, std::vector<QString>{QStringLiteral("سنجاق فایل برداشته شد.")});
  said->clear();
  run(page, app::FileListActionEvent{action("pin", third, true)});
  said->clear();

  struct Case {
    FileActionModel action;
    QString notice;
    std::int64_t binCount;
  };
  const std::vector<Case> cases{
      {action("bin", kActionsF1, true), QStringLiteral("فایل با موفقیت به سطل آشغال انتقال یافت."), 1},
      {action("bin", kActionsF1, false), QStringLiteral("فایل با موفقیت بازیابی شد."), 0},
      {action("archive", kF2, std::int64_t(10), 1'700'000'000'000), QStringLiteral("فایل با موفقیت بایگانی شد."), 0},
      {action("archive", kF2, std::int64_t(2), 1'700'000'000'000),
       QStringLiteral("فایل با موفقیت به فولوان اصلی منتقل شد."), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action.action + " " + c.action.text());
    said->clear();
    const auto before = ids(page.state().files);
    run(page, app::FileListActionEvent{c.action});
    EXPECT_EQ(*said, std::vector<QString>{c.notice});
    EXPECT_FALSE(page.state().toast.has_value()) << "the notice lives in one state";
    EXPECT_EQ(page.state().recycleBinCount, c.binCount);
    auto expected = before;
    std::erase(expected, c.action.id);
    EXPECT_EQ(ids(page.state().files), expected);
  }
  EXPECT_TRUE(errors.empty());

  // A refused change leaves everything and emits nothing.
  fault({{"path", "property/pin"}, {"status", 500}, {"times", 1}});
  const auto before = ids(page.state().files);
  QSignalSpy emitted(&page, &app::BlocBase::stateChanged);
  run(page, app::FileListActionEvent{action("pin", before[0], false)});
  EXPECT_EQ(emitted.count(), 0);
  EXPECT_EQ(ids(page.state().files), before);

  // A key no table knows does nothing.
  run(page, app::FileListActionEvent{action("frobnicate", before[0], true)});
  EXPECT_EQ(emitted.count(), 0);
}

TEST_F(FileListActionsTest, ANewRegisterDateOutsideTheRentDueWindowRemovesTheFileAndRebuildsTheTabs) {
  mute();
  FileListOpenModel model;
  model.isFiltered = true;
  model.pageTitle = "سررسید";
  FileListBloc& page = open(model);
  ASSERT_EQ(page.state().propertyType, 50);
  auto said = toasts(page);
  constexpr std::int64_t kMonth = 2'629'743'000;
  const std::int64_t now = FileListOpenModel::now();

  const std::string kept = ids(page.state().files)[0];
  run(page, app::FileListActionEvent{action("date.register", kept, now - 12 * kMonth)});
  EXPECT_EQ(ids(page.state().files)[0], kept);
  EXPECT_EQ(page.state().files[0].file()->date, now - 12 * kMonth);
  EXPECT_TRUE(said->empty());

  for (const std::int64_t months : {2, 14}) {
    SCOPED_TRACE(months);
    said->clear();
    const std::string gone = ids(page.state().files)[0];
    run(page, app::FileListActionEvent{action("date.register", gone, now - months * kMonth)});
    EXPECT_EQ(shownTimes(page, gone), 0);
    EXPECT_EQ(*said, std::vector<QString>{QStringLiteral("فایل با موفقیت بایگانی شد.")});
    ASSERT_FALSE(page.state().tabs.empty());
    EXPECT_TRUE(page.state().tabs[0].selected) << "the tab of the kind shown";
  }
}

TEST_F(FileListActionsTest, SelectionBatchActionsCopyAndEmptying) {
  mute();
  FileListBloc& page = openBinder();
  ASSERT_EQ(page.state().files.size(), 7u);
  const auto selected = [&] {
    std::vector<int> at;
    for (int i = 0; i < int(page.state().files.size()); ++i)
      if (page.state().files[i].isSelected()) at.push_back(i);
    return at;
  };

  run(page, app::FileListMultiSelectEvent{4});
  EXPECT_TRUE(page.state().multiSelectMode);
  EXPECT_EQ(selected(), std::vector<int>{4});
  EXPECT_EQ(page.state().selectedCount, 1);
  run(page, app::FileListSelectionEvent{1, true});
  run(page, app::FileListSelectionEvent{2, true});
  EXPECT_EQ(page.state().selectedCount, 3);
  run(page, app::FileListMultiSelectEvent{-1});
  EXPECT_FALSE(page.state().multiSelectMode);
  EXPECT_TRUE(selected().empty());
  EXPECT_EQ(page.state().selectedCount, 0);

  // A batch "delete" of three: one request with the three ids, all gone, selection over, silent.
  run(page, app::FileListMultiSelectEvent{0});
  run(page, app::FileListSelectionEvent{1, true});
  run(page, app::FileListSelectionEvent{2, true});
  const auto all = ids(page.state().files);
  const std::vector<std::string> three(all.begin(), all.begin() + 3);
  auto said = toasts(page);
  run(page, app::FileListActionListEvent{three, "delete", true, std::nullopt});
  const auto log = requests(QStringLiteral("property/die"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.front().at("method"), "PUT");
  EXPECT_EQ(log.front().at("body"), Json({{"property_ids", three}, {"type", true}}));
  EXPECT_EQ(ids(page.state().files), std::vector<std::string>(all.begin() + 3, all.end()));
  EXPECT_FALSE(page.state().multiSelectMode);
  EXPECT_EQ(page.state().selectedCount, 0);
  EXPECT_TRUE(selected().empty());
  EXPECT_TRUE(said->empty());

  // Batch "pin" and "assignTo" of two: replaced in place by the files as stored, the others
  // and the order untouched, selection over.
  const std::string me = *db().currentUser()->serverId;
  for (const char* key : {"pin", "assignTo"}) {
    SCOPED_TRACE(key);
    run(page, app::FileListMultiSelectEvent{1});
    run(page, app::FileListSelectionEvent{2, true});
    const auto order = ids(page.state().files);
    const std::vector<std::string> two(order.begin() + 1, order.begin() + 3);
    const bool pin = std::string(key) == "pin";
    const app::FileActionValue value = pin ? app::FileActionValue(true) : app::FileActionValue(repotest::kAgentAll);
    run(page, app::FileListActionListEvent{two, key, value, std::nullopt});
    ASSERT_EQ(ids(page.state().files), order);
    for (std::size_t i = 0; i < order.size(); ++i) {
      const auto& shownFile = *page.state().files[i].file();
      const auto storedFile = localdb::FileDbApi(db()).getFileByServerId(order[i]);
      ASSERT_TRUE(storedFile);
      const bool acted = i == 1 || i == 2;
      if (pin) {
        const auto pins = shownFile.pin.value_or(std::vector<std::string>{});
        if (acted) {
          EXPECT_EQ(std::count(pins.begin(), pins.end(), me), 1) << i;
        }
        EXPECT_EQ(shownFile.pin, storedFile->pin) << i;
      } else {
        EXPECT_EQ(shownFile.agent.targetId(), storedFile->agent.targetId()) << i;
        if (acted) {
          ASSERT_TRUE(shownFile.agent.target());
          EXPECT_EQ(shownFile.agent.target()->serverId, repotest::kAgentAll);
        }
      }
    }
    EXPECT_FALSE(page.state().multiSelectMode);
    EXPECT_EQ(page.state().selectedCount, 0);
    EXPECT_TRUE(selected().empty());
  }

  // A copy made by the server goes on top.
  const auto shown = ids(page.state().files);
  run(page, app::FileListCopyEvent{1});
  ASSERT_EQ(page.state().files.size(), shown.size() + 1);
  const std::string copy = ids(page.state().files).front();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), copy), 0);
  EXPECT_EQ(requests(QString::fromStdString("property/copy/" + shown[1])).size(), 1u);

  // "empty", from one file or from the selection, recounts the bin; what the bin did not hold
  // stays listed.
  run(page, app::FileListActionEvent{action("bin", shown[0], true)});
  EXPECT_EQ(page.state().recycleBinCount, 1);
  const auto live = ids(page.state().files);
  run(page, app::FileListActionEvent{action("empty", shown[1], true)});
  EXPECT_EQ(ids(page.state().files), live);
  EXPECT_EQ(page.state().recycleBinCount, binCount());
  EXPECT_EQ(binCount(), 0);
  EXPECT_EQ(requests(QStringLiteral("property/clean")).size(), 1u);

  FileListBloc& again = openBinder();
  run(again, app::FileListActionEvent{action("bin", ids(again.state().files)[0], true)});
  EXPECT_EQ(again.state().recycleBinCount, 1);
  const auto liveAgain = ids(again.state().files);
  run(again, app::FileListMultiSelectEvent{0});
  run(again, app::FileListActionListEvent{{}, "empty", true, std::nullopt});
  EXPECT_EQ(ids(again.state().files), liveAgain);
  EXPECT_EQ(again.state().recycleBinCount, 0);
  EXPECT_FALSE(again.state().multiSelectMode);
}

TEST_F(FileListActionsTest, HashtagsSendingRefreshAndDrafts) {
  mute();
  FileListBloc& page = openBinder();
  auto said = toasts(page);
  // The list moves while the server answers; the file is found again by its id.
  const std::string target = ids(page.state().files)[3];
  page.add(app::FileListHashtagEvent{target, 3, {}, {}});
  run(page, app::FileListCopyEvent{0});
  EXPECT_EQ(requests(QString::fromStdString("property/property_hashtag/" + target)).size(), 1u);
  EXPECT_EQ(*said, std::vector<QString>{QStringLiteral("برچسب های فایل با موفقیت ویرایش شد.")});
  EXPECT_EQ(page.state().files.size(), 8u);
  EXPECT_EQ(shownTimes(page, target), 1);
  EXPECT_FALSE(page.state().toast.has_value());

  run(page, app::FileListSendEvent{{target}, {repotest::kAgentAll}});
  EXPECT_EQ(requests(QStringLiteral("property/send/")).size(), 1u);

  // An edit made elsewhere: the binder page reads its pages again with its own query.
  auto stored = localdb::FileDbApi(db()).findByServerId(target);
  ASSERT_TRUE(stored.has_value());
  Json record = serverRecord(target);
  record["type"] = 51;
  localdb::FileDbApi(db()).saveFile(record);
  run(page, app::FileListRefreshItemEvent{target});
  EXPECT_EQ(shownTimes(page, target), 0);
  const auto shown = ids(page.state().files);
  run(page, app::FileListRefreshItemEvent{"5e0000000000000000009999"});
  EXPECT_EQ(ids(page.state().files), shown);
}

TEST_F(FileListActionsTest, TakingAFileOffTheChannelRemovesItSilentlyOnlyFromTheChannelPage) {
  mute();
  const auto channels = app->channelRepository();
  ASSERT_TRUE(repotest::await(channels.saveChannel("", std::nullopt, "", "my_agency", "املاک من")));
  const std::string channel = app->channelModel()->serverId;
  ASSERT_TRUE(repotest::await(channels.sendToChannel(channel, kActionsF1, "", "", std::nullopt, {})));
  ASSERT_TRUE(repotest::await(channels.sendToChannel(channel, kF2, "", "", std::nullopt, {})));

  FileListOpenModel model;
  model.channelPage = true;
  model.tradeType = 1;
  model.propertyType = 50;
  FileListBloc& channelPage = open(model);
  ASSERT_EQ(channelPage.state().pageType, FileListPageType::channel);
  FileListBloc& binderPage = openBinder();
  ASSERT_EQ(shownTimes(channelPage, kActionsF1), 1);
  auto said = toasts(channelPage);
  run(channelPage, app::FileListActionEvent{action("status.ad", kActionsF1, false)});
  EXPECT_EQ(shownTimes(channelPage, kActionsF1), 0);
  EXPECT_TRUE(said->empty());
  EXPECT_EQ(requests(QStringLiteral("channel/property_remove")).size(), 1u);

  run(binderPage, app::FileListActionEvent{action("status.ad", kF2, false)});
  EXPECT_EQ(shownTimes(binderPage, kF2), 1);
  // Published (a number): nothing asked of the server, the stored copy shown.
  run(binderPage, app::FileListActionEvent{action("status.ad", kF2, std::int64_t(1))});
  EXPECT_EQ(shownTimes(binderPage, kF2), 1);
  EXPECT_EQ(requests(QStringLiteral("channel/property_remove")).size(), 2u);
}

// A search page's title counts what it shows: archived here, one file and then the rest in one
// batch, the files leave the list and the count with them, whether or not the double's own notice
// of the change comes back too.
TEST_F(FileListActionsTest, ArchivingOnASearchPageTakesTheFilesOutOfItsCount) {
  for (const bool heard : {true, false}) {
    SCOPED_TRACE(heard ? "the double's notice heard" : "the double muted");
    if (!heard) mute();
    FileListOpenModel model;
    model.isSearch = true;
    model.tradeType = 1;
    model.propertyType = 50;
    model.pageTitle = "تعداد 7 فایل پیدا شد";
    FileListBloc& page = open(model);
    ASSERT_EQ(page.state().pageType, FileListPageType::search);
    const auto found = ids(page.state().files);
    ASSERT_EQ(found.size(), 7u);

    run(page, app::FileListActionEvent{action("archive", found[0], std::int64_t(9), 1'700'000'000'000)});
    EXPECT_TRUE(repotest::waitFor([&] { return page.runningHandlers() == 0; }));
    EXPECT_EQ(page.state().files.size(), 6u);
    EXPECT_EQ(page.state().pageTitle, "تعداد 6 فایل پیدا شد");

    const std::vector<std::string> rest(found.begin() + 1, found.end());
    run(page, app::FileListActionListEvent{rest, "archive", std::int64_t(9), 1'700'000'000'000});
    EXPECT_TRUE(repotest::waitFor([&] { return page.runningHandlers() == 0; }));
    EXPECT_TRUE(page.state().files.empty());
    EXPECT_EQ(page.state().pageTitle, "تعداد 0 فایل پیدا شد");

    // Archived on the server and in the store alike.
    for (const std::string& id : found) {
      EXPECT_EQ(serverRecord(id).value("trade_ref", 0), 9) << id;
      const auto stored = app->fileRepository().findByServerId(id);
      ASSERT_TRUE(stored) << id;
      EXPECT_EQ(stored->file()->tradeType, 9) << id;
    }
    if (!heard) continue;
    // Back to the main binder for the next round, once this page heard of it: its notice must
    // not reach the next page.
    const int heardBefore = page.noticesHeard();
    ASSERT_TRUE(repotest::await(app->fileRepository().archiveFiles(0, found, 1)));
    ASSERT_TRUE(repotest::waitFor([&] { return page.noticesHeard() > heardBefore && page.runningHandlers() == 0; }));
  }
  EXPECT_TRUE(errors.empty());
}

// The taskbar's quick search, as its field opens it: a code whose file is a shop opens on the
// shops' tab, not on the empty first one; archived from there, the tab counts what it lists.
TEST_F(FileListActionsTest, AQuickSearchOpensOnTheTabOfItsHitAndCountsWhatItLists) {
  const auto made = world.post(QStringLiteral("files"), toQt({{"count", 1}, {"type", 52}})).toArray();
  ASSERT_EQ(made.size(), 1);
  const std::string shop = made.at(0).toString().toStdString();
  ASSERT_NO_FATAL_FAILURE(download());
  const auto stored = app->fileRepository().findByServerId(shop);
  ASSERT_TRUE(stored);
  const QString code = QString::number(stored->file()->autoCode);

  blocs.push_back(app::makeBloc<FileListBloc>(*app));
  FileListBloc& page = *blocs.back();
  page.add(app::FileListInitialEvent{app::quick::searchResultsModel(code)});
  ASSERT_TRUE(repotest::waitFor([&] { return page.state().status == FileListStatus::normal && page.runningHandlers() == 0; }));
  const auto selected = [&] {
    const auto& tabs = page.state().tabs;
    return std::find_if(tabs.begin(), tabs.end(), [](const localdb::PropertyModel& t) { return t.selected; });
  };
  ASSERT_NE(selected(), page.state().tabs.end());
  EXPECT_EQ(selected()->code, 52) << "opened on a tab without the hit";
  EXPECT_EQ(page.state().propertyType, 52);
  EXPECT_EQ(selected()->count, std::int64_t(page.state().files.size()));
  EXPECT_EQ(shownTimes(page, shop), 1);

  run(page, app::FileListActionEvent{action("archive", shop, std::int64_t(9), 1'700'000'000'000)});
  // The double's notice of the archive comes back too: the count holds after it.
  ASSERT_TRUE(repotest::waitFor([&] { return page.noticesHeard() > 0 && page.runningHandlers() == 0; }));
  EXPECT_EQ(selected()->count, std::int64_t(page.state().files.size()))
      << "the tab counts " << selected()->count << " over " << page.state().files.size() << " rows";
}

// --- live updates ---

using FileListLiveTest = FileListLiveWorld;

TEST_F(FileListLiveTest, FileNotificationsPatchTheShownList) {
  FileListBloc& page = openBinder();
  ASSERT_EQ(page.state().files.size(), 7u);
  run(page, app::FileListMultiSelectEvent{0});
  const std::string selectedId = ids(page.state().files)[0];
  const auto waitUntil = [&](const std::function<bool()>& condition) {
    EXPECT_TRUE(repotest::waitFor([&] { return page.runningHandlers() == 0 && condition(); }));
  };
  const auto has = [&](const std::string& id) {
    const auto now = ids(page.state().files);
    return std::find(now.begin(), now.end(), id) != now.end();
  };

  // Still matching: replaced where it stands.
  const std::string edited = ids(page.state().files)[2];
  Json record = serverRecord(edited);
  record["price"] = {{"price_1", 77}, {"price_2", 7700}};
  notify("edit", {{"file", record}});
  waitUntil([&] { return page.state().files[2].file()->price2 == 7700; });
  EXPECT_EQ(ids(page.state().files)[2], edited);

  // No longer matching: gone.
  record["type"] = 51;
  notify("edit", {{"file", record}});
  waitUntil([&] { return !has(edited); });

  // Created and matching: on top; copied or sent but not shown: not added; created but not
  // matching: not added.
  Json created = serverRecord(kActionsF1);
  created["_id"] = "5e00000000000000000010a1";
  created["code"] = {{"auto", 5001}, {"manual", nullptr}};
  Json copied = created;
  copied["_id"] = "5e00000000000000000010a2";
  copied["code"] = {{"auto", 5002}, {"manual", nullptr}};
  Json other = created;
  other["_id"] = "5e00000000000000000010a3";
  other["code"] = {{"auto", 5003}, {"manual", nullptr}};
  other["type"] = 52;
  notify("copy", {{"file", copied}});
  notify("create", {{"file", other}});
  notify("create", {{"file", created}});
  waitUntil([&] { return has("5e00000000000000000010a1"); });
  EXPECT_EQ(ids(page.state().files).front(), "5e00000000000000000010a1");
  EXPECT_FALSE(has("5e00000000000000000010a2"));
  EXPECT_FALSE(has("5e00000000000000000010a3"));

  // The server reports two files binned: both leave and the bin is recounted.
  const auto now = ids(page.state().files);
  const std::string a = now[3], b = now[4];
  notify("action", {{"key", "status.delete"}, {"action", Json::array({{{"file_id", a}, {"value", true}}, {{"file_id", b}, {"value", true}}})}});
  waitUntil([&] { return !has(a) && !has(b); });
  EXPECT_EQ(page.state().recycleBinCount, 2);

  // Deleted for ever: gone from the store before the message arrives, and from the list.
  const std::string dead = ids(page.state().files)[3];
  localdb::FileDbApi(db()).removeFile(dead);
  notify("action", {{"key", "die"}, {"action", Json::array({{{"file_id", dead}, {"value", true}}})}});
  waitUntil([&] { return !has(dead); });

  // None of this ended the user's selection.
  EXPECT_TRUE(page.state().multiSelectMode);
  EXPECT_EQ(page.state().selectedCount, 1);
  ASSERT_TRUE(has(selectedId));
  EXPECT_TRUE(errors.empty());
}

// A file published to the channel, here or on another device, joins the open channel page at
// the top as the server's notice of it comes; a binder's page shows it where it stood.
TEST_F(FileListLiveTest, AFileJustPublishedJoinsTheOpenChannelPage) {
  const auto channels = app->channelRepository();
  ASSERT_TRUE(repotest::await(channels.saveChannel("", std::nullopt, "", "my_agency", "املاک من")));
  const std::string channel = app->channelModel()->serverId;
  ASSERT_TRUE(repotest::await(channels.sendToChannel(channel, kActionsF1, "", "", std::nullopt, {})));
  FileListOpenModel model;
  model.channelPage = true;
  model.filters = {FilterModel("channel", localdb::FilterValueModel("true"))};
  FileListBloc& channelPage = open(model);
  ASSERT_EQ(channelPage.state().pageType, FileListPageType::channel);
  ASSERT_TRUE(repotest::waitFor([&] { return channelPage.runningHandlers() == 0; }));
  ASSERT_EQ(ids(channelPage.state().files), std::vector<std::string>{kActionsF1});
  FileListBloc& binderPage = openBinder();
  const auto binderFiles = ids(binderPage.state().files);

  ASSERT_TRUE(repotest::await(channels.sendToChannel(channel, kF2, "", "", std::nullopt, {})));
  ASSERT_TRUE(repotest::waitFor([&] {
    return channelPage.runningHandlers() == 0 && channelPage.state().files.size() == 2;
  })) << "the published file did not join the channel page";
  EXPECT_EQ(ids(channelPage.state().files), (std::vector<std::string>{kF2, kActionsF1}));
  ASSERT_TRUE(repotest::waitFor([&] { return binderPage.runningHandlers() == 0; }));
  EXPECT_EQ(ids(binderPage.state().files), binderFiles);

  // Taken off elsewhere: it leaves the channel page.
  notify("action", {{"key", "status.ad"}, {"action", Json::array({{{"file_id", kF2}, {"value", 0}}})}});
  EXPECT_TRUE(repotest::waitFor([&] {
    return channelPage.runningHandlers() == 0 && ids(channelPage.state().files) == std::vector<std::string>{kActionsF1};
  }));
  EXPECT_TRUE(errors.empty());
}

// A page with property tabs (a search's, a filter's) keeps each tab's count equal to what the
// store holds for it, and the chosen tab's count equal to the rows it lists, after files are
// written elsewhere, after its own actions and after a filter is taken off.
TEST_F(FileListLiveTest, TheTabCountsFollowTheRowsAfterWritesAndFilterChanges) {
  const auto agree = [&](const FileListBloc& page, const char* step) {
    SCOPED_TRACE(step);
    EXPECT_TRUE(repotest::waitFor([&] { return page.runningHandlers() == 0; }));
    const FileListState& s = page.state();
    ASSERT_FALSE(s.loadMore);
    ASSERT_FALSE(s.tabs.empty());
    const auto stored = app->fileRepository().getProperties(s.filters, s.tradeType);
    for (const localdb::PropertyModel& tab : s.tabs) {
      const auto it = std::find_if(stored.begin(), stored.end(), [&](const auto& c) { return c.code == tab.code; });
      ASSERT_NE(it, stored.end());
      EXPECT_EQ(tab.count, it->count) << "tab " << tab.code;
      if (tab.selected) EXPECT_EQ(tab.count, std::int64_t(s.files.size())) << "the chosen tab " << tab.code;
    }
  };
  const auto tabCount = [](const FileListBloc& page, std::int64_t code) {
    for (const localdb::PropertyModel& tab : page.state().tabs)
      if (tab.code == code) return tab.count;
    return std::int64_t{-1};
  };
  const auto waitForRows = [](const FileListBloc& page, std::size_t rows) {
    EXPECT_TRUE(repotest::waitFor([&] { return page.runningHandlers() == 0 && page.state().files.size() == rows; }));
  };

  FileListOpenModel model;
  model.isFiltered = true;
  model.pageTitle = "فیلتر";
  FileListBloc& page = open(model);
  ASSERT_EQ(page.state().propertyType, 50);
  const std::size_t first = page.state().files.size();
  ASSERT_GE(first, 3u);
  agree(page, "opened");

  // Created elsewhere: an apartment joins the list, a shop only its tab's count.
  Json created = serverRecord(kActionsF1);
  created["_id"] = "5e00000000000000000020a1";
  created["code"] = {{"auto", 6001}, {"manual", nullptr}};
  notify("create", {{"file", created}});
  waitForRows(page, first + 1);
  agree(page, "an apartment created elsewhere");
  Json shop = created;
  shop["_id"] = "5e00000000000000000020a2";
  shop["code"] = {{"auto", 6002}, {"manual", nullptr}};
  shop["type"] = 52;
  notify("create", {{"file", shop}});
  EXPECT_TRUE(repotest::waitFor([&] { return page.runningHandlers() == 0 && tabCount(page, 52) == 1; }));
  agree(page, "a shop created elsewhere");

  // Binned elsewhere, then copied and binned here.
  const std::string binned = ids(page.state().files)[1];
  notify("action", {{"key", "status.delete"}, {"action", Json::array({{{"file_id", binned}, {"value", true}}})}});
  waitForRows(page, first);
  agree(page, "binned elsewhere");
  mute();
  const auto shown = ids(page.state().files);
  const auto original = std::find(shown.begin(), shown.end(), kActionsF1);
  ASSERT_NE(original, shown.end());
  run(page, app::FileListCopyEvent{int(original - shown.begin())});
  ASSERT_EQ(page.state().files.size(), first + 1);
  agree(page, "copied here");
  run(page, app::FileListActionEvent{action("bin", kActionsF1, true)});
  ASSERT_EQ(page.state().files.size(), first);
  agree(page, "binned here");

  // A filter taken off: the rows and the counts widen together.
  FileListOpenModel own = model;
  own.filters = {FilterModel("agent_ref", FilterValueModel("-1"))};
  FileListBloc& narrowed = open(own);
  agree(narrowed, "the manager's own files");
  const std::int64_t before = tabCount(narrowed, 50);
  run(narrowed, app::FileListRemoveFilterEvent{0});
  ASSERT_TRUE(narrowed.state().filters.empty());
  agree(narrowed, "every file");
  EXPECT_GT(tabCount(narrowed, 50), before) << "the filter left files out";
}

TEST_F(FileListLiveTest, ASearchPageCountsItsFilesInItsTitleAndNotesReplaceTheirFile) {
  FileListOpenModel model;
  model.isSearch = true;
  model.tradeType = 1;
  model.propertyType = 50;
  model.pageTitle = "نتایج";
  FileListBloc& page = open(model);
  ASSERT_EQ(page.state().pageType, FileListPageType::search);
  ASSERT_EQ(page.state().files.size(), 7u);
  const std::string gone = ids(page.state().files)[1];
  notify("action", {{"key", "archive"}, {"action", Json::array({{{"file_id", gone}, {"value", 9}}})}});
  EXPECT_TRUE(repotest::waitFor([&] { return page.state().files.size() == 6u && page.runningHandlers() == 0; }));
  EXPECT_EQ(page.state().pageTitle, "تعداد 6 فایل پیدا شد");

  // A file note on a shown file brings its stored copy.
  const std::string noted = ids(page.state().files)[0];
  const auto before = page.state().files[0].file();
  notify("create",
         {{"_id", "5e00000000000000000077a1"}, {"owner_ref", repotest::kManager}, {"user_ref", repotest::kManager},
          {"message", "بازدید"}, {"file_ref", noted}},
         "activity_notify");
  EXPECT_TRUE(repotest::waitFor([&] { return page.state().files[0].file() != before && page.runningHandlers() == 0; }));
  EXPECT_EQ(ids(page.state().files)[0], noted);
}

// More files match than a page holds: the title after a live change still counts what the page
// found, not the rows loaded so far; once every page is loaded, the rows are that count.
TEST_F(FileListLiveTest, ASearchPageFindingMoreThanAPageCountsItsFilesNotItsLoadedRows) {
  expectTheSearchTitleCountsPastAPage();
}

TEST_F(FileListLiveTest, AnEditOfTheShownBinderRecoloursItForTheManager) {
  FileListBloc& page = openBinder();
  QSignalSpy emitted(&page, &app::BlocBase::stateChanged);
  // Another binder, or another kind of binder notice: nothing.
  notify("edit", {{"_id", kOtherBinder}, {"color", 4}}, "folvan_notify");
  notify("create", {{"result", {{"_id", "5e00000000000000000030a1"}, {"name", "x"}, {"trade_ref", 1}, {"property_ref", 50}, {"color", 2}}}},
         "folvan_notify");
  notify("edit", {{"_id", kBinder}, {"color", 5}}, "folvan_notify");
  EXPECT_TRUE(repotest::waitFor([&] { return page.state().actionBarColor == app::UtilityLookups::getFolvanColor(5); }));
  EXPECT_EQ(page.state().status, FileListStatus::normal);
  EXPECT_EQ(emitted.count(), 1);
}

class FileListLiveAgentTest : public FileListLiveWorld {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

TEST_F(FileListLiveAgentTest, AnEditOfABinderTheAgentMayNotOpenClosesThePage) {
  FileListBloc& page = openBinder();
  notify("edit", {{"_id", kBinder}, {"color", 5}}, "folvan_notify");
  EXPECT_TRUE(repotest::waitFor([&] { return page.state().status == FileListStatus::close; }));
}

class FileListLiveAccessTest : public FileListLiveWorld {
 protected:
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

TEST_F(FileListLiveAccessTest, AFileCreatedElsewhereJoinsAnAgentsListOnlyThroughItsBinders) {
  ASSERT_NO_FATAL_FAILURE(shelveTheBinderForTheAgent());
  FileListOpenModel model;
  model.isFiltered = true;
  model.pageTitle = "فیلتر";
  FileListBloc& page = open(model);
  ASSERT_EQ(page.state().propertyType, 50);
  ASSERT_EQ(page.state().tradeType, -1) << "every trade: the page's own query admits a rent apartment";

  Json sale = serverRecord(kActionsF1);
  sale["_id"] = "5e00000000000000000010b1";
  sale["code"] = {{"auto", 6001}, {"manual", nullptr}};
  Json rent = sale;
  rent["_id"] = "5e00000000000000000010b2";
  rent["code"] = {{"auto", 6002}, {"manual", nullptr}};
  rent["trade_ref"] = 2;
  notify("create", {{"file", rent}});
  notify("create", {{"file", sale}});
  EXPECT_TRUE(repotest::waitFor([&] { return shownTimes(page, "5e00000000000000000010b1") == 1 && page.runningHandlers() == 0; }));
  EXPECT_EQ(ids(page.state().files).front(), "5e00000000000000000010b1");
  EXPECT_TRUE(localdb::FileDbApi(db()).findByServerId("5e00000000000000000010b2").has_value());
  EXPECT_EQ(shownTimes(page, "5e00000000000000000010b2"), 0) << "no binder of the agent's holds a rent file";
}

// An agent's search page reads across the binders the agent may open: past a page, its title
// counts their files.
TEST_F(FileListLiveAccessTest, AnAgentsSearchPageFindingMoreThanAPageCountsTheFilesOfItsBinders) {
  ASSERT_NO_FATAL_FAILURE(shelveTheBinderForTheAgent());
  expectTheSearchTitleCountsPastAPage();
}
