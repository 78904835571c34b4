// A user's action whose answer is still on the way when its page closes: the save of an edited
// file, the match conditions, a member's binder access and the profile picture. The answer ends
// what waited for it without asking the server again; a root repository reset (a sign-out) before
// the answer comes lets nothing reach the store, the server facade or the holder that are gone
// (the sanitizer build sees every access).
#include <QPointer>

#include <functional>

#include "app/file/create/file_bloc.h"
#include "app/file/list/state/file_list_bloc.h"
#include "app/my_agency/list/my_agency_bloc.h"
#include "app/navigation/owned_task.h"
#include "app/profile/profile_bloc.h"
#include "local_database/dao/base_dao.h"
#include "local_database/folvan_database.h"
#include "file_editor_test_bed.h"
#include "repository/file_repository.h"

#include <gtest/gtest.h>

// Named: the test program is built in unity batches, beside other files' helpers.
namespace heldanswer {

using Holder = app::BlocPtr<app::BlocBase>;
using repotest::Json;

// The manager's flat for sale in the small world.
const std::string kSaleFile = "5e0000000000000000001001";

class HeldAnswer : public fileeditor::FileEditorWorld {
 public:
  repository::ApplicationRepository& root() { return *app; }
  std::int64_t localId(const std::string& serverId) {
    const auto file = app->fileRepository().findByServerId(serverId);
    EXPECT_TRUE(file) << serverId;
    return file ? file->file()->id : 0;
  }

 protected:
  void TearDown() override {
    world.post(QStringLiteral("faults/release"));
    FileEditorWorld::TearDown();
  }
  std::size_t sent() const { return requests().size(); }

  // Opens the holder, starts the action with `path` held at the server, and closes the holder
  // once the action's request waits there; answers the number of requests seen at the close.
  std::size_t startAndClose(const std::function<Holder(HeldAnswer&)>& open,
                            const std::function<void(app::BlocBase&)>& act, const QString& path) {
    Holder holder = open(*this);
    world.post(QStringLiteral("faults"),
               QJsonObject{{QStringLiteral("path"), path}, {QStringLiteral("hold"), true}, {QStringLiteral("times"), 1}});
    act(*holder);
    EXPECT_TRUE(repotest::waitFor([&] { return world.heldRequests() > 0; })) << "the action asked the server nothing";
    const std::size_t atClose = sent();
    holder.reset();
    return atClose;
  }
};

struct ActionRow {
  const char* name;
  QString heldPath;  // the route of the action's own request
  std::function<Holder(HeldAnswer&)> open;
  std::function<void(app::BlocBase&)> act;
};

class EveryHeldAction : public HeldAnswer, public ::testing::WithParamInterface<ActionRow> {};

TEST_P(EveryHeldAction, ClosedWhileItsAnswerIsOnTheWay) {
  const ActionRow& row = GetParam();

  // Closed, the root still there: the answer ends the action, and nothing more is asked.
  int runningBefore = app::ownedCoroutinesRunning();
  std::size_t atClose = startAndClose(row.open, row.act, row.heldPath);
  letHeldThrough(runningBefore);
  EXPECT_EQ(sent(), atClose) << "asked the server after it was closed";

  // Closed, then the root reset before the answer comes.
  runningBefore = app::ownedCoroutinesRunning();
  atClose = startAndClose(row.open, row.act, row.heldPath);
  app.reset();
  letHeldThrough(runningBefore);
  EXPECT_EQ(sent(), atClose) << "asked the server after the reset";
}

template <class B, class Ready>
Holder opened(repository::ApplicationRepository& root, auto initial, Ready ready) {
  auto bloc = app::makeBloc<B>(root);
  bloc->add(std::move(initial));
  B& b = *bloc;
  EXPECT_TRUE(repotest::waitFor([&] { return ready(b); }));
  return Holder(bloc.release());
}

INSTANTIATE_TEST_SUITE_P(
    Actions, EveryHeldAction,
    ::testing::Values(
        ActionRow{"file_save", QStringLiteral("property/edit/*"),
                  [](HeldAnswer& t) {
                    const app::FileOpenModel model{app::FilePageType::fileEdit, t.localId(kSaleFile)};
                    return opened<app::FileBloc>(t.root(), app::FileInitialEvent{model.toJson()},
                                                 [](app::FileBloc& b) { return b.state().propertyType >= 1; });
                  },
                  [](app::BlocBase& b) {
                    auto& bloc = static_cast<app::FileBloc&>(b);
                    localdb::FormInput price;
                    price.parentKey = "price";
                    price.key = "price_2";
                    price.currency = true;
                    bloc.add(app::FileInputChangedEvent{"2000000", price});
                    bloc.add(app::FileSubmitEvent{});
                  }},
        ActionRow{"match_filter", QStringLiteral("account/setting"),
                  [](HeldAnswer& t) {
                    app::FileListOpenModel model;
                    model.matchFileId = t.localId(kSaleFile);
                    model.pageTitle = "فایل های مرتبط";
                    return opened<app::FileListBloc>(
                        t.root(), app::FileListInitialEvent{model.toJsonText()},
                        [](app::FileListBloc& b) { return b.state().status == app::FileListStatus::normal; });
                  },
                  [](app::BlocBase& b) {
                    static_cast<app::FileListBloc&>(b).add(
                        app::FileListMatchFilterEvent{std::vector<localdb::FilterModel>{}, false});
                  }},
        ActionRow{"binder_access", QStringLiteral("agency/folvan_access"),
                  [](HeldAnswer& t) {
                    return opened<app::MyAgencyBloc>(t.root(), app::MyAgencyInitialEvent{}, [](app::MyAgencyBloc& b) {
                      for (const localdb::User& u : b.state().agents)
                        if (u.serverId == repotest::kAgentNone) {
                          b.add(app::MyAgencyContextMenuEvent{u});
                          return true;
                        }
                      return false;
                    });
                  },
                  [](app::BlocBase& b) {
                    static_cast<app::MyAgencyBloc&>(b).add(app::MyAgencyFolvanAccessEvent{{repotest::kVillaSale}, {}});
                  }},
        ActionRow{"profile_picture", QStringLiteral("account/profile"),
                  [](HeldAnswer& t) {
                    return opened<app::ProfileBloc>(t.root(), app::ProfileInitialEvent{},
                                                    [](app::ProfileBloc& b) { return b.state().userModel != nullptr; });
                  },
                  [](app::BlocBase& b) {
                    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(3000, 'x');
                    static_cast<app::ProfileBloc&>(b).add(app::ProfileImageSelectedEvent{jpeg});
                  }}),
    [](const ::testing::TestParamInfo<ActionRow>& info) { return std::string(info.param.name); });

}  // namespace heldanswer
