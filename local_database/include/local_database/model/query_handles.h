/*
 * Gives typed names to the stored properties that queries filter, sort or link on, so that a query
 * is written with C++ constants instead of bare schema ids. The type of a handle fixes the entity
 * and the kind of value, and the number in braces is the schema id. These numbers must agree with
 * the model definition the store opens with; nothing here checks them, so a wrong one still
 * compiles and addresses a different property. A to-one handle also names its target entity, which
 * lets a condition on one entity lead on to conditions on another. Gaps in the numbering are
 * normal, since only some properties have a handle.
 */
#pragma once

#include <objectstore/condition.h>

#include "local_database/entities/entities.h"

// The query handles: each stands for one property (or one to-many relation) of an entity by
// its id in the schema; every store condition, order and link is built from them, e.g.
//   File_.tradeType.between(1, 4) & File_.serverId.equals(id)
// Handles on a to-one relation bear the relation's name (`File_.info` for `infoId`).

namespace localdb {

// Query handles of `User`.
struct UserProperties {
  objectstore::IntegerProperty<User> id{1};
  objectstore::StringProperty<User> serverId{2};
  // Links User to itself: an agent points at its account owner, so conditions on the target are
  // again built from User_.
  objectstore::ToOneProperty<User, User> parent{3};  // parentId
  objectstore::StringProperty<User> fullName{5};
  objectstore::BoolProperty<User> current{16};
  objectstore::BoolProperty<User> loggedIn{17};
  // The stored form of User::agentType is an integer code, so compare with
  // code(AgentType::secretary) and the like, not with the enumerator. dbUserType below works the
  // same way with UserType.
  objectstore::IntegerProperty<User> dbAgentType{22};
  objectstore::IntegerProperty<User> dbUserType{23};
  // The record holds the token in sealed form, so comparing this property with a plain token does
  // not match a sealed slot. The same holds for refreshToken.
  objectstore::StringProperty<User> accessToken{24};
  objectstore::StringProperty<User> refreshToken{25};
};
// The default member initialisers supply every id, so the empty braces are enough. Being a
// compile-time constant, the object needs no open store and has no start-up order to respect; the
// trailing underscore keeps it apart from the entity type.
inline constexpr UserProperties User_{};

// Query handles of `City`.
struct CityProperties {
  objectstore::StringProperty<City> serverId{2};
};
inline constexpr CityProperties City_{};

// Query handles of `FormCard`.
struct FormCardProperties {
  objectstore::StringProperty<FormCard> title{2};
  objectstore::IntegerProperty<FormCard> tradeType{4};
  objectstore::IntegerProperty<FormCard> propertyType{5};
};
inline constexpr FormCardProperties FormCard_{};

// Query handles of `FormInput`.
struct FormInputProperties {
  // A form value is addressed by group and key together, so match parentKey as well when the same
  // key may occur in several groups.
  objectstore::StringProperty<FormInput> key{2};
  objectstore::StringProperty<FormInput> parentKey{3};
};
inline constexpr FormInputProperties FormInput_{};

// Query handles of `FormToggle`.
struct FormToggleProperties {
  // An integer here, while the key of FormInput is a string; the two cannot be compared with the
  // same literal.
  objectstore::IntegerProperty<FormToggle> key{2};
  objectstore::StringProperty<FormToggle> parentKey{3};
};
inline constexpr FormToggleProperties FormToggle_{};

// Query handles of `Location`.
struct LocationProperties {
  // Coordinates are doubles, so a range on lat together with one on lng is more dependable than
  // equality.
  objectstore::DoubleProperty<Location> lat{2};
  objectstore::DoubleProperty<Location> lng{3};
};
inline constexpr LocationProperties Location_{};

// Query handles of `Note`.
struct NoteProperties {
  objectstore::StringProperty<Note> serverId{2};
  objectstore::StringProperty<Note> title{3};
  objectstore::StringProperty<Note> body{4};
  objectstore::ToOneProperty<Note, User> user{6};  // userId
  objectstore::IntegerProperty<Note> alarmDate{7};
  objectstore::StringProperty<Note> userServerId{9};
};
inline constexpr NoteProperties Note_{};

// Query handles of `ScrollPosition`.
struct ScrollPositionProperties {
  objectstore::IntegerProperty<ScrollPosition> entityId{2};
  objectstore::IntegerProperty<ScrollPosition> dbEntityType{4};
};
inline constexpr ScrollPositionProperties ScrollPosition_{};

// Query handles of `Shelves`.
struct ShelvesProperties {
  objectstore::StringProperty<Shelves> serverId{2};
  objectstore::ToOneProperty<Shelves, User> user{6};  // userId
  objectstore::StringListProperty<Shelves> access{7};
  objectstore::IntegerProperty<Shelves> position{8};
  // This 7 is a relation id, not a property id, so it does not clash with access{7} above. The
  // model counts relations separately, with their own last id in kLastRelation.
  objectstore::ToManyProperty<Shelves, Folvan> folvans{7};
};
inline constexpr ShelvesProperties Shelves_{};

// Query handles of `Folvan`.
struct FolvanProperties {
  objectstore::IntegerProperty<Folvan> id{1};
  objectstore::StringProperty<Folvan> serverId{3};
  objectstore::ToOneProperty<Folvan, User> user{8};  // userId
  objectstore::StringListProperty<Folvan> access{9};
};
inline constexpr FolvanProperties Folvan_{};

// Query handles of `FolvanPosition`.
struct FolvanPositionProperties {
  objectstore::IntegerProperty<FolvanPosition> position{2};
  // Together with folvan below, this picks the position record of one Folvan within one Shelves; a
  // condition on only one of them can match several records.
  objectstore::ToOneProperty<FolvanPosition, Shelves> shelves{3};  // shelvesId
  objectstore::ToOneProperty<FolvanPosition, Folvan> folvan{4};  // folvanId
};
inline constexpr FolvanPositionProperties FolvanPosition_{};

// Query handles of `Contact`.
struct ContactProperties {
  objectstore::StringProperty<Contact> serverId{2};
  objectstore::ToOneProperty<Contact, User> user{3};  // userId
  // The entries are decimal texts of ContactType codes, so look for
  // std::to_string(code(ContactType::buyer)), not for the number or the enumerator.
  objectstore::StringListProperty<Contact> typeList{4};
  objectstore::StringProperty<Contact> fullName{5};
  objectstore::StringProperty<Contact> mobile{6};
  objectstore::StringProperty<Contact> mobile2{8};
};
inline constexpr ContactProperties Contact_{};

// Query handles of `Task`.
struct TaskProperties {
  objectstore::StringProperty<Task> serverId{2};
  objectstore::ToOneProperty<Task, User> user{3};  // userId
  objectstore::StringProperty<Task> title{4};
  objectstore::StringProperty<Task> body{5};
  objectstore::IntegerProperty<Task> create{8};
  objectstore::BoolProperty<Task> isDone{13};
  // A relation id as in Shelves_.folvans: 12 lies within the model's last relation id, 13, and has
  // nothing to do with property 12 of Task.
  objectstore::ToManyProperty<Task, User> assignedTo{12};
};
inline constexpr TaskProperties Task_{};

// Query handles of `District`.
struct DistrictProperties {
  objectstore::ToOneProperty<District, User> user{2};  // userId
  objectstore::StringProperty<District> serverId{3};
  objectstore::StringProperty<District> title{4};
};
inline constexpr DistrictProperties District_{};

// Query handles of `Hashtag`.
struct HashtagProperties {
  objectstore::ToOneProperty<Hashtag, User> user{2};  // userId
  objectstore::StringProperty<Hashtag> serverId{3};
  objectstore::StringProperty<Hashtag> title{4};
};
inline constexpr HashtagProperties Hashtag_{};

// Query handles of `Wallpapers`.
struct WallpapersProperties {
  objectstore::BoolProperty<Wallpapers> active{6};
};
inline constexpr WallpapersProperties Wallpapers_{};

// Query handles of `File`.
struct FileProperties {
  objectstore::IntegerProperty<File> id{1};
  objectstore::ToOneProperty<File, User> user{2};  // userId
  objectstore::ToOneProperty<File, User> agent{3};  // agentId
  objectstore::StringProperty<File> serverId{4};
  // An archived file is stored with an offset added to its trade code, so a condition on a live
  // code leaves archived files out. FileModel::tradeType() gives the code without the offset.
  objectstore::IntegerProperty<File> tradeType{5};
  objectstore::IntegerProperty<File> propertyType{6};
  objectstore::IntegerProperty<File> date{7};
  objectstore::IntegerProperty<File> editDate{8};
  objectstore::BoolProperty<File> isPrivate{11};
  // Drafts lie among the other files, so a query that must not return them has to say so with this
  // property.
  objectstore::BoolProperty<File> draft{12};
  objectstore::BoolProperty<File> recycleBin{13};
  objectstore::IntegerProperty<File> label{14};
  // A list, because pinning is a state per user: FileModel::isPinned asks for one user's server
  // id.
  objectstore::StringListProperty<File> pin{15};
  objectstore::StringListProperty<File> notSeen{16};
  objectstore::ToOneProperty<File, Contact> customer{18};  // customerId
  objectstore::ToOneProperty<File, Contact> guard{19};  // guardId
  objectstore::ToOneProperty<File, Location> location{20};  // locationId
  objectstore::StringListProperty<File> hashtags{21};
  objectstore::StringListProperty<File> districts{22};
  objectstore::StringProperty<File> districtNames{23};
  objectstore::StringProperty<File> hashtagNames{24};
  objectstore::IntegerProperty<File> autoCode{25};
  objectstore::StringProperty<File> manualCode{26};
  objectstore::StringProperty<File> description{27};
  objectstore::StringProperty<File> address{28};
  objectstore::DoubleProperty<File> area{30};
  objectstore::DoubleProperty<File> home{31};
  objectstore::IntegerProperty<File> price1{32};
  objectstore::IntegerProperty<File> price2{33};
  objectstore::IntegerProperty<File> room{37};
  // A property of File itself, so a search on it needs no link to Contact, unlike one that goes
  // through customer.
  objectstore::StringProperty<File> customerName{38};
  objectstore::StringProperty<File> customerMobile{39};
  // Floor, unit, build year and the other FileInfo_ properties live in a separate record; a query
  // on File reaches them through this link.
  objectstore::ToOneProperty<File, FileInfo> info{40};  // infoId
  objectstore::ToOneProperty<File, City> city{44};  // cityId
  objectstore::StringListProperty<File> toggles{45};
  objectstore::IntegerProperty<File> dbAdStatus{46};
  objectstore::IntegerProperty<File> totalPrice{47};
};
inline constexpr FileProperties File_{};

// Query handles of `FileInfo`.
struct FileInfoProperties {
  objectstore::IntegerProperty<FileInfo> floor{3};
  objectstore::IntegerProperty<FileInfo> unit{5};
  objectstore::IntegerProperty<FileInfo> buildYear{7};
  objectstore::DoubleProperty<FileInfo> floorSpace{8};
  objectstore::IntegerProperty<FileInfo> numberOfParking{18};
};
inline constexpr FileInfoProperties FileInfo_{};

// Query handles of `FileNote`.
struct FileNoteProperties {
  objectstore::StringProperty<FileNote> serverId{2};
  // Notes refer to their file by server id as text, not by a relation, so this is matched with
  // equals on the file's serverId instead of a link.
  objectstore::StringProperty<FileNote> fileServerId{3};
  objectstore::IntegerProperty<FileNote> createdDate{7};
};
inline constexpr FileNoteProperties FileNote_{};

// Query handles of `MatchTag`.
struct MatchTagProperties {
  // A tag belongs to a pair of files, so finding one verdict takes both this id and requestFileId,
  // each on its proper side.
  objectstore::StringProperty<MatchTag> propertyFileId{2};
  objectstore::StringProperty<MatchTag> requestFileId{3};
  objectstore::IntegerProperty<MatchTag> propertyType{4};
};
inline constexpr MatchTagProperties MatchTag_{};
}  // namespace localdb
