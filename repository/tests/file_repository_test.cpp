// The file repository against the server double and a real store: reads and counts of the
// store, changes sent first and stored only once the server accepted them, the server-only calls
// and the Telegram relay.

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <set>
#include <tuple>

#include "api/connection.h"
#include "api/folvan_api.h"
#include "broadcast/event_bus.h"
#include "broadcast/folvan_broadcast.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/hashtag_db_api.h"
#include "local_database/dao/file_dao.h"
#include "local_database/dao/hashtag_dao.h"
#include "local_database/folvan_database.h"
#include "platform/deployment.h"
#include "repository/file_repository.h"
#include "repository/initial_repository.h"
#include "repository_test_bed.h"

namespace {

using localdb::File;
using localdb::FileModel;
using repository::FileRepository;
using namespace repotest;

// The small fixture's files: the manager's, agent-no-rights' own and the secretary's rent file.
const std::string kF1 = "5e0000000000000000001001";
const std::string kF2 = "5e0000000000000000001002";
const std::string kF4 = "5e0000000000000000001004";

// Each test starts signed in, with the local store filled from the server double over the same
// HTTP route the download uses and with an empty request log. Tests then call the repository and
// compare two sides: the double's log of what was sent, and the store read afresh through stored()
// and storedWith().
class FileRepositoryTest : public SignedInRepository {
 protected:
  void SetUp() override {
    // A fatal assertion inside a called function returns from that function only. The wrapper is
    // what ends this SetUp as well, so that no test goes on with half a store.
    ASSERT_NO_FATAL_FAILURE(SignedInRepository::SetUp());
    // The agency's agents first, so that files and assignments find them.
    ASSERT_TRUE(await(repository::InitialRepository(app->folvanApi(), db()).getAgent(1)).succeeded());
    ASSERT_NO_FATAL_FAILURE(download());
    // The set-up's own traffic is dropped here. Without this, checks such as requests().empty()
    // and onlyBody() would also see requests the test did not make.
    clearRequests();
  }

  FileRepository repo() const { return app->fileRepository(); }
  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  localdb::FileDbApi files() const { return localdb::FileDbApi(db()); }

  // Needs a signed-in user, since currentUser() is dereferenced unchecked. A user without a token
  // gives an empty string.
  std::string bearer() const { return db().currentUser()->accessToken.value_or(std::string()); }

  // The agency's files as its first download holds them, stored the way the download stores them.
  void download() const {
    // Pages are asked for until one holds fewer than 500 records. With 500 files in all, page 1 is
    // full, so page 2 is read too and its empty list ends the loop.
    for (int page = 1;; ++page) {
      const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=%1").arg(page), {},
                                    QByteArray::fromStdString(bearer()));
      // ASSERT_EQ returns without a value, so this function has to stay void, and callers need
      // ASSERT_NO_FATAL_FAILURE to notice that it stopped.
      ASSERT_EQ(reply.status, 200);
      const Json records = toJson(reply.json()).at("data");
      for (const Json& record : records) files().saveFile(record);
      if (records.size() < 500) return;
    }
  }

  // The record of one file as the first download holds it; null when it has none.
  Json serverRecord(const std::string& serverId) const {
    // Only the first page is read, so a file that lies on a later page gives null just as an
    // unknown id does.
    const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=1"), {},
                                  QByteArray::fromStdString(bearer()));
    // The page is kept in a variable because at("data") returns a reference into it. Looping over
    // toJson(...).at("data") directly would leave that reference pointing into a destroyed
    // temporary.
    const Json page = toJson(reply.json());
    for (const Json& record : page.at("data")) {
      if (record.value("_id", std::string()) == serverId) return record;
    }
    return nullptr;
  }

  // Reads the store anew on every call, so a File fetched before a change keeps the old values and
  // can be compared with a later one. A missing file is a non-fatal failure: the test goes on with
  // an empty File instead of dereferencing nothing.
  File stored(const std::string& serverId) const {
    const auto file = files().findByServerId(serverId);
    EXPECT_TRUE(file.has_value()) << serverId;
    return file.value_or(File{});
  }
  // Goes through every stored file, because a look-up that returns a single file cannot reveal a
  // duplicate. Files without a server id, such as local drafts, compare unequal and are not
  // counted.
  std::size_t storedWith(const std::string& serverId) const {
    const auto all = db().obxStore().box<File>().getAll();
    return std::count_if(all.begin(), all.end(), [&](const File& f) { return f.serverId == serverId; });
  }

  // The body of the only request to `path`.
  Json onlyBody(const QString& path) const {
    // With several requests the count check fails, yet the first body is still returned; with
    // none, a null Json comes back, so the caller's comparison fails rather than crashes.
    const auto log = requests(path);
    EXPECT_EQ(log.size(), 1u) << path.toStdString();
    return log.empty() ? Json() : log.front().at("body");
  }
};

TEST_F(FileRepositoryTest, LooksUpByCodeAndIdsAndWrapsEachFileAnew) {
  struct Case {
    std::string code;
    std::optional<std::string> found;
  };
  // A code written in Persian digits finds the same file as its Latin form: the second case reads
  // 1004. Text that is no number, an empty code and a number without a file all give nothing.
  for (const Case& c : std::vector<Case>{{"1001", kF1},
                                         {"۱۰۰۴", kF4},
                                         {"abc", std::nullopt},
                                         {"", std::nullopt},
                                         {"1006", std::nullopt},  // another agency's
                                         {"999999", std::nullopt}}) {
    const auto file = repo().findByCode(c.code);
    EXPECT_EQ(file ? file->serverId : std::nullopt, c.found) << c.code;
    // Both look-ups have to agree in each case, the id being absent exactly when the file is.
    EXPECT_EQ(repo().findIdByCode(c.code), file ? std::optional<std::int64_t>(file->id) : std::nullopt) << c.code;
  }

  const File f1 = stored(kF1);
  const auto byLocal = repo().findByLocalId(f1.id);
  const auto byServer = repo().findByServerId(kF1);
  ASSERT_TRUE(byLocal && byServer);
  EXPECT_EQ(byLocal->file()->serverId, kF1);
  EXPECT_NE(byLocal->file(), byServer->file()) << "each look-up wraps a file of its own";
  EXPECT_FALSE(byLocal->matchTag().has_value());
  EXPECT_FALSE(repo().findByLocalId(987654).has_value());
  EXPECT_FALSE(repo().findByServerId("5e0000000000000000009999").has_value());

  const auto later = await(repo().getFileByLocalId(f1.id));
  ASSERT_TRUE(later.has_value());
  EXPECT_EQ(later->file()->serverId, kF1);
  EXPECT_EQ(await(repo().getFileByServerId(kF4))->file()->id, stored(kF4).id);

  // Only when the file also passes the types.
  EXPECT_TRUE(await(repo().getFileByServerIdWithFilter(kF1, {}, std::nullopt, f1.propertyType, f1.tradeType)));
  // One step off the file's own trade type is enough for no file, although the server id still
  // matches.
  EXPECT_FALSE(await(repo().getFileByServerIdWithFilter(kF1, {}, std::nullopt, f1.propertyType, f1.tradeType + 1)));

  const FileModel empty = FileRepository::getFileModel();
  ASSERT_TRUE(empty.file());
  // Zero is how ObjectBox marks an object not stored yet; putting it assigns the real id. A model
  // with another id here could overwrite a stored file when saved.
  EXPECT_EQ(empty.file()->id, 0);
  EXPECT_EQ(FileRepository::getFileModel(f1).file()->serverId, kF1);
  EXPECT_TRUE(requests().empty()) << "local reads send nothing";
}

TEST_F(FileRepositoryTest, PagesOfAHundredNewestEditFirst) {
  // The double gets enough files to fill more than two pages of 100. The store is then emptied and
  // downloaded again, so that the total counts exactly what the server now lists.
  world.post(QStringLiteral("files"), QJsonObject{{"count", 205}});
  db().obxStore().box<File>().removeAll();
  ASSERT_NO_FATAL_FAILURE(download());
  const std::int64_t total = repo().getFileCount({});
  ASSERT_GE(total, 205);

  std::vector<FileModel> all;
  for (std::int64_t page = 1; page <= 3; ++page) {
    const auto models = repo().getFiles({}, page);
    // The last page holds the remainder. With a total of 208, pages 1 and 2 give 100 each and page
    // 3 gives min(100, 208 - 200) = 8. The empty page 4 below needs a total of at most 300.
    EXPECT_EQ(static_cast<std::int64_t>(models.size()), std::min<std::int64_t>(100, total - (page - 1) * 100))
        << "page " << page;
    all.insert(all.end(), models.begin(), models.end());
  }
  EXPECT_TRUE(repo().getFiles({}, 4).empty());
  ASSERT_EQ(static_cast<std::int64_t>(all.size()), total);
  std::set<std::int64_t> ids;
  for (std::size_t i = 0; i < all.size(); ++i) {
    ids.insert(all[i].file()->id);
    if (i > 0) {
      // Equal edit times are allowed, as files saved in quick succession may share one. Ties are
      // where paging could repeat a file, which the set of ids checks after the loop.
      EXPECT_GE(all[i - 1].file()->editDate, all[i].file()->editDate) << "at " << i;
    }
  }
  EXPECT_EQ(static_cast<std::int64_t>(ids.size()), total) << "no file on two pages";

  // An order key of the store: the automatic code, ascending.
  const auto byCode = repo().getFiles({}, 1, std::nullopt, std::nullopt, std::nullopt, "code", "asc");
  ASSERT_FALSE(byCode.empty());
  // is_sorted accepts equal neighbours under a strict comparison, so two files with the same code
  // would not fail this.
  EXPECT_TRUE(std::is_sorted(byCode.begin(), byCode.end(), [](const FileModel& a, const FileModel& b) {
    return a.file()->autoCode < b.file()->autoCode;
  }));
}

TEST_F(FileRepositoryTest, DraftsAreStoredCountedAndRemovedLocally) {
  // Counts are compared with the starting number, so drafts already in the store do not matter.
  const std::int64_t before = repo().getDraftsCount();
  FileModel model = FileRepository::getFileModel();
  model.file()->tradeType = 1;
  model.file()->propertyType = 50;
  const auto draft = repo().saveDraft(model);
  ASSERT_TRUE(draft.has_value());
  EXPECT_TRUE(draft->file()->draft);
  // The model came in with id 0; a positive id shows that the returned model is the stored one,
  // which removeDraft then relies on to find it.
  EXPECT_GT(draft->file()->id, 0);
  EXPECT_EQ(repo().getDraftsCount(), before + 1);
  EXPECT_TRUE(repo().removeDraft(*draft));
  EXPECT_FALSE(repo().removeDraft(*draft)) << "nothing left to remove";
  EXPECT_EQ(repo().getDraftsCount(), before);
  EXPECT_TRUE(requests().empty());
}

TEST_F(FileRepositoryTest, ADraftSavedOnTheServerBecomesTheServersFileOnce) {
  FileModel model = FileRepository::getFileModel();
  model.file()->tradeType = 1;
  model.file()->propertyType = 50;
  const auto draft = repo().saveDraft(model);
  ASSERT_TRUE(draft.has_value());
  // The local id is the link between the draft and the file the server creates: passed to
  // saveFile, it makes the answer land in the draft's own row instead of a second one.
  const std::int64_t localId = draft->file()->id;

  std::vector<Json> posted;
  app->bus().registerHandler("property_notify", "file-repository-test",
                             [&posted](const Json& payload) { posted.push_back(payload); });

  const Json form{{"trade_ref", 1}, {"type", 50}, {"info", {{"desc", "آپارتمان نو"}}}};
  // No server id means a create, so the form goes to /v1/property and not to the edit path. The
  // form is sent exactly as given; the server id comes back with the answer.
  const auto saved = await(repo().saveFile(form, localId, std::nullopt));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(onlyBody(QStringLiteral("/v1/property")), form);
  EXPECT_EQ(saved->file()->id, localId);
  ASSERT_TRUE(saved->file()->serverId.has_value());
  const std::string serverId = *saved->file()->serverId;
  // Looking the file up by its new server id shows that the store itself was changed, not only the
  // returned model.
  EXPECT_FALSE(stored(serverId).draft);
  EXPECT_EQ(stored(serverId).id, localId);

  // The same record arriving as a live notification updates that file.
  posted.clear();
  const Json record = serverRecord(serverId);
  ASSERT_FALSE(record.is_null());
  // The list of notices was emptied beforehand, so an earlier notice of the create cannot end the
  // wait. The checks after it do not wait again: the record has to be stored by the time the
  // handler has run.
  world.post(QStringLiteral("notify"), toQt({{"event", "property_notify"}, {"type", "create"}, {"data", {{"file", record}}}}));
  ASSERT_TRUE(waitFor([&] { return !posted.empty(); }));
  EXPECT_EQ(storedWith(serverId), 1u);
  EXPECT_EQ(stored(serverId).id, localId);
}

TEST_F(FileRepositoryTest, AnEditTheServerRefusesChangesNothing) {
  const File before = stored(kF1);
  // The fault is used up by one request, so the create further down reaches the double normally.
  fault({{"path", "property/edit/" + kF1}, {"status", 500}, {"times", 1}});
  // A server id turns the save into a PUT on the edit path. The form asks for trade type 2, so a
  // change stored before the answer would show in the trade type or the edit date.
  const auto saved = await(repo().saveFile({{"trade_ref", 2}, {"type", 50}}, before.id, kF1));
  EXPECT_FALSE(saved.has_value());
  const auto log = requests(QString::fromStdString("/v1/property/edit/" + kF1));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.front().at("method"), "PUT");
  EXPECT_EQ(stored(kF1).tradeType, before.tradeType);
  EXPECT_EQ(stored(kF1).editDate, before.editDate);
  EXPECT_EQ(errors.size(), 1u);

  // An empty server id creates; an unknown local id stores the answer as a new file.
  const auto created = await(repo().saveFile({{"trade_ref", 1}, {"type", 51}}, 987654, std::string()));
  ASSERT_TRUE(created.has_value());
  // The refused edit is still in the log under its longer path; a count of one shows that it is
  // not taken for this create.
  EXPECT_EQ(requests(QStringLiteral("/v1/property")).size(), 1u);
  // The unknown local id is not adopted: the store gives the new file an id of its own.
  EXPECT_NE(created->file()->id, 987654);
  EXPECT_EQ(storedWith(*created->file()->serverId), 1u);

  // An answer without a record stores nothing.
  answerOnce("PUT", "property/edit/" + kF1, nullptr);
  EXPECT_FALSE(await(repo().saveFile({{"trade_ref", 2}, {"type", 50}}, before.id, kF1)).has_value());
  EXPECT_EQ(stored(kF1).tradeType, before.tradeType);
}

TEST_F(FileRepositoryTest, BulkChangesAreSentThenStored) {
  const std::int64_t date = 1700000000000;
  const std::string agent = kAgentAll;
  struct Case {
    const char* name;
    QString path;
    std::function<QCoro::Task<bool>(const FileRepository&)> call;
    Json body;
    // Receives both files as read from the store after the call, so a check cannot pass on values
    // the call merely returned.
    std::function<void(const File& f1, const File& f2)> check;
  };
  const std::string me = *db().currentUser()->serverId;
  // The cases run in order on one store and build on each other. Archiving sets the date of kF1 to
  // 1700000000000 and the due date case moves it to 1700000000005, so the later check cannot pass
  // on the earlier value. The bin case prepares kF2 for emptying the recycle bin after the loop.
  const std::vector<Case> cases{
      {"pin", "/v1/property/pin", [](const FileRepository& r) { return r.pinFiles({kF1, kF2}, true); },
       {{"property_ids", {kF1, kF2}}, {"type", true}},
       [&](const File& f1, const File& f2) {
         for (const File* f : {&f1, &f2}) {
           // A pin is a list of user ids, not a flag, so the check looks for the current user
           // among them. An absent list counts as pinned by nobody.
           const auto pins = f->pin.value_or(std::vector<std::string>{});
           EXPECT_NE(std::find(pins.begin(), pins.end(), me), pins.end()) << "pinned for the current user";
         }
       }},
      {"archive", "/v1/property/archive", [date](const FileRepository& r) { return r.archiveFiles(date, {kF1}, 10); },
       {{"property_ids", {kF1}}, {"trade_type", 10}, {"date", date}},
       [date](const File& f1, const File&) {
         EXPECT_EQ(f1.tradeType, 10);
         EXPECT_EQ(f1.date, date);
       }},
      {"assign", "/v1/property/assign/", [agent](const FileRepository& r) { return r.filesAssignToAgent(agent, {kF1}); },
       {{"property_ids", {kF1}}, {"agent_id", agent}},
       [agent](const File& f1, const File&) {
         const auto target = f1.agent.target();
         // The assertion leaves only this lambda; it keeps the next line from dereferencing a
         // missing agent.
         ASSERT_TRUE(target);
         EXPECT_EQ(target->serverId, agent);
       }},
      {"label", "/v1/property/label", [](const FileRepository& r) { return r.labelFile(kF2, 5); },
       {{"property_id", kF2}, {"type", 5}}, [](const File&, const File& f2) { EXPECT_EQ(f2.label, 5); }},
      {"bin", "/v1/property/delete", [](const FileRepository& r) { return r.binFiles({kF2}, true); },
       {{"property_ids", {kF2}}, {"type", true}}, [](const File&, const File& f2) { EXPECT_TRUE(f2.recycleBin); }},
      {"due date", "/v1/property/due_date", [date](const FileRepository& r) { return r.dateFile(kF1, date + 5); },
       {{"property_id", kF1}, {"date", date + 5}}, [date](const File& f1, const File&) { EXPECT_EQ(f1.date, date + 5); }},
      {"tag", QString::fromStdString("/v1/property/tag/" + kF1),
       [](const FileRepository& r) { return r.tagFile(kF1, 50, kF2, 1); },
       {{"tag_for", kF2}, {"type", 50}, {"status", 1}},
       [this](const File& f1, const File&) {
         const auto tag = db().getDao<localdb::FileDao>().getTag(f1, kF2);
         EXPECT_EQ(tag, localdb::matchTagTypeFromCode(1));
         // Guards the comparison above, which would also hold if both the code and the stored tag
         // came out as unknown.
         EXPECT_NE(tag, localdb::MatchTagType::unknown);
       }},
  };
  // The double's own notifications of these changes stay away: what is stored is the
  // repository's doing.
  world.post(QStringLiteral("sockets/*/mute"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearRequests();
    // The temporary repository lives until this whole expression ends, and so through the awaited
    // task that works on it.
    EXPECT_TRUE(await(c.call(repo())));
    const auto log = requests(c.path);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.front().at("method"), "PUT");
    EXPECT_EQ(log.front().at("body"), c.body);
    c.check(stored(kF1), stored(kF2));
  }

  // The binned file of that trade and property type goes.
  clearRequests();
  // An empty filter list is still sent, as an empty array, rather than left out of the body.
  EXPECT_TRUE(await(repo().emptyRecycleBin({}, 50, 1)));
  EXPECT_EQ(onlyBody(QStringLiteral("/v1/property/clean")),
            Json({{"type", 50}, {"trade_ref", 1}, {"filter", Json::array()}}));
  EXPECT_EQ(storedWith(kF2), 0u);
  // Emptying is selective: kF1 was never binned and stays.
  EXPECT_EQ(storedWith(kF1), 1u);
  EXPECT_TRUE(errors.empty());
}

// Pin and assign hand back the files as stored once the server accepted; a refusal hands back
// nothing.
TEST_F(FileRepositoryTest, PinAndAssignHandBackTheStoredFiles) {
  world.post(QStringLiteral("sockets/*/mute"));
  const std::string me = *db().currentUser()->serverId;
  // The list is shared with the running task, which fills it once the answer is in; the bool
  // result alone does not say which files were written.
  auto written = std::make_shared<std::vector<FileModel>>();
  EXPECT_TRUE(await(repo().pinFiles({kF1, kF2}, true, written)));
  ASSERT_EQ(written->size(), 2u);
  for (const FileModel& f : *written) {
    const File now = stored(*f.file()->serverId);
    EXPECT_EQ(f.file()->id, now.id);
    EXPECT_EQ(f.file()->pin, now.pin);
    const auto pins = now.pin.value_or(std::vector<std::string>{});
    EXPECT_NE(std::find(pins.begin(), pins.end(), me), pins.end());
  }

  EXPECT_TRUE(await(repo().filesAssignToAgent(kAgentAll, {kF1}, written)));
  // The list held two files from the pin. One entry now means that a call replaces its contents
  // instead of appending.
  ASSERT_EQ(written->size(), 1u);
  ASSERT_TRUE(written->front().file()->agent.target());
  EXPECT_EQ(written->front().file()->agent.target()->serverId, kAgentAll);
  EXPECT_EQ(written->front().file()->agent.targetId(), stored(kF1).agent.targetId());

  // Emptied by hand, so that files left over from the assignment are not mistaken for a result of
  // the refused pin.
  written->clear();
  fault({{"path", "property/pin"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(repo().pinFiles({kF1}, false, written)));
  EXPECT_TRUE(written->empty());
}

TEST_F(FileRepositoryTest, ARefusedChangeLeavesTheStoreAsItWas) {
  const File f1 = stored(kF1);
  const File f2 = stored(kF2);
  struct Case {
    const char* name;
    QString path;
    std::function<QCoro::Task<bool>(const FileRepository&)> call;
  };
  const std::vector<Case> cases{
      {"pin", "property/pin", [](const FileRepository& r) { return r.pinFiles({kF1, kF2}, true); }},
      {"archive", "property/archive", [](const FileRepository& r) { return r.archiveFiles(5, {kF1}, 10); }},
      {"delete", "property/die", [](const FileRepository& r) { return r.deleteFiles({kF1}, true); }},
      {"label", "property/label", [](const FileRepository& r) { return r.labelFile(kF1, 6); }},
      {"seen", "property/seen/", [](const FileRepository& r) { return r.seenFile(1001); }},
      {"tag", QString::fromStdString("property/tag/" + kF1),
       [](const FileRepository& r) { return r.tagFile(kF1, 50, kF2, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each fault serves one request and each case has a path of its own, so none is left to
    // disturb the next case.
    fault({{"path", c.path.toStdString()}, {"status", 500}, {"times", 1}});
    EXPECT_FALSE(await(c.call(repo())));
  }
  // Six refused calls must give six errors: one report per refusal, neither swallowed nor doubled.
  EXPECT_EQ(errors.size(), cases.size());
  const File after = stored(kF1);
  EXPECT_EQ(after.tradeType, f1.tradeType);
  EXPECT_EQ(after.label, f1.label);
  EXPECT_EQ(after.pin, f1.pin);
  EXPECT_EQ(stored(kF2).pin, f2.pin);

  // An id that is no server id sends nothing.
  clearRequests();
  EXPECT_FALSE(await(repo().fileHashtag({"h1"}, "../f1", {})));
  EXPECT_FALSE(await(repo().copyFile("../x")).has_value());
  EXPECT_TRUE(requests().empty());
}

TEST_F(FileRepositoryTest, DeletedAndCopiedFilesReachTheStore) {
  const auto copy = await(repo().copyFile(kF1));
  ASSERT_TRUE(copy.has_value());
  ASSERT_TRUE(copy->serverId.has_value());
  // The copy is a file of its own, with a new server id and a new automatic code, so storing it
  // must not touch the row of kF1.
  EXPECT_NE(*copy->serverId, kF1);
  EXPECT_EQ(storedWith(*copy->serverId), 1u);
  EXPECT_NE(copy->autoCode, stored(kF1).autoCode);

  EXPECT_TRUE(await(repo().deleteFiles({*copy->serverId}, true)));
  EXPECT_EQ(onlyBody(QStringLiteral("/v1/property/die")), Json({{"property_ids", {*copy->serverId}}, {"type", true}}));
  EXPECT_EQ(storedWith(*copy->serverId), 0u);
}

TEST_F(FileRepositoryTest, OfflineChangesAreRefusedOnce) {
  const File before = stored(kF1);
  // A server disconnect is not followed by a reconnection of the client's own.
  world.post(QStringLiteral("sockets/*/disconnect"));
  // The disconnect reaches the client through the event loop, so the test waits until the client
  // has noticed. Calling earlier could still find it online.
  ASSERT_TRUE(waitFor([this] { return !app->folvanBroadcast().joined(); }));
  clearRequests();
  EXPECT_FALSE(await(repo().labelFile(kF1, 2)));
  // The refusal is made on the client: no request goes out, yet the user gets exactly one error.
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_TRUE(requests(QStringLiteral("/v1/property/label")).empty());
  EXPECT_EQ(stored(kF1).label, before.label);
}

// The device that changes a file's hashtags gets both the answer and the live notice of the
// change, in either order; the file holds each hashtag once after both, as on the server.
TEST_F(FileRepositoryTest, HashtagsAreHeldOnceWhicheverOfTheAnswerAndTheNoticeComesFirst) {
  const std::string urgent = "5e000000000000000000a501";
  const std::string fresh = "5e000000000000000000a502";
  localdb::HashtagDbApi hashtags(db());
  // Both records are stored first, as the files' hashtagNames are expected to hold these titles.
  hashtags.saveHashtag({{"_id", urgent}, {"title", "فوری"}});
  hashtags.saveHashtag({{"_id", fresh}, {"title", "نوساز"}});
  int notices = 0;
  app->bus().registerHandler("property_notify", "hashtag-order-test", [&notices](const Json& payload) {
    if (payload.value("type", std::string()) == "hashtag") ++notices;
  });
  using Ids = std::vector<std::string>;
  // The separator follows every name, the last one too, so one hashtag gives its title plus S and
  // no hashtag gives an empty string.
  const std::string S = "#,#,#,#";
  const struct {
    const char* name;
    bool noticeFirst;
    Ids added, removed;
    // What the file holds after the case, in order. Each case starts from the previous result:
    // both, then only fresh once urgent goes, then fresh and urgent because a hashtag added again
    // joins at the end, then only urgent.
    Ids held;
    std::string names;
  } cases[] = {
      {"answer first, two added", false, {urgent, fresh}, {}, {urgent, fresh}, "فوری" + S + "نوساز" + S},
      {"notice first, one removed", true, {}, {urgent}, {fresh}, "نوساز" + S},
      {"notice first, added again", true, {urgent}, {}, {fresh, urgent}, "نوساز" + S + "فوری" + S},
      {"answer first, one removed", false, {}, {fresh}, {urgent}, "فوری" + S},
  };
  const QString path = QString::fromStdString("property/property_hashtag/" + kF1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = notices;
    if (c.noticeFirst) {
      fault({{"path", path.toStdString()}, {"holdAnswer", true}, {"times", 1}});
      // A QCoro task starts running when called, so the request is already on its way while the
      // wait below turns the event loop. The answer is collected only after the release.
      QCoro::Task<bool> answer = repo().fileHashtag(c.added, kF1, c.removed);
      ASSERT_TRUE(waitFor([&] { return notices > before; })) << "the notice comes while the answer is held";
      // The notice alone has brought the file to its final state; the answer, released next, then
      // meets a change already made and must not add or remove anything twice.
      EXPECT_EQ(stored(kF1).hashtags.value_or(Ids{}), c.held);
      world.post(QStringLiteral("faults/release"));
      // A task can be moved but not copied, hence the move into await().
      EXPECT_TRUE(await(std::move(answer)));
    } else {
      // Holding the sockets keeps the notice back while the HTTP answer goes through, which gives
      // the opposite order.
      world.post(QStringLiteral("sockets/*/hold"));
      EXPECT_TRUE(await(repo().fileHashtag(c.added, kF1, c.removed)));
      EXPECT_EQ(notices, before) << "the notice waits on the held socket";
      EXPECT_EQ(stored(kF1).hashtags.value_or(Ids{}), c.held);
      world.post(QStringLiteral("sockets/*/release"));
      ASSERT_TRUE(waitFor([&] { return notices > before; }));
    }
    // Exactly one notice per case, so the checks after it see the file once both the answer and
    // the notice have been handled.
    EXPECT_EQ(notices, before + 1);
    EXPECT_EQ(stored(kF1).hashtags.value_or(Ids{}), c.held);
    EXPECT_EQ(stored(kF1).hashtagNames.value_or(std::string()), c.names);
    EXPECT_EQ(requests(path).size(), 1u);
    clearRequests();
    // Clears the double's faults, so that a case which did not use its own cannot hold up the
    // next.
    world.del(QStringLiteral("faults"));
  }
}

TEST_F(FileRepositoryTest, ResettingAHashtagTakesItOffEveryFile) {
  localdb::HashtagDbApi hashtags(db());
  hashtags.saveHashtag({{"_id", "h1"}, {"title", "نوساز"}});
  hashtags.saveHashtag({{"_id", "h2"}, {"title", "فوری"}});
  auto box = db().obxStore().box<File>();
  for (auto [serverId, tags] : {std::pair{kF1, std::vector<std::string>{"h1", "h2"}}, std::pair{kF2, std::vector<std::string>{"h1"}}}) {
    File file = stored(serverId);
    // The files are written straight into the box, without a server call, so the test starts from
    // lists it knows in full.
    file.hashtags = tags;
    box.put(file);
  }
  // Without an id nothing is reset: both lists must come through unchanged.
  repo().resetHashtags();
  EXPECT_EQ(stored(kF1).hashtags, (std::vector<std::string>{"h1", "h2"}));
  EXPECT_EQ(stored(kF2).hashtags, (std::vector<std::string>{"h1"}));
  repo().resetHashtags("h1");
  EXPECT_EQ(stored(kF1).hashtags, (std::vector<std::string>{"h2"}));
  // An emptied list may be stored as empty or as absent; value_or accepts either.
  EXPECT_EQ(stored(kF2).hashtags.value_or(std::vector<std::string>{}), std::vector<std::string>{});
}

TEST_F(FileRepositoryTest, ResettingAHashtagWhoseRecordIsGoneTakesItOffEveryFile) {
  localdb::HashtagDbApi hashtags(db());
  hashtags.saveHashtag({{"_id", "h1"}, {"title", "نوساز"}});
  hashtags.saveHashtag({{"_id", "h2"}, {"title", "فوری"}});
  auto box = db().obxStore().box<File>();
  const std::string S = "#,#,#,#";
  for (auto [serverId, tags, names] :
       {std::tuple{kF1, std::vector<std::string>{"h1", "h2"}, "نوساز" + S + "فوری" + S},
        std::tuple{kF2, std::vector<std::string>{"h1"}, "نوساز" + S}}) {
    File file = stored(serverId);
    file.hashtags = tags;
    // The joined names are set beside the ids because both have to lose the hashtag together.
    file.hashtagNames = names;
    box.put(file);
  }
  // The record goes first, as a live removal handled before the page's own reset leaves it.
  ASSERT_TRUE(db().getDao<localdb::HashtagDao>().removeByServerId("h1"));
  // The title of h1 can no longer be read from its record, yet its part of the joined names has to
  // go: kF1 keeps just the title of h2 with its separator, and kF2 ends with no names.
  repo().resetHashtags("h1");
  EXPECT_EQ(stored(kF1).hashtags, (std::vector<std::string>{"h2"}));
  EXPECT_EQ(stored(kF1).hashtagNames, "فوری" + S);
  EXPECT_EQ(stored(kF2).hashtags.value_or(std::vector<std::string>{}), std::vector<std::string>{});
  EXPECT_EQ(stored(kF2).hashtagNames.value_or(""), "");
  // Only h1 was reset, so the record of h2 has to survive.
  EXPECT_TRUE(hashtags.findByServerId("h2").has_value());
}

TEST_F(FileRepositoryTest, ServerOnlyCalls) {
  // This call takes the file's code, not its server id; 1001 is the code of kF1.
  EXPECT_TRUE(await(repo().seenFile(1001)));
  EXPECT_EQ(onlyBody(QStringLiteral("/v1/property/seen/")), Json({{"property_code", 1001}}));
  clearRequests();

  EXPECT_TRUE(await(repo().sendFiles({kF1}, {kAgentAll})));
  EXPECT_EQ(onlyBody(QStringLiteral("/v1/property/send/")), Json({{"property_ids", {kF1}}, {"receivers", {kAgentAll}}}));

  clearRequests();
  // Empty texts, a missing location and an empty media list are left out of the body, which makes
  // it an empty object rather than one full of empty values.
  EXPECT_TRUE(await(repo().setPublicInfo(kF1, "", "", std::nullopt, {})));
  EXPECT_EQ(onlyBody(QString::fromStdString("/v1/property/public_info/" + kF1)), Json::object());
  EXPECT_TRUE(await(repo().setPublicInfo(kF1, "نورگیر", "", api::Location{35.7, 51.4}, {"https://x/1.jpg"})));
  // Reads the information back from the server, which shows that the values arrived there and
  // survive the conversion both ways.
  const auto info = await(repo().getPublicInfo(kF1));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->publicDescription, "نورگیر");
  EXPECT_EQ(info->publicMedia, (std::vector<std::string>{"https://x/1.jpg"}));

  // A copy has a history of one entry; none when the request failed or the answer held no list.
  const auto copy = await(repo().copyFile(kF1));
  ASSERT_TRUE(copy && copy->serverId);
  const std::string copied = *copy->serverId;
  EXPECT_EQ(await(repo().getFileLogs(copied)).size(), 1u);
  // A failed request gives the same empty list as an answer without one, so a caller cannot tell
  // the two apart by the result.
  fault({{"path", "property/logs/" + copied}, {"status", 500}, {"times", 1}});
  EXPECT_TRUE(await(repo().getFileLogs(copied)).empty());
  answerOnce("GET", "property/logs/" + copied, nullptr);
  EXPECT_TRUE(await(repo().getFileLogs(copied)).empty());
  fault({{"path", "property/public_info/" + kF1}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(repo().getPublicInfo(kF1)).has_value());
}

// Points the deployment's relay at the double for the length of one test. The deployment is static
// state shared by the whole process, so it is saved before the change and put back afterwards;
// otherwise later tests would keep this relay.
class TelegramThroughTheRepository : public FileRepositoryTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FileRepositoryTest::SetUp());
    saved = platform::Deployment::current();
    // Starts from a copy so that the relay is the only setting that differs.
    platform::Deployment withRelay = saved;
    withRelay.relay = world.relay();
    platform::Deployment::setCurrent(withRelay);
  }
  void TearDown() override {
    // Put back before the base class takes down the rest of the test bed.
    platform::Deployment::setCurrent(saved);
    FileRepositoryTest::TearDown();
  }
  platform::Deployment saved;
};

TEST_F(TelegramThroughTheRepository, PostsTheFormWithoutTokens) {
  const QString path = world.relay().path() + QStringLiteral("channel_api.php");
  EXPECT_TRUE(await(repo().sendToTelegram("@agency", {"https://x/p1.jpg", "https://x/p2.jpg"}, "متن فایل")));
  const auto log = requests(path);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.front().at("body"),
            Json({{"channel", "@agency"}, {"text", "متن فایل"}, {"pics", {"https://x/p1.jpg", "https://x/p2.jpg"}}}));
  // The relay is not the application's API, so the signed-in user's bearer token must not travel
  // with the form.
  EXPECT_FALSE(log.front().at("headers").contains("authorization"));

  fault({{"path", path.toStdString()}, {"status", 500}, {"body", "error"}, {"times", 1}});
  EXPECT_FALSE(await(repo().sendToTelegram("@agency", {}, "متن")));
}

}  // namespace

namespace {

TEST_F(FileRepositoryTest, MapBoxMatchesAndTheUsersOwnFiles) {
  // kF1 lies at 35.71, 51.41 and kF2 at 35.72, 51.42.
  const auto inBox = repo().getFilesByCoordinate({}, std::nullopt, std::nullopt, 35.715, 51.415, 35.705, 51.405);
  // The box runs from 35.705 to 35.715 and from 51.405 to 51.415, its upper corner given first.
  // kF1 lies inside on both axes, while kF2 at 35.72 and 51.42 lies beyond both upper edges.
  ASSERT_EQ(inBox.size(), 1u);
  EXPECT_EQ(inBox.front().serverId, kF1);

  const auto mine = repo().getMyFiles(50);
  ASSERT_FALSE(mine.empty());
  for (const FileModel& model : mine) EXPECT_EQ(model.file()->propertyType, 50);
  EXPECT_TRUE(std::any_of(mine.begin(), mine.end(), [](const FileModel& m) { return m.file()->serverId == kF1; }));
  // The count takes no property type, so it may exceed the number of files listed for type 50 but
  // never fall below it.
  EXPECT_GE(repo().getMyFilesCount(), static_cast<std::int64_t>(mine.size()));

  // A copy that can be changed, because getMatchCount also writes its result into the file it is
  // given, as the check on matchCount shows.
  File f1 = stored(kF1);
  const std::int64_t matches = repo().getMatchCount(f1);
  EXPECT_GE(matches, 0);
  EXPECT_EQ(f1.matchCount, matches);
  EXPECT_TRUE(requests().empty());
}

}  // namespace
