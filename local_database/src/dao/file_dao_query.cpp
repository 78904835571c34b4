// The filter vocabulary: how a list of filters becomes a condition on files.

#include <charconv>
#include <chrono>
#include <limits>
#include <string_view>
#include <utility>

#include <objectstore/summary.h>

#include "dao/file_dao_viewer.h"
#include "local_database/dao/file_dao.h"
#include "local_database/dao/user_dao.h"
#include "local_database/entities/city.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/district.h"
#include "local_database/entities/hashtag.h"
#include "local_database/model/query_handles.h"
#include "local_database/util/util.h"

namespace localdb {

namespace {

using FileCondition = objectstore::Condition<File>;
using InfoCondition = objectstore::Condition<FileInfo>;

// A decimal integer (optional sign), else 0: fractions, words and overflow give 0.
int64_t toInt(std::string_view text) { return StringUtil::toInt(text).value_or(0); }

// A decimal number, else 0.
double toReal(std::string_view text) {
  // from_chars does not accept a leading plus sign, so it is removed first: "+12.5" gives 12.5.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                            std::chars_format::fixed);
  // The whole text must be a number. "12.5m" stops at the letter and gives 0, and so does "1e3",
  // because the fixed format takes no exponent.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

// The pieces of a "#,#,#,#"-joined value, empty pieces dropped.
std::vector<std::string> splitList(const std::string& text) {
  static const std::string separator = FileDao::kListSeparator;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    // For "d1#,#,#,#d2" the separator is found at 2, "d1" is kept and the search goes on at 9. The
    // next look finds none, so the rest, "d2", is kept before the loop ends. Empty text gives an
    // empty list.
    const std::size_t at = text.find(separator, start);
    std::string piece = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (at == std::string::npos) break;
    start = at + separator.size();
  }
  return pieces;
}

// "OR, when the lower bound is 0, the price has no value": a range from 0 admits unpriced files.
FileCondition priceRange(const objectstore::IntegerProperty<File>& price, int64_t low,
                         int64_t high) {
  // A range of 0 to 500 admits a price of 300 and a missing one; 100 to 500 admits only the
  // former. A lower bound that is not an integer arrives here as 0 and so behaves like the first
  // case.
  FileCondition range = price.between(low, high);
  if (low == 0) range |= price.isNull();
  return range;
}

// Several filters on the same price narrow each other: 100 to 500 and then 300 to 900 leave 300 to
// 500. An empty group means that no such filter was given, which queryFor tests at its end.
void andInto(std::optional<FileCondition>& group, const FileCondition& condition) {
  group = group ? (*group & condition) : condition;
}

void keepFileSummary(objectstore::Store& store) {
  // What binder filters read, so that a shelf's badges are counted from the summary: each
  // binder reads only the group of its trade and property kind. Texts (quick search, manual
  // code) and the FileInfo links are counted from the records. The lists' sort keys too, so
  // that a page of a binder (or of several) is put in order before any record is read and
  // only the page's own records are.
  objectstore::keepSummary<File>(
      store,
      {File_.id.id(), File_.user.id(), File_.agent.id(), File_.date.id(), File_.isPrivate.id(),
       File_.draft.id(), File_.recycleBin.id(), File_.label.id(), File_.notSeen.id(),
       File_.districts.id(), File_.toggles.id(), File_.area.id(), File_.price1.id(),
       File_.price2.id(), File_.totalPrice.id(), File_.editDate.id(), File_.autoCode.id(),
       File_.home.id(), File_.room.id()},
      {File_.tradeType.id(), File_.propertyType.id()});
}

}  // namespace

FileDao::FileDao(FolvanDatabase& db, UserDao& userDao) : CollectionDao(db, userDao) {
  keepFileSummary(store());
}

// Milliseconds since 1970, from the clock given to setClock if there is one. queryFor uses it as
// the upper bound of an open "date" filter.
int64_t FileDao::now() const {
  if (clock_) return clock_();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Passing an empty function brings back the system clock.
void FileDao::setClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }

// Collects what the access rules need to know about the current user, so that one look-up can
// serve several queries. With nobody signed in the members keep their defaults; an account id is
// set only together with a current user.
FileDao::Viewer FileDao::viewer() const {
  Viewer v;
  v.current = userDao().findCurrentUser();
  if (v.current) {
    v.currentId = v.current->id;
    v.currentServerId = v.current->serverId.value_or(std::string());
    if (auto account = userDao().user(v.current)) v.accountId = account->id;
    v.manager = userDao().isManager(v.current);
    v.managerLevel = userDao().isManagerLevel(v.current);
  }
  return v;
}

FileQueryResult FileDao::query(std::optional<int64_t> tradeType,
                               std::optional<int64_t> propertyType,
                               const std::vector<FilterModel>& filters) const {
  return queryFor(viewer(), tradeType, propertyType, filters);
}

// Turns filters into two parts: one condition on the file and a list of conditions on its linked
// FileInfo, which builderOf joins again. Conditions from different keys are ANDed. Viewer rules
// come first, then one pass over the filters, and at the end the prices and the defaults that no
// filter has switched off.
FileQueryResult FileDao::queryFor(const Viewer& v, std::optional<int64_t> tradeType,
                                  std::optional<int64_t> propertyType,
                                  const std::vector<FilterModel>& filters) const {
  FileQueryResult result;
  FileCondition& c = result.condition;
  c = File_.id.greaterThan(0);
  // The indexed kinds first: they narrow a query the most.
  if (tradeType && *tradeType > 0) c &= File_.tradeType.equals(*tradeType);
  // A kind that is absent, 0 or negative means no restriction.
  if (propertyType && *propertyType > 0) c &= File_.propertyType.equals(*propertyType);
  // Below manager level a private file is visible only to its own agent.
  if (!v.managerLevel) c &= File_.isPrivate.equals(false) | File_.agent.equals(v.currentId);

  // These three defaults are added only after the loop, because a filter at any position in the
  // list may switch them off.
  bool recycleDefault = true;
  bool accountDefault = true;
  bool draftDefault = true;
  std::optional<FileCondition> price1;
  std::optional<FileCondition> price2;
  std::optional<FileCondition> totalPrice;

  for (const FilterModel& filter : filters) {
    const std::string& key = filter.key();
    std::string first = filter.value().value1().value_or(std::string());
    std::string second = filter.value().value2().value_or(std::string());
    const bool dotted = key.find('.') != std::string::npos;
    // Without an upper bound a register date is open-ended, not capped at 1970.
    bool openUpperDate = false;
    // For dotted keys a missing bound is filled in. "price.price_2" with only an upper bound of
    // 500 becomes 0 to 500, which through priceRange also admits files without a price.
    if (dotted && first.empty() && !second.empty()) first = "0";
    if (dotted && second.empty() && !first.empty()) {
      second = key.find("price") != std::string::npos ? "999999999999" : "99999999";
      // The general upper bound of 99999999, read as milliseconds, is less than 28 hours after the
      // start of 1970, so an open register date needs the separate flag.
      openUpperDate = key == "date.register";
    }
    // This key has no dot, so the rules above did not touch it. It must be filled before the check
    // for an empty value: without any bounds it still means from 0 until now, which leaves out
    // files dated in the future.
    if (key == "date") {
      if (first.empty()) first = "0";
      if (second.empty()) second = std::to_string(now());
    }
    // A filter without a first value is ignored. Keys that work as switches, such as "unseen",
    // "draft" or "ignore_delete", therefore need some value, although its content is not read.
    if (first.empty()) continue;

    if (key == "user_ref") {
      if (auto u = userDao().findByServerId(first, UserType::user)) {
        // Naming a user replaces the default account condition. If no such user is found, nothing
        // is added and the default stays in force.
        c &= File_.user.equals(u->id);
        accountDefault = false;
      }
    } else if (key == "user_id") {
      if (auto u = findById<User>(toInt(first))) {
        c &= File_.user.equals(u->id);
        accountDefault = false;
      }
    } else if (key == "customer_ref") {
      if (auto contact = getQuery<Contact>(Contact_.serverId.equals(first)).build().findFirst())
        c &= File_.customer.equals(contact->id);
    } else if (key == "customer_id") {
      if (auto contact = findById<Contact>(toInt(first))) c &= File_.customer.equals(contact->id);
    } else if (key == "guard_id") {
      if (auto contact = findById<Contact>(toInt(first))) c &= File_.guard.equals(contact->id);
    } else if (key == "district_ref") {
      c &= File_.districts.containsElement(first);
    } else if (key == "city_ref") {
      if (auto city = getQuery<City>(City_.serverId.equals(first)).build().findFirst())
        c &= File_.city.equals(city->id);
    } else if (key == "district_id") {
      if (auto district = findById<District>(toInt(first)))
        c &= File_.districts.containsElement(district->serverId.value_or(std::string()));
    } else if (key == "district_array" || key == "district_match") {
      FileCondition any;
      // One matching district is enough. "district_match" also admits files that have no district
      // list, and a value without any usable piece adds no condition.
      for (const auto& piece : splitList(first)) any |= File_.districts.containsElement(piece);
      if (!any.empty()) {
        if (key == "district_match") any |= File_.districts.isNull();
        c &= any;
      }
    } else if (key == "hashtag_ref") {
      c &= File_.hashtags.containsElement(first);
    } else if (key == "hashtag_id") {
      if (auto hashtag = findById<Hashtag>(toInt(first)))
        c &= File_.hashtags.containsElement(hashtag->serverId.value_or(std::string()));
    } else if (key == "agent_ref") {
      // Both "-1" and an agent not found in the account compare with 0, so this filter narrows the
      // list in either case.
      int64_t agentId = 0;
      if (first != "-1") {
        if (auto agent = userDao().findByServerId(first, UserType::agent, v.accountOrZero()))
          agentId = agent->id;
      }
      c &= File_.agent.equals(agentId);
    } else if (key == "agent_id") {
      c &= File_.agent.equals(toInt(first));
    } else if (key == "date" || key == "date.register") {
      const int64_t high = openUpperDate ? std::numeric_limits<int64_t>::max() : toInt(second);
      c &= File_.date.between(toInt(first), high);
    } else if (key == "trade_ref") {
      // A single trade when no upper code is given.
      c &= second.empty() ? File_.tradeType.equals(toInt(first))
                          : File_.tradeType.between(toInt(first), toInt(second));
    } else if (key == "unseen") {
      c &= File_.notSeen.containsElement(v.currentServerId);
    } else if (key == "label") {
      const int64_t label = toInt(first);
      // Label 3 also stands for files with label 0 or none; the other labels match exactly.
      if (label == 3) {
        c &= File_.label.equals(3) | File_.label.equals(0) | File_.label.isNull();
      } else {
        c &= File_.label.equals(label);
      }
    } else if (key == "ignore_delete") {
      recycleDefault = false;
    } else if (key == "quick_search") {
      c &= addQuickSearch(first);
    } else if (key == "channel") {
      c &= File_.dbAdStatus.equals(1);
    } else if (key == "draft") {
      c &= File_.draft.equals(true);
      // The default must go, or the query would demand draft and not draft at once and find
      // nothing. "status.delete" does the same for the recycle bin.
      draftDefault = false;
    } else if (key == "np") {
      // Undotted keys with a meaning of their own must be handled before the next branch, which
      // reads any remaining one as a form option.
      result.infoConditions.push_back(FileInfo_.numberOfParking.equals(toInt(first)));
    } else if (!dotted) {
      // A form option: "parentKey.key" in the file's toggles.
      c &= File_.toggles.containsElement(key + "." + first);
    } else {
      // "price.price_1" splits into the group "price" and the field "price_1"; anything after a
      // second dot is dropped. A group or field not named below adds no condition.
      const std::size_t dot = key.find('.');
      const std::string group = key.substr(0, dot);
      const std::size_t next = key.find('.', dot + 1);
      const std::string field =
          key.substr(dot + 1, next == std::string::npos ? std::string::npos : next - dot - 1);
      if (group == "status") {
        if (field == "pin") {
          c &= File_.pin.containsElement(v.currentServerId);
        } else if (field == "delete") {
          c &= File_.recycleBin.equals(true);
          recycleDefault = false;
        } else if (field == "is_private") {
          c &= File_.isPrivate.equals(true);
        }
      } else if (group == "code") {
        if (field == "auto") {
          c &= File_.autoCode.equals(toInt(first));
        } else if (field == "manual") {
          // A manual code matches on any part of it, whereas the automatic code above must be
          // equal.
          c &= File_.manualCode.contains(std::string(StringUtil::trimmed(first)));
        }
      } else if (group == "meter") {
        if (field == "area") {
          c &= File_.area.between(toReal(first), toReal(second));
        } else if (field == "home") {
          c &= File_.home.between(toReal(first), toReal(second));
        }
      } else if (group == "price") {
        // Price ranges are only collected here, since how they combine depends on which of them
        // are present once all filters have been read.
        const int64_t low = toInt(first);
        const int64_t high = toInt(second);
        if (field == "price_1") {
          andInto(price1, priceRange(File_.price1, low, high));
        } else if (field == "price_2") {
          andInto(price2, priceRange(File_.price2, low, high));
        } else if (field == "total_price") {
          andInto(totalPrice, priceRange(File_.totalPrice, low, high));
        }
      } else if (group == "info") {
        if (field == "room") {
          c &= File_.room.between(toInt(first), toInt(second));
        } else if (field == "floor_one") {
          // Floor, unit, build year, floor space and parking sit on the linked FileInfo, unlike
          // the room count. They go into the separate list, and a result that has any of them is
          // refused by anyPartQuery.
          result.infoConditions.push_back(FileInfo_.floor.between(toInt(first), toInt(second)));
        } else if (field == "unit_one") {
          result.infoConditions.push_back(FileInfo_.unit.between(toInt(first), toInt(second)));
        } else if (field == "build_year") {
          result.infoConditions.push_back(
              FileInfo_.buildYear.between(toInt(first), toInt(second)));
        } else if (field == "floor_space") {
          result.infoConditions.push_back(
              FileInfo_.floorSpace.between(toReal(first), toReal(second)));
        } else if (field == "num_parking") {
          result.infoConditions.push_back(FileInfo_.numberOfParking.equals(toInt(first)));
        }
      }
    }
  }

  // Both prices of a pair fit, or the total does; a total beside only one price is dropped.
  if (price1 && price2) {
    // With 100 to 200, 10 to 20 and a total of 300 to 400, a file priced 250 and 15 fails on the
    // first price but is still found if its total is 350.
    c &= totalPrice ? ((*price1 & *price2) | *totalPrice) : (*price1 & *price2);
  } else if (price1) {
    c &= *price1;
  } else if (price2) {
    c &= *price2;
  } else if (totalPrice) {
    c &= *totalPrice;
  }

  if (recycleDefault) c &= File_.recycleBin.equals(false);
  // Without an account this compares with the fallback of accountOrZero instead of dropping the
  // condition.
  if (accountDefault) c &= File_.user.equals(v.accountOrZero());
  if (draftDefault) c &= File_.draft.equals(false);
  return result;
}

// Returns one OR over the text fields, to be ANDed by the caller to the rest of a list.
objectstore::Condition<File> FileDao::addQuickSearch(const std::string& text) const {
  const std::string t = Util::fixNumbers(text);
  // The address and the owner match only on files whose address and contacts the user may see:
  // a search must not tell her which file stands on a street or whose mobile a number is.
  FileCondition hidden = File_.address.contains(t) | File_.customerName.contains(t) | File_.customerMobile.contains(t);
  // The access condition covers only the address and the customer's name and mobile. Description,
  // district and hashtag names are searched on all files of the list, so a file may still be found
  // through those.
  if (const auto seen = userDao().fileAddressCondition(userDao()._getUser())) hidden = *seen & hidden;
  FileCondition c = hidden | File_.description.contains(t) | File_.districtNames.contains(t) |
                    File_.hashtagNames.contains(t);
  if (StringUtil::isNumeric(t)) {
    // A decimal text (or one too long for a code) names no code.
    c |= File_.autoCode.equals(StringUtil::toInt(StringUtil::trimmed(t)).value_or(-1));
  }
  return c;
}

objectstore::QueryBuilder<File> FileDao::builderOf(const FileQueryResult& result) const {
  auto builder = getQuery<File>(result.condition);
  // Each condition is linked separately and all must hold. As soon as there is one, files without
  // a FileInfo record drop out.
  for (const auto& info : result.infoConditions) builder.link(File_.info, info);
  return builder;
}

}  // namespace localdb
