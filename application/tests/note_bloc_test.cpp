// The notes page's state holder and the note and task editors over a signed-in world of the
// server double: the four lists and counts, search, saves, removals, completions and live
// changes; what the editors send and what they keep on failure.

#include <QDateTime>
#include <QLabel>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string_view>

#include "app/common/util/hex_color.h"
#include "app/common/util/statics.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/note/bloc/note_bloc.h"
#include "app/note/bloc/note_create_bloc.h"
#include "app/note/model/note_open_models.h"
#include "app/note/note_create_page.h"
#include "calendar/date_util.h"
#include "app/note/util/note_util.h"
#include "app/navigation/router.h"
#include "broadcast/event_bus.h"
#include "local_database/entities/file.h"
#include "repository/account_repository.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "objectstore/store.h"
#include "repository/note_repository.h"
#include "repository/task_repository.h"

#include <gtest/gtest.h>

using app::NoteBloc;
using app::NoteState;
using app::NoteStatus;
using repotest::Json;

namespace {

// The small world's records of the agency account.
const std::string kNoteAlarm = "5e000000000000000000a001";
// Small-world note without the word searched for below: the keyword test finds only kNoteAlarm,
// while the tab of all notes lists kNoteAlarm first and this one second.
const std::string kNoteQuiet = "5e000000000000000000a002";
const std::string kTaskFiles = "5e000000000000000000a101";
// One of the two undone tasks; the undone tab lists it ahead of kTaskFiles, and the order checks
// below rely on that.
const std::string kTaskPhotos = "5e000000000000000000a102";
// The only done task at the start, so removing it leaves the done tab empty.
const std::string kTaskDone = "5e000000000000000000a103";

std::int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }
// Local wall-clock time of the current day in milliseconds, so todayAt(0, 0, 0) - 1 is the last
// millisecond of yesterday.
std::int64_t todayAt(int h, int m, int s) {
  return QDateTime(QDate::currentDate(), QTime(h, m, s)).toMSecsSinceEpoch();
}

// Server ids in list order, notes before tasks, with "?" for a record that has none. As both lists
// go into one vector, an expectation naming only tasks also proves that no note is left in the
// state.
std::vector<std::string> ids(const NoteState& state) {
  std::vector<std::string> out;
  for (const auto& n : state.notes) out.push_back(n.serverId.value_or("?"));
  for (const auto& t : state.tasks) out.push_back(t.serverId.value_or("?"));
  return out;
}

// Fixture with the first page of notes and tasks already in the local store. It owns every holder
// and editor a test makes through its vectors, so they outlive the test body and end in TearDown.
class NoteWorld : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    // A fatal assertion in the base SetUp only leaves that function; this wrapper also stops here,
    // so nothing below runs on an app that was not built.
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    // Brings the server double's records into the local store, where localNote, localTask and the
    // tests' own lookups find them by server id.
    ASSERT_TRUE(repotest::await(app->initialRepository().getNotes(1)).succeeded());
    ASSERT_TRUE(repotest::await(app->initialRepository().getTasks(1)).succeeded());
    // The slot outlives a single test. One left filled would take the next editor's result and
    // close a page that the test expects to stay open.
    app::pageResultCallback() = nullptr;
    // The flag is set before setColors so that the palette is built for day mode; the editor tests
    // compare against it and against fixed hex values.
    app::FColors::nightMode = false;
    app::FColors::setColors();
  }
  void TearDown() override {
    app::pageResultCallback() = nullptr;
    // Holders and editors were built over the app, so they go before the base class takes the
    // world down.
    blocs.clear();
    editors.clear();
    tasks.clear();
    // Runs pending deleteLater calls now, while the app they may refer to still exists, instead of
    // leaving them for a later event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SignedInScreen::TearDown();
  }
  // Returns a holder whose first load has ended. The vector stores pointers, so the reference
  // stays good when another holder is added, but not after blocs.clear().
  NoteBloc& open() {
    blocs.push_back(app::makeBloc<NoteBloc>(*app));
    NoteBloc& bloc = *blocs.back();
    bloc.add(app::NoteInitialEvent{});
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void; on a
    // timeout the test goes on with the failure recorded.
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.state().status == NoteStatus::normal; }));
    return bloc;
  }
  // Saves through the repository, so the note gets a server id and is in the store. A failed save
  // is recorded and yields an empty Note, whose serverId must not be dereferenced.
  localdb::Note saveNote(std::int64_t alarm, const std::string& title) {
    const auto note = repotest::await(app->noteRepository().saveNote(alarm, "متن", "#fff8b9", std::nullopt, title));
    EXPECT_TRUE(note);
    return note.value_or(localdb::Note{});
  }
  // The remove event takes local ids while the constants are server ids, so this translates. An
  // unknown server id gives the id of a default record and no failure.
  std::int64_t localNote(const std::string& serverId) const {
    return app->noteRepository().findByServerId(serverId).value_or(localdb::Note{}).id;
  }
  std::int64_t localTask(const std::string& serverId) const {
    return app->taskRepository().findByServerId(serverId).value_or(localdb::Task{}).id;
  }
  // Looks through the logged requests of that path for the method; clear the log first when an
  // earlier request to the same path could answer for the one meant.
  bool asked(const char* method, const QString& path) const {
    const auto log = requests(path);
    return std::any_of(log.begin(), log.end(), [&](const Json& r) { return r.at("method") == method; });
  }

  // Clearing this inside a test closes the holder early, which the live change test uses.
  std::vector<app::BlocPtr<NoteBloc>> blocs;
  std::vector<app::BlocPtr<app::NoteCreateBloc>> editors;
  std::vector<app::BlocPtr<app::TaskCreateBloc>> tasks;
};

// The same world signed in with a lesser role, for what depends on the manager level.
class NoteWorldAgent : public NoteWorld {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

}  // namespace

TEST_F(NoteWorld, OpensOnTodaysNotesAsAGridWithTheFourCounts) {
  // The small world has no note for today, so the today tab would open empty without this one.
  const auto today = saveNote(nowMs(), "امروز");
  NoteBloc& bloc = open();
  const NoteState& state = bloc.state();
  EXPECT_EQ(ids(state), (std::vector<std::string>{*today.serverId}));
  EXPECT_EQ(state.viewType, 1);
  EXPECT_EQ(state.pageType, 0);
  EXPECT_EQ(state.pageType2, 0);
  EXPECT_TRUE(state.tasks.empty());
  EXPECT_EQ(state.todayNoteCount, 1);
  // The small world's two notes and the one saved above: 2 + 1 = 3, of which one is for today.
  EXPECT_EQ(state.allNoteCount, 3);
  EXPECT_EQ(state.undoneTaskCount, 2);
  EXPECT_EQ(state.doneTaskCount, 1);
  ASSERT_TRUE(state.searchController);
  EXPECT_TRUE(state.isManagerLevel());
  // Searching backwards from position 0 can only match at the start, so this tests the prefix and
  // leaves the rest of the name free.
  EXPECT_EQ(bloc.registrant().rfind("note_task_page", 0), 0u);

  // The event carries no value and flips the type: 1 to 0, then back to 1.
  bloc.add(app::NoteViewTypeEvent{});
  EXPECT_EQ(bloc.state().viewType, 0);
  bloc.add(app::NoteViewTypeEvent{});
  EXPECT_EQ(bloc.state().viewType, 1);
}

TEST_F(NoteWorld, SwitchingTabsDropsTheKeywordAndTypingAppliesIt) {
  NoteBloc& bloc = open();
  // The first number picks notes (0) or tasks (1). The second picks today's or all notes, or
  // undone or done tasks.
  bloc.add(app::NotePageTypeEvent{0, 1});
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{kNoteAlarm, kNoteQuiet}));
  // The search event carries no text; the keyword is read from the controller that the state
  // shares with the page.
  bloc.state().searchController->text = QStringLiteral("تماس");
  bloc.add(app::NoteSearchEvent{});
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{kNoteAlarm}));

  // The previous keyword is still typed at this point and would filter the tasks if the switch did
  // not drop it.
  bloc.add(app::NotePageTypeEvent{1, 0});
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{kTaskPhotos, kTaskFiles})) << "no keyword on the new tab";
  EXPECT_TRUE(bloc.state().notes.empty());
  bloc.state().searchController->text = QStringLiteral("عکاسی");
  bloc.add(app::NoteSearchEvent{});
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{kTaskPhotos}));
  // The same rule between two tabs of one kind: the keyword that had left only kTaskPhotos would
  // hide the done task here.
  bloc.add(app::NotePageTypeEvent{1, 1});
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{kTaskDone}));
}

TEST_F(NoteWorld, ASavedRecordGoesOnTopOnlyWhereTheTabTakesIt) {
  NoteBloc& bloc = open();
  // One row is a tab, a record saved while that tab is shown, and whether the record must then
  // head the list.
  struct Case {
    const char* name;
    int pageType;
    int pageType2;
    std::optional<std::int64_t> alarm;  // a note; none with `task`
    bool task;
    bool done;
    bool shown;
  };
  // The times sit at the edges of the day: 23:59:30 is still today although it lies ahead, and one
  // millisecond before midnight is already yesterday. A missing reminder keeps a note off today's
  // tab but not off the tab of all notes.
  const Case cases[] = {
      {"today's note late tonight", 0, 0, todayAt(23, 59, 30), false, false, true},
      {"note without reminder on today's tab", 0, 0, std::nullopt, false, false, false},
      {"yesterday's note on today's tab", 0, 0, todayAt(0, 0, 0) - 1, false, false, false},
      {"note without reminder on all notes", 0, 1, std::nullopt, false, false, true},
      {"new task on the undone tab", 1, 0, std::nullopt, true, false, true},
      {"undone task on the done tab", 1, 1, std::nullopt, true, false, false},
      {"done task on the done tab", 1, 1, std::nullopt, true, true, true},
  };
  // Each row gets its own id, so a record from an earlier row cannot pass for the new one.
  std::int64_t next = 900000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bloc.add(app::NotePageTypeEvent{c.pageType, c.pageType2});
    // The third member, the id of a replaced record, stays empty here, which makes the event an
    // insertion.
    app::NoteSaveEvent save;
    if (c.task) {
      localdb::Task task;
      task.id = ++next;
      task.isDone = c.done;
      save.task = task;
    } else {
      localdb::Note note;
      note.id = ++next;
      note.alarmDate = c.alarm;
      save.note = note;
    }
    // The record is only handed to the holder and never put in the store, which is why the count
    // of all notes stays at 2 through every row.
    bloc.add(save);
    const auto& state = bloc.state();
    // Only the front is examined. For a row that is not shown, this says the record is not on top,
    // not that it is absent from the list.
    const bool top = c.task ? !state.tasks.empty() && state.tasks.front().id == next
                            : !state.notes.empty() && state.notes.front().id == next;
    EXPECT_EQ(top, c.shown);
    EXPECT_EQ(state.allNoteCount, 2) << "counts are reread from the store";
  }

  // The editor's result and the live "create" of the same note: listed once.
  bloc.add(app::NotePageTypeEvent{0, 1});
  const auto made = saveNote(nowMs(), "دوبار");
  // The first event inserts the note; the second carries the same id and must not list it again.
  bloc.add(app::NoteSaveEvent{made, std::nullopt, std::nullopt});
  bloc.add(app::NoteSaveEvent{made, std::nullopt, std::nullopt});
  EXPECT_EQ(std::count_if(bloc.state().notes.begin(), bloc.state().notes.end(),
                          [&](const localdb::Note& n) { return n.id == made.id; }),
            1);

  // Replacing by id: a task whose done flag changed leaves the list; otherwise it stays in place.
  bloc.add(app::NotePageTypeEvent{1, 0});
  // A copy of the stored task, changed in memory only, so the new title in the list can come only
  // from the event.
  auto edited = *app->taskRepository().findByServerId(kTaskFiles);
  edited.title = "ویرایش شده";
  // The last argument names the record to replace. The task is second in the list and must stay
  // second rather than move to the top as a new one would.
  bloc.add(app::NoteSaveEvent{std::nullopt, edited, edited.id});
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{kTaskPhotos, kTaskFiles}));
  EXPECT_EQ(bloc.state().tasks[1].title, "ویرایش شده");
  // The shown tab takes undone tasks only, so replacing with a done one removes the entry.
  edited.isDone = true;
  bloc.add(app::NoteSaveEvent{std::nullopt, edited, edited.id});
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{kTaskPhotos}));
}

TEST_F(NoteWorld, ARemovalFindsItsRecordByIdAfterTheServerAnswered) {
  NoteBloc& bloc = open();
  bloc.add(app::NotePageTypeEvent{0, 1});
  const auto counts = std::make_pair(bloc.state().todayNoteCount, bloc.state().allNoteCount);
  clearRequests();
  // The delay keeps the removal waiting for its answer long enough for the save below to be
  // handled in between.
  fault({{"path", "note/" + kNoteQuiet}, {"method", "DELETE"}, {"delay", 300}, {"times", 1}});
  // The flag tells a note (true) from a task (false), as the local id alone does not say which
  // list is meant.
  bloc.add(app::NoteRemoveEvent{localNote(kNoteQuiet), true});
  // A live insert while the removal waits moves every position.
  localdb::Note arrived;
  arrived.id = 777777;
  arrived.serverId = "5e00000000000000000fffff";
  // The list goes from alarm, quiet to arrived, alarm, quiet. A position remembered from before, 1
  // for the quiet note, would now remove the alarm note.
  bloc.add(app::NoteSaveEvent{arrived, std::nullopt, std::nullopt});
  // The insertion made three entries, so two means that the removal has ended.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().notes.size() == 2; }));
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{arrived.serverId.value(), kNoteAlarm}));
  EXPECT_TRUE(asked("DELETE", QString::fromStdString("note/" + kNoteQuiet)));
  EXPECT_EQ(bloc.state().allNoteCount, counts.second) << "the save reread the counts before the removal ended";

  // A refused removal keeps the card.
  fault({{"path", "note/" + kNoteAlarm}, {"method", "DELETE"}, {"status", 500}, {"times", 1}});
  bloc.add(app::NoteRemoveEvent{localNote(kNoteAlarm), true});
  // A refusal leaves no change in the list to wait for, so the test waits for the handler to end
  // instead.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(bloc.state().notes.size(), 2u);

  // Tasks the same way.
  bloc.add(app::NotePageTypeEvent{1, 1});
  const auto done = bloc.state().doneTaskCount;
  bloc.add(app::NoteRemoveEvent{localTask(kTaskDone), false});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().tasks.empty(); }));
  EXPECT_TRUE(asked("DELETE", QString::fromStdString("task/" + kTaskDone)));
  EXPECT_EQ(bloc.state().doneTaskCount, done) << "a removal leaves the counts";
}

TEST_F(NoteWorld, ACompletedTaskLeavesTheUndoneListAndMovesTheCounts) {
  NoteBloc& bloc = open();
  bloc.add(app::NotePageTypeEvent{1, 0});
  // Refused first: nothing moves.
  fault({{"path", "task/done"}, {"status", 500}, {"times", 1}});
  // Takes the local id for the list, the server id for the request and the description to send
  // with it.
  bloc.add(app::TaskDoneEvent{localTask(kTaskFiles), kTaskFiles, QStringLiteral("x")});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(bloc.state().tasks.size(), 2u);
  EXPECT_EQ(bloc.state().doneTaskCount, 1);

  clearRequests();
  // The live notices of tasks, heard after the list's own handler has had each.
  int notices = 0;
  // Passed to the bus together with the callback as the object the registration belongs to.
  QObject listening;
  // Registered after the holder's own handler, so a rising count means that the holder has been
  // given the notice too.
  app->bus().registerHandler("task_notify", "test_task_notify", [&](const Json&) { ++notices; }, &listening);
  bloc.add(app::TaskDoneEvent{localTask(kTaskFiles), kTaskFiles, QStringLiteral("تمام")});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().tasks.size() == 1; }));
  const auto log = requests(QStringLiteral("task/done"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].at("method"), "PUT");
  // The server is addressed by its own id; the local id does not appear in the body.
  EXPECT_EQ(log[0].at("body"), (Json{{"task_id", kTaskFiles}, {"description", "تمام"}}));
  EXPECT_EQ(bloc.state().doneTaskCount, 2);
  EXPECT_EQ(bloc.state().undoneTaskCount, 1);
  // The server's own "done" notification finds nothing shown and changes nothing more.
  ASSERT_TRUE(repotest::waitFor([&] { return notices > 0; }));
  // The holder's handler may still be at work when the notice is counted. Reading the counts only
  // after it ends would reveal a task counted twice, as 3 done and 0 undone.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  // The callback refers to a local variable, so it is taken off the bus before that variable ends.
  app->bus().unregister("test_task_notify");
  EXPECT_EQ(bloc.state().doneTaskCount, 2);
  EXPECT_EQ(bloc.state().undoneTaskCount, 1);
}

TEST_F(NoteWorld, LiveChangesPatchTheShownListByServerId) {
  NoteBloc& bloc = open();
  bloc.add(app::NotePageTypeEvent{0, 1});
  // Notices are posted straight to the bus, without a request to the server, so the test decides
  // what the store holds when each one arrives.
  broadcast::EventBus& bus = app->bus();
  // An edit stored by the live client replaces the card in place.
  auto note = *app->noteRepository().findByServerId(kNoteAlarm);
  note.title = "عنوان تازه";
  // Stored before the notice is posted, because the notice carries only a type and a server id;
  // the new title has to come from the store.
  app->folvanDatabase().obxStore().box<localdb::Note>().put(note);
  bus.post("note_notify", Json{{"type", "edit"}, {"id", kNoteAlarm}});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().notes[0].title == "عنوان تازه"; }));
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{kNoteAlarm, kNoteQuiet}));

  // A removal of a record not shown changes nothing; of a shown one takes it away.
  bus.post("note_notify", Json{{"type", "remove"}, {"id", "5e0000000000000000000bad"}});
  // An unknown type aimed at a shown card, to go with the known type aimed at an absent one just
  // before.
  bus.post("note_notify", Json{{"type", "unknown"}, {"id", kNoteQuiet}});
  // The only one of the three posts with both a known type and a shown record, so it alone
  // accounts for the list going from two to one.
  bus.post("note_notify", Json{{"type", "remove"}, {"id", kNoteQuiet}});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().notes.size() == 1; }));
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{kNoteAlarm}));

  // A task done elsewhere leaves the undone list.
  bloc.add(app::NotePageTypeEvent{1, 0});
  auto task = *app->taskRepository().findByServerId(kTaskPhotos);
  task.isDone = true;
  // The done flag is written to the store only. Rereading there turns the small world's one done
  // task into two.
  app->folvanDatabase().obxStore().box<localdb::Task>().put(task);
  bus.post("task_notify", Json{{"type", "done"}, {"id", kTaskPhotos}});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().tasks.size() == 1; }));
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{kTaskFiles}));
  EXPECT_EQ(bloc.state().doneTaskCount, 2) << "a patch rereads the counts";

  // A closed holder hears nothing more.
  blocs.clear();
  // Names a task that was on the shown list, so a handler still registered would have work to do
  // on a destroyed holder.
  bus.post("task_notify", Json{{"type", "remove"}, {"id", kTaskFiles}});
  // Lets the posted notice be delivered inside the test. There is nothing to compare: getting
  // through without touching the closed holder is the check.
  busDelivered();
}

TEST_F(NoteWorld, AFileCodeLinkOpensTheDetailsOfAVisibleFileOnly) {
  const auto me = app->accountRepository().getCurrentUser();
  ASSERT_TRUE(me);
  localdb::File file;
  // The number written after "#" in a link, separate from the id that the store gives the file.
  file.autoCode = 4321;
  // Linking the file to the signed-in user is what makes it visible to the lookup.
  file.user.setTargetId(me->id);
  const auto id = app->folvanDatabase().obxStore().box<localdb::File>().put(file);
  // An unknown number, an empty code and a code that is not a number.
  for (const char* nothing : {"#999999", "#", "#abc"}) app::showFileByLink(router->currentPage(), *app, QString::fromLatin1(nothing));
  EXPECT_TRUE(pushed().isEmpty()) << "a code of no visible file does nothing";
  app::showFileByLink(router->currentPage(), *app, QStringLiteral("#4321"));
  ASSERT_EQ(pushed().size(), 1);
  const auto [path, params] = app::splitLocation(pushed().front());
  EXPECT_EQ(path, QStringLiteral("/main/file_list/file_details"));
  // Compared as text, so the order of the keys counts as well. The file_id is the local id
  // returned by put, not the code 4321.
  EXPECT_EQ(params.value(QStringLiteral("params")).toStdString(),
            R"({"channel_page":false,"current_id":-1,"filters":[],"page":1,"requires_access_check":true,"file_id":)" +
                std::to_string(id) + "}");
}

TEST_F(NoteWorldAgent, AnAgentIsNotManagerLevel) {
  NoteBloc& bloc = open();
  // Makes sure that the answer below comes from the user's role and not from a missing user.
  ASSERT_TRUE(bloc.state().user);
  EXPECT_FALSE(bloc.state().isManagerLevel());
}

// ---- Editors ----

TEST_F(NoteWorld, TheNoteEditorTakesTopicsColoursAndMomentsAndSavesOnce) {
  editors.push_back(app::makeBloc<app::NoteCreateBloc>(*app));
  app::NoteCreateBloc& bloc = *editors.back();
  // A time other than midnight, so that keeping it across a change of day can be seen.
  const std::int64_t written = todayAt(10, 30, 0);
  app::NoteCreateOpenModel model;
  model.date = written;
  // The state is read right after this without waiting, so the event has to be handled within the
  // call.
  bloc.add(app::NoteCreateInitialEvent{model.toJsonText()});
  ASSERT_EQ(bloc.state().status, app::NoteCreateStatus::normal);
  EXPECT_EQ(bloc.state().color.rgba(), app::FColors::noteColor7.rgba());
  EXPECT_FALSE(bloc.state().noteId);

  bloc.state().titleController->text = QStringLiteral("دستی");
  bloc.state().bodyController->text = QStringLiteral("متن");
  // Choosing a topic overwrites the typed title and sets the topic's colour, but leaves the body
  // alone.
  bloc.add(app::NoteCreateTopicSelectEvent{3, QStringLiteral("پیگیری")});
  EXPECT_EQ(bloc.state().titleController->text, QStringLiteral("پیگیری"));
  EXPECT_EQ(bloc.state().bodyController->text, QStringLiteral("متن"));
  EXPECT_EQ(bloc.state().color.rgba(), app::FColors::noteColor8.rgba());
  bloc.add(app::NoteCreateColorChangedEvent{app::FColors::noteColor3});
  EXPECT_EQ(bloc.state().topic, 3) << "the topic stays chosen";

  // A new day keeps the time; a new time keeps the day.
  const std::int64_t otherDay = QDateTime(QDate(2026, 3, 1), QTime(0, 0)).toMSecsSinceEpoch();
  // Only sets the status that asks for a date; the date itself changes with the next event.
  bloc.add(app::NoteCreateDateSelectEvent{});
  EXPECT_EQ(bloc.state().status, app::NoteCreateStatus::date);
  // The chosen day arrives as its midnight. Joined with the kept 10:30 it gives 1 March 2026,
  // 10:30, and the time event then turns that into 07:05 on the same day.
  bloc.add(app::NoteCreateDateSelectedEvent{otherDay});
  EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(bloc.state().date), QDateTime(QDate(2026, 3, 1), QTime(10, 30)));
  bloc.add(app::NoteCreateTimeSelectedEvent{7, 5});
  EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(bloc.state().date), QDateTime(QDate(2026, 3, 1), QTime(7, 5)));

  // A refused save keeps everything.
  fault({{"path", "note"}, {"method", "POST"}, {"status", 500}, {"times", 1}});
  bloc.add(app::NoteCreateSubmitEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(bloc.state().status, app::NoteCreateStatus::normal);
  EXPECT_EQ(bloc.state().titleController->text, QStringLiteral("پیگیری"));
  EXPECT_EQ(bloc.state().color.rgba(), app::FColors::noteColor3.rgba());

  // Without a result slot the page stays, and the second save edits what the first created.
  clearRequests();
  // The slot has been empty since SetUp, so the note is stored, its id is kept in the state and
  // the page stays open.
  bloc.add(app::NoteCreateSubmitEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().noteId.has_value(); }));
  const auto posted = requests(QStringLiteral("note"));
  ASSERT_EQ(posted.size(), 1u);
  // The hand-picked colour travels as hex text and the moment as milliseconds. The chosen topic is
  // not sent; only the title it set is.
  EXPECT_EQ(posted[0].at("body"), (Json{{"title", "پیگیری"},
                                        {"body", "متن"},
                                        {"color", "#fff8b9"},
                                        {"alarm", QDateTime(QDate(2026, 3, 1), QTime(7, 5)).toMSecsSinceEpoch()}}));
  EXPECT_EQ(bloc.state().status, app::NoteCreateStatus::normal);
  const auto stored = app->noteRepository().searchNotes(false, std::string("پیگیری"));
  ASSERT_EQ(stored.size(), 1u);
  // The state now holds a note id, so the same event becomes a PUT to that note's own path.
  bloc.add(app::NoteCreateSubmitEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return !requests(QString::fromStdString("note/" + *stored[0].serverId)).empty(); }));
  EXPECT_EQ(requests(QString::fromStdString("note/" + *stored[0].serverId))[0].at("method"), "PUT");
  // The request is logged before its answer has been dealt with, so the handler must end before
  // the stored notes are counted again.
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(app->noteRepository().searchNotes(false, std::string("پیگیری")).size(), 1u);

  // With a slot the stored note goes to it and the page closes.
  std::optional<localdb::Note> handed;
  // The note comes wrapped in a QVariant, and value() gives a default Note if another type is
  // inside, so the later comparison of server ids is what proves the right record was handed over.
  app::pageResultCallback() = [&](const QVariant& v) {
    handed = v.value<localdb::Note>();
    app::pageResultCallback() = nullptr;
  };
  bloc.add(app::NoteCreateSubmitEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return bloc.state().status == app::NoteCreateStatus::close; }));
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->serverId, stored[0].serverId);
}

TEST_F(NoteWorld, TheTaskEditorChoosesAgentsAndSendsTheRemainingOnes) {
  tasks.push_back(app::makeBloc<app::TaskCreateBloc>(*app));
  app::TaskCreateBloc& fresh = *tasks.back();
  // Without an id in the parameters the editor starts a new task with the default colour and
  // nobody assigned.
  fresh.add(app::TaskCreateInitialEvent{QStringLiteral("{}")});
  ASSERT_EQ(fresh.state().status, app::TaskCreateStatus::normal);
  EXPECT_EQ(fresh.state().color.rgba(), app::FColors::noteColor7.rgba());
  EXPECT_TRUE(fresh.state().assignedTo.empty());
  EXPECT_FALSE(fresh.state().agents.empty());
  EXPECT_TRUE(fresh.state().canEdit());
  // The event carries the whole selection, which replaces the assignees instead of adding to them;
  // an empty selection therefore clears them.
  fresh.add(app::TaskCreateAssignSelectedEvent{fresh.state().agents});
  EXPECT_EQ(fresh.state().assignedTo.size(), fresh.state().agents.size());
  fresh.add(app::TaskCreateAssignSelectedEvent{});
  EXPECT_TRUE(fresh.state().assignedTo.empty()) << "confirming with none ticked empties the assignees";

  const auto made = repotest::await(
      app->taskRepository().saveTask({repotest::kAgentAll, repotest::kAgentNone}, "b", "#f9afa8", std::nullopt, "t"));
  ASSERT_TRUE(made);
  tasks.push_back(app::makeBloc<app::TaskCreateBloc>(*app));
  app::TaskCreateBloc& edit = *tasks.back();
  // The stored task is opened by its local id; assignees and colour must come back as they were
  // saved.
  edit.add(app::TaskCreateInitialEvent{app::TaskCreateOpenModel{made->id}.toJsonText()});
  ASSERT_EQ(edit.state().assignedTo.size(), 2u);
  EXPECT_EQ(app::HexColor::toHex(edit.state().color, false), "#f9afa8");
  EXPECT_EQ(app::HexColor::toHex(app::getTitleColor(app::HexColor::toHex(edit.state().color, false)), false),
            "#76172d") << "the chips' colour";
  // Assignees are removed by local id, while the constant is a server id, so the id is looked up
  // among those loaded.
  std::int64_t removed = 0;
  for (const auto& user : edit.state().assignedTo)
    if (user.serverId == repotest::kAgentAll) removed = user.id;
  edit.add(app::TaskCreateAssignRemoveEvent{removed});
  clearRequests();
  edit.add(app::TaskCreateSubmitEvent{});
  // No running handler could also mean that nothing was sent, so a logged request is required as
  // well.
  ASSERT_TRUE(repotest::waitFor([&] { return edit.runningHandlers() == 0 && !requests().empty(); }));
  const auto log = requests(QString::fromStdString("task/" + *made->serverId));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].at("method"), "PUT");
  // The full remaining list is sent, here one agent by server id, and not the removal itself.
  EXPECT_EQ(log[0].at("body").at("assigned_to"), (Json{repotest::kAgentNone}));

  // A done task shows no buttons.
  tasks.push_back(app::makeBloc<app::TaskCreateBloc>(*app));
  app::TaskCreateBloc& done = *tasks.back();
  done.add(app::TaskCreateInitialEvent{app::TaskCreateOpenModel{localTask(kTaskDone)}.toJsonText()});
  EXPECT_TRUE(done.state().taskIsDone);
  EXPECT_FALSE(done.state().canEdit());
}

// The editor of a stored task shows the dates its card shows, in Jalali: when it was written and,
// once done, when it was done; a save keeps the date on the server, in the store and on the page.
TEST_F(NoteWorld, TheTaskEditorShowsTheTasksDatesAndASaveKeepsThem) {
  const std::int64_t created = 1717000000000;  // the small world's task of files
  // Text of a label as the page would show it. A missing label and a hidden one both give an empty
  // string, and isVisibleTo ignores whether the page's own ancestors are visible.
  const auto shownDate = [](QWidget* page, const char* name) {
    auto* label = page->findChild<QLabel*>(QLatin1String(name));
    return label && label->isVisibleTo(page) ? label->text() : QString();
  };
  auto* page = new app::TaskCreatePage(*app, app::TaskCreateOpenModel{localTask(kTaskFiles)}.toJsonText(), window.get());
  page->resize(800, 700);
  page->show();
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == app::TaskCreateStatus::normal; }));
  EXPECT_EQ(shownDate(page, app::TaskCreatePage::dateName), app::TaskCreatePage::createdText(created));
  // Checks the date inside the text separately, since the line above compares only against the
  // page's own formatting.
  EXPECT_TRUE(shownDate(page, app::TaskCreatePage::dateName).contains(calendar::DateUtil::getDate(created, true)));
  EXPECT_TRUE(shownDate(page, app::TaskCreatePage::doneDateName).isEmpty()) << "not done";

  // A real change of title, so that the record read back shows that the save arrived while the
  // date stayed.
  page->bloc().state().titleController->text = QStringLiteral("پیگیری فایل ها و قراردادها");
  clearRequests();
  page->bloc().add(app::TaskCreateSubmitEvent{});
  // Both are needed: the handler may not have begun, and a logged request may still wait for its
  // answer.
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().runningHandlers() == 0 && asked("PUT", QString::fromStdString("task/" + kTaskFiles)); }));
  // The server's record, the stored task and the page all keep the date.
  const QByteArray bearer = QByteArray::fromStdString(app->folvanDatabase().currentUser()->accessToken.value_or(""));
  const auto reply = world.call("GET", QStringLiteral("v1/initial/task?page=1"), {}, bearer);
  ASSERT_EQ(reply.status, 200);
  const Json onServer = repotest::toJson(reply.json()).at("data");
  const auto record = std::find_if(onServer.begin(), onServer.end(), [&](const Json& t) { return t.value("_id", "") == kTaskFiles; });
  // Fatal, because the iterator is dereferenced right after.
  ASSERT_NE(record, onServer.end());
  EXPECT_EQ(record->value("title", ""), "پیگیری فایل ها و قراردادها");
  EXPECT_EQ(record->value("create", std::int64_t(0)), created);
  EXPECT_EQ(app->taskRepository().findByServerId(kTaskFiles)->create, created);
  EXPECT_EQ(page->bloc().state().status, app::TaskCreateStatus::normal) << "no result slot: the page stays";
  EXPECT_EQ(shownDate(page, app::TaskCreatePage::dateName), app::TaskCreatePage::createdText(created));
  delete page;

  // A done task shows when it was done too; a new one shows no date.
  auto* done = new app::TaskCreatePage(*app, app::TaskCreateOpenModel{localTask(kTaskDone)}.toJsonText(), window.get());
  done->show();
  ASSERT_TRUE(repotest::waitFor([&] { return done->bloc().state().status == app::TaskCreateStatus::normal; }));
  // The created and done moments of the small world's done task; they differ, so swapped labels
  // would fail.
  EXPECT_EQ(shownDate(done, app::TaskCreatePage::dateName), app::TaskCreatePage::createdText(1717000002000));
  EXPECT_EQ(shownDate(done, app::TaskCreatePage::doneDateName), app::TaskCreatePage::doneText(1717100000000));
  delete done;
  auto* fresh = new app::TaskCreatePage(*app, QStringLiteral("{}"), window.get());
  fresh->show();
  ASSERT_TRUE(repotest::waitFor([&] { return fresh->bloc().state().status == app::TaskCreateStatus::normal; }));
  EXPECT_TRUE(shownDate(fresh, app::TaskCreatePage::dateName).isEmpty());
  delete fresh;
}

// A task with neither a title nor a text (blanks count as nothing) is refused with the reason and
// not sent, whoever it is given to; a title alone, or a text alone, is a task.
TEST_F(NoteWorld, AnEmptyTaskIsRefusedWithItsReasonAndNotSent) {
  tasks.push_back(app::makeBloc<app::TaskCreateBloc>(*app));
  app::TaskCreateBloc& bloc = *tasks.back();
  bloc.add(app::TaskCreateInitialEvent{QStringLiteral("{}")});
  ASSERT_EQ(bloc.state().status, app::TaskCreateStatus::normal);
  // Shown toasts are compared as the status and the message joined by a bar.
  const QString refused = QStringLiteral("ToastStatus.error|") + app::TaskCreateBloc::emptyMessage();
  // The blank rows come both with and without assignees, since an assignment must not make an
  // empty task acceptable. The last two rows have one filled field each.
  const struct {
    const char* title;
    const char* body;
    bool assigned;
    bool sent;
  } cases[] = {{"", "", false, false}, {" ", "\n \r\n", true, false}, {"تماس", "", false, true}, {"", "متن", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.title) + "|" + c.body);
    bloc.state().titleController->text = QString::fromUtf8(c.title);
    bloc.state().bodyController->text = QString::fromUtf8(c.body);
    // One editor serves every row, so the assignees are set each time; an empty list clears those
    // of the row before.
    bloc.add(app::TaskCreateAssignSelectedEvent{c.assigned ? bloc.state().agents : std::vector<localdb::User>{}});
    clearRequests();
    // A refusal left on screen from an earlier row would be found again, so old toasts are marked
    // for deletion and then really deleted by the call below.
    for (QWidget* toast : window->findChildren<QWidget*>(QStringLiteral("toast"))) toast->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bloc.add(app::TaskCreateSubmitEvent{});
    ASSERT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
    // A new task, then its edit once saved.
    const auto all = requests();
    // The third row creates the task and the fourth edits that same one, as the editor is kept.
    // Each is a single request with "/task" in its path.
    const auto toTask = std::count_if(all.begin(), all.end(), [](const Json& entry) {
      return entry.at("path").get<std::string>().find("/task") != std::string::npos;
    });
    EXPECT_EQ(toTask, c.sent ? 1 : 0);
    EXPECT_EQ(shownToasts().contains(refused), !c.sent);
  }
}

TEST_F(NoteWorldAgent, AnAgentsTaskEditorHasNoButtons) {
  tasks.push_back(app::makeBloc<app::TaskCreateBloc>(*app));
  app::TaskCreateBloc& bloc = *tasks.back();
  bloc.add(app::TaskCreateInitialEvent{QStringLiteral("{}")});
  EXPECT_FALSE(bloc.state().canEdit());
}

namespace {

// The note and the task editor alike, for the guards of a new record's save.
struct NewRecordCase {
  const char* name;
  const char* path;  // the server's route for a new one
  std::function<void()> open;
  std::function<void()> submit;
  // True from the press until the handler has ended, so its turning false means that the outcome
  // is settled.
  std::function<bool()> saving;
  std::function<bool()> made;  // the editor holds the record it made
  std::function<int(const std::string& title)> stored;  // stored records of that title
};

}  // namespace

class NewRecordGuards : public NoteWorld {
 protected:
  // The functions capture the fixture and look up the last editor and titleText when called, not
  // when built. They must not outlive the fixture, and the title has to be set before open.
  std::vector<NewRecordCase> cases() {
    const auto title = [](const std::string& t) { return QString::fromStdString(t); };
    std::vector<NewRecordCase> out;
    out.push_back(NewRecordCase{
        "a note", "note",
        [this, title] {
          editors.push_back(app::makeBloc<app::NoteCreateBloc>(*app));
          editors.back()->add(app::NoteCreateInitialEvent{QStringLiteral("{}")});
          editors.back()->state().titleController->text = title(titleText);
          editors.back()->state().bodyController->text = QStringLiteral("یک بار");
        },
        [this] { editors.back()->add(app::NoteCreateSubmitEvent{}); },
        [this] { return editors.back()->state().saving || editors.back()->runningHandlers() > 0; },
        [this] { return editors.back()->state().noteId.has_value(); },
        [this](const std::string& t) {
          // The search takes a keyword and may return other records too, so only exact titles are
          // counted.
          int n = 0;
          for (const auto& note : app->noteRepository().searchNotes(false, t)) n += note.title == t ? 1 : 0;
          return n;
        }});
    out.push_back(NewRecordCase{
        "a task", "task",
        [this, title] {
          tasks.push_back(app::makeBloc<app::TaskCreateBloc>(*app));
          tasks.back()->add(app::TaskCreateInitialEvent{QStringLiteral("{}")});
          tasks.back()->state().titleController->text = title(titleText);
          tasks.back()->state().bodyController->text = QStringLiteral("یک بار");
        },
        [this] { tasks.back()->add(app::TaskCreateSubmitEvent{}); },
        [this] { return tasks.back()->state().saving || tasks.back()->runningHandlers() > 0; },
        [this] { return tasks.back()->state().taskId.has_value(); },
        [this](const std::string& t) {
          int n = 0;
          for (const auto& task : app->taskRepository().searchTasks(false, t)) n += task.title == t ? 1 : 0;
          return n;
        }});
    return out;
  }
  // Counts creations only: an edit goes by PUT to a path ending in the record's id, so both the
  // method and the end of the path keep it out.
  std::size_t posted(const char* path) const {
    std::size_t n = 0;
    for (const Json& r : requests(QString::fromLatin1(path)))
      n += r.at("method") == "POST" && r.at("path").get<std::string>().ends_with(path) ? 1 : 0;
    return n;
  }
  // What the server holds, read back through a delta of the store.
  int heldOnTheServer(const NewRecordCase& c) {
    // A second record made by the server without the app knowing reaches the store only through
    // this sync; without it the count would show just what the editor stored.
    repotest::await(app->initialRepository().sync());
    return c.stored(titleText);
  }
  // Set for each case before open, which types it into the editor; heldOnTheServer counts by it.
  std::string titleText;
};

// A double press on "ثبت" of a new note or task: the second comes while the first is on its way,
// and the server makes one.
TEST_F(NewRecordGuards, ADoublePressMakesOneRecord) {
  for (const NewRecordCase& c : cases()) {
    SCOPED_TRACE(c.name);
    // The path makes the title differ between the two editors, so each count covers its own
    // records.
    titleText = std::string("دوبار ") + c.path;
    c.open();
    clearRequests();
    c.submit();
    EXPECT_TRUE(c.saving()) << "the save is on its way";
    // Pressed with no waiting in between, while the first save is unanswered; it must be ignored
    // and not queued as another save.
    c.submit();
    // Waits for the end of the handler as well as for the id, so a second request would already be
    // in the log.
    ASSERT_TRUE(repotest::waitFor([&] { return c.made() && !c.saving(); }));
    EXPECT_EQ(posted(c.path), 1u);
    EXPECT_EQ(heldOnTheServer(c), 1);
  }
}

// The server makes the record but its answer is lost: the editor says so and stays; "ثبت" again
// first finds out from the delta that the record was made, and sends no second one.
TEST_F(NewRecordGuards, ALostAnswerThenSaveAgainMakesOneRecord) {
  for (const NewRecordCase& c : cases()) {
    SCOPED_TRACE(c.name);
    titleText = std::string("گمشده ") + c.path;
    c.open();
    clearRequests();
    // The route acts; the connection drops before a byte of its answer.
    fault({{"path", c.path}, {"method", "POST"}, {"cutAfter", 0}, {"times", 1}});
    c.submit();
    ASSERT_TRUE(repotest::waitFor([&] { return !c.saving(); }));
    // The server has acted, but the editor never got an id and so cannot yet treat the record as
    // its own.
    EXPECT_FALSE(c.made());
    EXPECT_TRUE(repotest::waitFor([&] {
      return shownToasts().join(QLatin1Char('\n')).contains(app::lostAnswerMessage(
          QString::fromUtf8(std::string_view(c.path) == "note" ? "یادداشت" : "وظیفه")));
    })) << shownToasts().join(QLatin1Char('\n')).toStdString();
    // The request did arrive, although its answer was cut off.
    EXPECT_EQ(posted(c.path), 1u);

    c.submit();
    // The editor now holds the record while the log still has one POST, so its id came from the
    // delta and not from a new answer.
    ASSERT_TRUE(repotest::waitFor([&] { return c.made() && !c.saving(); }));
    EXPECT_EQ(posted(c.path), 1u) << "a second one was sent";
    EXPECT_EQ(heldOnTheServer(c), 1);
  }
}

// A refused save is no lost answer: nothing is said of one, and "ثبت" again sends it.
TEST_F(NewRecordGuards, ARefusalIsSentAgainWithoutAWordOfALostAnswer) {
  for (const NewRecordCase& c : cases()) {
    SCOPED_TRACE(c.name);
    titleText = std::string("رد ") + c.path;
    c.open();
    clearRequests();
    // Unlike the dropped connection, this is a full answer, so the editor knows that nothing was
    // made.
    fault({{"path", c.path}, {"method", "POST"}, {"status", 500}, {"times", 1}});
    c.submit();
    ASSERT_TRUE(repotest::waitFor([&] { return !c.saving(); }));
    c.submit();
    ASSERT_TRUE(repotest::waitFor([&] { return c.made() && !c.saving(); }));
    // Two requests but one record held: the refused one made nothing, so sending again is right
    // here.
    EXPECT_EQ(posted(c.path), 2u);
    // This part of the text names neither a note nor a task, so one check serves both editors.
    EXPECT_FALSE(shownToasts().join(QLatin1Char('\n')).contains(QStringLiteral("پاسخ سرور برای ثبت")));
    EXPECT_EQ(heldOnTheServer(c), 1);
  }
}
