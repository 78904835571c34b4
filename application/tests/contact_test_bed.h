#pragma once

// What the phone book's state holder tests and its pictures share: a signed-in world of the
// server double with an empty local phone book, contacts stored as a download stores them, files
// naming them, and state holders that go with the test.

#include <QPointer>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/contact/contact_list_bloc.h"
#include "local_database/api/contact_db_api.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/file.h"
#include "local_database/folvan_database.h"
#include "main_shelves_test_bed.h"
#include "repository/contact_repository.h"

namespace contacttest {

using app::ContactListBloc;
using localdb::Contact;
using repotest::Json;

// The small world's contacts on the double: a301 [18], a302 [1, 18], a303 [5].
inline const std::string kA301 = "5e000000000000000000a301";
inline const std::string kA302 = "5e000000000000000000a302";

inline std::vector<std::string> names(const std::vector<Contact>& list) {
  std::vector<std::string> out;
  for (const Contact& c : list) out.push_back(c.fullName.value_or("<none>"));
  return out;
}

// A name with its number padded to three digits, so that names sort as numbers do.
inline std::string numbered(const std::string& prefix, int n) {
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", n);
  return prefix + digits;
}

class ContactListFixture : public mainshelves::SignedInScreen {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    // Whatever a synchronisation after the join stored: each test stores its own phone book.
    db().obxStore().box<Contact>().removeAll();
    clearRequests();
  }
  void TearDown() override {
    std::vector<QPointer<ContactListBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    SignedInScreen::TearDown();
  }

  localdb::FolvanDatabase& db() const { return app->folvanDatabase(); }
  Contact store(const std::string& name, std::vector<int> types, const std::string& mobile = "09120000000",
                const std::string& serverId = "", const std::string& job = "") const {
    static int next = 0;
    Json record{{"_id", serverId.empty() ? "local-" + std::to_string(++next) : serverId},
                {"name_family", name},
                {"mobile_1", mobile},
                {"mobile_2", nullptr},
                {"phone_1", "02188000001"},
                {"phone_2", nullptr},
                {"address", "تهران"},
                {"job", job.empty() ? Json(nullptr) : Json(job)},
                {"type", types}};
    return localdb::ContactDbApi(db()).saveContact(record);
  }
  // A stored file of the signed-in account naming the contact as customer (or guard).
  void fileNaming(const Contact& contact, std::int64_t trade, bool asGuard, bool recycled) const {
    localdb::File file;
    file.serverId = "file-" + std::to_string(contact.id) + "-" + std::to_string(trade);
    file.user.setTargetId(db().getDao<localdb::UserDao>().user()->id);
    file.tradeType = trade;
    file.propertyType = 50;
    file.recycleBin = recycled;
    (asGuard ? file.guard : file.customer).setTargetId(contact.id);
    db().obxStore().box<localdb::File>().put(file);
  }
  std::optional<Contact> reread(std::int64_t id) const { return app->contactRepository().findById(id); }

  ContactListBloc& open() {
    blocs.push_back(app::makeBloc<ContactListBloc>(*app));
    ContactListBloc& bloc = *blocs.back();
    bloc.add(app::ContactListInitialEvent{});
    return bloc;
  }
  template <class Event>
  void run(ContactListBloc& bloc, Event event) {
    bloc.add(std::move(event));
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.runningHandlers() == 0; }));
  }
  // The user scrolls column `index` to `pixels` of a content `max` high; the listener runs
  // (and with it any next page) before this returns.
  static void scroll(ContactListBloc& bloc, int index, double pixels, double max = 5000) {
    auto& controller = *bloc.state().scrollControllers.at(std::size_t(index));
    controller.setMaxScrollExtent(max);
    controller.jumpTo(pixels);
  }
  std::vector<Json> sent(const char* method) const {
    std::vector<Json> out;
    for (const Json& entry : requests())
      if (entry.at("method") == method &&
          entry.at("path").get<std::string>().find("/contact") != std::string::npos)
        out.push_back(entry);
    return out;
  }

  std::vector<app::BlocPtr<ContactListBloc>> blocs;
};

}  // namespace contacttest
