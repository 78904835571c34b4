// One rule shows a file's owner, street address and map (UserDao::canSeeFileAddress), the same in
// the program and in the server double: a member without the contacts right on a secretary's file
// and on the manager's, in the editor and in a copy, read back from what the double holds.
#include <QTest>

#include "app/file/create/file_bloc.h"
#include "app/file/create/file_page.h"
#include "app/file/create/file_sections.h"
#include "file_editor_test_bed.h"
#include "local_database/entities/contact.h"
#include "local_database/folvan_database.h"
#include "repository/account_repository.h"
#include "repository/file_repository.h"
#include "repository/form_repository.h"

#include <gtest/gtest.h>

// Named: the test program is built in unity batches, beside other files' helpers.
namespace rightsrule {

using app::FileBloc;
using app::FileOpenModel;
using app::FilePageType;
using app::FileStatus;
using repotest::Json;

const std::string kManagersFile = "5e0000000000000000001001";  // owner 2001, no agent
const std::string kSecretarysFile = "5e0000000000000000001004";  // owner 2002, the secretary's rent
const std::string kOwnFile = "5e0000000000000000001002";  // agent-no-rights' own

// The customer's inputs, sale and rent of a flat, and the flat's area and street of both trades.
const char* const kForm = R"([
  {"trade_type": -1, "property_type": -1, "title": "A", "single_select": 1,
   "inputs": [
     {"id": 1, "key": "name_family", "parent_key": "customer", "title": "نام مالک", "request_title": "نام", "input_type": 1, "max_length": 50, "filter": 0},
     {"id": 2, "key": "mobile_1", "parent_key": "customer", "title": "همراه", "request_title": "همراه", "input_type": 2, "max_length": 11, "filter": 0}],
   "toggles": [{"key": 1, "parent_key": "trade", "title": "فروش", "request_title": "خرید"},
               {"key": 2, "parent_key": "trade", "title": "اجاره", "request_title": "رهن"}]},
  {"trade_type": 1, "property_type": -1, "title": "B", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"}]},
  {"trade_type": 2, "property_type": -1, "title": "B", "single_select": 1, "inputs": [],
   "toggles": [{"key": 50, "parent_key": "property", "title": "آپارتمان", "request_title": "آپارتمان"}]},
  {"trade_type": 1, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 4, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ", "input_type": 3, "max_length": 6, "filter": 1},
     {"id": 8, "key": "address", "parent_key": "info", "title": "آدرس", "request_title": "آدرس", "input_type": 1, "max_length": 200, "filter": 0}]},
  {"trade_type": 2, "property_type": 50, "title": "", "single_select": 0, "toggles": [],
   "inputs": [
     {"id": 14, "key": "area", "parent_key": "meter", "title": "متراژ", "request_title": "متراژ", "input_type": 3, "max_length": 6, "filter": 1},
     {"id": 18, "key": "address", "parent_key": "info", "title": "آدرس", "request_title": "آدرس", "input_type": 1, "max_length": 200, "filter": 0}]}
])";

localdb::FormInput input(const std::string& group, const std::string& key) {
  localdb::FormInput in;
  in.parentKey = group;
  in.key = key;
  return in;
}

// agent-no-rights given `access` by the manager before her first download.
class RightsRuleTest : public mainshelves::SignedInScreen {
 protected:
  virtual int access() const = 0;
  QString role() const override { return QStringLiteral("agent-no-rights"); }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SignedInScreen::SetUp());
    manager = world.login(QStringLiteral("manager"))[QStringLiteral("access_token")].toString().toUtf8();
    const auto granted = world.call("PUT", QStringLiteral("v1/agency/edit/5e0000000000000000000105"),
                                    QStringLiteral(R"({"access": %1, "type": 0})").arg(access()).toUtf8(), manager);
    ASSERT_EQ(granted.status, 200) << granted.body.toStdString();
    ASSERT_TRUE(repotest::waitFor([&] { return app->folvanDatabase().currentUser()->access == access(); }));
    ASSERT_TRUE(repotest::await(app->initialRepository().runFirstDownload()).succeeded());
    ASSERT_TRUE(repository::FormRepository(app->folvanDatabase()).initDb(kForm));
    clearRequests();
  }
  void TearDown() override {
    std::vector<QPointer<FileBloc>> gone;
    for (auto& bloc : blocs) gone.emplace_back(bloc.get());
    blocs.clear();
    for (auto& g : gone) EXPECT_TRUE(repotest::waitFor([&] { return g.isNull(); }));
    SignedInScreen::TearDown();
  }
  // The file as the double holds it, read by the manager: the first-download pages are a snapshot,
  // the sync from the start brings what changed since.
  Json held(const std::string& serverId) const {
    std::string seen;
    for (const auto& [path, key] : {std::pair{"v1/initial/sync?timestamp=0", "properties"},
                                    std::pair{"v1/initial/property?page=1", ""}}) {
      const auto reply = world.call("GET", QString::fromLatin1(path), {}, manager);
      const Json data = repotest::toJson(reply.json()).value("data", Json());
      const Json list = *key ? data.value(key, Json::array()) : data;
      if (!list.is_array()) continue;
      for (const Json& record : list) {
        if (record.at("_id") == serverId) return record;
        seen += record.at("_id").get<std::string>() + " ";
      }
    }
    ADD_FAILURE() << "the double holds no file " << serverId << "; it lists " << seen;
    return Json::object();
  }
  FileBloc& edit(const std::string& serverId) {
    blocs.push_back(app::makeBloc<FileBloc>(*app));
    FileBloc& bloc = *blocs.back();
    const auto file = app->fileRepository().findByServerId(serverId);
    EXPECT_TRUE(file) << serverId;
    bloc.add(app::FileInitialEvent{FileOpenModel{FilePageType::fileEdit, file ? file->file()->id : 0}.toJson()});
    EXPECT_TRUE(repotest::waitFor([&] { return bloc.state().status != FileStatus::open && bloc.state().propertyType >= 1; }));
    return bloc;
  }

  QByteArray manager;
  std::vector<app::BlocPtr<FileBloc>> blocs;
};

// Add, edit and the phone book, not the owners' contacts.
class ContactsRuleTest : public RightsRuleTest {
 protected:
  int access() const override { return 64 + 2 + 4 + 32; }
};

// On a secretary's file the owner is hers to see and to change, as its details show it; on the
// manager's it is hidden, neither asked for nor sent. Either way her save leaves the owner, the
// street and the map the double holds as they were.
TEST_F(ContactsRuleTest, OnASecretarysFileTheOwnerIsShownAndOnTheManagersHidden) {
  struct Case {
    const std::string* file;
    bool seen;
    const char* owner;  // the owner's name the editor shows, when seen
    const char* mobile;  // the owner's mobile the double holds
  };
  for (const Case& c : {Case{&kSecretarysFile, true, "مالک دوم", "09351110002"},
                        Case{&kManagersFile, false, "", "09351110001"}}) {
    SCOPED_TRACE(*c.file);
    const Json before = held(*c.file);
    FileBloc& hers = edit(*c.file);
    EXPECT_EQ(hers.isHidden(input("customer", "name_family")), !c.seen);
    EXPECT_EQ(hers.isHidden(input("info", "address")), !c.seen);
    EXPECT_EQ(hers.isLocationHidden(), !c.seen);
    if (c.seen) EXPECT_EQ(hers.inputValue(input("customer", "name_family")), c.owner);
    EXPECT_FALSE(hers.submitRefusal()) << "an owner she sees is filled, one she does not is not asked for";
    hers.add(app::FileInputChangedEvent{"177", input("meter", "area")});
    hers.add(app::FileSubmitEvent{});
    ASSERT_TRUE(repotest::waitFor([&] { return hers.state().status == FileStatus::close; }));
    const Json after = held(*c.file);
    EXPECT_EQ(after.at("meter").at("area"), 177);
    const auto id = [](const Json& ref) { return ref.is_object() ? ref.at("_id") : ref; };
    EXPECT_EQ(id(after.at("customer_ref")), id(before.at("customer_ref")));
    if (after.at("customer_ref").is_object())
      EXPECT_EQ(after.at("customer_ref").at("mobile_1"), c.mobile) << "the owner's mobile as it was";
    EXPECT_EQ(after.at("map"), before.at("map"));
    EXPECT_EQ(after.at("info").at("address"), before.at("info").at("address"));
  }
}

// "Add" alone: her copy of a file is hers, and carries nothing of the original she may not see.
class AddOnlyRuleTest : public RightsRuleTest {
 protected:
  int access() const override { return 64 + 2; }
};

TEST_F(AddOnlyRuleTest, ACopyCarriesNoOwnerStreetNorMapSheMayNotSee) {
  struct Case {
    const std::string* file;
    bool seen;
  };
  for (const Case& c : {Case{&kManagersFile, false}, Case{&kSecretarysFile, true}}) {
    SCOPED_TRACE(*c.file);
    const auto copy = repotest::await(app->fileRepository().copyFile(*c.file));
    ASSERT_TRUE(copy);
    const std::string id = copy->serverId.value_or("");
    const Json server = held(id);
    EXPECT_EQ(server.contains("customer_ref"), c.seen) << server.dump();
    EXPECT_EQ(server.contains("map"), c.seen);
    EXPECT_EQ(server.at("info").contains("address"), c.seen);
    const auto stored = app->fileRepository().findByServerId(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->file()->address.has_value() && !stored->file()->address->empty(), c.seen);
    EXPECT_EQ(stored->file()->location.hasTarget(), c.seen);
    if (!c.seen) EXPECT_FALSE(stored->file()->customer.hasTarget());
  }
}

// The editor's map is shown where the details show it: on her own file, not on the manager's.
class EditorMapRuleTest : public fileeditor::FilePageWorld {
 protected:
  QString role() const override { return QStringLiteral("agent-no-rights"); }
};

TEST_F(EditorMapRuleTest, TheEditorShowsNoMapTheDetailsHide) {
  for (const auto& [file, shown] : {std::pair{&kOwnFile, true}, std::pair{&kManagersFile, false}}) {
    SCOPED_TRACE(*file);
    const auto stored = app->fileRepository().findByServerId(*file);
    ASSERT_TRUE(stored);
    app::FilePage* page = openWith(FileOpenModel{FilePageType::fileEdit, stored->file()->id});
    ASSERT_TRUE(page);
    ASSERT_TRUE(repotest::waitFor([&] { return !page->sectionEntries().isEmpty(); }));
    QCoreApplication::processEvents();
    for (const char* name : {"fileMiniMap", "fileMapButtonEntry"}) {
      const auto found = page->findChildren<QWidget*>(QString::fromLatin1(name));
      ASSERT_FALSE(found.isEmpty()) << name;
      EXPECT_EQ(found.front()->isVisible(), shown) << name;
    }
    pages->pop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace rightsrule
