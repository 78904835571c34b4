#pragma once

// What the agency members' and the agent editor's tests and pictures share: the small world
// signed in as its manager with the agency's members, binders and shelves stored, members
// stored by hand for the ordering cases, and state holders that go with the test.

#include <QPointer>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/common/util/statics.h"
#include "app/my_agency/agent/agent_bloc.h"
#include "app/my_agency/agent/agent_open_model.h"
#include "app/my_agency/list/my_agency_bloc.h"
#include "folvan_test_fixture.h"
#include "local_database/api/account_db_api.h"
#include "local_database/api/agent_db_api.h"
#include "local_database/dao/folvan_dao.h"
#include "local_database/dao/shelves_dao.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/account_repository.h"

namespace agencytest {

using localdb::User;
using repotest::Json;

inline std::vector<std::string> names(const std::vector<User>& list) {
  std::vector<std::string> out;
  for (const User& u : list) out.push_back(u.fullName.value_or("<none>"));
  return out;
}

class AgencyFixture : public mainshelves::SignedInScreen {
 protected:
  void TearDown() override {
    std::vector<QPointer<app::BlocBase>> gone;
    for (auto& bloc : agencies) gone.emplace_back(bloc.get());
    for (auto& bloc : editors) gone.emplace_back(bloc.get());
    agencies.clear();
    editors.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    app::pageResultCallback() = nullptr;
    SignedInScreen::TearDown();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  std::optional<User> member(const std::string& serverId) const {
    return localdb::AccountDbApi(db()).findUserByServerId(serverId);
  }
  // Stores a member of the agency as an add answer would; the store's order is the order of
  // storing.
  User storeMember(const std::string& serverId, const std::string& name, int type, int status = 1) const {
    Json record{{"agent_ref", {{"_id", serverId}, {"name_family", name}, {"mobile", "0912" + serverId.substr(17)}}},
                {"access", 960},
                {"type", type},
                {"status", {{"type", status}, {"text", ""}}}};
    return localdb::AgentDbApi(db()).saveAgent(record);
  }
  // The agency without the small world's members.
  void removeMembers() const {
    for (const User& u : app->accountRepository().getUserAgents())
      localdb::AccountDbApi(db()).removeAgent(u.serverId.value_or(""));
  }
  bool opensBinder(const std::string& binder, const std::string& agent) const {
    const auto folvan = db().getDao<localdb::FolvanDao>().findByServerId(binder);
    return folvan && folvan->access && std::count(folvan->access->begin(), folvan->access->end(), agent) > 0;
  }
  bool opensShelf(const std::string& shelf, const std::string& agent) const {
    const auto found = db().getDao<localdb::ShelvesDao>().findByServerId(shelf);
    return found && found->access && std::count(found->access->begin(), found->access->end(), agent) > 0;
  }
  std::vector<Json> sent(const char* method, const std::string& path) const {
    std::vector<Json> found;
    for (const Json& r : requests(QString::fromStdString(path)))
      if (r.at("method") == method) found.push_back(r);
    return found;
  }

  app::MyAgencyBloc& openAgency() {
    agencies.push_back(app::makeBloc<app::MyAgencyBloc>(*app));
    app::MyAgencyBloc& bloc = *agencies.back();
    bloc.add(app::MyAgencyInitialEvent{});
    return bloc;
  }
  app::AgentBloc& openEditor(const app::AgentOpenModel& model) {
    editors.push_back(app::makeBloc<app::AgentBloc>(*app));
    app::AgentBloc& bloc = *editors.back();
    bloc.add(app::AgentInitialEvent{model.toJsonText()});
    return bloc;
  }
  // An account found by number, as the find-user dialog hands it over.
  static User found(const std::string& serverId, const std::string& name, const std::string& mobile) {
    User u;
    u.serverId = serverId;
    u.fullName = name;
    u.mobile = mobile;
    return u;
  }
  template <class Bloc, class Event>
  void run(Bloc& bloc, Event event) {
    bloc.add(std::move(event));
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  }

  std::vector<app::BlocPtr<app::MyAgencyBloc>> agencies;
  std::vector<app::BlocPtr<app::AgentBloc>> editors;
};

}  // namespace agencytest
