// How the form's input and toggle groups of a file record fill a file and its companions.

#include "dao/file_dao_inputs.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "local_database/util/get_members.h"

namespace localdb::file_inputs {

namespace {

using Json = nlohmann::ordered_json;
using GM = GetMembers;

// A number that must be there: null or absent is as wrong as a text.
double requireDouble(const Json& object, const std::string& key) {
  const auto value = GM::getDouble(object, key);
  if (!value) throw JsonTypeError("\"" + key + "\" must be a number, not null");
  return *value;
}

// The relation's target to change in place, or a new record when it has none.
template <class T>
std::shared_ptr<T> targetOrNew(const ToOne<T>& link) {
  // The linked record itself is changed, so fields that the incoming group does not name keep
  // their values.
  if (auto target = link.target()) return target;
  return std::make_shared<T>();
}

void applyInfo(File& file, const Json& group, const std::string& key) {
  // Description, address and room belong to the file itself. Their early returns keep a group
  // holding only these keys from linking an empty `FileInfo`.
  if (key == "desc") {
    file.description = GM::getStringNullable(group, key);
    return;
  }
  if (key == "address") {
    file.address = GM::getStringNullable(group, key);
    return;
  }
  if (key == "room") {
    file.room = GM::getInt(group, key);
    return;
  }
  // Linked only at the end: if a value below is of the wrong kind, the exception leaves first and
  // a new record is dropped without being attached to the file.
  auto info = targetOrNew(file.info);
  if (key == "sahm") info->percentageFromArea = requireDouble(group, key);
  else if (key == "floor_one") info->floor = GM::getInt(group, key);
  else if (key == "floor_all") info->totalFloors = GM::getInt(group, key);
  else if (key == "unit_one") info->unit = GM::getInt(group, key);
  else if (key == "unit_all") info->totalUnits = GM::getInt(group, key);
  else if (key == "build_year") info->buildYear = GM::getInt(group, key);
  else if (key == "num_parking") info->numberOfParking = GM::getInt(group, key);
  else if (key == "floor_space") info->floorSpace = requireDouble(group, key);
  else if (key == "dahane") info->frontOfStore = requireDouble(group, key);
  else if (key == "balcony") info->balcony = requireDouble(group, key);
  else if (key == "warehouse") info->warehouse = requireDouble(group, key);
  else if (key == "number_of_owners") info->numberOfOwners = GM::getInt(group, key);
  else if (key == "manufacturer_share") info->manufacturerShare = requireDouble(group, key);
  else if (key == "grant_amount") info->grantAmount = GM::getInt(group, key);
  else if (key == "amount_of_interest") info->amountOfInterest = GM::getInt(group, key);
  else if (key == "delivery") info->deliveryPeriod = GM::getInt(group, key);
  else if (key == "num_person") info->numberOfPersons = GM::getInt(group, key);
  // An unknown key still links the (possibly empty) record, as the server's form expects.
  file.info.setTarget(info);
}

void applyMeter(File& file, const Json& group, const std::string& key) {
  // Read before the key is looked at, so even an unknown key must carry a number. In `applyInfo`
  // the value of an unknown key is never read.
  const double value = requireDouble(group, key);
  if (key == "area") {
    file.area = value;
    return;
  }
  if (key == "home") {
    file.home = value;
    return;
  }
  auto meter = targetOrNew(file.meter);
  if (key == "crossing") meter->crossing = value;
  else if (key == "building") meter->building = value;
  else if (key == "corrective") meter->corrective = value;
  else if (key == "after_corrective") meter->afterCorrective = value;
  file.meter.setTarget(meter);
}

// For rent the total is the deposit at 3 % a month plus the monthly rent.
void updateTotalPrice(File& file) {
  // The trade type has to be set on the file before its prices are applied; for other trades
  // `totalPrice` stays as it was. With a deposit of 100,000,000 and a monthly rent of 5,000,000
  // the total is 3,000,000 + 5,000,000 = 8,000,000.
  if (!isRentTrade(file.tradeType)) return;
  const double total =
      static_cast<double>(file.price1.value_or(0)) * 0.03 + static_cast<double>(file.price2.value_or(0));
  file.totalPrice = static_cast<int64_t>(total);  // truncated toward zero
}

void applyPrice(File& file, const Json& group, const std::string& key) {
  const int64_t value = GM::getInt(group, key);
  // Either half of a rent recomputes the total, with a missing half counted as 0. Once both keys
  // are applied the total is right, whichever came first.
  if (key == "price_1") {
    file.price1 = value;
    updateTotalPrice(file);
  } else if (key == "price_2") {
    file.price2 = value;
    updateTotalPrice(file);
  } else if (key == "price_3") {
    file.price3 = value;
  } else if (key == "price_4") {
    file.price4 = value;
  } else if (key == "loan") {
    file.loan = value;
  }
}

// Unlike prices, these fields are read with the nullable getters. As with the info and meter
// groups, an unknown key still links the tenant record.
void applyTenant(File& file, const Json& group, const std::string& key) {
  auto tenant = targetOrNew(file.tenant);
  if (key == "name") tenant->name = GM::getStringNullable(group, key);
  else if (key == "phone") tenant->phone = GM::getStringNullable(group, key);
  else if (key == "rent") tenant->rent = GM::getIntNullable(group, key);
  else if (key == "mortgage") tenant->mortgage = GM::getIntNullable(group, key);
  else if (key == "due_date") tenant->dueDate = GM::getIntNullable(group, key);
  file.tenant.setTarget(tenant);
}

}  // namespace

bool isRentTrade(int64_t tradeType) {
  // An archived code is the live one plus 8: rent 2 becomes 10, and rent request 6 becomes 14.
  return tradeType == 2 || tradeType == 6 || tradeType == 10 || tradeType == 14;
}

bool isRequestTrade(int64_t tradeType) {
  // The codes between the two ranges, 9 to 12, are archived offers, so 10 gives false and 14 gives
  // true.
  return (tradeType >= 5 && tradeType <= 8) || (tradeType >= 13 && tradeType <= 16);
}

// The groups are taken in this fixed order, while the keys inside a group follow the record, whose
// order `ordered_json` keeps. The trade type is not set here, so the caller must have set it for
// rent totals to be computed.
void addFileInputs(File& file, const Json& record) {
  for (std::string_view group : {"code", "info", "meter", "price", "tenant"})
    addInputParentAttributes(file, record, group);
}

void addInputParentAttributes(File& file, const Json& record, std::string_view group) {
  const Json* object = GM::getMapNullable(record, group);
  if (!object) return;
  // Passes the group object along with the key, because the `GetMembers` readers look a value up
  // by its name.
  for (const auto& [key, value] : object->items()) addInputAttribute(file, *object, key, group);
}

void addInputAttribute(File& file, const Json& groupObject, const std::string& key,
                       std::string_view group) {
  if (group == "code") {
    if (key == "auto") {
      // A code that is not an integer is passed over: the server sends it as it likes.
      const auto it = groupObject.find(key);
      // A value such as 12.0 or "12" is not an integer to the JSON library, so the file keeps the
      // code it had.
      if (it != groupObject.end() && it->is_number_integer()) file.autoCode = it->get<int64_t>();
    } else if (key == "manual") {
      file.manualCode = GM::getStringNullable(groupObject, key);
    }
  } else if (group == "info") {
    applyInfo(file, groupObject, key);
  } else if (group == "meter") {
    applyMeter(file, groupObject, key);
  } else if (group == "price") {
    applyPrice(file, groupObject, key);
  } else if (group == "tenant") {
    applyTenant(file, groupObject, key);
  }
}

void addFileToggles(File& file, const Json& record) {
  // The order of `kToggleGroups` decides the order of the stored entries, not the order in the
  // record.
  for (std::string_view group : kToggleGroups) addParentToggleAttribute(file, record, group);
}

void addParentToggleAttribute(File& file, const Json& record, std::string_view group) {
  const Json* list = GM::getListNullable(record, group);
  if (!list) return;
  for (const auto& item : *list) {
    // Checked item by item, so entries appended before a wrong value remain in `toggles` when this
    // throws.
    if (!item.is_number_integer())
      throw JsonTypeError("toggle group \"" + std::string(group) + "\" holds a value that is not an integer");
    // Created with the first entry only: an empty list leaves a file without toggles as it was.
    if (!file.toggles) file.toggles.emplace();
    // A "wc" list of 1 and 3 appends "wc.1" and "wc.3". Entries already present are neither
    // cleared nor compared, so applying a record twice to the same file stores them twice.
    file.toggles->push_back(std::string(group) + "." + std::to_string(item.get<int64_t>()));
  }
}

}  // namespace localdb::file_inputs
