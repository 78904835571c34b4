// FileDao pages and look-ups: paging, sorting, search, codes under the rights, map areas.

#include <algorithm>
#include <numeric>
#include <random>

#include "dao_file_query_fixture.h"
#include "local_database/enums/agent_access.h"

#include "local_database/entities/folvan.h"
#include "local_database/entities/folvan_filter.h"
#include "local_database/entities/shelves.h"

namespace filetest {
namespace {

// Keeps the order and any repeats, which namesOf would lose; paging and sorting are checked with
// it.
std::vector<std::string> orderOf(const std::vector<File>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.serverId.value_or("?"));
  return out;
}

class FilePagesTest : public FileDaoTest {};

// Checks the page size, the order across page borders and the page numbers outside the valid
// range.
TEST_F(FilePagesTest, PagesOfAHundredNewestEditFirst) {
  // 250 partnership files stored in shuffled order, so that store order is not edit order.
  std::vector<int> ranks(250);
  std::iota(ranks.begin(), ranks.end(), 1);
  // The fixed seed gives the same shuffle on each run with the same library.
  std::shuffle(ranks.begin(), ranks.end(), std::mt19937(7));
  for (int rank : ranks) {
    addFile("p" + std::to_string(rank), [&](File& f) {
      // No fixture file has trade 3, so asking for that trade returns exactly these 250 files.
      f.tradeType = 3;
      // Replaces the rising date addFile would give, so the rank alone decides the place: p250 is
      // the newest and p1 the oldest.
      f.editDate = 50'000 + rank;
    });
  }
  signIn(&manager);
  const auto page = [&](int64_t n) {
    return orderOf(dao().getFiles({}, std::nullopt, std::nullopt, std::nullopt, n, std::nullopt, 3));
  };
  std::vector<std::string> second;
  // With a hundred to a page, page 1 holds ranks 250 to 151, page 2 holds 150 to 51 and page 3 the
  // last fifty.
  for (int rank = 150; rank >= 51; --rank) second.push_back("p" + std::to_string(rank));
  EXPECT_EQ(page(2), second);
  EXPECT_EQ(page(1).size(), 100u);
  EXPECT_EQ(page(1).front(), "p250");
  EXPECT_EQ(page(3).size(), 50u);
  EXPECT_TRUE(page(4).empty());
  // Pages count from one. Page 0 gives nothing and is not treated as the first page.
  EXPECT_TRUE(page(0).empty());
}

TEST_F(FilePagesTest, SortFieldsAndOrders) {
  signIn(&manager);
  // A single value acts as a lower bound and drops files without an area, which leaves four:
  // sale_a1 with 50, sale_b with 49, sale_both with 80 and rent_a2 with 120.
  const std::vector<FilterModel> withArea{filter("meter.area", "1")};
  struct Case {
    const char* name;
    std::optional<std::string> field;
    std::optional<std::string> order;
    std::vector<std::string> expected;
  };
  // The four files were stored in the order sale_a1, sale_b, sale_both, rent_a2, and their edit
  // dates rise in that order. Newest edit first is therefore the exact reverse of store order,
  // which tells the two fallbacks apart. A missing field or a missing order falls back to the edit
  // date, while a field that is given but unknown leaves store order.
  const Case cases[] = {
      {"area descending", "meter.area", "desc", {"rent_a2", "sale_both", "sale_a1", "sale_b"}},
      {"area, any other order ascending", "meter.area", "up", {"sale_b", "sale_a1", "sale_both", "rent_a2"}},
      {"unknown field: store order", "foo", "desc", {"sale_a1", "sale_b", "sale_both", "rent_a2"}},
      {"no field: newest edit first", std::nullopt, "asc", {"rent_a2", "sale_both", "sale_b", "sale_a1"}},
      {"no order: newest edit first", "meter.area", std::nullopt, {"rent_a2", "sale_both", "sale_b", "sale_a1"}},
      {"code ascending", "code.auto", "asc", {"sale_a1", "sale_b", "sale_both", "rent_a2"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orderOf(dao().getFiles(withArea, std::nullopt, c.field, c.order, 1)), c.expected) << c.name;
  }
}

TEST_F(FilePagesTest, SearchTextIsNormalisedAndJoinedToTheFilters) {
  signIn(&agent1);
  // Persian digits find the file whose code is stored as the number 123. other_account has the
  // same code and stays out because the account rule still applies to a search.
  EXPECT_EQ(namesOf(dao().getFiles({}, std::string("۱۲۳"), std::nullopt, std::nullopt, 1)), Names{"sale_a1"});
  // Search and filters must both hold: code 123 belongs to a file of trade 1, so asking for trade
  // 2 leaves nothing.
  EXPECT_EQ(namesOf(dao().getFiles({filter("trade_ref", "2")}, std::string("123"), std::nullopt, std::nullopt, 1)),
            Names{});
  EXPECT_EQ(namesOf(dao().getFiles({}, std::string(""), std::nullopt, std::nullopt, 1)), agentDefault());
}

TEST_F(FilePagesTest, FindByServerIdWithAndWithoutTheRules) {
  signIn(&agent1);
  // The plain look-up ignores account and privacy, so agent1 gets files that the filtered look-up
  // below refuses.
  EXPECT_TRUE(dao().findByServerId("private_a2"));
  EXPECT_TRUE(dao().findByServerId("other_account"));
  EXPECT_FALSE(dao().findByServerId("missing"));
  struct Case {
    const char* id;
    std::vector<FilterModel> filters;
    std::optional<std::string> search;
    bool found;
  };
  // The first two cases differ in the bound alone: sale_a1 has an area of 50, which passes 50 and
  // fails 60. The last three have no filter or search, so the default rules alone turn them away.
  const Case cases[] = {
      {"sale_a1", {filter("meter.area", "50")}, std::nullopt, true},
      {"sale_a1", {filter("meter.area", "60")}, std::nullopt, false},
      {"sale_a1", {}, std::string("ولیعصر"), true},
      {"sale_a1", {}, std::string("مترو"), false},
      {"private_a2", {}, std::nullopt, false},
      {"other_account", {}, std::nullopt, false},
      {"recycled", {}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dao().findByServerIdWithFilters(c.id, c.filters, c.search).has_value(), c.found) << c.id;
    // The many-ids look-up under the same rules, an unknown id beside it.
    const auto many = dao().findByServerIdsWithFilters({"missing", c.id}, c.filters, c.search);
    EXPECT_EQ(many.size(), c.found ? 1u : 0u) << c.id;
    // front() needs a non-empty list, and the size check above does not stop the test when it
    // fails.
    if (!many.empty()) EXPECT_EQ(many.front().serverId, c.id);
  }
  // All at once: each file the rules let through, once, and every stored one without them.
  const std::vector<std::string> all{"sale_a1", "private_a2", "other_account", "recycled", "missing", "sale_a1"};
  // Sorting makes the comparison independent of the order the DAO returns, while a file returned
  // twice would still show, which a set would hide.
  const auto serverIds = [](const std::vector<localdb::File>& files) {
    std::vector<std::string> ids;
    for (const auto& f : files) ids.push_back(f.serverId.value_or(""));
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  EXPECT_EQ(serverIds(dao().findByServerIdsWithFilters(all, {}, std::nullopt)), std::vector<std::string>{"sale_a1"});
  EXPECT_EQ(serverIds(dao().findByServerIds(all)),
            (std::vector<std::string>{"other_account", "private_a2", "recycled", "sale_a1"}));
  // An empty list of ids selects nothing; it does not mean "no restriction".
  EXPECT_TRUE(dao().findByServerIds({}).empty());
  EXPECT_TRUE(dao().findByServerIdsWithFilters({}, {}, std::nullopt).empty());
}

TEST_F(FilePagesTest, FindByCodeHonoursRightsAndSharedBinders) {
  // A binder of sales of kind 50 with an area of 40 and up, shared with agent a1 on a shelf
  // shared with it.
  localdb::Folvan binder;
  binder.tradeType = 1;
  binder.propertyType = 50;
  binder.access = std::vector<std::string>{"a1"};
  binder.user.setTargetId(manager.id);
  // The binder has to be stored before its filter and shelf, because the filter takes binder.id,
  // which is set by this put.
  box<localdb::Folvan>().put(binder);
  localdb::FolvanFilter area;
  area.key = "meter.area";
  // Lets in sale_a1 with 50, sale_b with 49 and sale_both with 80. private_a1 has the right trade
  // and kind but no area, so the binder does not select it.
  area.value1 = "40";
  area.folvan.setTargetId(binder.id);
  box<localdb::FolvanFilter>().put(area);
  localdb::Shelves shelf;
  shelf.user.setTargetId(manager.id);
  // The shelf names both a1 and s1 but the binder names a1 alone, so the secretary case shows that
  // access to the shelf is not enough.
  shelf.access = std::vector<std::string>{"a1", "s1"};
  shelf.folvans.add(binder);
  box<localdb::Shelves>().put(shelf);

  struct Case {
    const char* name;
    const User* who;
    int64_t code;
    std::optional<std::string> expected;
  };
  // Code 124 is sale_b, which the binder does select, so the secretary is refused for lack of
  // access and not by the binder's conditions. Code 300 is a rental, outside the binder's trade,
  // so agent1 is refused although the binder is shared. Agent1's own private file is refused as
  // well: for an agent, being the file's agent does not open it by code.
  const Case cases[] = {
      {"manager, own account only", &manager, 123, "sale_a1"},
      {"manager, another agent's private file", &manager, 402, "private_a2"},
      {"vice-manager, another agent's private file", &vice, 402, "private_a2"},
      {"agent, another agent's private file", &agent1, 402, std::nullopt},
      {"agent, through a shared binder", &agent1, 123, "sale_a1"},
      {"agent, another agent's file in a shared binder", &agent1, 125, "sale_both"},
      {"agent, own private file the binder does not select", &agent1, 401, std::nullopt},
      {"agent, a file outside the binder", &agent1, 300, std::nullopt},
      {"agent without shared binders", &agent2, 125, std::nullopt},
      {"secretary on the shelf but not the binder", &secretary, 124, std::nullopt},
      {"unknown code", &manager, 999, std::nullopt},
      {"nobody signed in", nullptr, 123, std::nullopt},
  };
  for (const auto& c : cases) {
    // Runs for every case, also with nullptr, so the viewer of the previous case never carries
    // over.
    signIn(c.who);
    const auto found = dao().findByCode(c.code);
    EXPECT_EQ(found ? found->serverId : std::nullopt, c.expected) << c.name;
    // The id alone, as the code search asks for it, names the same file.
    const auto id = dao().findIdByCode(c.code);
    // findByServerId does not apply the rights, so the expected id can be read whoever is signed
    // in.
    const auto expectedFile = c.expected ? dao().findByServerId(*c.expected) : std::nullopt;
    EXPECT_EQ(id, expectedFile ? std::optional<int64_t>(expectedFile->id) : std::nullopt) << c.name;
  }
}

// The four bounds are passed as highest latitude, highest longitude, lowest latitude, lowest
// longitude.
TEST_F(FilePagesTest, FilesInAMapAreaAreOffersUnlessATradeIsGiven) {
  signIn(&manager);
  // The box holds both located fixture files, sale_a1 and rent_request. Without a trade the
  // request is left out; the next check asks for trade 6 and gets the request alone.
  EXPECT_EQ(namesOf(dao().getFilesByCoordinate({}, std::nullopt, std::nullopt, 36, 52, 35, 51)),
            Names{"sale_a1"});
  EXPECT_EQ(namesOf(dao().getFilesByCoordinate({}, std::nullopt, 6, 36, 52, 35, 51)),
            Names{"rent_request"});
  // Bounds are included; a box south of the request leaves it out.
  EXPECT_EQ(namesOf(dao().getFilesByCoordinate({}, std::nullopt, std::nullopt, 35.70, 51.40, 35.70, 51.40)),
            Names{"sale_a1"});
  // The northern edge is 35.705 and the request lies at 35.71, so it falls just outside.
  EXPECT_EQ(namesOf(dao().getFilesByCoordinate({}, std::nullopt, 6, 35.705, 52, 35, 51)), Names{});
}

// A pin shows where a file stands: a member without the right sees the pins of her own files and
// of a secretary's, none of the others', before and after the right is given and withdrawn.
TEST_F(FilePagesTest, AMapShowsOnlyThePinsOfFilesWhoseAddressTheUserSees) {
  // Puts a file at 30.5, 50.5, well away from the located fixture files, so the box used by onMap
  // holds these pins alone. A null agent leaves the file without an agent, directly under the
  // manager's account.
  const auto pinned = [&](const std::string& name, const User* agent) {
    addFile(name, [&](File& f) {
      if (agent) f.agent.setTargetId(agent->id);
      localdb::Location location;
      location.lat = 30.5;
      location.lng = 50.5;
      f.location.setTarget(location);
    });
  };
  pinned("pin_manager", nullptr);
  pinned("pin_a1", &agent1);
  pinned("pin_a2", &agent2);
  pinned("pin_secretary", &secretary);
  const Names every{"pin_manager", "pin_a1", "pin_a2", "pin_secretary"};
  const auto onMap = [&] { return namesOf(dao().getFilesByCoordinate({}, std::nullopt, std::nullopt, 31, 51, 30, 50)); };
  // The changed access is stored before signing in, so the new session starts from the updated
  // record. The value is assigned, not added, so each call replaces the right given before.
  const auto withRight = [&](int64_t access) {
    agent1.access = access;
    box<User>().put(agent1);
    signIn(&agent1);
  };
  signIn(&manager);
  EXPECT_EQ(onMap(), every);
  signIn(&vice);
  EXPECT_EQ(onMap(), every);
  withRight(0);
  // The manager's own file, which has no agent, is hidden from her just like the other agent's.
  EXPECT_EQ(onMap(), (Names{"pin_a1", "pin_secretary"}));
  withRight(localdb::code(localdb::AgentAccess::sensitiveInfo));
  EXPECT_EQ(onMap(), every);
  // Giving a different right takes sensitiveInfo away again, and the map must shrink to the same
  // two pins as with no right at all.
  withRight(localdb::code(localdb::AgentAccess::phoneBook));
  EXPECT_EQ(onMap(), (Names{"pin_a1", "pin_secretary"}));
}

}  // namespace
}  // namespace filetest
