// The file editor's state holder over a signed-in small world of the server double whose first
// download is stored, with a small form of our own: the cards a page shows as trade and property
// are chosen, inputs with the price conversion of sales, the customer look-up, districts,
// hashtags and media, then saving on the server, as a draft and the Telegram post.

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>

#include "app/common/util/statics.h"
#include "app/common/util/decimal_formatter.h"
#include "app/file/create/file_bloc.h"
#include "app/navigation/window_manager_taskbar.h"
#include "local_database/dao/base_dao.h"
#include "local_database/dao/file_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/file.h"
#include "local_database/entities/personal_info.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "platform/deployment.h"
#include "repository/account_repository.h"
#include "repository/contact_repository.h"
#include "repository/file_repository.h"
#include "repository/form_repository.h"

#include <gtest/gtest.h>

namespace {

using app::FileBloc;
using app::FileOpenModel;
using app::FilePageType;
using app::FileState;
using app::FileStatus;
using localdb::FormInput;
using localdb::FormToggle;
using repotest::Json;

// The small fixture's files and their owner contacts: 2001 owns 1001 and 1003, 2002 owns 1002
// and 1004 (a rent file), 2003 only the request 1005.
const std::string kF1 = "5e0000000000000000001001";
// The one file of the set that is a rent and is later archived; its owner is 2002.
const std::string kF4 = "5e0000000000000000001004";
const std::string kF5 = "5e0000000000000000001005";
const std::string kOwnerOfTwo = "5e0000000000000000002001";
const std::string kOwnerOfOne = "5e0000000000000000002003";
const std::string kMobileOfTwo = "09351110001";
// A hashtag stored locally after the first download, so an editor can show it as chosen.
const std::string kHashtagKnown = "5e000000000000000000a501";
// An id that no stored hashtag has. Tests put it on a file to see that loading skips it among the
// chosen hashtags and that a draft still keeps it in the file's own list.
const std::string kUnknownId = "5e000000000000000000a5ff";

// Head cards A (offers) and R (requests) with the trade options and the customer's inputs; a
// card per trade with the property options (B, E, S); the cards of a pair (C and D for an
// apartment for sale, F and G for rents). A titled card shows only with options or a stepper.
const char* const kForm = R"([
  {"trade_type": -1, "property_type": -1, "title": "A", "single_select": 1,
   "inputs": [
     {"id": 1, "key": "name_family", "parent_key": "customer", "title": "نام", "request_title": "نام", "input_type": 1, "max_length": 50, "filter": 0},
     {"id": 2, "key": "mobile_1", "parent_key": "customer", "title": "همراه", "request_title": "همراه", "input_type": 2, "max_length": 11, "filter": 0}],
   "toggles": [{"key": 1, "parent_key": "trade", "title": "فروش", "request_title": "خرید"},
               {"key": 2, "parent_key": "trade", "title": "اجاره", "request_title": "رهن"},
               {"key": 4, "parent_key": "trade", "title": "پیش فروش", "request_title": "پیش خرید"}]},
  {"trade_type": -2, "property_type": -2, "title": "R", "single_select": 1, "inputs": [],
   "toggles": [{"key": 5, "parent_key": "trade", "title": "خرید", "request_title": "خرید"}]},
  {"trade_type": 1, "property_type": -1, "title": "B", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"},
               {"key": 51, "parent_key": "property", "title": "زمین", "request_title": "زمین"}]},
  {"trade_type": 2, "property_type": -1, "title": "E", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"},
               {"key": 51, "parent_key": "property", "title": "زمین", "request_title": "زمین"}]},
  {"trade_type": 5, "property_type": -2, "title": "S", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"}]},
  {"trade_type": 1, "property_type": 50, "title": "C", "single_select": 0, "toggles": [],
   "stepper": {"id": 7, "key": "room", "parent_key": "info", "title": "اتاق", "request_title": "اتاق", "input_type": 2, "max_length": 2, "filter": 1},
   "inputs": [
     {"id": 3, "key": "home", "parent_key": "meter", "title": "زیربنا", "request_title": "زیربنا", "input_type": 3, "max_length": 6, "filter": 1},
     {"id": 4, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ", "input_type": 3, "max_length": 6, "filter": 1},
     {"id": 5, "key": "price_1", "parent_key": "price", "title": "متری", "request_title": "متری", "input_type": 2, "max_length": 15, "currency": 1, "filter": 1},
     {"id": 6, "key": "price_2", "parent_key": "price", "title": "کل", "request_title": "کل", "input_type": 2, "max_length": 15, "currency": 1, "filter": 1}]},
  {"trade_type": 1, "property_type": 50, "title": "D", "single_select": 0, "inputs": [],
   "toggles": [{"key": 101, "parent_key": "feature", "title": "آسانسور", "request_title": "آسانسور"}]},
  {"trade_type": 2, "property_type": 51, "title": "F", "single_select": 0, "inputs": [],
   "toggles": [{"key": 102, "parent_key": "feature", "title": "سند", "request_title": "سند"}]},
  {"trade_type": 2, "property_type": 50, "title": "G", "single_select": 0, "inputs": [],
   "toggles": [{"key": 103, "parent_key": "feature", "title": "پارکینگ", "request_title": "پارکینگ"}]}
])";

// Gives the titles of the cards now shown, in page order, so one comparison covers which cards are
// there and how they are arranged. A card without a title yields "?" and still takes its place in
// the result.
std::vector<std::string> titles(const FileState& state) {
  std::vector<std::string> out;
  for (const auto& card : state.cards) out.push_back(card.title.value_or("?"));
  return out;
}

// Builds the least an input needs to be typed into or read: its group and key. Price inputs also
// get the currency mark that `price_1` and `price_2` carry in `kForm`; the id, type and length
// stay at their defaults.
FormInput input(const std::string& group, const std::string& key) {
  FormInput in;
  in.parentKey = group;
  in.key = key;
  if (group == "price") in.currency = true;
  return in;
}

// Builds an option from its group and key alone. The file stores a checked option as the two
// joined by a dot, so group "feature" with key 101 becomes "feature.101".
FormToggle toggle(const std::string& group, std::int64_t key) {
  FormToggle t;
  t.parentKey = group;
  t.key = key;
  return t;
}

// Gives each test a signed-in app whose store holds the downloaded files and `kForm`, and owns the
// editors the test opens. Events are added to a `FileBloc` directly and the state is read straight
// afterwards; waiting is needed only for loading, saving and what the server sends.
class FileBlocTest : public mainshelves::SignedInScreen {
 protected:
  // The order matters: signing in comes first, then the download that fills the store, then
  // `kForm`, so that the small form is the one stored last. The request log is emptied at the end,
  // otherwise the sign-in and download calls would be counted with a test's own.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    ASSERT_TRUE(repotest::await(app->initialRepository().runFirstDownload()).succeeded());
    ASSERT_TRUE(repository::FormRepository(db()).initDb(kForm));
    clearRequests();
  }
  // The holders may be deleted a little after `blocs` lets go of them, so weak pointers are taken
  // before the clear and each is waited on until it is null. The base tears the app down only
  // then, because the holders were made over it.
  void TearDown() override {
    std::vector<QPointer<FileBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    // The slot is global and may hold a lambda that refers to locals of the finished test, so it
    // is emptied before the next one runs.
    app::pageResultCallback() = nullptr;
    SignedInScreen::TearDown();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  repository::FileRepository files() const { return app->fileRepository(); }

  // A page's holder, loaded; on edit pages once its trade and property are chosen.
  FileBloc& open(const FileOpenModel& model) {
    // The fixture keeps ownership and returns a reference to the object the pointer owns, not to
    // the vector's element. Opening further pages may move the pointers about, but references
    // returned earlier stay valid until TearDown.
    blocs.push_back(app::makeBloc<FileBloc>(*app));
    FileBloc& bloc = *blocs.back();
    bloc.add(app::FileInitialEvent{model.toJson()});
    // A new page is ready as soon as it leaves `open`; its property stays at -1 or -2 until
    // something is chosen. An edit page chooses its trade and property after that, so it counts as
    // ready only at 0 or more, 0 being what a file without a choice ends with.
    EXPECT_TRUE(repotest::waitFor([&] {
      const FileState& s = bloc.state();
      return s.status != FileStatus::open && (!app::isEditPage(model.pageType) || s.propertyType >= 0);
    }));
    return bloc;
  }
  FileBloc& openNew(bool request = false) { return open(FileOpenModel::newFile(request)); }
  // Takes the local id, not the server's. A stored request has to be opened with `requestEdit`,
  // since the page type is not worked out from the file here.
  FileBloc& openEdit(std::int64_t localId, FilePageType type = FilePageType::fileEdit) {
    return open(FileOpenModel{type, localId});
  }

  // An unknown server id marks the test as failed and gives 0, and the test goes on with that 0.
  std::int64_t localIdOf(const std::string& serverId) const {
    const auto model = files().findByServerId(serverId);
    EXPECT_TRUE(model) << serverId;
    return model ? model->file()->id : 0;
  }
  std::optional<localdb::Contact> contact(const std::string& serverId) const {
    return app->contactRepository().findByServerId(serverId);
  }

  // Stands for one edit of a field, carrying the whole new text and not a single key press. The
  // holder handles it at once, so the next line may already read the result.
  static void type(FileBloc& bloc, const std::string& group, const std::string& key, const std::string& value) {
    bloc.add(app::FileInputChangedEvent{value, input(group, key)});
  }
  static std::string value(const FileBloc& bloc, const std::string& group, const std::string& key) {
    return bloc.inputValue(input(group, key));
  }
  // The trade has to come first: choosing a trade puts the property back to none and drops the
  // cards that belonged to it.
  static void choose(FileBloc& bloc, std::int64_t trade, std::int64_t property) {
    bloc.add(app::FileTradeSelectedEvent{trade});
    bloc.add(app::FilePropertySelectedEvent{property});
  }
  // A customer that passes the checks of a save.
  static void fillCustomer(FileBloc& bloc) {
    // A save asks for both a name and a complete mobile number, and this number has the full 11
    // digits. Drafts need neither.
    type(bloc, "customer", "name_family", "خریدار تازه");
    type(bloc, "customer", "mobile_1", "09127778899");
  }
  // Submits and waits until the holder has reached `status` and is no longer loading. A file
  // created on the server ends at `inserted`, while a change to a file the server already has ends
  // at `close`, so edits pass that one in.
  bool submitted(FileBloc& bloc, FileStatus status = FileStatus::inserted) {
    bloc.add(app::FileSubmitEvent{});
    return repotest::waitFor([&] { return bloc.state().status == status && !bloc.state().loading; });
  }
  // The bodies of the requests of one method and path.
  std::vector<Json> bodies(const std::string& method, const std::string& path) const {
    // Results are in the order of the request log and reach back to the last `clearRequests()`. A
    // second save in the same test is therefore found at index 1, with the first one still
    // counted.
    std::vector<Json> out;
    for (const Json& entry : requests(QString::fromStdString(path)))
      if (entry.at("method") == method) out.push_back(entry.at("body"));
    return out;
  }

  // Works on copies of the user and the user's details, starting from empty details when there are
  // none. The details are saved before the user points to them, and `setCurrentUser()` comes last
  // so that the app takes up the stored change.
  void setTelegram(const std::string& id) {
    localdb::User user = *app->accountRepository().getCurrentUser();
    localdb::PersonalInfo info = user.info.target() ? *user.info.target() : localdb::PersonalInfo{};
    info.telegram = id;
    localdb::BaseDao(db()).save(info);
    user.info.setTarget(info);
    db().getDao<localdb::UserDao>().save(user);
    db().setCurrentUser();
  }
  // Saves the stored file with that server id after `change`.
  std::int64_t changeStored(const std::string& serverId, const std::function<void(localdb::File&)>& change) {
    // Looks the file up by its server id, changes it in place and writes it to the local store
    // only; the server hears nothing of it. Returns the local id to open the page with, or 0
    // beside a failed expectation when no such file is stored.
    auto model = files().findByServerId(serverId);
    EXPECT_TRUE(model);
    if (!model) return 0;
    change(*model->file());
    db().getDao<localdb::FileDao>().save(*model->file());
    return model->file()->id;
  }

  // Keeps the opened editors alive for the whole test; TearDown lets go of them before the app
  // goes.
  std::vector<app::BlocPtr<FileBloc>> blocs;
};

// The same set-up signed in as a member without rights, for what the editor must hold back from
// such a user.
class FileBlocAgentTest : public FileBlocTest {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

// The same set-up signed in as an agent who has the rights but is not the manager: new files get
// this agent, and the city comes from the manager.
class FileBlocAgentAllRightsTest : public FileBlocTest {
 protected:
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

// --- cards ---

TEST_F(FileBlocTest, NewPagesShowTheHeadCardAndTradeAndPropertyChoicesReplaceTheCardsAfterIt) {
  // Cards are found by their pair of trade and property. The offer page starts at (-1, -1), which
  // is card A; a trade adds the card of (trade, -1) and a property adds the cards of (trade,
  // property).
  FileBloc& offer = openNew();
  EXPECT_EQ(offer.state().status, FileStatus::normal);
  EXPECT_EQ(offer.state().pageType, FilePageType::fileCreate);
  EXPECT_EQ(offer.state().tradeType, -1);
  EXPECT_EQ(offer.state().propertyType, -1);
  EXPECT_EQ(titles(offer.state()), std::vector<std::string>{"A"});
  ASSERT_TRUE(offer.state().user);
  ASSERT_TRUE(offer.state().fileModel);
  EXPECT_EQ(offer.state().districts.size(), 3u);
  EXPECT_EQ(offer.state().hashtags.size(), 2u);
  EXPECT_TRUE(offer.state().mapController);
  ASSERT_TRUE(offer.state().descriptionController);

  // Trade 1 brings B, the card of (1, -1), and property 50 then brings C and D, both of (1, 50).
  // The cards stand in the order in which the form lists them.
  choose(offer, 1, 50);
  EXPECT_EQ(titles(offer.state()), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(offer.state().status, FileStatus::select);
  EXPECT_TRUE(offer.isToggleChecked(toggle("trade", 1)));
  EXPECT_TRUE(offer.isToggleChecked(toggle("property", 50)));
  EXPECT_FALSE(offer.isToggleChecked(toggle("property", 51)));

  // The new trade removes all that followed the head card: B, C and D go, E of (2, -1) comes, and
  // the property falls back to -1 although 50 was chosen before.
  offer.add(app::FileTradeSelectedEvent{2});
  EXPECT_EQ(titles(offer.state()), (std::vector<std::string>{"A", "E"}));
  EXPECT_EQ(offer.state().tradeType, 2);
  EXPECT_EQ(offer.state().propertyType, -1);
  offer.add(app::FilePropertySelectedEvent{51});
  EXPECT_EQ(titles(offer.state()), (std::vector<std::string>{"A", "E", "F"}));

  // The chosen trade's chip again: the property goes back to none and its cards with it.
  offer.add(app::FileToggleChangeEvent{true, toggle("trade", 2)});
  // Toggles of the groups "trade" and "property" act as choices, just as the two selection events
  // do. F was the card of (2, 51) and goes because the property is none again.
  EXPECT_EQ(titles(offer.state()), (std::vector<std::string>{"A", "E"}));
  EXPECT_EQ(offer.state().propertyType, -1);
  offer.add(app::FileToggleChangeEvent{true, toggle("property", 50)});
  EXPECT_EQ(titles(offer.state()), (std::vector<std::string>{"A", "E", "G"}));

  // Other options go into the file and emit nothing.
  QSignalSpy emitted(&offer, &app::BlocBase::stateChanged);
  offer.add(app::FileToggleChangeEvent{true, toggle("feature", 101)});
  EXPECT_TRUE(offer.isToggleChecked(toggle("feature", 101)));
  // The checked option lives in the file itself as "group.key"; trade and property do not appear
  // in this list, they have fields of their own in the state.
  EXPECT_EQ(offer.state().fileModel->file()->toggles, std::vector<std::string>{"feature.101"});
  offer.add(app::FileToggleChangeEvent{false, toggle("feature", 101)});
  EXPECT_FALSE(offer.isToggleChecked(toggle("feature", 101)));
  EXPECT_EQ(emitted.count(), 0);

  // Requests use -2 where offers use -1, for the head card as well as for the property not yet
  // chosen. Trade 5 therefore brings S, the card of (5, -2), and the property stays at -2 and not
  // at -1.
  FileBloc& request = openNew(true);
  EXPECT_EQ(request.state().tradeType, -2);
  EXPECT_EQ(request.state().propertyType, -2);
  EXPECT_EQ(titles(request.state()), std::vector<std::string>{"R"});
  request.add(app::FileTradeSelectedEvent{5});
  EXPECT_EQ(titles(request.state()), (std::vector<std::string>{"R", "S"}));
  EXPECT_EQ(request.state().propertyType, -2);
}

TEST_F(FileBlocTest, AnArgumentThatDoesNotReadLeavesThePageUnloaded) {
  // Three arguments that give no page to open: JSON that breaks off, JSON with a file id but no
  // page type, and no text at all. `open()` can't be used here, as it waits for a load that never
  // comes.
  for (const QString& query : {QStringLiteral("{"), QStringLiteral(R"({"file_id":3})"), QString()}) {
    blocs.push_back(app::makeBloc<FileBloc>(*app));
    FileBloc& bloc = *blocs.back();
    QSignalSpy emitted(&bloc, &app::BlocBase::stateChanged);
    bloc.add(app::FileInitialEvent{query});
    // `wait` returns true as soon as a signal arrives, so the expected false takes the full 300 ms
    // for each of the three arguments.
    EXPECT_FALSE(emitted.wait(300)) << query.toStdString();
    EXPECT_EQ(bloc.state().status, FileStatus::open);
  }
  // An id of no file loads a new file on the edit page, whose trade choice then carries 0.
  FileBloc& missing = openEdit(999999);
  EXPECT_EQ(missing.state().pageType, FilePageType::fileEdit);
  EXPECT_EQ(missing.state().tradeType, 0);
  EXPECT_EQ(missing.state().propertyType, 0);
  EXPECT_EQ(missing.state().fileModel->file()->id, 0);
}

TEST_F(FileBlocTest, EditingAnArchivedRentFileChoosesItsPlainTradeThenItsPropertyAndKeepsItsPieces) {
  // The server holds the pieces (a save goes out over its record); the store knows one more
  // hashtag, of no local record.
  const QByteArray token = QByteArray::fromStdString(db().currentUser()->accessToken.value_or(""));
  // Writes straight to the server, past the editor, so that the server's record holds the links,
  // the hashtag and the district before the page opens. Trade 10 is the archived form of the rent
  // trade 2.
  const auto put = world.call("PUT", QString::fromStdString("v1/property/edit/" + kF4),
                              R"({"trade_ref": 10, "type": 51, "info": {"desc": "رهن کامل"},
                                  "media_links": ["https://x/a.jpg", "https://x/v.mp4", "https://x/b.pdf"],
                                  "hashtag": [{"id": "5e000000000000000000a501"}], "district": [{"id": "5e000000000000000000a402"}]})",
                              token);
  ASSERT_EQ(put.status, 200) << put.body.toStdString();
  // The change comes back to the local store on its own some time after the answer. The local edit
  // below has to wait for it, because the arriving record could otherwise replace the hashtags set
  // there.
  ASSERT_TRUE(repotest::waitFor([&] {
    const auto f = files().findByServerId(kF4);
    return f && f->file()->tradeType == 10;
  }));
  // The unknown id is put first on purpose of the check: a load that gave up at the first id it
  // can't find would also lose the known one behind it.
  const std::int64_t id = changeStored(kF4, [](localdb::File& file) {
    file.hashtags = std::vector<std::string>{kUnknownId, kHashtagKnown};
  });
  FileBloc& bloc = openEdit(id);
  const FileState& s = bloc.state();
  // The stored trade is 10, but the form has no cards for 10. The page turns it into the plain
  // trade 2, and with property 51 that gives E of (2, -1) and F of (2, 51).
  EXPECT_EQ(s.tradeType, 2);
  EXPECT_EQ(s.propertyType, 51);
  EXPECT_EQ(titles(s), (std::vector<std::string>{"A", "E", "F"}));
  // The stored links carry no kind, so it is read from the ending of each: jpg is an image, mp4 a
  // video and pdf a document. They count as uploaded already, with state 1 and an address.
  ASSERT_EQ(s.media->size(), 3u);
  EXPECT_EQ((*s.media)[0]->type, app::MediaType::image);
  EXPECT_EQ((*s.media)[1]->type, app::MediaType::video);
  EXPECT_EQ((*s.media)[2]->type, app::MediaType::document);
  for (const auto& item : *s.media) {
    EXPECT_EQ(item->uploadState, 1);
    EXPECT_TRUE(item->url);
  }
  // An id of no local hashtag does not stop the load.
  ASSERT_EQ(s.selectedHashtags.size(), 1u);
  EXPECT_EQ(s.selectedHashtags.front().serverId, kHashtagKnown);
  EXPECT_EQ(value(bloc, "district", "district_id"), "جردن");
  EXPECT_EQ(s.descriptionController->text, QStringLiteral("رهن کامل"));

  // Saved with the archive box off, it stays archived; the pieces go out as the server holds them.
  clearRequests();
  // A picked local file has a path but no address yet, and only media with an address can go into
  // `media_links`.
  bloc.add(app::FileMediaSelectedEvent{{QStringLiteral("/tmp/waiting.jpg")}});
  ASSERT_TRUE(submitted(bloc, FileStatus::close));
  const auto sent = bodies("PUT", "property/edit/" + kF4);
  ASSERT_EQ(sent.size(), 1u);
  // The state holds trade 2 and the archive box is off, yet 10 goes out: sending 2 here would take
  // the file out of the archive through an unrelated edit.
  EXPECT_EQ(sent[0].at("trade_ref"), 10);
  EXPECT_EQ(sent[0].at("type"), 51);
  // With the SMS box off the key is absent from the body; it is not sent as false.
  EXPECT_FALSE(sent[0].contains("send_sms"));
  EXPECT_EQ(sent[0].at("media_links"), Json({"https://x/a.jpg", "https://x/v.mp4", "https://x/b.pdf"}))
      << "the picture still waiting for its upload is left out";
  // The id known to no one but the local store is not sent; the single hashtag is the one the
  // server's record holds.
  EXPECT_EQ(sent[0].at("hashtag").size(), 1u) << sent[0].dump();
  EXPECT_EQ(sent[0].at("hashtag")[0].value("id", std::string()), kHashtagKnown);
  EXPECT_TRUE(bodies("POST", "property").empty());
  EXPECT_EQ(bloc.state().pageType, FilePageType::fileEdit);
}

// --- inputs ---

TEST_F(FileBlocTest, SalesConvertBetweenThePerMetreAndTheTotalPrice) {
  struct Typed {
    const char* group;
    const char* key;
    const char* value;
  };
  // One row is a fresh page, its trade and property, the inputs typed in that order, and what both
  // prices must read afterwards. The order of typing is part of the case, since the last input
  // decides which way the conversion goes.
  struct Case {
    const char* what;
    std::int64_t trade, property;
    std::vector<Typed> typed;
    const char* perMetre;
    const char* total;
    // Whether a price was worked out. It shows in the status: choosing the property leaves
    // `select`, and a conversion moves it on to `normal`.
    bool converts;
  };
  // Total is metres times the per-metre price, rounded to a whole number: 85.5 × 3 = 256.5 gives
  // 257. The other way round, 100 / 3 gives 33 and 1000 / 8 gives 125. Land (51) takes the metres
  // from `area`, 10 × 5 = 50, and the others shown take them from `home`, 20 × 5 = 100. Trade 4
  // and property 54 have no cards in `kForm`; the conversion doesn't need any.
  const std::vector<Case> cases = {
      {"per metre into total, halves away from zero", 1, 50, {{"meter", "home", "85.5"}, {"price", "price_1", "3"}}, "3", "257", true},
      {"total into per metre", 1, 50, {{"meter", "home", "3"}, {"price", "price_2", "100"}}, "33", "100", true},
      {"rent stores only what is typed", 2, 50, {{"meter", "home", "85.5"}, {"price", "price_1", "3"}}, "3", "", false},
      {"land reads the area", 1, 51, {{"meter", "area", "10"}, {"meter", "home", "20"}, {"price", "price_1", "5"}}, "5", "50", true},
      {"a house reads the built area", 1, 54, {{"meter", "area", "10"}, {"meter", "home", "20"}, {"price", "price_1", "5"}}, "5", "100", true},
      {"metres typed last follow the per-metre price", 4, 50, {{"price", "price_1", "3"}, {"meter", "home", "85.5"}}, "3", "257", true},
      {"metres typed last without a per-metre price", 1, 50, {{"price", "price_2", "1000"}, {"meter", "home", "8"}}, "125", "1000", true},
      {"no metres, no conversion", 1, 50, {{"price", "price_1", "7"}, {"meter", "home", "0"}}, "7", "", false},
      {"the other metres change nothing", 1, 50, {{"price", "price_1", "7"}, {"meter", "area", "10"}}, "7", "", false},
      {"typed digits and separators", 1, 50, {{"meter", "home", "۲"}, {"price", "price_1", "۱,۰۰۰"}}, "1000", "2000", true},
  };
  for (const Case& c : cases) {
    // A fresh page for each row, because metres or prices left from the row before would take part
    // in the next conversion.
    FileBloc& bloc = openNew();
    choose(bloc, c.trade, c.property);
    for (const Typed& t : c.typed) type(bloc, t.group, t.key, t.value);
    EXPECT_EQ(value(bloc, "price", "price_1"), c.perMetre) << c.what;
    EXPECT_EQ(value(bloc, "price", "price_2"), c.total) << c.what;
    // A conversion redraws the form; typing alone does not.
    EXPECT_EQ(bloc.state().status, c.converts ? FileStatus::normal : FileStatus::select) << c.what;
  }
}

TEST_F(FileBlocTest, TheManagerTypingACustomersMobileLearnsOfTheCustomersFiles) {
  const auto owner = contact(kOwnerOfTwo);
  ASSERT_TRUE(owner);
  const auto single = contact(kOwnerOfOne);
  ASSERT_TRUE(single);
  struct Case {
    std::string mobile;
    bool has;
    std::int64_t id;
  };
  // All rows run on one page, so a row that finds nothing also shows that the customer found
  // before it is cleared again. The second number is the first in Persian digits. The fourth
  // customer has one file, which counts because the page edits a new file.
  const std::vector<Case> cases = {
      {kMobileOfTwo, true, owner->id},
      {"۰۹۳۵۱۱۱۰۰۰۱", true, owner->id},
      {"09129999999", false, 0},
      {"09351110003", true, single->id},
      {"", false, 0},
  };
  FileBloc& bloc = openNew();
  for (const Case& c : cases) {
    type(bloc, "customer", "mobile_1", c.mobile);
    EXPECT_EQ(bloc.state().hasCustomerFiles, c.has) << c.mobile;
    EXPECT_EQ(bloc.state().searchCustomerId, c.id) << c.mobile;
  }
  EXPECT_EQ(value(bloc, "customer", "mobile_1"), "") << "the last one typed";
  // The number is stored with Latin digits whatever digits were typed, and a beginning of a number
  // is kept as it is.
  type(bloc, "customer", "mobile_1", "۰۹۱۲");
  EXPECT_EQ(value(bloc, "customer", "mobile_1"), "0912");
}

TEST_F(FileBlocTest, EveryLookUpCountsTheCustomersFilesOtherThanTheEditedOne) {
  // Edit pages look the file's customer up once the property is chosen.
  FileBloc& ofTwo = openEdit(localIdOf(kF1));
  // The owner of 1001 also has 1003, so one other file is left when the edited one is not counted.
  EXPECT_TRUE(ofTwo.state().hasCustomerFiles);
  EXPECT_EQ(ofTwo.state().searchCustomerId, contact(kOwnerOfTwo)->id);
  EXPECT_EQ(value(ofTwo, "customer", "name_family"), "مالک اول");

  // Here the customer's one file is the page's own: 1 − 1 = 0, so there is nothing to point to and
  // the id stays 0. Typing the number again or picking the same customer must give the same
  // answer.
  FileBloc& onlyFile = openEdit(localIdOf(kF5), FilePageType::requestEdit);
  EXPECT_EQ(onlyFile.state().tradeType, 5);
  EXPECT_FALSE(onlyFile.state().hasCustomerFiles);
  EXPECT_EQ(onlyFile.state().searchCustomerId, 0);
  type(onlyFile, "customer", "mobile_1", "09351110003");
  EXPECT_FALSE(onlyFile.state().hasCustomerFiles);
  onlyFile.add(app::FileCustomerSelectedEvent{kOwnerOfOne});
  EXPECT_FALSE(onlyFile.state().hasCustomerFiles);

  // Picked from the suggestions on a new page: the customer becomes the file's.
  FileBloc& fresh = openNew();
  fresh.add(app::FileCustomerSelectedEvent{kOwnerOfOne});
  // The same customer as above, but now the page edits a new file, so 1005 is another file and
  // counts.
  EXPECT_TRUE(fresh.state().hasCustomerFiles);
  EXPECT_EQ(fresh.state().searchCustomerId, contact(kOwnerOfOne)->id);
  EXPECT_EQ(value(fresh, "customer", "name_family"), "خریدار");
  QSignalSpy emitted(&fresh, &app::BlocBase::stateChanged);
  // No contact is stored under this id. The event must leave both the state and the customer
  // picked before as they are.
  fresh.add(app::FileCustomerSelectedEvent{"5e00000000000000000020ff"});
  EXPECT_EQ(emitted.count(), 0) << "a contact that is not stored changes nothing";
  EXPECT_EQ(value(fresh, "customer", "name_family"), "خریدار");
}

// The customer is made to own two files, then looked up in the three ways there are: typing the
// number, picking the contact and opening one of the files. None may report files to this member.
TEST_F(FileBlocAgentTest, WithoutTheSensitiveInformationRightNoLookUpFindsFiles) {
  // A contact owning two files the agent can list, stored here.
  localdb::Contact owner;
  owner.fullName = "مالک";
  owner.mobile = "09350001122";
  owner.serverId = "5e00000000000000000020aa";
  localdb::BaseDao(db()).save(owner);
  std::int64_t edited = 0;
  // After the loop `edited` holds the local id of the second file, 1002. Its customer has 1001 as
  // well, so for a manager the edit page would have another file to report.
  for (const std::string& serverId : {kF1, std::string("5e0000000000000000001002")})
    edited = changeStored(serverId, [&](localdb::File& file) { file.customer.setTargetId(owner.id); });
  // Makes sure that there is something to find; without it the expectations below would also hold
  // for a customer who has no files.
  ASSERT_EQ(files().getFileCount({localdb::FilterModel("customer_id", localdb::FilterValueModel(std::to_string(owner.id)))}), 2);

  FileBloc& bloc = openNew();
  type(bloc, "customer", "mobile_1", *owner.mobile);
  EXPECT_FALSE(bloc.state().hasCustomerFiles);
  EXPECT_EQ(bloc.state().searchCustomerId, 0);
  // The contact itself may still be picked and fills in the name; what stays hidden is that it has
  // files.
  bloc.add(app::FileCustomerSelectedEvent{*owner.serverId});
  EXPECT_EQ(value(bloc, "customer", "name_family"), "مالک");
  EXPECT_FALSE(bloc.state().hasCustomerFiles);

  FileBloc& edit = openEdit(edited);
  EXPECT_FALSE(edit.state().hasCustomerFiles);
  EXPECT_EQ(edit.state().searchCustomerId, 0);
}

// --- districts, hashtags, media and the direct edits ---

TEST_F(FileBlocTest, DistrictAndHashtagChoices) {
  FileBloc& bloc = openNew();
  const std::vector<localdb::District> offered = bloc.state().districts;
  ASSERT_EQ(offered.size(), 3u);
  // Not saved anywhere: it stands for a district that the picker hands over before the editor's
  // own list has it.
  localdb::District made;
  made.serverId = "5e000000000000000000a4aa";
  made.title = "تازه";

  bloc.add(app::FileDistrictsSelectedEvent{std::vector<localdb::District>{made}});
  EXPECT_EQ(bloc.state().districts.size(), 4u) << "a district made in the picker joins the offered ones";
  EXPECT_EQ(bloc.state().districts.back().serverId, made.serverId);
  EXPECT_EQ(bloc.state().selectedDistricts, std::vector<localdb::District>{made});
  EXPECT_EQ(bloc.state().status, FileStatus::normal);
  EXPECT_EQ(value(bloc, "district", "district_id"), "تازه");

  // A selection replaces the one before it. The district made above is no longer chosen but stays
  // on offer, so the count remains 4.
  bloc.add(app::FileDistrictsSelectedEvent{std::vector<localdb::District>{offered[0], offered[1]}});
  EXPECT_EQ(bloc.state().districts.size(), 4u);
  EXPECT_EQ(bloc.state().selectedDistricts, (std::vector<localdb::District>{offered[0], offered[1]}));
  // The file's own id list is filled by hand, because a removal has to take the district out of
  // both the chosen list and the file. If an id stayed in the file, it could still go out with a
  // save.
  bloc.state().fileModel->file()->districts = std::vector<std::string>{*offered[0].serverId, *offered[1].serverId};
  bloc.add(app::FileDistrictRemovedEvent{offered[0]});
  EXPECT_EQ(bloc.state().selectedDistricts, std::vector<localdb::District>{offered[1]});
  EXPECT_EQ(bloc.state().fileModel->file()->districts, std::vector<std::string>{*offered[1].serverId});
  EXPECT_EQ(bloc.state().status, FileStatus::attrChanged);
  // No value at all means that nothing is chosen; it empties the selection and the text shown for
  // it, and the offered list is not touched by it.
  bloc.add(app::FileDistrictsSelectedEvent{std::nullopt});
  EXPECT_TRUE(bloc.state().selectedDistricts.empty());
  EXPECT_EQ(value(bloc, "district", "district_id"), "");

  // A copy, so that the later expectations don't depend on the state's list, which events may
  // replace.
  const std::vector<localdb::Hashtag> tags = bloc.state().hashtags;
  bloc.add(app::FileHashtagsSelectedEvent{tags});
  EXPECT_EQ(bloc.state().selectedHashtags, tags);
  EXPECT_EQ(bloc.state().status, FileStatus::attrChanged);
  bloc.add(app::FileHashtagRemovedEvent{tags[0]});
  EXPECT_EQ(bloc.state().selectedHashtags, std::vector<localdb::Hashtag>{tags[1]});
}

TEST_F(FileBlocTest, MediaArePutInGroupsAndWaitForTheirUpload) {
  FileBloc& bloc = openNew();
  // The picks arrive mixed and are sorted into images, videos, audio and documents. Documents
  // don't simply keep the picking order: the zip was picked before the pdf and ends up after it.
  // An ending of no known kind still makes a document.
  bloc.add(app::FileMediaSelectedEvent{{QStringLiteral("/home/u/c.docx"), QStringLiteral("/m/a.mp3"),
                                        QStringLiteral("/x/y.zip"), QStringLiteral("/p/p.jpg"),
                                        QStringLiteral("/v/v.mp4"), QStringLiteral("C:\\a\\b.pdf")}});
  const app::MediaList& media = *bloc.state().media;
  struct Expected {
    app::MediaType type;
    const char* path;
    std::optional<QString> name;
  };
  // Audio and documents get a name, the last part of the path, and a backslash separates parts as
  // well as a slash does: C:\a\b.pdf gives b.pdf. Images and videos get none.
  const std::vector<Expected> expected = {
      {app::MediaType::image, "/p/p.jpg", std::nullopt},
      {app::MediaType::video, "/v/v.mp4", std::nullopt},
      {app::MediaType::audio, "/m/a.mp3", QStringLiteral("a.mp3")},
      {app::MediaType::document, "/home/u/c.docx", QStringLiteral("c.docx")},
      {app::MediaType::document, "C:\\a\\b.pdf", QStringLiteral("b.pdf")},
      {app::MediaType::document, "/x/y.zip", QStringLiteral("y.zip")},
  };
  ASSERT_EQ(media.size(), expected.size());
  for (std::size_t i = 0; i < media.size(); ++i) {
    EXPECT_EQ(media[i]->type, expected[i].type) << i;
    EXPECT_EQ(media[i]->localUrl, QString::fromUtf8(expected[i].path)) << i;
    EXPECT_EQ(media[i]->name, expected[i].name) << i;
    EXPECT_FALSE(media[i]->url) << i;
  }
  // Picking files starts the loading state, since none of them has an address yet; it ends when a
  // `FileLoadingEvent` says so.
  EXPECT_TRUE(bloc.state().loading);
  EXPECT_EQ(bloc.state().status, FileStatus::normal);

  QSignalSpy emitted(&bloc, &app::BlocBase::stateChanged);
  bloc.add(app::FileLoadingEvent{true});
  EXPECT_EQ(emitted.count(), 0) << "the loading value it already has";
  bloc.add(app::FileLoadingEvent{false});
  EXPECT_EQ(emitted.count(), 1);
  EXPECT_FALSE(bloc.state().loading);
}

TEST_F(FileBlocTest, DirectEditsWriteIntoTheFile) {
  FileBloc& bloc = openNew();
  // Held from the start so that the end of the test can tell whether an edit changed this object
  // or put another in its place.
  const std::shared_ptr<localdb::File> file = bloc.state().fileModel->file();
  QSignalSpy emitted(&bloc, &app::BlocBase::stateChanged);

  bloc.add(app::FileLabelChangedEvent{4});
  EXPECT_EQ(file->label, 4);
  EXPECT_EQ(emitted.count(), 0) << "a label redraws nothing";

  // The four values are, in order, Telegram, archive, private and SMS. Private goes into the file;
  // the other three are kept in the state until the save.
  bloc.add(app::FileCheckboxChangedEvent{true, true, true, false});
  EXPECT_TRUE(file->isPrivate);
  EXPECT_TRUE(bloc.state().toTelegram);
  EXPECT_TRUE(bloc.state().toArchive);
  EXPECT_FALSE(bloc.state().sendSMS);

  std::optional<double> moved;
  // Choosing a place must also move the map that is on show, which the state can't tell; the
  // controller's signal is the evidence.
  QObject::connect(bloc.state().mapController.get(), &app::MapController::moved,
                   [&](const app::LatLng&, double zoom) { moved = zoom; });
  bloc.add(app::FileLocationSelectedEvent{35.7, 51.4});
  ASSERT_TRUE(file->location.target());
  // Id 0 means a record that is not stored yet, so the place is written with the file and not over
  // an existing one.
  EXPECT_EQ(file->location.target()->id, 0);
  EXPECT_EQ(file->location.target()->lat, 35.7);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, 14);

  bloc.add(app::FileDateSelectedEvent{1700000000000});
  EXPECT_EQ(file->date, 1700000000000);
  bloc.add(app::ContactGenderEvent{2});
  ASSERT_TRUE(file->customer.target()) << "a gender without a customer makes one";
  EXPECT_EQ(file->customer.target()->gender, 2);
  bloc.add(app::FileChangeCoverEvent{"https://x/cover.jpg"});
  EXPECT_EQ(file->cover, "https://x/cover.jpg");
  localdb::City city;
  city.title = "کرج";
  bloc.add(app::FileCitySelectedEvent{city});
  EXPECT_EQ(bloc.inputValue(input("info", "city")), "کرج");
  localdb::Visit visit;
  visit.days = 254;
  bloc.add(app::FileVisitSelectedEvent{visit});
  ASSERT_TRUE(file->visit.target());
  EXPECT_EQ(file->visit.target()->days, 254);
  bloc.add(app::FileRebuildEvent{});
  // Eight events have emitted once each: checkboxes, location, date, gender, cover, city, visit
  // and the plain rebuild. The label came first and emitted nothing.
  EXPECT_EQ(emitted.count(), 8);
  EXPECT_EQ(bloc.state().fileModel->file(), file) << "every edit went into the same file";
}

// --- saving ---

TEST_F(FileBlocTest, ASaveNeedsTheCustomersNameAndMobileAndSendsNothingWithout) {
  // The checks run in a fixed order, name before mobile and presence before form, and each refused
  // save shows one toast for the first check it fails. That is why the test mends one field at a
  // time.
  FileBloc& bloc = openNew();
  bool everLoading = false;
  // Watches each state that is emitted, since a loading state that came and went within a save
  // would not be seen by looking afterwards.
  bloc.subscribe(window.get(), [&](const FileState& s) { everLoading = everLoading || s.loading; });
  choose(bloc, 1, 50);
  bloc.add(app::FileSubmitEvent{});
  EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.message|") + FileBloc::kNameRequired));
  type(bloc, "customer", "name_family", "بی شماره");
  bloc.add(app::FileSubmitEvent{});
  EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.message|") + FileBloc::kMobileRequired));
  type(bloc, "customer", "mobile_1", "");
  bloc.add(app::FileSubmitEvent{});
  // The number 2 includes the toast from the save before. An emptied mobile field is treated like
  // one never filled in.
  EXPECT_EQ(shownToasts().count(QStringLiteral("ToastStatus.message|") + FileBloc::kMobileRequired), 2);
  // A beginning of a number is kept while typed, never sent.
  type(bloc, "customer", "mobile_1", "0912");
  bloc.add(app::FileSubmitEvent{});
  EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.message|") + app::TypedInput::kMobileForm));
  EXPECT_FALSE(everLoading);
  EXPECT_TRUE(requests(QStringLiteral("property")).empty());
}

// Whatever sends the holder a value, it keeps only what the field itself would have taken.
TEST_F(FileBlocTest, ValuesTheFieldsRefuseAreNotStored) {
  FileBloc& bloc = openNew();
  choose(bloc, 1, 50);
  // Valid values to begin with, so that a refusal shows as the earlier value still being there and
  // not as an empty field.
  type(bloc, "customer", "mobile_1", "0912");
  type(bloc, "price", "price_1", "5000");
  type(bloc, "meter", "area", "120");
  // The rows run on one page in this order, and the refused values of each field come before its
  // accepted one. 091234567890 is refused for its 12 digits and 12e3 for its letter. The accepted
  // ones are put in plain form: ۸۵٫۵ becomes 85.5, and +98 912 345 6789 becomes 09123456789.
  const struct {
    const char* group;
    const char* key;
    const char* sent;
    const char* kept;
  } rows[] = {
      {"customer", "mobile_1", "0912abc3456", "0912"},
      {"customer", "mobile_1", "javascript:alert(1)", "0912"},
      {"customer", "mobile_1", "091234567890", "0912"},
      {"price", "price_1", "-5", "5000"},
      {"price", "price_1", "12e3", "5000"},
      {"meter", "area", "-5", "120"},
      {"meter", "area", "1.2.3", "120"},
      {"meter", "area", "۸۵٫۵", "85.5"},
      {"customer", "mobile_1", "+98 912 345 6789", "09123456789"},
  };
  for (const auto& r : rows) {
    type(bloc, r.group, r.key, r.sent);
    EXPECT_EQ(value(bloc, r.group, r.key), r.kept) << r.sent;
  }
}

TEST_F(FileBlocTest, ANewFileIsCreatedOnTheServerAndTheFormIsReadyForTheNext) {
  // Has to come before the page opens, because a new file takes the user's city when it is made.
  ASSERT_NO_FATAL_FAILURE(giveCity());
  FileBloc& bloc = openNew();
  ASSERT_TRUE(bloc.state().fileModel->file()->city.target()) << "a new page is in the user's city";
  fillCustomer(bloc);
  choose(bloc, 2, 50);
  // The second and fourth values are the archive and SMS boxes. Together with trade 2 the archive
  // box makes the request carry trade 10.
  bloc.add(app::FileCheckboxChangedEvent{false, true, false, true});
  bloc.add(app::FileHashtagsSelectedEvent{bloc.state().hashtags});
  // The list is shared with the holder, so adding to it needs no event. This picture has an
  // address and no local path, as one whose upload is done.
  bloc.state().media->push_back(
      std::make_shared<app::MediaModel>(app::MediaType::image, std::nullopt, QStringLiteral("https://x/p.jpg")));
  // The description is taken from the text controller at the moment of saving; it has no input
  // event of its own here.
  bloc.state().descriptionController->text = QStringLiteral("نوساز");
  const std::shared_ptr<localdb::File> first = bloc.state().fileModel->file();
  const qint64 before = QDateTime::currentMSecsSinceEpoch();

  // Two quick presses send one request.
  bloc.add(app::FileSubmitEvent{});
  // This adds the second submit; the first is still under way then, and the holder ignores the new
  // one. Without that the server would have two files.
  ASSERT_TRUE(submitted(bloc));
  const auto sent = bodies("POST", "property");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at("trade_ref"), 10) << "archived at once";
  EXPECT_EQ(sent[0].at("type"), 50);
  EXPECT_EQ(sent[0].at("send_sms"), true);
  EXPECT_EQ(sent[0].at("media_links"), Json({"https://x/p.jpg"}));
  EXPECT_EQ(sent[0].at("info").at("desc"), "نوساز");
  EXPECT_EQ(sent[0].at("hashtag").size(), 2u);

  const FileState& s = bloc.state();
  // `insertedFileId` is the local id, while the code beside it is the one the stored file got from
  // the server's answer. The result sheet needs both.
  ASSERT_TRUE(s.insertedFileId);
  const auto saved = files().findByLocalId(*s.insertedFileId);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->file()->serverId);
  EXPECT_EQ(saved->file()->tradeType, 10);
  EXPECT_GT(saved->file()->autoCode, 0);
  EXPECT_EQ(s.insertedAutoCode, saved->file()->autoCode);
  EXPECT_EQ(s.tradeType, -1);
  EXPECT_EQ(s.propertyType, -1);
  EXPECT_EQ(titles(s), std::vector<std::string>{"A"});
  EXPECT_TRUE(s.media->empty());
  EXPECT_TRUE(s.selectedHashtags.empty());
  EXPECT_TRUE(s.selectedDistricts.empty());
  EXPECT_FALSE(s.toArchive);
  EXPECT_FALSE(s.sendSMS);
  EXPECT_FALSE(s.hasCustomerFiles);
  EXPECT_TRUE(s.descriptionController->text.isEmpty());
  EXPECT_EQ(s.hashtags.size(), 2u) << "the offered lists stay";
  // The next file starts as on a newly opened page.
  const localdb::File& next = *s.fileModel->file();
  // The form goes on with a new file object. Filling in the saved one again would change a file
  // that is already stored.
  EXPECT_NE(s.fileModel->file(), first);
  // The new date must be at or after the time noted before the save, so it was set for this file
  // and not copied from the last.
  EXPECT_GE(next.date, before);
  EXPECT_FALSE(next.agent.hasTarget()) << "the manager is no agent";
  ASSERT_TRUE(next.city.target());
  EXPECT_EQ(next.city.target()->id, first->city.target()->id);

  // The result sheet answered; then a sale without the SMS box.
  bloc.add(app::FileInsertedInteractedEvent{});
  // Answering the result sheet forgets the inserted file and brings the status back to `normal`;
  // the customer and choices for the next file follow only then.
  EXPECT_EQ(bloc.state().status, FileStatus::normal);
  EXPECT_FALSE(bloc.state().insertedFileId);
  EXPECT_FALSE(bloc.state().insertedAutoCode);
  fillCustomer(bloc);
  choose(bloc, 1, 50);
  ASSERT_TRUE(submitted(bloc));
  const auto second = bodies("POST", "property");
  // The log was not cleared, so the first save is still in it. Trade 1 goes out plain, which shows
  // that the archive box did not carry over.
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[1].at("trade_ref"), 1);
  EXPECT_FALSE(second[1].contains("send_sms"));

  FileBloc& request = openNew(true);
  fillCustomer(request);
  choose(request, 5, 50);
  ASSERT_TRUE(submitted(request));
  EXPECT_EQ(request.state().tradeType, -2);
  EXPECT_EQ(request.state().pageType, FilePageType::requestCreate);
}

TEST_F(FileBlocAgentAllRightsTest, AnAgentsNextFileIsTheAgents) {
  // The agent is checked twice: on the opened page and again after a save, because the reset
  // builds its new file on a path of its own.
  FileBloc& bloc = openNew();
  const localdb::User me = bloc.state().user->user;
  ASSERT_TRUE(bloc.state().fileModel->file()->agent.target());
  EXPECT_EQ(bloc.state().fileModel->file()->agent.target()->id, me.id);
  fillCustomer(bloc);
  choose(bloc, 1, 50);
  ASSERT_TRUE(submitted(bloc));
  ASSERT_TRUE(bloc.state().fileModel->file()->agent.target());
  EXPECT_EQ(bloc.state().fileModel->file()->agent.target()->id, me.id);
}

// A member's account names no city: her new files, a request too (whose form asks for none),
// are in the agency's city, its manager's, and are sent with it.
TEST_F(FileBlocAgentAllRightsTest, AMembersRequestIsSentInTheAgencysCity) {
  ASSERT_TRUE(repotest::await(app->accountRepository().initCities()));
  const auto cities = app->accountRepository().getCities();
  ASSERT_FALSE(cities.empty());
  // The city is given to the manager's record only, and `setCurrentUser()` makes the app take it
  // up. The two assertions before it rule out that the city could come from the member herself.
  localdb::User manager = app->accountRepository().getCurrentUserModel().manager();
  ASSERT_NE(manager.id, app->accountRepository().getCurrentUser()->id) << "the member is her own manager";
  ASSERT_FALSE(app->accountRepository().getCurrentUser()->city.target()) << "the member names a city";
  manager.city.setTarget(cities.front());
  app->folvanDatabase().getDao<localdb::UserDao>().save(manager);
  app->folvanDatabase().setCurrentUser();

  FileBloc& bloc = openNew(true);
  fillCustomer(bloc);
  choose(bloc, 5, 50);
  // Leaves out the calls made while the cities were loaded and the page opened, so the single POST
  // found below is the save.
  clearRequests();
  ASSERT_TRUE(submitted(bloc));
  const auto sent = bodies("POST", "property");
  ASSERT_EQ(sent.size(), 1u);
  // Reads with a null default, so a body without a city fails the comparison with a message and
  // doesn't end the test with an exception.
  EXPECT_EQ(sent[0].value("city_ref", Json()), Json(cities.front().serverId.value_or("?")));
}

// The owner name's suggestions are the phone book the member may see: taken away and given back
// by the manager while the editor is open, they go and come back without the editor reopened.
TEST_F(FileBlocAgentAllRightsTest, TheSuggestedOwnersFollowThePhoneBookRightWhileTheEditorIsOpen) {
  // What the program does when a delta has been applied.
  onCall = [](const std::string& name) {
    if (name == "refreshUi") app::GlobalRefreshNotifier::instance().fire();
  };
  FileBloc& bloc = openNew();
  // The full count is noted first and must be above zero, or the list going empty would prove
  // nothing.
  const std::size_t phoneBook = bloc.state().contacts.size();
  ASSERT_GT(phoneBook, 0u);
  constexpr int kPhoneBook = 32;
  // The rights are a set of bits. Clearing bit 32 alone takes the phone book away and leaves the
  // member's other rights as they were, so nothing else can explain the change.
  setAccess(repotest::kAgentAll, repotest::kAllRights & ~kPhoneBook);
  EXPECT_TRUE(repotest::waitFor([&] { return bloc.state().contacts.empty(); }));
  setAccess(repotest::kAgentAll, repotest::kAllRights);
  EXPECT_TRUE(repotest::waitFor([&] { return bloc.state().contacts.size() == phoneBook; }));
  onCall = nullptr;
}

// "بدون اتاق" is a count like any other: sent, stored from the server's answer and shown again;
// only a file without a room count sends none.
TEST_F(FileBlocTest, NoRoomsIsSavedAndReadBackAndAFileWithoutACountSendsNone) {
  // The rows share one store, and both edits use the same file: the second row leaves kF1 with 0
  // rooms, so the last row clears that 0 and not the 2 it began with.
  const struct {
    const char* name;
    bool edit;                         // kF1, which has 2 rooms, else a new sale
    std::optional<std::string> typed;  // the picker's value; none: the room is never touched
    std::optional<std::int64_t> kept;  // what is sent and then stored
  } cases[] = {
      {"new file, no rooms", false, "0", 0},
      {"edit, no rooms", true, "0", 0},
      {"new file, never chosen", false, std::nullopt, std::nullopt},
      {"edit, count cleared", true, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearRequests();
    FileBloc& bloc = c.edit ? openEdit(localIdOf(kF1)) : openNew();
    if (!c.edit) {
      fillCustomer(bloc);
      choose(bloc, 1, 50);
    }
    // A row without a value sends no event at all, which differs from the last row, where an empty
    // text is typed to clear the count.
    if (c.typed) type(bloc, "info", "room", *c.typed);
    ASSERT_TRUE(submitted(bloc, c.edit ? FileStatus::close : FileStatus::inserted));
    const auto sent = c.edit ? bodies("PUT", "property/edit/" + kF1) : bodies("POST", "property");
    ASSERT_EQ(sent.size(), 1u);
    // An absent `info` is read as an empty object, so the check for a room that was not sent works
    // in both cases.
    const Json info = sent[0].value("info", Json::object());
    if (c.kept) EXPECT_EQ(info.value("room", Json()), *c.kept) << info.dump();
    else EXPECT_TRUE(info.value("room", Json()).is_null()) << info.dump();  // none, or cleared on an edit

    const std::int64_t id = c.edit ? localIdOf(kF1) : bloc.state().insertedFileId.value_or(0);
    const auto saved = files().findByLocalId(id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->file()->room, c.kept) << "as the server's answer holds it";
    // As text, 0 rooms is "0" and no count is the empty string; this difference is what lets the
    // picker tell the two apart.
    EXPECT_EQ(saved->getRoom(), c.kept ? std::to_string(*c.kept) : std::string());
    // Opened again, the editor holds the count its picker names "بدون اتاق".
    EXPECT_EQ(value(openEdit(id), "info", "room"), saved->getRoom());
  }
}

TEST_F(FileBlocTest, ARefusedSaveKeepsTheFormForAnotherTry) {
  FileBloc& bloc = openNew();
  fillCustomer(bloc);
  choose(bloc, 1, 50);
  type(bloc, "price", "price_2", "5000");
  // Refuses exactly one save, so the same form can go through on the next try without any change
  // to the server.
  fault({{"path", "property"}, {"method", "POST"}, {"status", 500}, {"times", 1}});
  std::vector<bool> loading;
  bloc.subscribe(window.get(), [&](const FileState& s) { loading.push_back(s.loading); });
  bloc.add(app::FileSubmitEvent{});
  // Waits for a state with loading on and a later one with it off. Looking at the last value alone
  // would not show that the save had ever begun.
  ASSERT_TRUE(repotest::waitFor([&] { return loading.size() >= 2 && !loading.back(); }));
  EXPECT_EQ(loading.front(), true);
  EXPECT_NE(bloc.state().status, FileStatus::inserted);
  EXPECT_EQ(bloc.state().tradeType, 1);
  EXPECT_EQ(titles(bloc.state()), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(value(bloc, "customer", "name_family"), "خریدار تازه");
  EXPECT_EQ(value(bloc, "price", "price_2"), "5000");

  ASSERT_TRUE(submitted(bloc));
  // The refused request is in the log as well, so one failed and one successful try make two.
  EXPECT_EQ(bodies("POST", "property").size(), 2u);
}

TEST_F(FileBlocTest, DraftsAreKeptHereAndADraftSavedLaterBecomesTheServersFile) {
  FileBloc& bloc = openNew();
  fillCustomer(bloc);
  choose(bloc, 1, 50);
  // The iterator points into the state's own list, so it is used up in the next event, before the
  // draft resets the page.
  const auto known = std::find_if(bloc.state().hashtags.begin(), bloc.state().hashtags.end(),
                                  [](const localdb::Hashtag& h) { return h.serverId == kHashtagKnown; });
  ASSERT_NE(known, bloc.state().hashtags.end());
  bloc.add(app::FileHashtagsSelectedEvent{{*known}});
  // A hashtag the file already carried that is not stored here stays on it.
  bloc.state().fileModel->file()->hashtags = std::vector<std::string>{kUnknownId};
  bloc.add(app::FileDraftEvent{});
  ASSERT_EQ(bloc.state().status, FileStatus::inserted);
  // A draft has no code, as codes come with the server's answer; -1 tells the result sheet that a
  // draft was kept.
  EXPECT_EQ(bloc.state().insertedAutoCode, -1);
  ASSERT_TRUE(bloc.state().insertedFileId);
  const std::int64_t draftId = *bloc.state().insertedFileId;
  EXPECT_TRUE(requests(QStringLiteral("property")).empty());
  const auto draft = files().findByLocalId(draftId);
  ASSERT_TRUE(draft);
  EXPECT_TRUE(draft->file()->draft);
  EXPECT_EQ(draft->file()->tradeType, 1);
  // The chosen hashtag comes first, followed by the id that the editor could not show. Writing
  // just the chosen ones would drop it from the file without the user knowing.
  EXPECT_EQ(draft->file()->hashtags, (std::vector<std::string>{kHashtagKnown, kUnknownId}));
  EXPECT_EQ(draft->getCustomerName(), "خریدار تازه");
  EXPECT_EQ(bloc.state().tradeType, -1);
  EXPECT_TRUE(bloc.state().selectedHashtags.empty());
  EXPECT_GT(bloc.state().fileModel->file()->date, 0) << "the next file is dated";

  // Opened again and submitted: created on the server, stored over the draft's record.
  FileBloc& again = openEdit(draftId);
  EXPECT_EQ(again.state().tradeType, 1);
  EXPECT_EQ(again.state().propertyType, 50);
  // The page is an edit page, but the draft is not on the server yet, so the save creates it: a
  // POST, ending at `inserted` and not at `close`.
  ASSERT_TRUE(submitted(again));
  EXPECT_EQ(bodies("POST", "property").size(), 1u);
  // The server's file takes over the draft's local id. The last expectation finds the same record
  // by its server id, so no second copy is left beside the draft.
  EXPECT_EQ(again.state().insertedFileId, draftId);
  const auto created = files().findByLocalId(draftId);
  ASSERT_TRUE(created);
  EXPECT_FALSE(created->file()->draft);
  ASSERT_TRUE(created->file()->serverId);
  EXPECT_EQ(again.state().insertedAutoCode, created->file()->autoCode);
  EXPECT_EQ(files().findByServerId(*created->file()->serverId)->file()->id, draftId);
}

TEST_F(FileBlocTest, TenDraftsAreTheLimitAndAStoredDraftGoesBackToItsOpener) {
  // Nine drafts go straight into the store, so the one saved from the page is the tenth, the last
  // that is allowed.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(files().saveDraft(repository::FileRepository::getFileModel()));
  FileBloc& bloc = openNew();
  fillCustomer(bloc);
  bloc.add(app::FileDraftEvent{});
  ASSERT_EQ(bloc.state().status, FileStatus::inserted);
  EXPECT_EQ(bloc.state().insertedAutoCode, -1);
  EXPECT_EQ(files().getDraftsCount(), 10);

  bloc.add(app::FileInsertedInteractedEvent{});
  fillCustomer(bloc);
  bloc.add(app::FileDraftEvent{});
  EXPECT_TRUE(shownToasts().contains(QStringLiteral("ToastStatus.message|") + FileBloc::kDraftLimitReached));
  // `normal` is what answering the sheet left behind; a refused draft neither inserts nor resets.
  EXPECT_EQ(bloc.state().status, FileStatus::normal);
  EXPECT_EQ(files().getDraftsCount(), 10);
  EXPECT_TRUE(requests(QStringLiteral("property")).empty());

  // Below the limit again: a stored draft saved from its page goes to the opener's slot.
  const auto drafts = files().getFiles({localdb::FilterModel("draft", localdb::FilterValueModel(std::string("true")))}, 1);
  ASSERT_FALSE(drafts.empty());
  // Takes the count from 10 to 9. Saving a draft that is already stored goes over its own record
  // and adds none.
  ASSERT_TRUE(files().removeDraft(drafts.back()));
  std::optional<QVariant> handed;
  app::pageResultCallback() = [&](const QVariant& result) { handed = result; };
  FileBloc& edit = openEdit(drafts.front().file()->id);
  type(edit, "customer", "name_family", "ویرایش شده");
  QSignalSpy emitted(&edit, &app::BlocBase::stateChanged);
  edit.add(app::FileDraftEvent{});
  // A filled slot means that some page waits for a result. The edited draft is handed over at once
  // and the editor itself stays as it is, with no state emitted.
  ASSERT_TRUE(handed);
  EXPECT_EQ(emitted.count(), 0);
  ASSERT_EQ(handed->metaType(), QMetaType::fromType<localdb::FileModel>());
  // The type was asserted on the line before, and the cast relies on that: `constData()` gives an
  // untyped pointer.
  EXPECT_EQ(static_cast<const localdb::FileModel*>(handed->constData())->file()->id, drafts.front().file()->id);
  EXPECT_EQ(files().findByLocalId(drafts.front().file()->id)->getCustomerName(), "ویرایش شده");

  // A new draft resets the form even with a slot waiting.
  handed.reset();
  ASSERT_TRUE(files().removeDraft(drafts.front()));
  FileBloc& fresh = openNew();
  // No customer and no choice were made. A draft accepts that, while a save on the server would
  // stop at the name.
  fresh.add(app::FileDraftEvent{});
  EXPECT_FALSE(handed);
  ASSERT_EQ(fresh.state().status, FileStatus::inserted);

  // A draft saved before any choice opens again with the head card alone.
  FileBloc& unchosen = openEdit(*fresh.state().insertedFileId);
  EXPECT_EQ(titles(unchosen.state()), std::vector<std::string>{"A"});
  // A file stored without choices holds 0 for both, not the -1 of a new page. No card belongs to
  // 0, so the head card stands alone.
  EXPECT_EQ(unchosen.state().tradeType, 0);
  EXPECT_EQ(unchosen.state().propertyType, 0);
}

// --- Telegram ---

class FileBlocTelegramTest : public FileBlocTest {
 protected:
  // Sends the channel posts to the test server's relay. The deployment is global to the process,
  // so the current one is kept here and only the relay of a copy is changed.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FileBlocTest::SetUp());
    saved = platform::Deployment::current();
    platform::Deployment withRelay = saved;
    withRelay.relay = world.relay();
    platform::Deployment::setCurrent(withRelay);
    relayPath = world.relay().path() + QStringLiteral("channel_api.php");
  }
  // Puts the deployment back first, as the relay it names belongs to the server that the base then
  // takes down.
  void TearDown() override {
    platform::Deployment::setCurrent(saved);
    FileBlocTest::TearDown();
  }

  // Saves a new file with the Telegram box on, with two pictures and a document attached.
  void saveWithTelegram() {
    FileBloc& bloc = openNew();
    fillCustomer(bloc);
    choose(bloc, 1, 50);
    bloc.add(app::FileCheckboxChangedEvent{true, false, false, false});
    // All three are given the type image, the pdf too, yet the post carries just p1.jpg and
    // p2.png. The pictures are therefore picked by the ending of the address and not by the type.
    for (const char* url : {"https://x/p1.jpg", "https://x/d.pdf", "https://x/p2.png"})
      bloc.state().media->push_back(
          std::make_shared<app::MediaModel>(app::MediaType::image, std::nullopt, QString::fromLatin1(url)));
    ASSERT_TRUE(submitted(bloc));
    EXPECT_FALSE(bloc.state().toTelegram);
  }
  std::vector<Json> posts() const { return requests(relayPath); }

  platform::Deployment saved;
  QString relayPath;
};

TEST_F(FileBlocTelegramTest, ANewFileIsPostedOnTheManagersChannelWithItsPictures) {
  setTelegram("chan");
  ASSERT_NO_FATAL_FAILURE(saveWithTelegram());
  // The post goes out on its own after the save is reported, so it has to be waited for.
  ASSERT_TRUE(repotest::waitFor([&] { return posts().size() == 1; }));
  const Json body = posts().front().at("body");
  EXPECT_EQ(body.at("channel"), "@chan");
  EXPECT_EQ(body.at("pics"), Json({"https://x/p1.jpg", "https://x/p2.png"}));
  EXPECT_FALSE(body.at("text").get<std::string>().empty());

  // A channel stored with its "@" must not get a second one: "chan" and "@chan" both reach the
  // relay as "@chan".
  setTelegram("@chan");
  ASSERT_NO_FATAL_FAILURE(saveWithTelegram());
  ASSERT_TRUE(repotest::waitFor([&] { return posts().size() == 2; }));
  EXPECT_EQ(posts().back().at("body").at("channel"), "@chan");

  // No channel, or "@" alone: nothing; the next post shows none went out in between.
  for (const char* none : {"", "@", " "}) {
    setTelegram(none);
    ASSERT_NO_FATAL_FAILURE(saveWithTelegram());
  }
  setTelegram("other");
  ASSERT_NO_FATAL_FAILURE(saveWithTelegram());
  // Waits for three or more and then demands exactly three, so a post sent for one of the blank
  // channels shows up as a surplus.
  ASSERT_TRUE(repotest::waitFor([&] { return posts().size() >= 3; }));
  ASSERT_EQ(posts().size(), 3u);
  EXPECT_EQ(posts().back().at("body").at("channel"), "@other");
}

// Qt takes a plain function as message handler, which can't capture anything, so the list to write
// to is reached through this pointer. While it is null, nothing is collected.
QStringList* warnings = nullptr;
// Keeps warnings of the category "folvan.file" and drops all other messages as long as it is
// installed.
void keepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (warnings && type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("folvan.file"))
    warnings->append(message);
}

TEST_F(FileBlocTelegramTest, ARefusedPostLeavesTheEditorAsAfterTheSaveAndLogsNoAddress) {
  setTelegram("chan");
  // The relay refuses a single post, while the save itself goes to another path and succeeds.
  fault({{"path", relayPath.toStdString()}, {"status", 500}, {"body", "error"}, {"times", 1}});
  QStringList seen;
  warnings = &seen;
  const QtMessageHandler previous = qInstallMessageHandler(keepWarnings);
  FileBloc& bloc = openNew();
  fillCustomer(bloc);
  choose(bloc, 1, 50);
  bloc.add(app::FileCheckboxChangedEvent{true, false, false, false});
  // The results are kept in variables and asserted only after the old handler is back. An
  // assertion that fails leaves the test at once, and the handler would then write to a list that
  // no longer exists.
  const bool saved = submitted(bloc);
  const bool logged = repotest::waitFor([&] { return !seen.isEmpty(); });
  qInstallMessageHandler(previous);
  warnings = nullptr;
  ASSERT_TRUE(saved);
  ASSERT_TRUE(logged);
  // One post in the log: the refused one was not sent again by this point.
  EXPECT_EQ(posts().size(), 1u);
  EXPECT_EQ(bloc.state().status, FileStatus::inserted);
  EXPECT_FALSE(bloc.state().loading);
  EXPECT_EQ(bloc.state().tradeType, -1);
  // The relay's address contains this token, so neither the token nor the "relay/" part of the
  // path may appear in a logged line.
  const QString token = world.info().value(QStringLiteral("relayToken")).toString();
  for (const QString& line : seen) {
    EXPECT_FALSE(line.contains(token)) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("relay/"))) << line.toStdString();
  }
}

}  // namespace
