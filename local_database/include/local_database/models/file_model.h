#pragma once

#include "local_database/enums/match_tag_type.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace localdb {

struct Contact;
struct File;
class FolvanDatabase;
struct FormInput;
struct FormToggle;
struct User;

// The view of one stored file for everything that shows or edits it. Values are addressed as
// the downloaded file form names them, by a group (the input's parent key) and a key, whichever
// record they live in; texts are empty where a value is absent. The model shares the file
// object with its caller and writes into it (and its attached records) only through the
// `add...` operations; nothing is stored until the caller stores the file.
class FileModel {
 public:
  explicit FileModel(std::shared_ptr<File> file);

  const std::shared_ptr<File>& file() const { return file_; }
  // The tag between this file and the file it is being matched with, once known.
  const std::optional<MatchTagType>& matchTag() const { return matchTag_; }

  // Reads. A numeric key asks whether the toggle group.key is on ("true" or empty).
  std::string getAttribute(std::string_view key, std::string_view group) const;
  std::string get(const FormInput* input = nullptr, const FormToggle* toggle = nullptr) const;
  // Like getAttribute, but the groups "customer" and "guard" read the attached contact.
  std::string getWithContacts(const FormInput& input) const;
  // Whether the toggle group.key is on; none when the file has no toggle list and nothing
  // is remembered for it yet. Remembers the answer on the file.
  std::optional<bool> hasToggle(std::string_view key, std::string_view group) const;

  std::string getCode() const;
  std::string getAutoFileCode() const;
  std::string getDescription() const;
  std::string getAddress() const;
  std::string getRoom() const;
  std::string getFloor() const;
  std::string getBuildYear() const;
  std::string getArea() const;
  std::string getStoreLength() const;
  std::string getBuildingLength() const;
  std::string getTenantName() const;
  std::string getTenantRent() const;
  std::string getTenantMortgage() const;
  bool isDocumented() const;
  bool isChangeable() const;
  bool isBuildTakingPart() const;
  bool isRentChangeable() const;

  // The length that matters for the property type: built area, shop floor space or area.
  std::string getLength() const;
  // The two amounts of the trade kind and their labels (deposit and rent, per metre and
  // total, grant and interest).
  std::string getPartPrice() const;
  std::string getWholePrice() const;
  std::string getPartPriceText() const;
  // The titles of the two amounts of a trade, as stored (an archived trade as its live one).
  static std::pair<std::string, std::string> priceTitles(std::int64_t storedTradeType);
  std::string getWholePriceText() const;
  std::string getTradeName() const;
  std::string getPropertyName() const;
  // The trade code without the archive offset, and whether the file is archived.
  std::int64_t tradeType() const;
  bool isArchive() const;
  std::string getDistrict() const;
  std::string getCityName() const;
  // Districts, then " - " and the address when the address may be shown (never for requests).
  std::string getAddressDetailed(bool allowAddress) const;
  std::string getCustomerName() const;
  std::string getGuardName() const;
  std::int64_t getTenantDueDate() const;

  bool isPinned(std::string_view userServerId) const;
  bool notSeen(const User* user) const;
  // The file has at least one note (loads the notes when needed).
  bool hasActivity() const;
  // Apartments and offices on offer have a floor.
  bool hasFloor() const;

  // Document address to display name, decoded again only when the metadata list changed.
  const std::map<std::string, std::string>& documentsMetadataMap() const;
  std::optional<std::string> getDocumentName(const std::string& address) const;
  // The cover, else the first picture among the documents; empty without documents.
  std::string getThumbnail() const;

  // The image of the agent of the file, else of its owner.
  std::string getRegisterImage() const;
  // `show` when the user (or its manager) owns the file, else false.
  bool showRegisterImage(bool show, const User* user) const;

  // Writes. Numbers are parsed from ASCII digits (white space around allowed); an empty or
  // unparsable text clears the value (the automatic code becomes 0). Unknown pairs change
  // nothing, except that a key of a record's group still attaches that record.
  void addInputAttributeByKeys(std::string_view key, std::string_view group, const std::string& text);
  void addInputAttribute(const FormInput& input, const std::string& text);
  void addToggleAttribute(const FormToggle& toggle, bool on);
  void addCustomer(std::shared_ptr<Contact> contact);

  // The model's own map of the file's fields, in a fixed key order.
  nlohmann::ordered_json toJson() const;
  // The body of a create or edit request for the file, as the file store writes it.
  nlohmann::ordered_json toRequestJson(FolvanDatabase& db) const;

  // Fills matchTag with the tag of this file and the other one (unknown when there is none);
  // a tag already known is kept.
  void setTag(const std::string& otherServerId, FolvanDatabase& db);
  // Replaces the tag once the agent's new verdict was accepted.
  void setMatchTag(std::optional<MatchTagType> tag) { matchTag_ = tag; }

  // Whether the file is among a list's multi-selection; the list's own mark, never stored.
  bool isSelected() const { return selected_; }
  void setSelected(bool selected) { selected_ = selected; }

  // Equal when the files' server ids are equal (two files without one are equal).
  bool operator==(const FileModel& other) const;

 private:
  std::shared_ptr<File> file_;
  std::optional<MatchTagType> matchTag_;
  bool selected_ = false;
  mutable std::optional<std::map<std::string, std::string>> documentNames_;
  mutable std::optional<std::vector<std::string>> documentNamesSource_;
};

}  // namespace localdb
