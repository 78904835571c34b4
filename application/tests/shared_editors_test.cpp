// The note and task editors while another program changes their record: the manager's editor is
// open, a second program over the same world (another device of the manager for a note, the
// vice-manager for a task) saves a change; the open editor says so, and its own save keeps the
// other's change and every value the user did not touch, as the double then holds them.

#include <QLabel>
#include <QTest>

#include <algorithm>

#include "app/common/util/hex_color.h"
#include "app/note/bloc/note_create_bloc.h"
#include "app/note/model/note_open_models.h"
#include "app/note/note_create_page.h"
#include "app/profile/profile_bloc.h"
#include "local_database/api/account_db_api.h"
#include "repository/account_repository.h"
#include "main_shelves_test_bed.h"
#include "repository/note_repository.h"
#include "repository/task_repository.h"
#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>

namespace sharededitors {

using repotest::Json;

const std::string kNote = "5e000000000000000000a001";  // the manager's, "#fff59d"
const std::string kTask = "5e000000000000000000a101";  // "#90caf9", given to agent-all-rights

class SharedEditorsTest : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    ASSERT_TRUE(repotest::await(app->initialRepository().runFirstDownload()).succeeded());
    app::pageResultCallback() = nullptr;
  }
  void TearDown() override {
    app::pageResultCallback() = nullptr;
    page.reset();
    tasks.clear();
    profile.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    other.reset();
    SignedInScreen::TearDown();
  }

  // The second program, signed in as `role` on a device of its own, with its first download.
  void signInOther(const QString& role) {
    other = makeRoot(otherDir.path());
    Json otherDevice = device;
    otherDevice["deviceId"] = "shared-editors-other";
    ASSERT_TRUE(repotest::await(other->init(otherDevice)).succeeded());
    const Json own = device;
    device = otherDevice;
    signIn(*other, role);
    device = own;
    ASSERT_TRUE(repotest::await(other->initialRepository().runFirstDownload()).succeeded());
  }

  Json held(const char* kind, const std::string& id) const {
    const auto reply = world.call("GET", QStringLiteral("v1/initial/%1?page=1").arg(QLatin1String(kind)), {},
                                  QByteArray::fromStdString(app->folvanDatabase().currentUser()->accessToken.value_or("")));
    const Json answer = repotest::toJson(reply.json());
    for (const Json& record : answer.at("data"))
      if (record.at("_id") == id) return record;
    ADD_FAILURE() << "the double holds no " << kind << " " << id;
    return Json::object();
  }

  testsupport::TempDir otherDir;
  std::unique_ptr<repository::ApplicationRepository> other;
  std::unique_ptr<app::NoteCreatePage> page;
  std::vector<app::BlocPtr<app::TaskCreateBloc>> tasks;
  app::BlocPtr<app::ProfileBloc> profile;
};

// The note editor page is open on a note; the manager's other device rewrites its text. The page
// says so; the title typed here then goes out over the other device's text, and the colour and
// reminder nobody touched stay.
TEST_F(SharedEditorsTest, TheNoteEditorSaysItsNoteChangedAndKeepsTheOtherDevicesText) {
  ASSERT_NO_FATAL_FAILURE(signInOther(QStringLiteral("manager")));
  const auto note = app->noteRepository().findByServerId(kNote);
  ASSERT_TRUE(note);
  app::NoteCreateOpenModel model;
  model.noteId = note->id;
  model.color = QString::fromStdString(note->color.value_or(""));
  model.date = note->alarmDate;
  model.title = QString::fromStdString(note->title.value_or(""));
  model.body = QString::fromStdString(note->body.value_or(""));
  page = std::make_unique<app::NoteCreatePage>(*app, model.toJsonText());
  page->resize(800, 900);
  page->show();
  const auto notice = [&] { return page->findChild<QLabel*>(QLatin1String(app::NoteCreatePage::changedName)); };
  ASSERT_TRUE(repotest::waitFor([&] { return page->bloc().state().status == app::NoteCreateStatus::normal; }));
  EXPECT_EQ(notice(), nullptr);

  const auto theirs = other->noteRepository().findByServerId(kNote);
  ASSERT_TRUE(theirs);
  const repository::NoteFields opened{theirs->title.value_or(""), theirs->body.value_or(""),
                                      theirs->color.value_or(""), theirs->alarmDate.value_or(0)};
  repository::NoteFields edited = opened;
  edited.body = "کلید پیش نگهبان است";
  ASSERT_TRUE(repotest::await(other->noteRepository().editNote(theirs->id, opened, edited)));

  ASSERT_TRUE(repotest::waitFor([&] { return notice() && notice()->isVisible(); }));
  EXPECT_EQ(notice()->text(), app::NoteCreateBloc::changedElsewhereMessage());

  page->bloc().state().titleController->text = QStringLiteral("تماس دوباره با مالک");
  page->bloc().add(app::NoteCreateSubmitEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return held("note", kNote).at("title") == "تماس دوباره با مالک"; }));
  const Json saved = held("note", kNote);
  EXPECT_EQ(saved.at("body"), "کلید پیش نگهبان است");
  EXPECT_EQ(saved.at("color"), "#fff59d");
  EXPECT_EQ(saved.at("date").at("alarm"), note->alarmDate.value_or(0));
}

// The task editor is open on a task; the vice-manager renames it and gives it to the secretary
// too. The editor says so; its own text then goes out over the vice-manager's changes, and the
// colour the manager never touched is sent as the server holds it, not as the editor shows it.
TEST_F(SharedEditorsTest, TheTaskEditorSaysItsTaskChangedAndKeepsTheOtherMembersChangesAndItsColour) {
  ASSERT_NO_FATAL_FAILURE(signInOther(QStringLiteral("vice-manager")));
  const auto task = app->taskRepository().findByServerId(kTask);
  ASSERT_TRUE(task);
  tasks.push_back(app::makeBloc<app::TaskCreateBloc>(*app));
  app::TaskCreateBloc& editor = *tasks.back();
  editor.add(app::TaskCreateInitialEvent{app::TaskCreateOpenModel{task->id}.toJsonText()});
  ASSERT_EQ(editor.state().status, app::TaskCreateStatus::normal);
  EXPECT_FALSE(editor.state().changedElsewhere);

  const auto theirs = other->taskRepository().findByServerId(kTask);
  ASSERT_TRUE(theirs);
  const repository::TaskFields opened{theirs->title.value_or(""), theirs->body.value_or(""),
                                      theirs->color.value_or(""), {repotest::kAgentAll}};
  repository::TaskFields edited = opened;
  edited.title = "پیگیری فایل های تازه";
  edited.assignees.push_back("5e0000000000000000000003");
  ASSERT_TRUE(repotest::await(other->taskRepository().editTask(theirs->id, opened, edited)));
  ASSERT_TRUE(repotest::waitFor([&] { return editor.state().changedElsewhere; }));

  editor.state().bodyController->text = QStringLiteral("فایل های این هفته");
  editor.add(app::TaskCreateSubmitEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return held("task", kTask).at("body") == "فایل های این هفته"; }));
  const Json saved = held("task", kTask);
  EXPECT_EQ(saved.at("title"), "پیگیری فایل های تازه");
  EXPECT_EQ(saved.at("color"), "#90caf9");
  // A set: in whatever order the server keeps it.
  std::vector<std::string> assigned = saved.at("assignedTo").get<std::vector<std::string>>();
  std::sort(assigned.begin(), assigned.end());
  EXPECT_EQ(assigned, (std::vector<std::string>{"5e0000000000000000000003", repotest::kAgentAll}));
}

// The profile page is open on the manager's first device; the second gives the second landline.
// The page says so; the agency's name typed here then goes out over it, and the fields the page
// left as they were (the second landline among them) clear nothing.
TEST_F(SharedEditorsTest, TheProfileSaysItChangedOnAnotherDeviceAndKeepsItsSecondLandline) {
  ASSERT_NO_FATAL_FAILURE(signInOther(QStringLiteral("manager")));
  const int delay = app::ProfileBloc::mapMoveDelayMs;
  app::ProfileBloc::mapMoveDelayMs = 0;
  profile = app::makeBloc<app::ProfileBloc>(*app);
  profile->add(app::ProfileInitialEvent{});
  ASSERT_EQ(profile->state().status, app::ProfileStatus::normal);
  app::ProfileBloc::mapMoveDelayMs = delay;

  const localdb::User theirs = *localdb::AccountDbApi(other->folvanDatabase()).getCurrentUser(false);
  const Json opened = repository::AccountRepository::profileOf(theirs);
  localdb::User edited = *localdb::AccountDbApi(other->folvanDatabase()).getCurrentUser(false);
  if (!edited.info.target()) edited.info.setTarget(std::make_shared<localdb::PersonalInfo>());
  edited.info.target()->phone2 = "02177000002";
  ASSERT_TRUE(repotest::await(other->accountRepository().editUser(opened, edited)));
  ASSERT_TRUE(repotest::waitFor([&] { return profile->state().changedElsewhere; }));

  app::ProfileBloc::writeField(profile->state().userModel->user, QStringLiteral("business_name"),
                               QStringLiteral("املاک نمونه"));
  // A manager's profile is saved with a city: the small world's has none yet.
  ASSERT_TRUE(repotest::await(app->accountRepository().initCities()));
  ASSERT_FALSE(app->accountRepository().getCities().empty());
  profile->add(app::ProfileCitySelectedEvent{app->accountRepository().getCities().front()});
  profile->add(app::ProfileSubmitEvent{});
  ASSERT_TRUE(repotest::waitFor([&] { return profile->state().status == app::ProfileStatus::close; }));
  const auto reply = world.call("GET", QStringLiteral("v1/initial/sync?timestamp=0"), {},
                                QByteArray::fromStdString(app->folvanDatabase().currentUser()->accessToken.value_or("")));
  const Json account = repotest::toJson(reply.json()).at("data").at("account");
  EXPECT_EQ(account.at("business_name"), "املاک نمونه");
  EXPECT_EQ(account.at("info").at("phone_2"), "02177000002");
}

}  // namespace sharededitors
