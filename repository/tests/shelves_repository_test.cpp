// The shelves repository over a real store and the server double: each shelf with its binders
// and the virtual binders the user's rights allow, the local order of the shelves, and what the
// server operations send and store.

#include "local_database/api/shelves_db_api.h"
#include "local_database/folvan_database.h"
#include "repository/shelves_repository.h"
#include "folvan_test_fixture.h"
#include "repository_test_bed.h"

using repository::ShelvesModel;
using repository::ShelvesRepository;
using namespace repotest;

namespace {


// A binder of a shelf model: its server id, or its colour code for a virtual one.
std::string nameOf(const repository::FolvanModel& model) {
  return model.folvan.serverId.value_or(std::to_string(model.folvan.color));
}

class ShelvesRepositoryTest : public SignedInRepository {
 protected:
  ShelvesRepository shelves() const { return ShelvesRepository(app->folvanApi(), app->folvanDatabase()); }

  void download() { storeSmallWorldFolvans(app->folvanDatabase()); }
  // Shelf server id -> its binders, in the order given.
  std::vector<std::pair<std::string, std::vector<std::string>>> layout(std::vector<ShelvesModel> models) const {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const auto& model : models) {
      std::vector<std::string> names;
      for (const auto& folvan : model.folvans) names.push_back(nameOf(folvan));
      out.emplace_back(model.shelf.serverId.value_or(""), names);
    }
    return out;
  }
  std::int64_t localId(const std::string& serverId) const {
    for (const auto& model : shelves().getShelves())
      if (model.shelf.serverId == serverId) return model.shelf.id;
    return 0;
  }
};

using Layout = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Who sees which shelves and binders, virtual ones included.
struct RoleCase {
  const char* role;
  Layout expected;
};

class ShelvesByRoleTest : public ShelvesRepositoryTest, public ::testing::WithParamInterface<RoleCase> {
 protected:
  QString role() const override { return QString::fromUtf8(GetParam().role); }
};

}  // namespace

TEST_P(ShelvesByRoleTest, EachShelfListsItsBindersThenTheVirtualOnesTheRightsAllow) {
  // The whole account, as the manager's device stores it; the repository shows each user its part.
  storeSmallWorldFolvans(app->folvanDatabase());

  const Layout listed = layout(shelves().getShelves());
  EXPECT_EQ(listed, GetParam().expected);
  // The same binders for one shelf read alone.
  for (const auto& [serverId, names] : GetParam().expected) {
    const auto model = shelves().findModelByLocalId(localId(serverId));
    ASSERT_TRUE(model);
    EXPECT_EQ(layout({*model}), (Layout{{serverId, names}}));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roles, ShelvesByRoleTest,
    ::testing::Values(
        RoleCase{"manager",
                 {{kSaleShelf, {kApartmentSale, kVillaSale, "-2000", "-3000"}}, {kRentShelf, {kRent, "-2000", "-3000"}}}},
        RoleCase{"agent-all-rights", {{kSaleShelf, {kApartmentSale, "-2000"}}}},
        RoleCase{"agent-no-rights", {{kSaleShelf, {}}}}),
    [](const auto& info) {
      std::string name = info.param.role;
      std::erase(name, '-');
      return name;
    });

TEST_F(ShelvesRepositoryTest, ReorderMovesTheKnownShelvesAndSkipsTheRest) {
  ASSERT_NO_FATAL_FAILURE(download());
  EXPECT_FALSE(shelves().checkMyShelvesPosition());
  shelves().initPositions();
  const auto before = layout(shelves().getShelves());
  ASSERT_EQ(before.size(), 2u);

  const Json entries = Json::array({{{"id", localId(before[0].first)}, {"position", 5}}, {{"id", 987654}, {"position", 0}}});
  EXPECT_TRUE(shelves().reorder(entries));
  EXPECT_TRUE(shelves().checkMyShelvesPosition());
  const auto after = layout(shelves().getShelves());
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].first, before[1].first);
  EXPECT_EQ(after[1].first, before[0].first);
}

TEST_F(ShelvesRepositoryTest, CreatingStoresTheShelfAndRefreshesOnlyWhenItSucceeded) {
  fault({{"path", "shelf"}, {"method", "POST"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(shelves().saveShelves({}, 3, 1, std::nullopt, "تازه")));
  EXPECT_TRUE(shelves().getShelves().empty());
  EXPECT_TRUE(calls.empty()) << "no refresh after a refused create";

  bool storedAtRefresh = false;
  onCall = [&](const std::string& name) {
    if (name == "refreshUi") storedAtRefresh = shelves().getShelves().size() == 1;
  };
  clearRequests();
  const auto created = await(shelves().saveShelves({kAgentAll}, 3, 1, std::nullopt, "تازه"));
  ASSERT_TRUE(created);
  const auto log = requests(QStringLiteral("/v1/shelf"));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].at("body").dump(), R"({"type":1,"color":3,"name":"تازه","access":[")" + kAgentAll + R"("]})");
  EXPECT_EQ(created->shelf.title, "تازه");
  EXPECT_EQ(layout({*created}), (Layout{{*created->shelf.serverId, {"-2000", "-3000"}}}));
  EXPECT_EQ(calls, (std::vector<std::string>{"refreshUi"}));
  EXPECT_TRUE(storedAtRefresh);
}

TEST_F(ShelvesRepositoryTest, EditingSendsTheStoredShelfsIdAndNothingForAVanishedOne) {
  ASSERT_NO_FATAL_FAILURE(download());
  const std::int64_t id = localId(kSaleShelf);
  clearRequests();
  const auto edited = await(shelves().saveShelves({kAgentNone}, 8, 2, id, "فروش ویژه"));
  ASSERT_TRUE(edited);
  const auto log = requests(QStringLiteral("/v1/shelf/") + QString::fromStdString(kSaleShelf));
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].at("method"), "PUT");
  EXPECT_EQ(log[0].at("body").dump(), R"({"type":2,"color":8,"name":"فروش ویژه"})") << "access is not sent on an edit";
  EXPECT_EQ(shelves().findByLocalId(id)->title, "فروش ویژه");
  EXPECT_EQ(layout({*edited}), (Layout{{kSaleShelf, {kApartmentSale, kVillaSale, "-2000", "-3000"}}}));
  EXPECT_TRUE(calls.empty());

  clearRequests();
  EXPECT_FALSE(await(shelves().saveShelves({}, 8, 2, 987654, "گم")));
  EXPECT_TRUE(requests(QStringLiteral("/v1/shelf")).empty());
}

TEST_F(ShelvesRepositoryTest, RemovalAndAccessChangeTheStoreOnlyOnceAnswered) {
  ASSERT_NO_FATAL_FAILURE(download());
  EXPECT_TRUE(await(shelves().changeAccess({kViceManager}, kSaleShelf, {kAgentNone})));
  EXPECT_EQ(shelves().findByLocalId(localId(kSaleShelf))->access,
            (std::vector<std::string>{kAgentAll, kViceManager}));

  fault({{"path", "shelf/" + kRentShelf}, {"method", "DELETE"}, {"status", 500}, {"times", 1}});
  EXPECT_FALSE(await(shelves().removeShelves(kRentShelf)));
  EXPECT_NE(localId(kRentShelf), 0);
  // The live notification of the removal may reach the store before the answer does; either
  // way the shelf is gone and the removal succeeded.
  EXPECT_TRUE(await(shelves().removeShelves(kRentShelf)));
  EXPECT_TRUE(waitFor([&] { return localId(kRentShelf) == 0; }));
}
