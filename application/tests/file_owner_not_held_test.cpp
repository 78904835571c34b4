// The file editor on a file whose owner the program does not hold: the phone book was taken
// away and given back, and the delta that removed the contacts came before the one that links
// the files again. The owner is neither asked for nor sent, and the server keeps it.

#include <gtest/gtest.h>

#include "app/file/create/file_bloc.h"
#include "app/file/create/file_event.h"
#include "app/file/create/file_open_model.h"
#include "file_editor_test_bed.h"
#include "local_database/dao/contact_dao.h"
#include "local_database/folvan_database.h"
#include "repository/file_repository.h"

namespace ownernotheld {

const std::string kManagersFile = "5e0000000000000000001001";
const std::string kItsOwner = "5e0000000000000000002001";

localdb::FormInput formInput(const std::string& group, const std::string& key) {
  localdb::FormInput in;
  in.parentKey = group;
  in.key = key;
  in.currency = group == "price";
  return in;
}

// agent-all-rights: the phone book and the sensitive information are hers.
class OwnerNotHeld : public fileeditor::FileEditorWorld {
 protected:
  QString role() const override { return QStringLiteral("agent-all-rights"); }
};

TEST_F(OwnerNotHeld, IsNeitherAskedForNorSentAndTheServerKeepsIt) {
  const auto stored = app->fileRepository().findByServerId(kManagersFile);
  ASSERT_TRUE(stored);
  ASSERT_TRUE(stored->file()->customer.target()) << "the owner as the download stored it";
  // The delta that took the contacts away, alone: the file's link names nothing held now.
  app->folvanDatabase().getDao<localdb::ContactDao>().removeContact(kItsOwner);
  ASSERT_FALSE(app->fileRepository().findByServerId(kManagersFile)->file()->customer.target());
  clearRequests();

  auto bloc = app::makeBloc<app::FileBloc>(*app);
  bloc->add(app::FileInitialEvent{app::FileOpenModel{app::FilePageType::fileEdit, stored->file()->id}.toJson()});
  ASSERT_TRUE(repotest::waitFor(
      [&] { return bloc->state().status != app::FileStatus::open && bloc->state().propertyType >= 1; }));
  EXPECT_TRUE(bloc->isHidden(formInput("customer", "name_family")));
  EXPECT_TRUE(bloc->isHidden(formInput("customer", "mobile_1")));
  EXPECT_FALSE(bloc->submitRefusal()) << "an owner not held is not required";

  bloc->add(app::FileInputChangedEvent{"2500000000", formInput("price", "price_2")});
  bloc->add(app::FileSubmitEvent{});
  ASSERT_TRUE(repotest::waitFor([&] {
    return !bloc->state().loading && (bloc->state().status == app::FileStatus::close || bloc->state().question);
  }));
  ASSERT_EQ(bloc->state().status, app::FileStatus::close);

  std::vector<repotest::Json> sent;
  for (const repotest::Json& entry : requests(QString::fromStdString("property/edit/" + kManagersFile)))
    if (entry.at("method") == "PUT") sent.push_back(entry.at("body"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].contains("customer_ref")) << sent[0].dump();

  const QByteArray bearer = world.login(QStringLiteral("manager"))[QStringLiteral("access_token")].toString().toUtf8();
  const repotest::Json files =
      repotest::toJson(world.call("GET", QStringLiteral("v1/initial/property?page=1"), {}, bearer).json());
  bool found = false;
  for (const repotest::Json& file : files.at("data")) {
    if (file.at("_id") != kManagersFile) continue;
    found = true;
    EXPECT_EQ(file.at("customer_ref"), kItsOwner) << "the server's owner stays";
    EXPECT_EQ(file.at("price").at("price_2"), 2500000000LL);
  }
  EXPECT_TRUE(found);
}

}  // namespace ownernotheld
