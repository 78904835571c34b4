// The hashtag manager's state holder over a signed-in world of the server double and a real
// store: loading and the search, saving and renaming on the server first, deleting, and live
// changes from the double's notifications, also while an action waits for its answer.

#include <QPointer>
#include <QSignalSpy>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/hashtag/state/hashtag_bloc.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/hashtag_db_api.h"
#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/hashtag_repository.h"

#include <gtest/gtest.h>

using app::HashtagBloc;
using app::HashtagState;
using app::HashtagStatus;
using repotest::Json;
using repotest::toQt;

namespace {

// The double knows both ids as well, so a rename or a delete by id finds a record on the server.
const std::string kUrgent = "5e000000000000000000a501";  // "فوری", the small world's
const std::string kNew = "5e000000000000000000a502";     // "نوساز"
const std::string kF1 = "5e0000000000000000001001";
const std::string kF2 = "5e0000000000000000001002";
// Stands after each title in a file's `hashtagNames`, the last one included, so taking a hashtag
// off a file has to take its title together with the separator behind it.
const std::string S = "#,#,#,#";

class HashtagBlocTest : public mainshelves::SignedInScreen {
 protected:
  // The bloc reads its list from the local store, so the two hashtags are put there directly. The
  // order of saving is the order of the list: the tests count on kUrgent at place 0 and kNew at
  // place 1.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    store(kUrgent, "فوری");
    store(kNew, "نوساز");
    clearRequests();
  }
  // The QPointers are gathered before the owners are dropped, as nothing else would lead to the
  // blocs afterwards. Each bloc must be gone before the base tears down the store and the
  // connection it works with.
  void TearDown() override {
    std::vector<QPointer<HashtagBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    SignedInScreen::TearDown();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  // Writes to the local store only. The server hears nothing, so no request and no live message
  // follows.
  void store(const std::string& id, const std::string& title) const {
    localdb::HashtagDbApi(db()).saveHashtag(Json{{"_id", id}, {"title", title}});
  }
  // A hashtag created on the server (and stored), as another device would.
  std::string create(const std::string& title) const {
    // Goes to the server through the repository, so the server may send a live message about it
    // later. A refusal fails the test and gives an empty id.
    const auto saved = repotest::await(app->hashtagRepository().saveHashtag(title));
    EXPECT_TRUE(saved.has_value()) << title;
    return saved ? saved->serverId.value_or("") : std::string();
  }

  // The status is checked right after the event, without waiting: the first load comes from the
  // store and must be finished when `add` returns. The returned reference stays good when `blocs`
  // grows, because the vector moves the owners and not the blocs.
  HashtagBloc& open() {
    blocs.push_back(app::makeBloc<HashtagBloc>(*app));
    HashtagBloc& bloc = *blocs.back();
    bloc.add(app::HashtagInitialEvent{});
    EXPECT_EQ(bloc.state().status, HashtagStatus::normal);
    return bloc;
  }
  // Waits until no handler is left. A test that needs something to happen while an answer is
  // outstanding must call `add` itself, since this would sit out the whole wait.
  template <class Event>
  void run(HashtagBloc& bloc, Event event) {
    bloc.add(std::move(event));
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  }
  static std::vector<std::string> titles(const std::vector<localdb::Hashtag>& list) {
    std::vector<std::string> out;
    for (const auto& h : list) out.push_back(h.title.value_or("<none>"));
    return out;
  }
  // Compares server ids, so a hashtag without one matches nothing.
  static bool lists(const std::vector<localdb::Hashtag>& list, const std::string& id) {
    return std::any_of(list.begin(), list.end(), [&](const localdb::Hashtag& h) { return h.serverId == id; });
  }
  // A hashtag notification of the double to the agency, as another device's change sends it.
  void notify(const std::string& type, const Json& data) const {
    // The double passes the message on over the live channel and it arrives some time later, so
    // callers have to wait for its effect.
    world.post(QStringLiteral("notify"), toQt({{"event", "hashtag_notify"}, {"type", type}, {"data", data}}));
  }
  // The path is matched as a piece of the request's path: the default "hashtag" also finds
  // "/v1/hashtag/" followed by an id.
  std::vector<Json> sent(const char* method, const QString& path = QStringLiteral("hashtag")) const {
    std::vector<Json> out;
    for (const Json& entry : requests())
      if (entry.at("method") == method && QString::fromStdString(entry.at("path").get<std::string>()).contains(path))
        out.push_back(entry);
    return out;
  }
  // The double's answer given after 3 s without doing anything itself (so no live echo follows):
  // live messages posted meanwhile are handled before it.
  void delayedAnswer(const std::string& method, const std::string& path, const Json& data) const {
    // The rule is used up by one request. The delay has to be long enough for live messages to
    // overtake the answer and yet shorter than the limit of waitFor, with which the tests wait for
    // the handler to end.
    fault({{"path", path}, {"method", method}, {"status", 200}, {"times", 1}, {"delay", 3000},
           {"body", {{"statusCode", 200}, {"data", data}, {"timestamp", 1}}}});
  }
  localdb::File fileWith(const std::string& serverId, std::vector<std::string> ids, std::string names) const {
    // Starts from the stored file if there is one, so that `put` updates it and does not add a
    // second with the same server id. For a new file `put` fills in the local id, which reread()
    // needs.
    auto file = localdb::FileDbApi(db()).findByServerId(serverId).value_or(localdb::File{});
    file.serverId = serverId;
    file.hashtags = std::move(ids);
    file.hashtagNames = std::move(names);
    db().obxStore().box<localdb::File>().put(file);
    return file;
  }
  localdb::File reread(const localdb::File& file) const {
    return *db().obxStore().box<localdb::File>().get(file.id);
  }

  // A test may keep several blocs open at once; each of them goes on receiving live messages until
  // the tear-down.
  std::vector<app::BlocPtr<HashtagBloc>> blocs;
};

TEST_F(HashtagBlocTest, LoadsTheStoredHashtagsAndSearchesThemWithoutCaseAndWithAsciiDigits) {
  store("h-12", "12");
  store("h-abc", "abc");
  // A hashtag with no title is listed on loading, but a search drops it, even an empty one.
  localdb::HashtagDbApi(db()).saveHashtag(Json{{"_id", "h-none"}, {"title", nullptr}});
  HashtagBloc& bloc = open();
  EXPECT_EQ(titles(bloc.state().hashtags), (std::vector<std::string>{"فوری", "نوساز", "12", "abc", "<none>"}));
  EXPECT_EQ(titles(bloc.state().showHashtags), titles(bloc.state().hashtags));
  ASSERT_TRUE(bloc.state().searchController);
  EXPECT_EQ(bloc.state().selectedIndex, -1);

  struct Case {
    QString text;
    std::vector<std::string> shown;
  };
  // The cases run one after another on the same bloc, so each search has to start from the whole
  // list and not from the last result: after "zz" has left nothing, the empty text brings back
  // four.
  const std::vector<Case> cases = {
      {QStringLiteral("۱۲"), {"12"}},   // Persian digits
      {QStringLiteral("١٢"), {"12"}},   // Arabic-Indic digits
      {QStringLiteral("ABC"), {"abc"}},
      {QStringLiteral("bC"), {"abc"}},
      {QStringLiteral("نو"), {"نوساز"}},
      {QStringLiteral("zz"), {}},
      {QString(), {"فوری", "نوساز", "12", "abc"}},  // cleared: all with a title
  };
  for (const Case& c : cases) {
    run(bloc, app::HashtagSearchEvent{c.text});
    EXPECT_EQ(titles(bloc.state().showHashtags), c.shown) << c.text.toStdString();
    EXPECT_EQ(bloc.state().searchText(), c.text);
  }
  // Two from the set-up and three stored above: searching changes only the shown list.
  EXPECT_EQ(bloc.state().hashtags.size(), 5u);
  for (const Json& entry : requests())  // hashtags are read from the store
    EXPECT_EQ(entry.at("path").get<std::string>().find("hashtag"), std::string::npos) << entry.dump();
}

// A name of blanks, or one another hashtag has, is refused here with its own reason and not sent;
// a rename to the name it has changes nothing and is answered as done.
TEST_F(HashtagBlocTest, ANameThatIsEmptyOrTakenIsRefusedWithItsReasonWithoutSending) {
  HashtagBloc& bloc = open();
  // Without an id the save is for a new hashtag, with one it renames that hashtag. An unset
  // refusal means that the save is answered as done.
  const struct {
    const char* title;
    std::optional<std::string> id;
    std::optional<QString> refusal;
  } cases[] = {
      {"فوری", std::nullopt, HashtagBloc::duplicateMessage()},  // as a new one
      {"نوساز", kUrgent, HashtagBloc::duplicateMessage()},      // another's name
      {"", std::nullopt, HashtagBloc::emptyMessage()},
      {" \t ", kNew, HashtagBloc::emptyMessage()},
      {"نوساز", kNew, std::nullopt},  // its own name
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    int answers = 0;
    std::optional<QString> refusal;
    // The callback writes to locals of this loop by reference, which holds because run() returns
    // only after the handler has ended. The counter catches a save that is answered twice or not
    // at all.
    run(bloc, app::HashtagSaveEvent{QString::fromUtf8(c.title), c.id, [&](const std::optional<QString>& r) {
                                      ++answers;
                                      refusal = r;
                                    }});
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(refusal, c.refusal);
  }
  EXPECT_TRUE(sent("POST").empty());
  EXPECT_TRUE(sent("PUT").empty());
  EXPECT_EQ(titles(bloc.state().hashtags), (std::vector<std::string>{"فوری", "نوساز"}));
}

TEST_F(HashtagBlocTest, ANewHashtagJoinsBothListsEvenWhenTheSearchWouldHideIt) {
  HashtagBloc& bloc = open();
  // Leaves only the first hashtag shown. The title saved next does not contain this text, so a
  // filtered insert would have kept it out of sight.
  run(bloc, app::HashtagSearchEvent{QStringLiteral("فو")});
  run(bloc, app::HashtagSaveEvent{QStringLiteral("مشتری جدی"), std::nullopt});
  const auto posts = sent("POST");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].at("body"), Json({{"title", "مشتری جدی"}}));
  EXPECT_EQ(titles(bloc.state().hashtags), (std::vector<std::string>{"فوری", "نوساز", "مشتری جدی"}));
  EXPECT_EQ(titles(bloc.state().showHashtags), (std::vector<std::string>{"فوری", "مشتری جدی"}));
  EXPECT_EQ(bloc.state().status, HashtagStatus::normal);
  // The server's live echo of the creation keeps it where the save put it, once.
  const std::string id = bloc.state().hashtags.back().serverId.value_or("");
  // The log tells when the live message has come in. Only then does finding the id once prove that
  // the echo did not add the hashtag a second time.
  ASSERT_TRUE(repotest::waitFor([&] { return log->count("HashtagRefreshEvent") >= 1; }));
  EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(titles(bloc.state().showHashtags), (std::vector<std::string>{"فوری", "مشتری جدی"}));
  EXPECT_EQ(std::count_if(bloc.state().hashtags.begin(), bloc.state().hashtags.end(),
                          [&](const localdb::Hashtag& h) { return h.serverId == id; }),
            1);
}

TEST_F(HashtagBlocTest, ARenameKeepsItsPlaceAmongTheShownAndMovesToTheEndOfAll) {
  // Created before the bloc opens, so it is loaded from the store at place 2, behind the one to be
  // renamed.
  const std::string third = create("سوم");
  HashtagBloc& bloc = open();
  run(bloc, app::HashtagEditEvent{1});
  EXPECT_EQ(bloc.state().status, HashtagStatus::edit);
  EXPECT_EQ(bloc.state().selectedIndex, 1);
  ASSERT_TRUE(bloc.state().selected());
  EXPECT_EQ(bloc.state().selected()->serverId, kNew);

  run(bloc, app::HashtagSaveEvent{QStringLiteral("نوساز لوکس"), kNew});
  const auto puts = sent("PUT");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].at("path"), "/v1/hashtag/" + kNew);
  EXPECT_EQ(puts[0].at("body"), Json({{"title", "نوساز لوکس"}}));
  EXPECT_EQ(titles(bloc.state().showHashtags), (std::vector<std::string>{"فوری", "نوساز لوکس", "سوم"}));
  // From [A, B, C] a rename of B leaves the shown list as [A, B', C], while the whole list becomes
  // [A, C, B']. A check by place must therefore say which list it means.
  EXPECT_EQ(titles(bloc.state().hashtags), (std::vector<std::string>{"فوری", "سوم", "نوساز لوکس"}));
  EXPECT_EQ(bloc.state().status, HashtagStatus::normal);
  EXPECT_EQ(bloc.state().selectedIndex, -1);
  static_cast<void>(third);
}

TEST_F(HashtagBlocTest, ClosingTheRenameDialogPutsTheStateBackSoASearchDoesNotAskAgain) {
  HashtagBloc& bloc = open();
  run(bloc, app::HashtagEditEvent{0});
  run(bloc, app::HashtagEditClosedEvent{});
  EXPECT_EQ(bloc.state().status, HashtagStatus::normal);
  EXPECT_EQ(bloc.state().selectedIndex, -1);
  // A search after the closing must carry the normal status; a leftover `edit` would ask for the
  // dialog again.
  run(bloc, app::HashtagSearchEvent{QStringLiteral("ف")});
  EXPECT_EQ(bloc.state().status, HashtagStatus::normal);
  // Closed again once normal: nothing is emitted.
  QSignalSpy spy(&bloc, &app::BlocBase::stateChanged);
  run(bloc, app::HashtagEditClosedEvent{});
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(HashtagBlocTest, ARefusedSaveOrDeleteChangesNothing) {
  HashtagBloc& bloc = open();
  // Each rule answers one request with an error, so the save and the delete below are both refused
  // by the server.
  fault({{"path", "hashtag"}, {"method", "POST"}, {"status", 500}, {"times", 1}});
  fault({{"path", "hashtag/" + kUrgent}, {"method", "DELETE"}, {"status", 500}, {"times", 1}});
  // Watches over both actions: a refusal emits no state at all, and for the save only the callback
  // tells of it.
  QSignalSpy spy(&bloc, &app::BlocBase::stateChanged);
  std::optional<QString> refusal;
  run(bloc, app::HashtagSaveEvent{QStringLiteral("تازه"), std::nullopt,
                                  [&](const std::optional<QString>& r) { refusal = r; }});
  EXPECT_EQ(refusal, HashtagBloc::refusedMessage()) << "the dialog is told, so it stays";
  run(bloc, app::HashtagRemoveEvent{kUrgent});
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(titles(bloc.state().hashtags), (std::vector<std::string>{"فوری", "نوساز"}));
  // The stored record is still there, so the local delete has to wait for the server's consent.
  EXPECT_TRUE(localdb::HashtagDbApi(db()).findByServerId(kUrgent).has_value());
}

TEST_F(HashtagBlocTest, LiveChangesFollowTheSearchAsTyped) {
  struct Case {
    QString search;
    std::string title;
    bool shown;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("ab"), "xyz", false},
      {QString(), "xyz", true},
      {QStringLiteral("AB"), "ab", false},  // the live test keeps case, unlike the search
      {QStringLiteral("ab"), "cab", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets a new bloc, whose search starts out empty; that is why the empty case sends
    // no search event.
    HashtagBloc& bloc = open();
    if (!c.search.isEmpty()) run(bloc, app::HashtagSearchEvent{c.search});
    // Counts up from 100 so that each case has an id of its own. A repeated id would already be
    // listed and the wait below would pass too early.
    const std::string id = "5e000000000000000000b" + std::to_string(100 + n++);
    notify("create", {{"_id", id}, {"title", c.title}, {"user_ref", repotest::kManager}});
    ASSERT_TRUE(repotest::waitFor([&] { return lists(bloc.state().hashtags, id); })) << c.title;
    EXPECT_EQ(bloc.state().hashtags.back().serverId, id);
    // The whole list takes the hashtag in any case; only the shown list depends on the search.
    // "cab" contains "ab" and is shown, whereas "ab" does not contain "AB" and is not.
    EXPECT_EQ(lists(bloc.state().showHashtags, id), c.shown) << c.search.toStdString() << " " << c.title;
    EXPECT_EQ(bloc.state().status, HashtagStatus::normal);
  }
  // A new search finds what the live test kept out.
  HashtagBloc& last = *blocs.back();
  // This bloc opened after the first three cases and loaded their hashtags from the store, so "ab"
  // is in its list next to its own live "cab". The search ignores case and finds both.
  run(last, app::HashtagSearchEvent{QStringLiteral("AB")});
  EXPECT_EQ(titles(last.state().showHashtags), (std::vector<std::string>{"ab", "cab"}));
}

TEST_F(HashtagBlocTest, ALiveEditRenamesInPlaceAndALiveRemovalTakesItOff) {
  HashtagBloc& bloc = open();
  notify("edit", {{"_id", kUrgent}, {"title", "فوری فوری"}, {"user_ref", repotest::kManager}});
  // The renamed hashtag stays at the front of the whole list, whereas a rename saved from here
  // moves to its end.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().hashtags.front().title == "فوری فوری"; }));
  EXPECT_EQ(titles(bloc.state().showHashtags), (std::vector<std::string>{"فوری فوری", "نوساز"}));

  notify("remove", {{"_id", kUrgent}});
  ASSERT_TRUE(repotest::waitFor([&] { return !lists(bloc.state().hashtags, kUrgent); }));
  EXPECT_EQ(titles(bloc.state().showHashtags), (std::vector<std::string>{"نوساز"}));

  // A message without an id, or about a hashtag not listed and not stored, emits nothing.
  QSignalSpy spy(&bloc, &app::BlocBase::stateChanged);
  // Earlier messages have been counted too, so the wait is for a rise above this number and not
  // for a fixed one.
  const int before = log->count("HashtagRefreshEvent");
  world.post(QStringLiteral("notify"),
             toQt({{"event", "hashtag_notify"}, {"type", "remove"}, {"data", {{"_id", "5e000000000000000000b999"}}}}));
  ASSERT_TRUE(repotest::waitFor([&] { return log->count("HashtagRefreshEvent") > before; }));
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(HashtagBlocTest, DeletingSendsItsIdTakesItOffTheFilesAndIgnoresTheLaterLiveRemoval) {
  // One file carries both hashtags and the other only the one to be deleted, which covers a list
  // that keeps an entry and a list that runs empty.
  const localdb::File both = fileWith(kF1, {kUrgent, kNew}, "فوری" + S + "نوساز" + S);
  const localdb::File one = fileWith(kF2, {kUrgent}, "فوری" + S);
  HashtagBloc& bloc = open();
  run(bloc, app::HashtagRemoveEvent{kUrgent});
  const auto deletes = sent("DELETE");
  ASSERT_EQ(deletes.size(), 1u);
  EXPECT_EQ(deletes[0].at("path"), "/v1/hashtag/" + kUrgent);
  EXPECT_EQ(titles(bloc.state().hashtags), (std::vector<std::string>{"نوساز"}));
  EXPECT_EQ(titles(bloc.state().showHashtags), (std::vector<std::string>{"نوساز"}));
  EXPECT_EQ(reread(both).hashtags, (std::vector<std::string>{kNew}));
  // The title goes together with its separator, so what remains still has one separator behind
  // each title.
  EXPECT_EQ(reread(both).hashtagNames, "نوساز" + S);
  // A file left without hashtags may hold an empty list or none; both are accepted.
  EXPECT_EQ(reread(one).hashtags.value_or(std::vector<std::string>{}), std::vector<std::string>{});
  EXPECT_FALSE(localdb::HashtagDbApi(db()).findByServerId(kUrgent).has_value());

  // The server's own live removal, whenever it comes, finds nothing left to change.
  QSignalSpy spy(&bloc, &app::BlocBase::stateChanged);
  ASSERT_TRUE(repotest::waitFor([&] { return log->count("HashtagRefreshEvent") >= 1; }));
  EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(titles(bloc.state().hashtags), (std::vector<std::string>{"نوساز"}));
}

TEST_F(HashtagBlocTest, LiveChangesWhileADeleteWaitsDoNotChangeWhichHashtagGoes) {
  const std::string third = create("سوم");
  HashtagBloc& bloc = open();
  // The answer waits long enough for live messages to be handled before it.
  delayedAnswer("DELETE", "hashtag/" + kNew, {{"_id", kNew}});
  // Added directly and not through run(), which would wait for the delayed answer and leave no
  // time for the live messages.
  bloc.add(app::HashtagRemoveEvent{kNew});
  // With [A, B, C] and the delete of B waiting, the removal of A gives [B, C], and the creation
  // then [B, C, D]. The answer must still take B and leave [C, D]; a remembered place 1 would take
  // C.
  notify("remove", {{"_id", kUrgent}});  // shifts every place in the lists
  notify("create", {{"_id", "5e000000000000000000b201"}, {"title", "تازه"}, {"user_ref", repotest::kManager}});
  ASSERT_TRUE(repotest::waitFor([&] { return lists(bloc.state().hashtags, "5e000000000000000000b201"); }));
  // Makes sure that the test tests something: with the handler already finished, nothing would
  // have happened during the wait.
  ASSERT_GT(bloc.runningHandlers(), 0) << "the delete's answer came before the live messages";
  EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(titles(bloc.state().hashtags), (std::vector<std::string>{"سوم", "تازه"}));
  EXPECT_EQ(titles(bloc.state().showHashtags), (std::vector<std::string>{"سوم", "تازه"}));
  EXPECT_TRUE(localdb::HashtagDbApi(db()).findByServerId(third).has_value());
}

TEST_F(HashtagBlocTest, ARenameOfAHashtagRemovedMeanwhileChangesNoList) {
  HashtagBloc& bloc = open();
  // The answer carries the new title of a hashtag that the live message has removed by then.
  // Putting it at the end of the list, as a normal rename does, would bring it back.
  delayedAnswer("PUT", "hashtag/" + kNew, {{"_id", kNew}, {"title", "نوساز لوکس"}});
  bloc.add(app::HashtagSaveEvent{QStringLiteral("نوساز لوکس"), kNew});
  notify("remove", {{"_id", kNew}});
  ASSERT_TRUE(repotest::waitFor([&] { return !lists(bloc.state().hashtags, kNew); }));
  ASSERT_GT(bloc.runningHandlers(), 0) << "the rename's answer came before the live message";
  EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(titles(bloc.state().hashtags), (std::vector<std::string>{"فوری"}));
  EXPECT_EQ(titles(bloc.state().showHashtags), (std::vector<std::string>{"فوری"}));
}

TEST_F(HashtagBlocTest, ACountIsKeptInBothListsWithoutAnEmission) {
  HashtagBloc& bloc = open();
  // Leaves only kNew shown, so the same hashtag is at place 0 of the shown list and at place 1 of
  // the whole one.
  run(bloc, app::HashtagSearchEvent{QStringLiteral("نو")});
  // The count event names the hashtag by its id in the local store, not by its server id.
  const std::int64_t localId = bloc.state().showHashtags.front().id;
  QSignalSpy spy(&bloc, &app::BlocBase::stateChanged);
  run(bloc, app::HashtagCountChangedEvent{3, localId});
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(bloc.state().showHashtags.front().fileCount, 3);
  // The two lists hold separate copies of a hashtag, so the handler has to write the count into
  // each of them.
  EXPECT_EQ(bloc.state().hashtags[1].fileCount, 3);
  // The neighbour keeps its zero, so the count went by the id and not to the whole list.
  EXPECT_EQ(bloc.state().hashtags[0].fileCount, 0);
}

}  // namespace
