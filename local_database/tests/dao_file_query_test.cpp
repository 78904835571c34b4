// FileDao.query: the filter vocabulary under the account, privacy, recycle-bin and draft rules.

#include "dao_file_query_fixture.h"

#include "local_database/entities/contact.h"
#include "local_database/entities/district.h"

namespace filetest {
namespace {

using localdb::FileDao;

// A case signs in as one of these before its query; nobody signs everyone out, which leaves the
// query without an account.
enum class Who { manager, agent1, vice, nobody };

// One call of query with the files it must give. The last fields may be left out of a case, but a
// case that sets property has to spell out who and trade before it.
struct QueryCase {
  const char* name;
  std::vector<FilterModel> filters;
  Names expected;
  Who who = Who::agent1;
  // Passed to query beside the filter list, not within it. An absent code and 0 both add no
  // condition.
  std::optional<int64_t> trade = std::nullopt;
  std::optional<int64_t> property = std::nullopt;
};

class FileQueryTest : public FileDaoTest {
 protected:
  void signInAs(Who who) {
    switch (who) {
      case Who::manager: signIn(&manager); break;
      case Who::agent1: signIn(&agent1); break;
      case Who::vice: signIn(&vice); break;
      case Who::nobody: signIn(nullptr); break;
    }
  }
  // Signs in before each query, so that no case inherits the user of the one before. EXPECT lets
  // the remaining cases run after a mismatch.
  void check(const std::vector<QueryCase>& cases) {
    for (const auto& c : cases) {
      signInAs(c.who);
      EXPECT_EQ(select(dao().query(c.trade, c.property, c.filters)), c.expected) << c.name;
    }
  }
};

// These rules hold even with an empty filter list. Trade code 2 finds three rent files, while
// property kind 51 finds those three and rent_request, a file of another trade code.
TEST_F(FileQueryTest, DefaultsKeepToTheAccountAndHideRecycledDraftsAndOthersPrivateFiles) {
  check({
      {"agent", {}, agentDefault()},
      {"manager sees private files", {}, managerDefault(), Who::manager},
      {"vice-manager sees private files", {}, managerDefault(), Who::vice},
      {"trade code", {}, {"rent_a2", "rent_far", "rent_total"}, Who::agent1, 2},
      {"property kind", {}, {"rent_a2", "rent_far", "rent_total", "rent_request"}, Who::agent1,
       std::nullopt, 51},
      {"trade code 0 adds nothing", {}, agentDefault(), Who::agent1, 0, 0},
  });
}

// For areas, an empty or absent value leaves that side open: sale_a1 is found both from 50 up and
// up to 60, so its area lies between them. A lone trade_ref is an exact match instead: 2 does not
// let in the requests that 5 to 6 finds.
TEST_F(FileQueryTest, RangesAndMissingBounds) {
  // Bounds travel as text. In the agent's list just the archived file is older than this limit, by
  // either date.
  const std::string threeDaysAgo = std::to_string(kNow - 3 * kDay);
  check({
      {"area from 50 up", {filter("meter.area", "50")}, {"sale_a1", "sale_both", "rent_a2"}},
      {"area up to 60", {filter("meter.area", "", "60")}, {"sale_a1", "sale_b"}},
      {"area empty both ways is ignored", {filter("meter.area", "", "")}, agentDefault()},
      {"area absent values are ignored", {filter("meter.area", std::nullopt)}, agentDefault()},
      {"register date with only a first value is open-ended",
       {filter("date.register", threeDaysAgo)},
       agentDefault() - Names{"archived"}},
      {"date with only a first value runs to now", {filter("date", threeDaysAgo)},
       agentDefault() - Names{"archived"}},
      {"date with no values runs from 0 to now", {filter("date", std::nullopt)}, agentDefault()},
      {"single trade", {filter("trade_ref", "2")}, {"rent_a2", "rent_far", "rent_total"}},
      {"trade range", {filter("trade_ref", "5", "6")},
       {"buy_request", "buy_request_far", "rent_request"}},
      {"rooms of a decimal text read as 0", {filter("info.room", "1.5", "3")}, {}},
      {"floor through the building details", {filter("info.floor_one", "3")}, {"sale_a1"}},
      {"parking through the building details", {filter("np", "2")}, {"rent_request"}},
      {"parking by the dotted key", {filter("info.num_parking", "1")}, {"sale_a1"}},
  });
}

// price_1 and price_2 together form a pair, and a total range is an alternative to that pair,
// which is how rent_total gets in. Leave price_2 out and the total range is ignored: rent_total
// disappears, and rent_far, no longer checked on price 2, comes in.
TEST_F(FileQueryTest, PriceGroupJoinsPairsOrTotal) {
  check({
      {"range from 0 admits unpriced files", {filter("price.price_1", "", "50")},
       agentDefault() - Names{"rent_a2", "rent_far", "rent_total", "rent_request"}},
      {"price 2 range", {filter("price.price_2", "1000", "1100")},
       {"sale_a1", "sale_both", "buy_request"}},
      {"both prices or the total",
       {filter("price.price_1", "90", "110"), filter("price.price_2", "9", "11"),
        filter("price.total_price", "100", "110")},
       {"rent_a2", "rent_total", "rent_request"}},
      {"price 1 with a total but no price 2 uses price 1 alone",
       {filter("price.price_1", "90", "110"), filter("price.total_price", "100", "110")},
       {"rent_a2", "rent_far", "rent_request"}},
      {"total alone", {filter("price.total_price", "100", "110")}, {"rent_total"}},
  });
}

// A reference that finds nothing is handled by its kind: an unknown district id or account leaves
// the list as it was, while an unknown agent selects the files that have no agent.
TEST_F(FileQueryTest, DistrictsAgentsAndReferences) {
  localdb::District d2;
  d2.serverId = "d2";
  // Storing the district gives it the local id that the district_id case searches by.
  box<localdb::District>().put(d2);
  localdb::Contact owner;
  owner.serverId = "c1";
  box<localdb::Contact>().put(owner);
  auto saleB = dao().findByServerId("sale_b");
  ASSERT_TRUE(saleB);
  // The link needs the local id that put gave the contact, so the contact is stored first. The
  // file is then put again to save the link.
  saleB->customer.setTargetId(owner.id);
  box<File>().put(*saleB);

  const Names unassigned{"sale_b", "rent_total", "buy_request_far", "rent_request"};
  check({
      {"either of two districts", {filter("district_array", "d1#,#,#,#d3")},
       {"sale_a1", "sale_both", "rent_a2", "buy_request", "buy_request_far"}},
      {"separator alone adds nothing", {filter("district_array", "#,#,#,#")}, agentDefault()},
      {"district match also takes files without districts", {filter("district_match", "d3")},
       {"rent_a2", "rent_far", "rent_total", "private_a1", "archived", "rent_request"}},
      {"district by server id", {filter("district_ref", "d2")}, {"sale_b", "sale_both"}},
      {"district by local id", {filter("district_id", std::to_string(d2.id))},
       {"sale_b", "sale_both"}},
      {"unknown district id is skipped", {filter("district_id", "99999")}, agentDefault()},
      {"hashtag", {filter("hashtag_ref", "h1")}, {"rent_a2"}},
      {"unassigned", {filter("agent_ref", "-1")}, unassigned},
      {"unknown agent means unassigned", {filter("agent_ref", "nobody")}, unassigned},
      {"agent by server id", {filter("agent_ref", "a2")}, {"sale_both", "rent_a2"}},
      {"agent by local id", {filter("agent_id", std::to_string(agent1.id))},
       {"sale_a1", "rent_far", "private_a1", "archived", "buy_request"}},
      {"owner contact", {filter("customer_ref", "c1")}, {"sale_b"}},
      {"owner contact by local id", {filter("customer_id", std::to_string(owner.id))}, {"sale_b"}},
      {"another account replaces the account", {filter("user_ref", "o1")}, {"other_account"}},
      {"unknown account keeps the account", {filter("user_ref", "nobody")}, agentDefault()},
      {"account by local id", {filter("user_id", std::to_string(other.id))}, {"other_account"}},
  });
}

// Some filters replace a default rule instead of adding to it: status.delete shows recycled files
// in place of the rest, and ignore_delete shows both. The privacy rule still holds under
// is_private, so agent1 gets private_a1 and the manager private_a2 as well.
TEST_F(FileQueryTest, StatusCodesLabelsAndToggles) {
  check({
      {"form option of an unknown plain key", {filter("parking", "1")}, {"sale_a1"}},
      {"form option with another value", {filter("parking", "2")}, {}},
      {"label 3 also takes unlabelled files", {filter("label", "3")},
       agentDefault() - Names{"sale_a1"}},
      {"label 2 only", {filter("label", "2")}, {"sale_a1"}},
      {"recycle bin only", {filter("status.delete", "true")}, {"recycled"}},
      {"recycle bin with the rest", {filter("ignore_delete", "1")},
       agentDefault() + Names{"recycled"}},
      {"drafts", {filter("draft", "1")}, {"draft"}},
      {"pinned by the signed-in user", {filter("status.pin", "1")}, {"sale_a1"}},
      {"not seen by the signed-in user", {filter("unseen", "1")}, {"sale_a1"}},
      {"private", {filter("status.is_private", "1")}, {"private_a1"}},
      {"private for a manager", {filter("status.is_private", "1")}, {"private_a1", "private_a2"},
       Who::manager},
      {"automatic code", {filter("code.auto", "124")}, {"sale_b"}},
      {"manual code, trimmed", {filter("code.manual", "  X-1 ")}, {"sale_b"}},
      {"published", {filter("channel", "1")}, {"rent_a2"}},
      {"another status field adds nothing", {filter("status.other", "1")}, agentDefault()},
      {"another group adds nothing", {filter("foo.bar", "1")}, agentDefault()},
      {"nobody signed in sees no account", {}, {}, Who::nobody},
  });
}

// Digits are turned to ASCII before the search: ۱۲۳ becomes 123 and finds sale_a1. A code must
// match as a whole integer, so 124 finds sale_b and 124.0 does not. The customer's name on
// sale_both, a file of agent a2, matches for the manager but not for agent1.
TEST_F(FileQueryTest, QuickSearchNormalisesDigitsAndMatchesCodes) {
  check({
      {"address", {filter("quick_search", "ولیعصر")}, {"sale_a1"}},
      {"description", {filter("quick_search", "مترو")}, {"sale_b"}},
      {"customer name", {filter("quick_search", "رضا")}, {"sale_both"}, Who::manager},
      {"another agent's owner, without the right to see it", {filter("quick_search", "رضا")}, {}},
      {"Persian digits find the code", {filter("quick_search", "۱۲۳")}, {"sale_a1"}},
      {"ASCII digits find the code", {filter("quick_search", "124")}, {"sale_b"}},
      {"a decimal names no code", {filter("quick_search", "124.0")}, {}},
  });
}

}  // namespace
}  // namespace filetest
