// A file back into the body of a create or edit request.

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

#include "local_database/dao/contact_dao.h"
#include "local_database/dao/district_dao.h"
#include "local_database/dao/file_dao.h"
#include "local_database/dao/hashtag_dao.h"
#include "local_database/folvan_database.h"
#include "local_database/util/document_metadata_utils.h"
#include "local_database/util/util.h"

namespace localdb {

namespace {

using Json = FileDao::Json;

// An optional member as a JSON value, null for none.
template <class T>
Json orNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Unlike orNull, this leaves the key out altogether when there is no value. _getInputs depends on
// that: an object that received no member stays empty and its whole group is then dropped. A 0 or
// an empty string is still a value and is written.
template <class T>
void putIf(Json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

// The offer codes are 1 to 4 and 9 to 12, so 3 and 11 give true while 5 and 13 give false. toJson
// asks this before it sends a map position.
bool isOfferTrade(int64_t code) { return (code >= 1 && code <= 4) || (code >= 9 && code <= 12); }

// Compares whole entries, so "condition.7010" does not count as "condition.701". A file without a
// list gives false.
bool hasEntry(const std::optional<std::vector<std::string>>& list, const std::string& entry) {
  if (!list) return false;
  for (const auto& e : *list)
    if (e == entry) return true;
  return false;
}

}  // namespace

// Gathers the form values into up to five groups: info, meter, tenant, price and code. The values
// come from the file itself or from a record it links to, and toJson then copies each group into
// the top level of the body under the same name.
Json FileDao::_getInputs(const File& file) const {
  Json info = Json::object();
  // "No room" (0) is a count the user chose; only a file that never had one sends none.
  putIf(info, "room", file.room);
  if (const auto fileInfo = targetOf(file.info)) {
    putIf(info, "sahm", fileInfo->percentageFromArea);
    putIf(info, "floor_one", fileInfo->floor);
    putIf(info, "floor_all", fileInfo->totalFloors);
    putIf(info, "unit_one", fileInfo->unit);
    putIf(info, "unit_all", fileInfo->totalUnits);
    putIf(info, "build_year", fileInfo->buildYear);
    putIf(info, "floor_space", fileInfo->floorSpace);
    putIf(info, "dahane", fileInfo->frontOfStore);
    putIf(info, "balcony", fileInfo->balcony);
    putIf(info, "warehouse", fileInfo->warehouse);
    putIf(info, "number_of_owners", fileInfo->numberOfOwners);
    putIf(info, "manufacturer_share", fileInfo->manufacturerShare);
    putIf(info, "grant_amount", fileInfo->grantAmount);
    putIf(info, "amount_of_interest", fileInfo->amountOfInterest);
    putIf(info, "delivery", fileInfo->deliveryPeriod);
    putIf(info, "num_person", fileInfo->numberOfPersons);
    putIf(info, "num_parking", fileInfo->numberOfParking);
  }
  // Address and description are stored on the file, not on the linked info record, so they stay
  // outside the block above. A file without that record still sends them in "info".
  putIf(info, "address", file.address);
  putIf(info, "desc", file.description);

  Json meter = Json::object();
  putIf(meter, "area", file.area);
  putIf(meter, "home", file.home);
  if (const auto fileMeter = targetOf(file.meter)) {
    putIf(meter, "crossing", fileMeter->crossing);
    putIf(meter, "building", fileMeter->building);
    putIf(meter, "corrective", fileMeter->corrective);
    putIf(meter, "after_corrective", fileMeter->afterCorrective);
  }

  Json price = Json::object();
  putIf(price, "price_1", file.price1);
  putIf(price, "price_2", file.price2);
  putIf(price, "price_3", file.price3);
  putIf(price, "price_4", file.price4);
  putIf(price, "loan", file.loan);

  // The tenant goes only with the "rented out" toggle: without it the record is stale.
  Json tenant = Json::object();
  if (hasEntry(file.toggles, "condition.701")) {
    if (const auto fileTenant = targetOf(file.tenant)) {
      putIf(tenant, "name", fileTenant->name);
      putIf(tenant, "phone", fileTenant->phone);
      putIf(tenant, "rent", fileTenant->rent);
      putIf(tenant, "mortgage", fileTenant->mortgage);
      putIf(tenant, "due_date", fileTenant->dueDate);
    }
  }

  Json code = Json::object();
  putIf(code, "manual", file.manualCode);

  Json groups = Json::object();
  // Each object is tested before it is moved from and is not used afterwards. A file with prices
  // but no sizes gives a "price" key and no "meter" key.
  if (!info.empty()) groups["info"] = std::move(info);
  if (!meter.empty()) groups["meter"] = std::move(meter);
  if (!tenant.empty()) groups["tenant"] = std::move(tenant);
  if (!price.empty()) groups["price"] = std::move(price);
  if (!code.empty()) groups["code"] = std::move(code);
  return groups;
}

// Builds the body in layers: the plain members, the toggles, the input groups, then the linked
// records and lists. A link without a target leaves its member out, whereas a linked contact,
// location or visit with a missing value sends null for that value.
Json FileDao::toJson(const File& file) const {
  const auto customer = targetOf(file.customer);
  const auto guard = targetOf(file.guard);

  // A contact keeps its own server id; one without it (typed anew in the editor) is sent as
  // the account's contact of the same mobile, when there is one.
  auto contactId = [this](const Contact& contact) -> std::optional<std::string> {
    if (contact.serverId && !contact.serverId->empty()) return contact.serverId;
    // Without a mobile there is nothing to search by. The server id is absent or empty at this
    // point; when absent, putIf writes no "id" at all.
    if (!contact.mobile) return contact.serverId;
    const auto match = database().getDao<ContactDao>().findByMobile(contact.mobile);
    if (match && match->serverId) return match->serverId;
    return contact.serverId;
  };

  Json json = Json::object();
  json["trade_ref"] = file.tradeType;
  json["type"] = file.propertyType;
  json["dates"] = Json{{"register", file.date}};
  json["status"] = Json{{"is_private", file.isPrivate}};

  if (file.toggles) {
    for (const auto& entry : *file.toggles) {
      // An entry reads "group.key", optionally with more after a second dot. "condition.701" puts
      // 701 into the array "condition", and "condition.701.x" does the same. A key that is not an
      // integer becomes 0, while an entry without a dot aborts the whole conversion with an
      // exception.
      const auto dot = entry.find('.');
      if (dot == std::string::npos)
        throw std::invalid_argument("toggle entry without a group: \"" + entry + "\"");
      const std::string group = entry.substr(0, dot);
      const std::string_view rest = std::string_view(entry).substr(dot + 1);
      const int64_t key = StringUtil::toInt(rest.substr(0, rest.find('.'))).value_or(0);
      if (!json.contains(group)) json[group] = Json::array();
      json[group].push_back(key);
    }
  }

  // Kept in a named variable because items() only refers to the object it walks; a temporary would
  // be destroyed before the loop ran. Since this follows the toggles, an input group replaces a
  // toggle array of the same name.
  const Json inputs = _getInputs(file);
  for (const auto& [group, object] : inputs.items()) json[group] = object;

  if (customer) {
    Json c = Json::object();
    c["name_family"] = orNull(customer->fullName);
    c["mobile_1"] = orNull(customer->mobile);
    c["mobile_2"] = orNull(customer->mobile2);
    c["phone_1"] = orNull(customer->phone);
    c["phone_2"] = orNull(customer->phone2);
    // The customer's type follows the trade of the file, while the guard below has a fixed one. A
    // missing gender is sent as 1.
    c["type"] = file.tradeType;
    c["gender"] = customer->gender.value_or(1);
    putIf(c, "id", contactId(*customer));
    json["customer_ref"] = std::move(c);
  }
  if (guard) {
    Json g = Json::object();
    g["type"] = 17;
    g["name_family"] = orNull(guard->fullName);
    g["mobile_1"] = orNull(guard->mobile);
    g["mobile_2"] = orNull(guard->mobile2);
    g["phone_1"] = orNull(guard->phone);
    g["phone_2"] = orNull(guard->phone2);
    g["address"] = orNull(guard->address);
    putIf(g, "id", contactId(*guard));
    json["guard"] = std::move(g);
  }

  if (isOfferTrade(file.tradeType)) {
    if (const auto location = targetOf(file.location))
      json["map"] = Json{{"lat", orNull(location->lat)}, {"lng", orNull(location->lng)}};
  }

  if (file.districts && !file.districts->empty()) {
    Json items = Json::array();
    auto& districts = database().getDao<DistrictDao>();
    for (const auto& id : *file.districts) {
      const auto district = districts.findByServerId(id);
      // An id with no local district is skipped. If that happens to all of them, the body still
      // carries "district" as an empty array, unlike a file without districts, which has no such
      // key. Hashtags below work the same way.
      if (!district) continue;
      Json item = Json::object();
      item["title"] = orNull(district->title);
      if (district->serverId && !district->serverId->empty()) item["id"] = *district->serverId;
      items.push_back(std::move(item));
    }
    json["district"] = std::move(items);
  }
  if (file.hashtags && !file.hashtags->empty()) {
    Json items = Json::array();
    auto& hashtags = database().getDao<HashtagDao>();
    for (const auto& id : *file.hashtags) {
      const auto hashtag = hashtags.findByServerId(id);
      if (!hashtag) continue;
      Json item = Json::object();
      item["title"] = orNull(hashtag->title);
      if (hashtag->serverId && !hashtag->serverId->empty()) item["id"] = *hashtag->serverId;
      items.push_back(std::move(item));
    }
    json["hashtag"] = std::move(items);
  }

  const bool hasDocuments = file.documents && !file.documents->empty();
  if (hasDocuments) json["media_links"] = *file.documents;
  // Decoded and sent independently of the document list, so metadata can go out without
  // "media_links".
  Json metadata = DocumentMetadataUtils::decodeToListOfMap(file.documentsMetadata);
  if (!metadata.empty()) json["metadata"] = std::move(metadata);

  if (const auto visit = targetOf(file.visit)) {
    Json v = Json::object();
    v["free"] = orNull(visit->free);
    v["morning_from"] = orNull(visit->morningFrom);
    v["morning_to"] = orNull(visit->morningTo);
    v["evening_from"] = orNull(visit->eveningFrom);
    v["evening_to"] = orNull(visit->eveningTo);
    v["days"] = orNull(visit->days);
    json["visit_hour"] = std::move(v);
  }
  // A linked agent without a server id is sent as null; without a linked agent the key is missing.
  // The city follows the same rule.
  if (const auto agent = targetOf(file.agent)) json["agent_ref"] = orNull(agent->serverId);
  if (const auto city = targetOf(file.city)) json["city_ref"] = orNull(city->serverId);
  json["label"] = file.label;

  // A cover goes out only beside documents, even if the file has one set. The file's own cover
  // wins; otherwise the first image in list order is taken, so with images in second and third
  // place the second is chosen. With neither, an empty string is sent.
  if (hasDocuments) {
    std::string cover;
    if (file.cover) {
      cover = *file.cover;
    } else {
      for (const auto& document : *file.documents) {
        if (Util::isFileImage(document)) {
          cover = document;
          break;
        }
      }
    }
    json["cover"] = cover;
  }
  return json;
}

}  // namespace localdb
