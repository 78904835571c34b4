/*
 * Wraps one shared File record and lets callers read and write its fields as text, addressed by a
 * group and a key such as price and price_1. Keyed reads go through getAttribute and writes
 * through addInputAttributeByKeys, so a new key belongs in both; customer and guard contacts are
 * read through getWithContacts. Numeric keys are toggles, kept as entries in the record's list
 * with a cache beside it. Other methods derive prices, addresses, images and JSON from the same
 * record. Writes change the shared File itself, so other holders of that pointer see them.
 */
#include "local_database/models/file_model.h"

#include "local_database/dao/file_dao.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/file.h"
#include "local_database/entities/form_input.h"
#include "local_database/entities/form_toggle.h"
#include "local_database/entities/user.h"
#include "local_database/folvan_database.h"
#include "local_database/util/document_metadata_utils.h"
#include "local_database/util/util.h"

#include <objectstore/box.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

namespace localdb {

namespace {

using Json = nlohmann::ordered_json;

// An absent value reads as an empty string while a stored zero reads as a number, so callers can
// tell the two apart.
std::string text(const std::optional<std::string>& value) { return value.value_or(std::string()); }
std::string text(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : std::string(); }
std::string text(const std::optional<double>& value) {
  return value ? doubleUtils::toStringPretty(*value) : std::string();
}

// An optionally signed decimal integer in ASCII digits that fits 64 bits, blanks around allowed.
std::optional<std::int64_t> parseInt(std::string_view value) {
  return StringUtil::toInt(StringUtil::trimmed(value));
}

std::optional<double> parseReal(std::string_view value) {
  // strtod gives 0 for text without a number, so such text is turned away first and the field ends
  // up unset rather than zero.
  if (!StringUtil::isNumeric(value)) return std::nullopt;
  return std::strtod(std::string(StringUtil::trimmed(value)).c_str(), nullptr);
}

// The attached record of a to-one, or a new one when none is attached; attached in its place.
template <class T>
T& attachedOrNew(ToOne<T>& relation) {
  std::shared_ptr<T> record = relation.target();
  if (!record) record = std::make_shared<T>();
  // The relation has to hold the record before this returns: the local pointer is gone by then and
  // the caller gets only a reference.
  relation.setTarget(record);
  return *record;
}

// The local id of the related record, none when nothing is related.
template <class T>
std::optional<std::int64_t> relatedId(const ToOne<T>& relation) {
  if (!relation.hasTarget()) return std::nullopt;
  // A target id of 0 counts as not known, so the record's own id is used instead. A result of 0
  // thus means related but without a local id, which differs from nullopt.
  if (relation.targetId() != 0) return relation.targetId();
  const auto target = relation.target();
  return target ? target->id : 0;
}

bool contains(const std::optional<std::vector<std::string>>& list, std::string_view value) {
  return list && std::find(list->begin(), list->end(), value) != list->end();
}

std::string contactField(const Contact& contact, std::string_view key) {
  if (key == "name_family") return text(contact.fullName);
  if (key == "mobile_1") return text(contact.mobile);
  if (key == "mobile_2") return text(contact.mobile2);
  if (key == "phone_1") return text(contact.phone);
  if (key == "phone_2") return text(contact.phone2);
  return {};
}

// Points into the contact, so the result is valid only while the contact lives. It is null for an
// unknown key, which the caller must check. The keys have to match those in contactField.
std::optional<std::string>* contactSlot(Contact& contact, std::string_view key) {
  if (key == "name_family") return &contact.fullName;
  if (key == "mobile_1") return &contact.mobile;
  if (key == "mobile_2") return &contact.mobile2;
  if (key == "phone_1") return &contact.phone;
  if (key == "phone_2") return &contact.phone2;
  return nullptr;
}

// Builds the same entry format that hasToggle looks up: parent key condition and key 705 give
// condition.705.
std::string toggleText(const FormToggle& toggle) {
  return text(toggle.parentKey) + "." + (toggle.key ? std::to_string(*toggle.key) : std::string());
}

struct PricePlace {
  std::string_view group, key;
};

struct PriceRow {
  PricePlace part;
  std::string_view partLabel;
  PricePlace whole;
  std::string_view wholeLabel;
};

// Expects a type without the archive offset, as tradeType returns it. The labels read deposit and
// rent for 2 and 6, grant and amount for 3 and 7, and per metre and total for any other number.
// For 3 and 7 the figures come from the info group, not from the price fields.
PriceRow priceRow(std::int64_t kind) {
  if (kind == 2 || kind == 6) return {{"price", "price_1"}, "رهن", {"price", "price_2"}, "اجاره"};
  if (kind == 3) return {{"info", "grant_amount"}, "بلاعوض", {"info", "amount_of_interest"}, "مبلغ"};
  // A partnership request's grant is shown under its own name too, never as a bare number.
  if (kind == 7) return {{"info", "grant_amount"}, "بلاعوض", {"info", "amount_of_interest"}, "مبلغ"};
  return {{"price", "price_1"}, "متری", {"price", "price_2"}, "کل"};
}

}  // namespace

FileModel::FileModel(std::shared_ptr<File> file) : file_(std::move(file)) {}

// Numeric keys are tested before the group, since a toggle may sit under any group; on gives true,
// anything else an empty string. For other keys, an unknown key or group, a missing related record
// and an unset field all give the same empty string.
std::string FileModel::getAttribute(std::string_view key, std::string_view group) const {
  if (StringUtil::isNumeric(key)) return hasToggle(key, group).value_or(false) ? "true" : "";
  const File& f = *file_;
  if (group == "code") {
    if (key == "auto") return std::to_string(f.autoCode);
    if (key == "manual") return text(f.manualCode);
    return {};
  }
  if (group == "info") {
    if (key == "desc") return text(f.description);
    if (key == "address") return text(f.address);
    if (key == "room") return text(f.room);
    // The keys above live on the File itself and must be answered before this check, or they would
    // read as empty for a file without a FileInfo. The meter group below follows the same order.
    const auto info = f.info.target();
    if (!info) return {};
    if (key == "sahm") return text(info->percentageFromArea);
    if (key == "floor_one") return text(info->floor);
    if (key == "floor_all") return text(info->totalFloors);
    if (key == "unit_one") return text(info->unit);
    if (key == "unit_all") return text(info->totalUnits);
    if (key == "build_year") return text(info->buildYear);
    if (key == "num_parking") return text(info->numberOfParking);
    if (key == "floor_space") return text(info->floorSpace);
    if (key == "dahane") return text(info->frontOfStore);
    if (key == "balcony") return text(info->balcony);
    if (key == "warehouse") return text(info->warehouse);
    if (key == "number_of_owners") return text(info->numberOfOwners);
    if (key == "manufacturer_share") return text(info->manufacturerShare);
    if (key == "grant_amount") return text(info->grantAmount);
    if (key == "amount_of_interest") return text(info->amountOfInterest);
    if (key == "delivery") return text(info->deliveryPeriod);
    if (key == "num_person") return text(info->numberOfPersons);
    return {};
  }
  if (group == "meter") {
    if (key == "area") return text(f.area);
    if (key == "home") return text(f.home);
    const auto meter = f.meter.target();
    if (!meter) return {};
    if (key == "crossing") return text(meter->crossing);
    if (key == "building") return text(meter->building);
    if (key == "corrective") return text(meter->corrective);
    if (key == "after_corrective") return text(meter->afterCorrective);
    return {};
  }
  if (group == "price") {
    if (key == "price_1") return text(f.price1);
    if (key == "price_2") return text(f.price2);
    if (key == "price_3") return text(f.price3);
    if (key == "price_4") return text(f.price4);
    if (key == "loan") return text(f.loan);
    return {};
  }
  if (group == "tenant") {
    const auto tenant = f.tenant.target();
    if (!tenant) return {};
    if (key == "name") return text(tenant->name);
    if (key == "phone") return text(tenant->phone);
    if (key == "rent") return text(tenant->rent);
    if (key == "mortgage") return text(tenant->mortgage);
    if (key == "due_date") return text(tenant->dueDate);
    return {};
  }
  return {};
}

// The input wins when both are given. A toggle's key is turned into digits, which sends it down
// the toggle path of getAttribute.
std::string FileModel::get(const FormInput* input, const FormToggle* toggle) const {
  if (input) return getAttribute(text(input->key), text(input->parentKey));
  if (toggle) return toggle->key ? getAttribute(std::to_string(*toggle->key), text(toggle->parentKey)) : std::string();
  return {};
}

// getAttribute has no customer or guard group, so contacts are handled here. Without an attached
// contact the call falls through and, for a key that is not numeric, ends in an empty string.
std::string FileModel::getWithContacts(const FormInput& input) const {
  const std::string group = text(input.parentKey);
  std::shared_ptr<Contact> contact;
  if (group == "customer") contact = file_->customer.target();
  if (group == "guard") contact = file_->guard.target();
  if (contact) return contactField(*contact, text(input.key));
  return getAttribute(text(input.key), group);
}

// Looks in the cache first and scans the list only on a miss, storing the outcome for next time.
// Code that changes the toggles without going through addToggleAttribute has to deal with entries
// already cached.
std::optional<bool> FileModel::hasToggle(std::string_view key, std::string_view group) const {
  std::string entry = std::string(group) + "." + std::string(key);
  const auto cached = file_->toggleCache.find(entry);
  if (cached != file_->toggleCache.end()) return cached->second;
  std::optional<bool> answer;
  if (file_->toggles) answer = contains(file_->toggles, entry);
  file_->toggleCache.insert_or_assign(std::move(entry), answer.value_or(false));
  return answer;
}

std::string FileModel::getCode() const { return getAttribute("manual", "code"); }
std::string FileModel::getAutoFileCode() const { return getAttribute("auto", "code"); }
std::string FileModel::getDescription() const { return getAttribute("desc", "info"); }
std::string FileModel::getAddress() const { return getAttribute("address", "info"); }
std::string FileModel::getRoom() const { return getAttribute("room", "info"); }
std::string FileModel::getFloor() const { return getAttribute("floor_one", "info"); }
std::string FileModel::getBuildYear() const { return getAttribute("build_year", "info"); }
std::string FileModel::getArea() const { return getAttribute("area", "meter"); }
std::string FileModel::getStoreLength() const { return getAttribute("floor_space", "info"); }
std::string FileModel::getBuildingLength() const { return getAttribute("home", "meter"); }
std::string FileModel::getTenantName() const { return getAttribute("name", "tenant"); }
std::string FileModel::getTenantRent() const { return getAttribute("rent", "tenant"); }
std::string FileModel::getTenantMortgage() const { return getAttribute("mortgage", "tenant"); }
// getAttribute returns the word true for a toggle that is on, hence the comparison; this one is
// looked up as condition.705.
bool FileModel::isDocumented() const { return getAttribute("705", "condition") == "true"; }
bool FileModel::isChangeable() const { return getAttribute("707", "condition") == "true"; }
bool FileModel::isBuildTakingPart() const { return getAttribute("720", "condition") == "true"; }
bool FileModel::isRentChangeable() const { return getAttribute("722", "condition") == "true"; }

// The property type picks the field: 50 and 54 read home from the meter group, 55 reads
// floor_space from info, and any other type reads area.
std::string FileModel::getLength() const {
  const std::int64_t type = file_->propertyType;
  if (type == 50 || type == 54) return getBuildingLength();
  if (type == 55) return getStoreLength();
  return getArea();
}

// Goes through tradeType, so an archived file shows the same figure as a live one: stored type 10
// becomes 2 and reads price_1, stored type 11 becomes 3 and reads grant_amount.
std::string FileModel::getPartPrice() const {
  const PriceRow row = priceRow(tradeType());
  return getAttribute(row.part.key, row.part.group);
}

std::string FileModel::getWholePrice() const {
  const PriceRow row = priceRow(tradeType());
  return getAttribute(row.whole.key, row.whole.group);
}

std::string FileModel::getPartPriceText() const { return std::string(priceRow(tradeType()).partLabel); }
std::string FileModel::getWholePriceText() const { return std::string(priceRow(tradeType()).wholeLabel); }

// Works without a file, so it removes the archive offset from the given number itself: 10 becomes
// 2 and yields the deposit and rent labels.
std::pair<std::string, std::string> FileModel::priceTitles(std::int64_t storedTradeType) {
  const PriceRow row = priceRow(storedTradeType > 8 ? storedTradeType - 8 : storedTradeType);
  return {std::string(row.partLabel), std::string(row.wholeLabel)};
}

// Passes on the stored trade type with any archive offset still in it, unlike the price methods.
std::string FileModel::getTradeName() const { return Util::getTradeName(file_->tradeType); }
std::string FileModel::getPropertyName() const { return Util::getPropertyName(file_->propertyType); }

// An archived file keeps its type with 8 added, so 9 to 16 map back to 1 to 8, and 8 itself is not
// archived. Choices that depend on the kind of trade should use this rather than the raw field.
std::int64_t FileModel::tradeType() const { return file_->tradeType > 8 ? file_->tradeType - 8 : file_->tradeType; }
bool FileModel::isArchive() const { return file_->tradeType > 8; }

std::string FileModel::getDistrict() const {
  static constexpr std::string_view separator = "#,#,#,#";
  std::string out = text(file_->districtNames);
  // Each seven-character separator shrinks to one space, so A#,#,#,#B becomes A B, and the search
  // resumes just after that space.
  for (std::size_t at = out.find(separator); at != std::string::npos; at = out.find(separator, at + 1)) {
    out.replace(at, separator.size(), " ");
  }
  return out;
}

std::string FileModel::getCityName() const {
  const auto city = file_->city.target();
  return city ? text(city->title) : std::string();
}

std::string FileModel::getAddressDetailed(bool allowAddress) const {
  const std::int64_t kind = tradeType();
  const std::string district = getDistrict();
  // Types 5 to 8 show the district alone even when the address is allowed. This covers archived
  // files too, as a stored 13 has already become 5.
  if ((kind >= 5 && kind <= 8) || !allowAddress) return district;
  const std::string address = getAddress();
  return district + (!district.empty() && !address.empty() ? " - " : "") + address;
}

std::string FileModel::getCustomerName() const {
  const auto contact = file_->customer.target();
  return contact ? text(contact->fullName) : std::string();
}

std::string FileModel::getGuardName() const {
  const auto contact = file_->guard.target();
  return contact ? text(contact->fullName) : std::string();
}

// 0 stands both for no tenant and for a tenant without a due date.
std::int64_t FileModel::getTenantDueDate() const {
  const auto tenant = file_->tenant.target();
  return tenant ? tenant->dueDate.value_or(0) : 0;
}

bool FileModel::isPinned(std::string_view userServerId) const {
  return file_->pin && !file_->pin->empty() && contains(file_->pin, userServerId);
}

bool FileModel::notSeen(const User* user) const {
  return contains(file_->notSeen, user ? text(user->serverId) : std::string());
}

bool FileModel::hasActivity() const { return !file_->notes.empty(); }

// Both conditions must hold: property type 50 or 54, and a trade type of 1 to 4 once the archive
// offset is off. A stored 12 qualifies as 4, while a stored 5 does not.
bool FileModel::hasFloor() const {
  const std::int64_t type = file_->propertyType;
  const std::int64_t kind = tradeType();
  return (type == 50 || type == 54) && kind >= 1 && kind <= 4;
}

// Decodes the metadata on first use and again when the File's value differs from the one last
// decoded. The comparison is needed because the shared File can change without this model being
// told. A later call may decode again and replace what the returned reference shows.
const std::map<std::string, std::string>& FileModel::documentsMetadataMap() const {
  if (!documentNames_ || documentNamesSource_ != file_->documentsMetadata) {
    documentNames_ = DocumentMetadataUtils::decodeToMap(file_->documentsMetadata);
    documentNamesSource_ = file_->documentsMetadata;
  }
  return *documentNames_;
}

std::optional<std::string> FileModel::getDocumentName(const std::string& address) const {
  const auto& names = documentsMetadataMap();
  const auto it = names.find(address);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

// A cover counts only while the file has documents. Without one, the first document in list order
// that is an image is taken, and if there is none the result is empty.
std::string FileModel::getThumbnail() const {
  if (!file_->documents || file_->documents->empty()) return {};
  if (file_->cover && !file_->cover->empty()) return *file_->cover;
  for (const std::string& document : *file_->documents) {
    if (Util::isFileImage(document)) return document;
  }
  return {};
}

std::string FileModel::getRegisterImage() const {
  // The choice rests on whether an agent is related, not on whether its record is there, so a
  // related agent without a record gives an empty string instead of the user's image.
  const auto user = file_->agent.hasTarget() ? file_->agent.target() : file_->user.target();
  return user ? text(user->image) : std::string();
}

// The viewer's parent, or the viewer when there is no parent, is compared by server id with the
// file's user. A match hands back show unchanged, so the answer can still be false.
bool FileModel::showRegisterImage(bool show, const User* user) const {
  if (!user) return false;
  const auto parent = user->parent.target();
  const std::optional<std::string> agencyId = parent ? parent->serverId : user->serverId;
  const auto owner = file_->user.target();
  return agencyId == (owner ? owner->serverId : std::nullopt) ? show : false;
}

// Overwrites the field with the parsed value, so text that is not a number clears an optional
// number instead of keeping the old one. Toggles are not written here but through
// addToggleAttribute.
void FileModel::addInputAttributeByKeys(std::string_view key, std::string_view group, const std::string& value) {
  File& f = *file_;
  if (group == "code") {
    // autoCode has no unset state, so text that cannot be parsed becomes 0.
    if (key == "auto") f.autoCode = parseInt(value).value_or(0);
    if (key == "manual") f.manualCode = value;
    return;
  }
  if (group == "info") {
    if (key == "desc") {
      f.description = value;
    } else if (key == "address") {
      f.address = value;
    } else if (key == "room") {
      f.room = parseInt(value);
    } else {
      // Reached only for keys that are not on the File itself, so setting desc, address or room
      // does not create a FileInfo. Other info keys attach one whatever their value.
      FileInfo& info = attachedOrNew(f.info);
      if (key == "sahm") info.percentageFromArea = parseReal(value);
      if (key == "floor_one") info.floor = parseInt(value);
      if (key == "floor_all") info.totalFloors = parseInt(value);
      if (key == "unit_one") info.unit = parseInt(value);
      if (key == "unit_all") info.totalUnits = parseInt(value);
      if (key == "build_year") info.buildYear = parseInt(value);
      if (key == "num_parking") info.numberOfParking = parseInt(value);
      if (key == "floor_space") info.floorSpace = parseReal(value);
      if (key == "dahane") info.frontOfStore = parseReal(value);
      if (key == "balcony") info.balcony = parseReal(value);
      if (key == "warehouse") info.warehouse = parseReal(value);
      if (key == "manufacturer_share") info.manufacturerShare = parseReal(value);
      if (key == "number_of_owners") info.numberOfOwners = parseInt(value);
      if (key == "grant_amount") info.grantAmount = parseInt(value);
      if (key == "amount_of_interest") info.amountOfInterest = parseInt(value);
      if (key == "delivery") info.deliveryPeriod = parseInt(value);
      if (key == "num_person") info.numberOfPersons = parseInt(value);
    }
    return;
  }
  if (group == "meter") {
    if (key == "area") {
      f.area = parseReal(value);
    } else if (key == "home") {
      f.home = parseReal(value);
    } else {
      FileMeter& meter = attachedOrNew(f.meter);
      if (key == "crossing") meter.crossing = parseReal(value);
      if (key == "building") meter.building = parseReal(value);
      if (key == "corrective") meter.corrective = parseReal(value);
      if (key == "after_corrective") meter.afterCorrective = parseReal(value);
    }
    return;
  }
  if (group == "price") {
    if (key == "price_1") f.price1 = parseInt(value);
    if (key == "price_2") f.price2 = parseInt(value);
    if (key == "price_3") f.price3 = parseInt(value);
    if (key == "price_4") f.price4 = parseInt(value);
    if (key == "loan") f.loan = parseInt(value);
    return;
  }
  if (group == "tenant") {
    // The tenant fields all live on the related record, so it is attached before the key is looked
    // at.
    Tenant& tenant = attachedOrNew(f.tenant);
    if (key == "name") tenant.name = value;
    if (key == "phone") tenant.phone = value;
    if (key == "rent") tenant.rent = parseInt(value);
    if (key == "mortgage") tenant.mortgage = parseInt(value);
    if (key == "due_date") tenant.dueDate = parseInt(value);
    return;
  }
  if (group == "customer" || group == "guard") {
    Contact& contact = attachedOrNew(group == "customer" ? f.customer : f.guard);
    if (auto* slot = contactSlot(contact, key)) *slot = value;
  }
}

void FileModel::addInputAttribute(const FormInput& input, const std::string& value) {
  addInputAttributeByKeys(text(input.key), text(input.parentKey), value);
}

// Changes the list and the cache together, because hasToggle believes the cache before the list.
void FileModel::addToggleAttribute(const FormToggle& toggle, bool on) {
  const std::string entry = toggleText(toggle);
  if (!file_->toggles) file_->toggles.emplace();
  auto& list = *file_->toggles;
  const auto it = std::find(list.begin(), list.end(), entry);
  if (on) {
    file_->toggleCache.insert_or_assign(entry, true);
    // Once is enough: a second copy would keep the toggle on after it is turned off.
    if (it == list.end()) list.push_back(entry);
  } else {
    // Dropping the cached entry makes the next hasToggle take its answer from the list.
    file_->toggleCache.erase(entry);
    if (it != list.end()) list.erase(it);
  }
}

void FileModel::addCustomer(std::shared_ptr<Contact> contact) { file_->customer.setTarget(std::move(contact)); }

Json FileModel::toRequestJson(FolvanDatabase& db) const {
  return db.getDao<FileDao>().toJson(*file_);
}

// Writes the local record flat, with relations as ids rather than nested records; toRequestJson
// leaves its shape to FileDao instead. The ordered JSON type keeps keys as inserted, so moving a
// line here moves its key in the output.
Json FileModel::toJson() const {
  const File& f = *file_;
  Json json = Json::object();
  json["id"] = f.id;
  json["trade_type"] = f.tradeType;
  json["property_type"] = f.propertyType;
  json["date"] = f.date;
  json["edit_date"] = f.editDate;
  json["view_count"] = f.viewCount;
  json["is_private"] = f.isPrivate;
  json["draft"] = f.draft;
  json["recycle_bin"] = f.recycleBin;
  json["label"] = f.label;
  json["auto_code"] = f.autoCode;
  // Leaves the key out when the value is absent, so readers must take a missing key as unset. A
  // zero that is present is still written, including the 0 relatedId gives for a record without a
  // local id.
  const auto put = [&json](const char* key, const auto& value) {
    if (value) json[key] = *value;
  };
  put("user_id", relatedId(f.user));
  put("agent_id", relatedId(f.agent));
  put("server_id", f.serverId);
  put("pin", f.pin);
  put("not_seen", f.notSeen);
  put("documents", f.documents);
  Json metadata = DocumentMetadataUtils::decodeToListOfMap(f.documentsMetadata);
  if (!metadata.empty()) json["metadata"] = std::move(metadata);
  put("customer_id", relatedId(f.customer));
  put("guard_id", relatedId(f.guard));
  put("location_id", relatedId(f.location));
  if (!f.notes.empty()) {
    Json notes = Json::array();
    for (const FileNote& note : f.notes) notes.push_back(note.toJson());
    json["notes"] = std::move(notes);
  }
  put("hashtags", f.hashtags);
  put("districts", f.districts);
  put("district_names", f.districtNames);
  put("hashtag_names", f.hashtagNames);
  put("manual_code", f.manualCode);
  put("description", f.description);
  put("address", f.address);
  put("cover", f.cover);
  put("area", f.area);
  put("home", f.home);
  put("price_1", f.price1);
  put("price_2", f.price2);
  put("price_3", f.price3);
  put("price_4", f.price4);
  put("loan", f.loan);
  put("room", f.room);
  put("customer_name", f.customerName);
  put("customer_mobile", f.customerMobile);
  put("info_id", relatedId(f.info));
  put("meter_id", relatedId(f.meter));
  put("tenant_id", relatedId(f.tenant));
  put("visit_id", relatedId(f.visit));
  put("city_id", relatedId(f.city));
  // Written even when there is no status, with 0 in its place, unlike the optional keys around it.
  json["ad_status"] = f.dbAdStatus().value_or(0);
  put("toggles", f.toggles);
  put("match_count", f.matchCount);
  return json;
}

// Asks the database only while no tag is held; once there is one, a call with another server id
// leaves it as it is.
void FileModel::setTag(const std::string& otherServerId, FolvanDatabase& db) {
  if (!matchTag_) matchTag_ = db.getDao<FileDao>().getTag(*file_, otherServerId);
}

// Identity is the server id alone, so two models of the same server record are equal even when
// their other fields differ.
bool FileModel::operator==(const FileModel& other) const { return file_->serverId == other.file_->serverId; }

}  // namespace localdb
