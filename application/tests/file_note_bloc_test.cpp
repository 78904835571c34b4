// The file notes state holder over a signed-in world of the server double and a real store:
// loading, sends to the server first (text, reply, edit, voice, media, visit), deletes,
// live changes from the double's notifications, candidates for the visit dialog, colour.

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "app/file/note/model/file_note_open_model.h"
#include "app/file/note/state/file_note_bloc.h"
#include "local_database/api/file_db_api.h"
#include "local_database/api/file_note_db_api.h"
#include "local_database/entities/file.h"
#include "local_database/entities/settings.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/file_note_repository.h"
#include "repository/settings_repository.h"

#include <gtest/gtest.h>

using app::ChatMessage;
using app::ChatMessageKind;
using app::FileNoteBloc;
using app::FileNoteState;
using app::FileNoteStatus;
using repotest::Json;
using repotest::toJson;
using repotest::toQt;

namespace {

const std::string kNoteF1 = "5e0000000000000000001001";  // the manager's sale, with two notes
const std::string kNoteF2 = "5e0000000000000000001002";
const std::string kF3 = "5e0000000000000000001003";
const std::string kF5 = "5e0000000000000000001005";  // a purchase request of the same kind as kNoteF1
const std::string kN1 = "5e000000000000000000a201";  // the manager's note on kNoteF1
const std::string kN2 = "5e000000000000000000a202";  // agent-all-rights' answer to it

// Each test works on blocs made over the signed-in app, with the double's files and notes already
// in the store. start() only queues the initial event, and open() also waits until the notes are
// loaded. run() waits until the bloc's handlers have finished, and send() waits for the server's
// echo as well. A test that checks live changes has to wait for the logged event itself, because
// run() returns as soon as the bloc's own work is done.
class FileNoteBlocTest : public mainshelves::SignedInScreen {
 protected:
  // SignedInScreen::SetUp() asserts inside itself, and a failed ASSERT leaves only the function it
  // stands in, so the wrapper is what stops this one. The files are fetched with the signed-in
  // user's token and saved record by record, while the notes come in through the repository. The
  // request log is cleared last, so a test that counts requests starts from zero.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    const auto reply = world.call("GET", QStringLiteral("v1/initial/property?page=1"), {},
                                  QByteArray::fromStdString(db().currentUser()->accessToken.value_or("")));
    ASSERT_EQ(reply.status, 200);
    // Held here: a loop over a member of the temporary would read it after its end.
    const Json files = toJson(reply.json());
    for (const Json& record : files.at("data")) localdb::FileDbApi(db()).saveFile(record);
    ASSERT_TRUE(repotest::await(app->initialRepository().getFileNotes(1)).succeeded());
    clearRequests();
  }
  // The pointers are taken before the vector is cleared, since afterwards nothing here knows the
  // blocs. A QPointer turns null once its object is destroyed, so the loop waits for each bloc to
  // be really gone before the base class takes down the app they were built on.
  void TearDown() override {
    std::vector<QPointer<FileNoteBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    SignedInScreen::TearDown();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  // Turns a server id into the store's own id, which is what the open model carries. An unknown id
  // records a failure and gives 0. EXPECT is used because ASSERT cannot stand in a function that
  // returns a value.
  std::int64_t localId(const std::string& serverId) const {
    const auto file = localdb::FileDbApi(db()).findByServerId(serverId);
    EXPECT_TRUE(file.has_value()) << serverId;
    return file ? file->id : 0;
  }

  // Returns without waiting, so it also suits queries that never reach the normal status. The
  // returned reference survives later calls: the vector holds owning pointers, and its growth
  // moves those and not the blocs.
  FileNoteBloc& start(const QString& query) {
    blocs.push_back(app::makeBloc<FileNoteBloc>(*app));
    FileNoteBloc& bloc = *blocs.back();
    bloc.add(app::FileNoteInitialEvent{query});
    return bloc;
  }
  FileNoteBloc& open(const std::string& fileServerId = kNoteF1) {
    FileNoteBloc& bloc = start(app::FileNoteOpenModel{localId(fileServerId)}.toJsonText());
    // Waits for the normal status and not for idle handlers, so a file that cannot be loaded fails
    // here after the wait instead of giving a half-ready bloc without notice.
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.state().status == FileNoteStatus::normal; }));
    return bloc;
  }
  // Adds one event and returns when no handler is running, so the state can be read directly
  // afterwards. It does not cover a notification the server sends back, which arrives later as an
  // event of its own.
  template <class Event>
  void run(FileNoteBloc& bloc, Event event) {
    bloc.add(std::move(event));
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  }
  // Sends a text note of our own and waits for the server's echo of it to be applied too.
  std::string send(FileNoteBloc& bloc, const std::string& text) {
    // The count is taken before the send because the echo may arrive while run() is still waiting.
    // Read afterwards, it could already include the echo, and the wait below would then never end
    // in success.
    const int echoes = log->count("FileNoteUpdateUiEvent");
    run(bloc, app::FileNoteTextMessageEvent{text});
    EXPECT_TRUE(repotest::waitFor([&] { return log->count("FileNoteUpdateUiEvent") > echoes; }));
    // The log can show the echo before its handler is done, so the handlers are awaited a second
    // time before the list is read.
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
    // The newest note stands first, so the front is the one just sent. If the send failed, this is
    // the id of an older note, and an empty string if the list is empty.
    return bloc.state().notes.empty() ? std::string() : bloc.state().notes.front().id;
  }
  // Keeps the order of the list, so comparing the result checks the sorting and the absence of
  // duplicates along with the membership.
  static std::vector<std::string> ids(const FileNoteState& state) {
    std::vector<std::string> out;
    for (const ChatMessage& m : state.notes) out.push_back(m.id);
    return out;
  }
  // A file-note notification of the double to the agency.
  void notify(const std::string& type, const Json& data) const {
    // Goes through the double and not straight to the bloc, so the app receives it the way it
    // receives a change made on another device. The data is one record for create and edit, and an
    // array for delete.
    world.post(QStringLiteral("notify"), toQt({{"event", "activity_notify"}, {"type", type}, {"data", data}}));
  }
  // A plain text note by the manager that answers nothing. The creation time is the same for every
  // record made here, so tests must tell such notes apart by id or text.
  static Json noteRecord(const std::string& id, const std::string& fileId, const std::string& message) {
    return Json{{"_id", id},          {"file_ref", fileId},      {"owner_ref", repotest::kManager},
                {"user_ref", repotest::kManager}, {"type", 1}, {"message", message},
                {"media_links", Json::array()}, {"replied_to", nullptr}, {"created_at", 1718000000000}};
  }
  // Asks the store through a fresh repository and not the bloc, so a test can tell a note missing
  // from the list from a note missing from the store.
  bool stored(const std::string& noteId) const {
    return repository::FileNoteRepository(app->folvanApi(), db()).findByServerId(noteId).has_value();
  }
  std::vector<Json> bodies(const QString& path, const char* method) const {
    std::vector<Json> out;
    // The path is matched as a whole: a PUT to propertyNote/<id> is not found under propertyNote,
    // which lets the edit tests show that nothing was created. The method is then filtered here.
    for (const Json& entry : requests(path))
      if (entry.at("method") == method) out.push_back(entry.at("body"));
    return out;
  }

  // Owns the blocs of the running test, so several can live side by side. TearDown() empties it
  // while the app still exists.
  std::vector<app::BlocPtr<FileNoteBloc>> blocs;
};

TEST_F(FileNoteBlocTest, LoadsTheNotesNewestFirstWithTheirAuthorsAndReplies) {
  FileNoteBloc& bloc = open();
  const FileNoteState& state = bloc.state();
  // kN2 answers kN1 and is the later of the two, so it comes first. From here on index 0 is kN2
  // and index 1 is kN1 in a freshly opened bloc.
  EXPECT_EQ(ids(state), (std::vector<std::string>{kN2, kN1}));
  ASSERT_EQ(state.notes.size(), 2u);
  EXPECT_EQ(state.notes[0].text, "بازدید انجام شد.");
  EXPECT_EQ(state.notes[0].author.id, repotest::kAgentAll);
  EXPECT_EQ(state.notes[0].author.role, app::ChatRole::agent);
  EXPECT_EQ(state.notes[0].repliedId(), kN1);
  EXPECT_EQ(state.notes[1].author.role, app::ChatRole::admin);
  ASSERT_TRUE(state.chatUser);
  EXPECT_EQ(state.chatUser->id, repotest::kManager);
  ASSERT_TRUE(state.file);
  EXPECT_EQ(state.file->file()->serverId, kNoteF1);
  EXPECT_TRUE(state.inputController && state.scrollController);
  EXPECT_EQ(state.wallpaperColor, repository::SettingsRepository(*app).getSettings().chatColor);
  // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
  // tag differs from one bloc to the next.
  EXPECT_EQ(bloc.broadcastId().rfind("file_note_page_", 0), 0u);
  EXPECT_TRUE(requests(QStringLiteral("propertyNote")).empty()) << "notes are read from the store";

  // Two holders never share a tag, even when made in the same microsecond.
  std::set<std::string> tags{bloc.broadcastId()};
  // insert() reports false for a value already in the set, so each of the 1000 new tags is
  // compared with all earlier ones and with the tag of the open bloc. A tight loop makes many of
  // them in nearly the same moment.
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(tags.insert(FileNoteBloc::newBroadcastId()).second);
}

TEST_F(FileNoteBlocTest, AFileNotInTheStoreLeavesThePageOpenAndDeaf) {
  // Four ways to have no file: an id the store does not hold, no id, text that is not JSON, and an
  // id given as a string instead of a number. Each must end quietly with the status still open and
  // no tag.
  for (const QString& query : {QStringLiteral(R"({"file_id":999999})"), QStringLiteral("{}"), QStringLiteral("not json"),
                               QStringLiteral(R"({"file_id":"1"})")}) {
    SCOPED_TRACE(query.toStdString());
    FileNoteBloc& bloc = start(query);
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
    EXPECT_EQ(bloc.state().status, FileNoteStatus::open);
    EXPECT_TRUE(bloc.broadcastId().empty());
  }
  // All four blocs are still alive here. The note concerns a file that is in the store, and
  // waiting until it is stored proves the notification was handled. Only then does an unchanged
  // count show that none of the blocs was listening.
  const int heard = log->count("FileNoteUpdateUiEvent");
  notify("create", noteRecord("5e000000000000000000a2f1", kNoteF1, "از دستگاه دیگر"));
  ASSERT_TRUE(repotest::waitFor([&] { return stored("5e000000000000000000a2f1"); }));
  EXPECT_EQ(log->count("FileNoteUpdateUiEvent"), heard);
}

TEST_F(FileNoteBlocTest, AnEmptyTextIsRefusedAndBlanksAreSent) {
  FileNoteBloc& bloc = open();
  run(bloc, app::FileNoteTextMessageEvent{""});
  // Toasts are recorded as the status, a bar and the text, so the expected entry is put together
  // in that form. It is awaited because it may be recorded after the handlers have finished.
  EXPECT_TRUE(repotest::waitFor(
      [&] { return shownToasts().contains(QStringLiteral("ToastStatus.message|") + FileNoteBloc::emptyTextMessage()); }));
  EXPECT_TRUE(requests(QStringLiteral("propertyNote")).empty());
  EXPECT_EQ(bloc.state().notes.size(), 2u);

  // Only a text of length zero is refused. A single space is posted and shown as it is, without
  // trimming.
  send(bloc, " ");
  ASSERT_EQ(bodies(QStringLiteral("propertyNote"), "POST").size(), 1u);
  EXPECT_EQ(bloc.state().notes.front().text, " ");
}

TEST_F(FileNoteBlocTest, AReplyNamesItsTargetAndOurEchoedSendShowsOnce) {
  FileNoteBloc& bloc = open();
  // Index 1 is kN1, which is why the body below must carry kN1 in replied_to.
  run(bloc, app::FileNotePrepareReplyEvent{bloc.state().notes[1]});
  ASSERT_TRUE(bloc.state().repliedMessage);
  const std::string id = send(bloc, "پاسخ مدیر");

  const auto posts = bodies(QStringLiteral("propertyNote"), "POST");
  ASSERT_EQ(posts.size(), 1u);
  // The whole body is compared, so an added or missing key fails as well. An answer still sends an
  // empty media_links array and not null.
  EXPECT_EQ(posts[0], (Json{{"property_type", 50}, {"property_id", kNoteF1}, {"type", 1}, {"message", "پاسخ مدیر"},
                            {"media_links", Json::array()}, {"replied_to", kN1}}));
  const FileNoteState& state = bloc.state();
  EXPECT_FALSE(state.repliedMessage);
  EXPECT_FALSE(state.selectedMessage);
  EXPECT_EQ(ids(state), (std::vector<std::string>{id, kN2, kN1})) << "the echo replaced our note in place";
  EXPECT_EQ(state.notes[0].repliedId(), kN1);
  EXPECT_EQ(state.notes[0].author.id, state.chatUser->id);
  // Stored and linked to its file.
  const auto file = localdb::FileDbApi(db()).findByServerId(kNoteF1);
  ASSERT_TRUE(file && stored(id));
  // The note reaches the store twice, from our own send and from the echo. A count of exactly one
  // shows that the second save did not link it to the file again.
  EXPECT_EQ(std::count_if(file->notes.begin(), file->notes.end(), [&](const auto& n) { return n.serverId == id; }), 1);
}

TEST_F(FileNoteBlocTest, EditingTheThirdMessageReplacesItInPlace) {
  FileNoteBloc& bloc = open();
  // Each send goes on top, so the list reads third, second, first, kN2, kN1. That puts the first
  // text sent at index 2, in the middle, where a note that moved or was added at the front would
  // be noticed.
  for (const char* text : {"یک", "دو", "سه"}) send(bloc, text);
  const std::vector<std::string> before = ids(bloc.state());
  ASSERT_EQ(before.size(), 5u);
  // A copy, since the edit replaces the entry in the state and a reference into the list would not
  // outlast it.
  const ChatMessage third = bloc.state().notes[2];
  ASSERT_EQ(third.text, "یک");

  run(bloc, app::FileNotePrepareEditEvent{third});
  EXPECT_EQ(bloc.state().inputController->text, QStringLiteral("یک"));
  EXPECT_TRUE(bloc.state().selectedMessage);
  clearRequests();
  run(bloc, app::FileNoteTextMessageEvent{"یک، ویرایش شده"});

  const auto puts = bodies(QString::fromStdString("propertyNote/" + third.id), "PUT");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].at("type"), 1);
  EXPECT_EQ(puts[0].at("media_links"), Json::array());
  EXPECT_TRUE(requests(QStringLiteral("propertyNote")).empty()) << "an edit creates nothing";
  // Three sends gave three echoes, so the fourth belongs to the edit. Without this wait the list
  // could be checked before the echo had a chance to disturb its order.
  EXPECT_TRUE(repotest::waitFor([&] { return log->count("FileNoteUpdateUiEvent") >= 4; }));
  EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(ids(bloc.state()), before);
  EXPECT_EQ(bloc.state().notes[2].text, "یک، ویرایش شده");
  EXPECT_FALSE(bloc.state().selectedMessage);
}

TEST_F(FileNoteBlocTest, VoiceAndMediaNotesGoUpAsTheirKind) {
  FileNoteBloc& bloc = open();
  const QString path = dir.file(QStringLiteral("voice.m4a"));
  {
    QFile file(path);
    // The inner block closes the file, so its 2048 bytes are written out before the upload reads
    // it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'v'));
  }
  run(bloc, app::FileNoteAudioRecordedEvent{path});
  const auto starts = bodies(QStringLiteral("upload/start"), "POST");
  ASSERT_EQ(starts.size(), 1u);
  // The upload and the note number their kinds separately: the same recording is type 3 for
  // upload/start and type 2 in the note's body.
  EXPECT_EQ(starts[0].at("type"), 3);
  auto posts = bodies(QStringLiteral("propertyNote"), "POST");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].at("type"), 2);
  ASSERT_EQ(posts[0].at("media_links").size(), 1u);
  // The link in the note comes from the upload, so the note can be posted only after the upload
  // has succeeded. The shown message must carry the same address.
  const std::string address = posts[0].at("media_links")[0];
  const ChatMessage& voice = bloc.state().notes.front();
  EXPECT_EQ(voice.kind, ChatMessageKind::audio);
  EXPECT_EQ(voice.address, address);
  EXPECT_EQ(voice.metadataText("message"), "یادداشت صوتی");

  for (const auto& [link, type, kind] : std::vector<std::tuple<std::string, int, ChatMessageKind>>{
           {"https://files.example/a.webp", 3, ChatMessageKind::image},
           {"https://files.example/a.mp4", 4, ChatMessageKind::video}}) {
    SCOPED_TRACE(link);
    clearRequests();
    run(bloc, app::FileNoteMediaMessageEvent{link, "عنوان"});
    posts = bodies(QStringLiteral("propertyNote"), "POST");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].at("type"), type);
    EXPECT_EQ(posts[0].at("media_links"), Json::array({link}));
    EXPECT_EQ(posts[0].at("message"), "عنوان");
    EXPECT_EQ(bloc.state().notes.front().kind, kind);
    EXPECT_EQ(bloc.state().notes.front().name, link.substr(link.rfind('/') + 1));
  }

  // An upload that fails sends no note.
  clearRequests();
  run(bloc, app::FileNoteAudioRecordedEvent{dir.file(QStringLiteral("missing.m4a"))});
  EXPECT_TRUE(requests(QStringLiteral("propertyNote")).empty());
}

TEST_F(FileNoteBlocTest, AMediaSendWhileEditingEditsTheSelectedNote) {
  FileNoteBloc& bloc = open();
  const std::string id = send(bloc, "متن");
  const std::vector<std::string> before = ids(bloc.state());
  // With a note selected for editing, the media goes out as a PUT to that note's id. The text note
  // of type 1 becomes an image of type 3 and keeps its id and place.
  run(bloc, app::FileNotePrepareEditEvent{bloc.state().notes.front()});
  clearRequests();
  run(bloc, app::FileNoteMediaMessageEvent{"https://files.example/b.jpg", "عکس"});

  const auto puts = bodies(QString::fromStdString("propertyNote/" + id), "PUT");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].at("type"), 3);
  EXPECT_TRUE(requests(QStringLiteral("propertyNote")).empty());
  EXPECT_EQ(ids(bloc.state()), before);
  EXPECT_EQ(bloc.state().notes.front().kind, ChatMessageKind::image);
  EXPECT_FALSE(bloc.state().selectedMessage);
}

TEST_F(FileNoteBlocTest, AFailedSendKeepsTheSelectionAndAVisitKeepsItsForm) {
  FileNoteBloc& bloc = open();
  run(bloc, app::FileNotePrepareReplyEvent{bloc.state().notes[1]});
  // The fault covers two POSTs: the text uses up the first and the first visit the second. The
  // visit sent again below is the third and gets through.
  fault({{"path", "propertyNote"}, {"method", "POST"}, {"status", 500}, {"times", 2}});
  run(bloc, app::FileNoteTextMessageEvent{"نرسید"});
  const app::VisitNoteMessage visit{"#1005", kF5, app::VisitNoteType::field, "بازدید حضوری", 1718000000000};
  run(bloc, app::FileNoteVisitMessageEvent{visit});
  // A failed send adds nothing to the list and leaves the reply target chosen, so the user can try
  // again without choosing it anew.
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{kN2, kN1}));
  ASSERT_TRUE(bloc.state().repliedMessage);
  EXPECT_EQ(bloc.state().repliedMessage->id, kN1);

  run(bloc, app::FileNoteVisitMessageEvent{visit});
  const auto posts = bodies(QStringLiteral("propertyNote"), "POST");
  // The log also holds the two refused requests, so the successful one is the last of three. It
  // still names kN1, and only its success clears the target.
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_EQ(posts.back().at("message"), visit.encode());
  EXPECT_EQ(posts.back().at("type"), 1);
  EXPECT_EQ(posts.back().at("replied_to"), kN1);
  // A visit travels as an ordinary type 1 text holding its encoded form. The bloc recognises that
  // text, shows the note as a custom message and keeps the visit's fields in the metadata, from
  // which the same visit can be read back.
  const ChatMessage& shown = bloc.state().notes.front();
  EXPECT_EQ(shown.kind, ChatMessageKind::custom);
  EXPECT_EQ(app::VisitNoteMessage::fromMetadata(shown.metadata), visit);
  EXPECT_FALSE(bloc.state().repliedMessage);
}

TEST_F(FileNoteBlocTest, DeletesGoToTheServerFirst) {
  FileNoteBloc& bloc = open();
  run(bloc, app::FileNotePrepareReplyEvent{bloc.state().notes[1]});
  // The fault is for this note's path and for one request only. The first delete therefore fails
  // and must leave both the list and the store as they were, and the second one removes the note
  // from both.
  fault({{"path", "propertyNote/" + kN1}, {"method", "DELETE"}, {"status", 500}, {"times", 1}});
  run(bloc, app::FileNoteRemoveEvent{kN1});
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{kN2, kN1}));
  EXPECT_TRUE(stored(kN1));

  run(bloc, app::FileNoteRemoveEvent{kN1});
  EXPECT_EQ(ids(bloc.state()), (std::vector<std::string>{kN2}));
  EXPECT_FALSE(stored(kN1));
  EXPECT_FALSE(bloc.state().repliedMessage) << "the answered note is gone";
}

TEST_F(FileNoteBlocTest, SelectionsExcludeEachOtherAndUpdatesFindTheirMessageById) {
  FileNoteBloc& bloc = open();
  // Stands for text typed by the user. Preparing an edit overwrites it with the note's text, while
  // preparing a reply or cancelling leaves the input alone.
  bloc.state().inputController->text = QStringLiteral("typed");
  run(bloc, app::FileNotePrepareReplyEvent{bloc.state().notes[0]});
  run(bloc, app::FileNotePrepareEditEvent{bloc.state().notes[1]});
  EXPECT_FALSE(bloc.state().repliedMessage);
  EXPECT_EQ(bloc.state().selectedMessage->id, kN1);
  EXPECT_EQ(bloc.state().inputController->text, QStringLiteral("مالک تماس گرفت."));
  run(bloc, app::FileNotePrepareReplyEvent{bloc.state().notes[0]});
  EXPECT_FALSE(bloc.state().selectedMessage);
  // Cancelling drops a reply target too, although the event is named after editing.
  run(bloc, app::FileNoteCancelEditEvent{});
  EXPECT_FALSE(bloc.state().repliedMessage);
  EXPECT_EQ(bloc.state().inputController->text, QStringLiteral("مالک تماس گرفت.")) << "cancel leaves the input";

  ChatMessage previewed = bloc.state().notes[1];
  previewed.metadata = Json{{"preview", "https://example.org"}};
  run(bloc, app::FileNoteMessageUpdateEvent{kN1, previewed});
  EXPECT_EQ(bloc.state().notes[1], previewed);
  const int emitted = bloc.state().notes.size();
  // The spy is made after the successful update, so it counts only what the unknown id causes.
  // Expecting zero signals is stricter than comparing the lists, because emitting an equal state
  // would fail too.
  QSignalSpy states(&bloc, &app::BlocBase::stateChanged);
  run(bloc, app::FileNoteMessageUpdateEvent{"5e00000000000000000000ff", previewed});
  EXPECT_EQ(states.count(), 0) << "a message no longer listed is left alone";
  EXPECT_EQ(int(bloc.state().notes.size()), emitted);
}

TEST_F(FileNoteBlocTest, FollowsOtherDevicesUntilClosed) {
  FileNoteBloc& bloc = open();
  const std::string mine = send(bloc, "سوم");
  ASSERT_EQ(bloc.state().notes.size(), 3u);

  // A deletion of three notes at once.
  run(bloc, app::FileNotePrepareReplyEvent{bloc.state().notes[0]});
  // One notification carries all three notes, among them the one being answered, so the list must
  // become empty and the reply target must go with it.
  notify("delete", Json::array({{{"_id", kN1}, {"file_ref", kNoteF1}}, {{"_id", kN2}, {"file_ref", kNoteF1}},
                                {{"_id", mine}, {"file_ref", kNoteF1}}}));
  EXPECT_TRUE(repotest::waitFor([&] { return bloc.state().notes.empty(); }));
  EXPECT_FALSE(bloc.state().repliedMessage);

  // An edit of a stored note that is not listed comes in on top.
  const std::string other = "5e000000000000000000a2f2";
  // Saved straight to the store, so the open bloc does not learn of it. The edit that follows then
  // meets a note that is stored but not in the list.
  localdb::FileNoteDbApi(db()).save(noteRecord(other, kNoteF1, "قبلی"));
  notify("edit", noteRecord(other, kNoteF1, "ویرایش از دستگاه دیگر"));
  EXPECT_TRUE(repotest::waitFor([&] { return !bloc.state().notes.empty(); }));
  EXPECT_EQ(ids(bloc.state()), std::vector<std::string>{other});
  EXPECT_EQ(bloc.state().notes[0].text, "ویرایش از دستگاه دیگر");

  // Another file's note changes nothing.
  const int heard = log->count("FileNoteUpdateUiEvent");
  notify("create", noteRecord("5e000000000000000000a2f3", kNoteF2, "فایل دیگر"));
  // Waits until the event has been heard and handled. Without that, the unchanged list would prove
  // only that nothing had arrived yet.
  EXPECT_TRUE(repotest::waitFor([&] { return log->count("FileNoteUpdateUiEvent") > heard; }));
  EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  EXPECT_EQ(ids(bloc.state()), std::vector<std::string>{other});

  // Closed: the tag is gone and later notices are not heard.
  bloc.close();
  const int before = log->count("FileNoteUpdateUiEvent");
  notify("create", noteRecord("5e000000000000000000a2f4", kNoteF1, "بعد از بستن"));
  // The store goes on receiving notes after the bloc is closed. Waiting for this one shows the
  // notification came through before the count is compared.
  ASSERT_TRUE(repotest::waitFor([&] { return stored("5e000000000000000000a2f4"); }));
  // Whatever the bus still had in hand is delivered on the next turns of the loop.
  QCoreApplication::processEvents();
  EXPECT_EQ(log->count("FileNoteUpdateUiEvent"), before);
  EXPECT_EQ(ids(bloc.state()), std::vector<std::string>{other});
}

TEST_F(FileNoteBlocTest, AnArchivedSaleGetsPurchaseRequestsOfItsKindAsCandidates) {
  auto sale = localdb::FileDbApi(db()).findByServerId(kNoteF1);
  auto otherKind = localdb::FileDbApi(db()).findByServerId(kF3);
  ASSERT_TRUE(sale && otherKind);
  // The sale was posted with property type 50. kF3 is turned into a request of type 51, so it has
  // the right trade but the wrong kind, and only kF5 may remain as a candidate.
  sale->tradeType = 9;
  otherKind->tradeType = 5;  // a request, but for property type 51
  // Both files are changed before open(), because the candidates are read from the state it
  // returns and no later event is sent to renew them.
  db().obxStore().box<localdb::File>().put(*sale);
  db().obxStore().box<localdb::File>().put(*otherKind);

  FileNoteBloc& bloc = open();
  std::vector<std::string> candidates;
  for (const auto& file : bloc.state().matchCandidates) candidates.push_back(file.file()->serverId.value_or(""));
  EXPECT_EQ(candidates, std::vector<std::string>{kF5});
}

TEST_F(FileNoteBlocTest, AColourIsStoredAndThePaletteStaysOpen) {
  FileNoteBloc& bloc = open();
  run(bloc, app::FileNoteShowPaletteEvent{true});
  run(bloc, app::FileNoteBgColorChangedEvent{4});
  EXPECT_EQ(bloc.state().wallpaperColor, 4);
  EXPECT_TRUE(bloc.state().showPalette);
  EXPECT_EQ(repository::SettingsRepository(*app).getSettings().chatColor, 4);

  // A second bloc is opened while the first still lives, so the colour it starts with can come
  // only from the stored settings.
  FileNoteBloc& again = open();
  EXPECT_EQ(again.state().wallpaperColor, 4);
}

}  // namespace
