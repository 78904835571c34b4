/*
 * Maps the entity classes onto the records of an object store and opens that store. One builder
 * function per entity ties a class's members to numbered columns, links and indexes;
 * getObjectBoxModel gathers the definitions, and openStore hands them to the store, which uses the
 * accessors given here to write and to read records. Most columns go straight to a member, while
 * the two tokens of User and the lock password of Settings pass through functions that change the
 * value on its way. The token accessors share one key object, so the key must be settled before
 * the model is built. schema() offers the same shape without any key.
 */
#include "local_database/model/model.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include "local_database/entities/entities.h"

// The ids and uids below are the identity of the stored data: a store written by an earlier
// run reads back only under exactly these values. Never renumber; add new ones above the
// last ids of the header.

namespace localdb {

using objectstore::EntityDef;
using objectstore::PropertyType;

namespace {

using OptionalText = std::optional<std::string>;

// A secret slot holds the sealed form of the member; without a key nothing is written.
auto sealedGetter(OptionalText User::*member, SecretsPtr secrets, const char* context) {
  // The lambda keeps its own hold on the key, so it works after sealedGetter has returned. context
  // is kept as a bare pointer and must outlive the model, which the string literals passed by
  // userDef do. The written return type is needed because the two returns below have different
  // types.
  return [member, secrets = std::move(secrets), context](const User& user) -> OptionalText {
    // A reference is enough here: the user is const, so the token in memory stays in the clear and
    // only the value handed to the store is sealed.
    const OptionalText& plain = user.*member;
    // Both tests must come before the next line, which dereferences the token and the key. An
    // unset token stays unset instead of becoming a sealed empty text.
    if (!plain || !secrets) return std::nullopt;
    // The context names the column, for example "User.accessToken". userDef passes the same text
    // to the getter and the setter of a column, and the two must stay equal because open is given
    // it as well.
    return secrets->seal(*plain, context);
  };
}

// A sealed slot that does not open under this key reads as unset; a plain one (written by an
// earlier build) reads as it is and is sealed at the next put.
auto openedSetter(OptionalText User::*member, SecretsPtr secrets, const char* context) {
  // The stored value is taken by copy so that the plain case below can move it into the member.
  // The key is held in the same way as in the getter, and both lambdas of a column get it from the
  // same userDef call.
  return [member, secrets = std::move(secrets), context](User& user, OptionalText stored) {
    if (!stored) {
      // The member is cleared rather than skipped, so a User object that already carried a token
      // does not keep it after an empty record is read into it.
      user.*member = std::nullopt;
    } else if (secrets) {
      // The key decides here for sealed and plain texts alike: open gets the slot as it was
      // stored, and its result replaces the member whole.
      user.*member = secrets->open(*stored, context);
    } else {
      // isSealed is static, so it can be asked although there is no key object. A sealed text must
      // not reach the member, since callers would take it for the token itself; a plain text can
      // be used without a key and is moved in. The test runs before the move, so it still sees the
      // full text.
      user.*member = Secrets::isSealed(*stored) ? std::nullopt : std::move(stored);
    }
  };
}

// The lock password is kept as a slow hash; a value that is not one yet (assigned in the
// clear, or written by an earlier build) is hashed on its way to the record.
OptionalText lockPasswordGetter(const Settings& settings) {
  // The empty test comes first because the hash test dereferences the value. Passing a finished
  // hash through unchanged makes repeated puts harmless: a password "1234" is hashed at the first
  // put, read back as that hash, and written again as the same hash. Hashing it a second time
  // would leave a value that no longer matches "1234".
  if (!settings.lockPassword || isLockPasswordHash(*settings.lockPassword)) return settings.lockPassword;
  // The settings are const, so the object in memory keeps the value that was assigned; the hash
  // shows up in the member only once the record is read again.
  return hashLockPassword(*settings.lockPassword);
}

// Nothing is converted on reading, because a hash cannot be turned back. After a read the member
// normally holds the hash, so comparing it directly with a typed password does not match. The pair
// are plain functions, not closures like those for the tokens, because they need no key.
void lockPasswordSetter(Settings& settings, OptionalText stored) { settings.lockPassword = std::move(stored); }

// Takes the key by reference and copies it into four closures, a getter and a setter for each
// token. A null key is allowed and gives a definition with the same columns, where tokens are not
// written and only plain stored ones are read.
EntityDef<User> userDef(const SecretsPtr& secrets) {
  // The first pair is the identity of the entity, the second repeats the highest column, here 30
  // for matchFilters. A new column therefore changes two places: its own line and this pair.
  // Columns 10, 14, 15 and 28 are not used here; by the rule at the top a new one gets 31, not one
  // of these gaps.
  EntityDef<User> d("User", {1, 6194171130461791146ULL}, {30, 2129049258824157712ULL});
  // Each column line gives the identity, the stored name, the type, the flags and the accessor; an
  // indexed one ends with the identity of its index, as serverId does with 31. Two accessors mean
  // that writing and reading take separate paths, as for dbAgentType. A to-one names its target by
  // text, "User" for the parent, while the to-many at the end names it by identity: 12 with its
  // uid is FormToggle. The serverId flags here are 2048 but 2080 in the other entities, so its
  // line is not interchangeable with theirs.
  d.property({1, 4430403736364361552ULL}, "id", PropertyType::Long, 1, &User::id)
   .property({2, 4981215878258060043ULL}, "serverId", PropertyType::String, 2048, &User::serverId, {31, 5148522391643547051ULL})
   .toOne({3, 1296591317753654318ULL}, "parentId", "User", 520, &User::parent, {32, 7510490914910414196ULL})
   .property({4, 1672130620137783380ULL}, "mobile", PropertyType::String, 0, &User::mobile)
   .property({5, 6025053871307433763ULL}, "fullName", PropertyType::String, 0, &User::fullName)
   .property({6, 4652045808643581386ULL}, "businessName", PropertyType::String, 0, &User::businessName)
   .property({7, 4585150959388112306ULL}, "unionCode", PropertyType::String, 0, &User::unionCode)
   .property({8, 7922455562161386863ULL}, "image", PropertyType::String, 0, &User::image)
   .property({9, 8838447782999585668ULL}, "access", PropertyType::Long, 0, &User::access)
   .toOne({11, 3387048078557436483ULL}, "cityId", "City", 520, &User::city, {33, 4600986374539654447ULL})
   .toOne({12, 734883214435227770ULL}, "locationId", "Location", 520, &User::location, {34, 8619212981712189137ULL})
   .toOne({13, 2909899002677864197ULL}, "infoId", "PersonalInfo", 520, &User::info, {35, 2309162873698864736ULL})
   .property({16, 7146389124061271352ULL}, "current", PropertyType::Bool, 8, &User::current, {36, 4035967185401866540ULL})
   .property({17, 5131827786530768496ULL}, "loggedIn", PropertyType::Bool, 0, &User::loggedIn)
   .property({18, 4825662479398863182ULL}, "description", PropertyType::String, 0, &User::description)
   .property({19, 6561573006294570845ULL}, "syncData", PropertyType::Bool, 0, &User::syncData)
   .property({20, 6767057618195546751ULL}, "updatedDate", PropertyType::Long, 0, &User::updatedDate)
   .property({21, 8503390719512543684ULL}, "identityVerified", PropertyType::Bool, 0, &User::identityVerified)
   .property({22, 6631508934550478114ULL}, "dbAgentType", PropertyType::Long, 0, &User::dbAgentType, &User::setDbAgentType)
   .property({23, 532046991179701972ULL}, "dbUserType", PropertyType::Long, 0, &User::dbUserType, &User::setDbUserType)
   .property({24, 6967993911659574605ULL}, "accessToken", PropertyType::String, 0, sealedGetter(&User::accessToken, secrets, "User.accessToken"), openedSetter(&User::accessToken, secrets, "User.accessToken"))
   .property({25, 2744252683475450935ULL}, "refreshToken", PropertyType::String, 0, sealedGetter(&User::refreshToken, secrets, "User.refreshToken"), openedSetter(&User::refreshToken, secrets, "User.refreshToken"))
   .property({26, 9129817732759460833ULL}, "status", PropertyType::Long, 0, &User::status)
   .property({27, 786192144323503010ULL}, "sms_active", PropertyType::Bool, 0, &User::sms_active)
   .property({29, 3867069189692153645ULL}, "email_verified", PropertyType::Long, 0, &User::email_verified)
   .property({30, 2129049258824157712ULL}, "matchFilters", PropertyType::String, 0, &User::matchFilters)
   .toMany({8, 8869712712995519218ULL}, "invisibleToggles", {12, 4816491201703811294ULL}, &User::invisibleToggles);
  return d;
}

// A city holds the link to its province, and this is the only place where the relation is stored.
// Province reads it from the other side through a backlink that refers to this column by its
// number.
EntityDef<City> cityDef() {
  // The highest column is a link: to-one columns are numbered in the same row as plain ones, so
  // provinceId takes 4 and the next column of either kind would take 5.
  EntityDef<City> d("City", {2, 358399444893707702ULL}, {4, 4765961563797558133ULL});
  // The numbers 1 and 2 that end the serverId and provinceId lines are index identities. They are
  // counted over the whole model and not per entity, so a new index here must follow the last
  // index of the model, not 2.
  d.property({1, 6443346194988328562ULL}, "id", PropertyType::Long, 1, &City::id)
   .property({2, 7192061541443351172ULL}, "serverId", PropertyType::String, 2080, &City::serverId, {1, 5067605863218431075ULL})
   .property({3, 2489874616240004464ULL}, "title", PropertyType::String, 0, &City::title)
   .toOne({4, 4765961563797558133ULL}, "provinceId", "Province", 520, &City::province, {2, 6800300646896042352ULL});
  return d;
}

// A self-contained record without links or indexes; Settings points to it through
// fileItemTemplate. Shades and text colours are stored as text, unlike wallpaperColor and
// chatColor in Settings, which are numbers, so values cannot be carried from one to the other
// without conversion.
EntityDef<FileItemTemplate> fileItemTemplateDef() {
  EntityDef<FileItemTemplate> d("FileItemTemplate", {7, 4703029718811756178ULL}, {18, 8464827744693347210ULL});
  d.property({1, 1619090180076608534ULL}, "id", PropertyType::Long, 1, &FileItemTemplate::id)
   .property({2, 8337459118169830679ULL}, "shade50", PropertyType::String, 0, &FileItemTemplate::shade50)
   .property({3, 1991339381466841287ULL}, "shade100", PropertyType::String, 0, &FileItemTemplate::shade100)
   .property({4, 1122397511153260905ULL}, "shade200", PropertyType::String, 0, &FileItemTemplate::shade200)
   .property({5, 7532104810974801889ULL}, "shade300", PropertyType::String, 0, &FileItemTemplate::shade300)
   .property({6, 7045180947345314378ULL}, "shade400", PropertyType::String, 0, &FileItemTemplate::shade400)
   .property({7, 6102970708929055870ULL}, "shade500", PropertyType::String, 0, &FileItemTemplate::shade500)
   .property({8, 3955738218605182673ULL}, "shade600", PropertyType::String, 0, &FileItemTemplate::shade600)
   .property({9, 4589035730421678871ULL}, "shade700", PropertyType::String, 0, &FileItemTemplate::shade700)
   .property({10, 3062977459119815204ULL}, "shade800", PropertyType::String, 0, &FileItemTemplate::shade800)
   .property({11, 8939012922181125124ULL}, "shade900", PropertyType::String, 0, &FileItemTemplate::shade900)
   .property({12, 3416659399885676617ULL}, "textColor", PropertyType::String, 0, &FileItemTemplate::textColor)
   .property({13, 1167047981095040336ULL}, "titleColor", PropertyType::String, 0, &FileItemTemplate::titleColor)
   .property({14, 1410948876588158891ULL}, "titleTextSize", PropertyType::Long, 0, &FileItemTemplate::titleTextSize)
   .property({15, 3954208513480287486ULL}, "valueTextSize", PropertyType::Long, 0, &FileItemTemplate::valueTextSize)
   .property({16, 8091086413610869803ULL}, "cornerRadius", PropertyType::Long, 0, &FileItemTemplate::cornerRadius)
   .property({17, 3387855012701296213ULL}, "isRow", PropertyType::Bool, 0, &FileItemTemplate::isRow)
   .property({18, 8464827744693347210ULL}, "marquee", PropertyType::Bool, 0, &FileItemTemplate::marquee);
  return d;
}

// A card reaches its form parts in two ways: one FormInput through the stepper column, and lists
// of inputs and toggles through to-many relations that take no column of the card. This is why the
// last column stays 6 although two relations follow it.
EntityDef<FormCard> formCardDef() {
  // Relations have a number row of their own, counted over the whole model. Here stepperId is
  // column 3 and inputs is relation 3, which do not clash; relations 5 and 6 belong to FormToggle,
  // so another list on a card cannot simply take 5.
  EntityDef<FormCard> d("FormCard", {10, 8877364368006552825ULL}, {6, 8230962236701998599ULL});
  d.property({1, 3960573125184266879ULL}, "id", PropertyType::Long, 1, &FormCard::id)
   .property({2, 6136887075830991530ULL}, "title", PropertyType::String, 0, &FormCard::title)
   .toOne({3, 1528428410598459633ULL}, "stepperId", "FormInput", 520, &FormCard::stepper, {22, 6383768359970457580ULL})
   .property({4, 1623284945139523212ULL}, "tradeType", PropertyType::Long, 0, &FormCard::tradeType)
   .property({5, 3679660223131322633ULL}, "propertyType", PropertyType::Long, 0, &FormCard::propertyType)
   .property({6, 8230962236701998599ULL}, "singleSelect", PropertyType::Bool, 0, &FormCard::singleSelect)
   .toMany({3, 2784815527698469879ULL}, "inputs", {11, 3567429181260801786ULL}, &FormCard::inputs)
   .toMany({4, 4370216991316811130ULL}, "toggles", {12, 4816491201703811294ULL}, &FormCard::toggles);
  return d;
}

// Inputs are shared parts: FormCard reaches them as stepper and in inputs, FormToggle in
// attachedInputs. Nothing here leads back to those owners, so before an input is removed its users
// have to be looked up from their side. The stepper column here is a plain flag and not the link
// of the same name in FormCard.
EntityDef<FormInput> formInputDef() {
  EntityDef<FormInput> d("FormInput", {11, 3567429181260801786ULL}, {12, 3720758137710352085ULL});
  // The id flags are 129 here, in Settings and in Wallpapers, and 1 in the other entities. They
  // are part of the stored definition, so keep the value when a line is copied between entities.
  d.property({1, 665428174301220101ULL}, "id", PropertyType::Long, 129, &FormInput::id)
   .property({2, 5084192431646005641ULL}, "key", PropertyType::String, 0, &FormInput::key)
   .property({3, 7006032926651162911ULL}, "parentKey", PropertyType::String, 0, &FormInput::parentKey)
   .property({4, 4237938743269660997ULL}, "title", PropertyType::String, 0, &FormInput::title)
   .property({5, 5762747542530552468ULL}, "requestTitle", PropertyType::String, 0, &FormInput::requestTitle)
   .property({6, 300998371277525444ULL}, "inputType", PropertyType::Long, 0, &FormInput::inputType)
   .property({7, 844864972742595509ULL}, "filterType", PropertyType::Long, 0, &FormInput::filterType)
   .property({8, 8748404803369022649ULL}, "maxLength", PropertyType::Long, 0, &FormInput::maxLength)
   .property({9, 1748271245466956015ULL}, "stepper", PropertyType::Bool, 0, &FormInput::stepper)
   .property({10, 3617954994647365288ULL}, "currency", PropertyType::Bool, 0, &FormInput::currency)
   .property({11, 4393392400706046092ULL}, "singleLine", PropertyType::Bool, 0, &FormInput::singleLine)
   .property({12, 3720758137710352085ULL}, "filter", PropertyType::Bool, 0, &FormInput::filter);
  return d;
}

// A toggle can attach further toggles and inputs, so the entity points to itself through relation
// 5. The definition limits neither the depth nor a ring of toggles, so code that walks
// attachedToggles needs its own end condition. The key is a number here but text in FormInput,
// while parentKey is text in both.
EntityDef<FormToggle> formToggleDef() {
  EntityDef<FormToggle> d("FormToggle", {12, 4816491201703811294ULL}, {5, 3467820907571872768ULL});
  d.property({1, 1693244867911124114ULL}, "id", PropertyType::Long, 1, &FormToggle::id)
   .property({2, 8274722875359887504ULL}, "key", PropertyType::Long, 0, &FormToggle::key)
   .property({3, 1979366329434007261ULL}, "parentKey", PropertyType::String, 0, &FormToggle::parentKey)
   .property({4, 2488462859894949562ULL}, "title", PropertyType::String, 0, &FormToggle::title)
   .property({5, 3467820907571872768ULL}, "requestTitle", PropertyType::String, 0, &FormToggle::requestTitle)
   .toMany({5, 6338012496250466254ULL}, "attachedToggles", {12, 4816491201703811294ULL}, &FormToggle::attachedToggles)
   .toMany({6, 373741881627101433ULL}, "attachedInputs", {11, 3567429181260801786ULL}, &FormToggle::attachedInputs);
  return d;
}

// A bare pair of coordinates that User and File each link to. The record does not know its owner,
// so it can only be found from the owner's side, and changing a record that two owners share
// changes it for both.
EntityDef<Location> locationDef() {
  EntityDef<Location> d("Location", {14, 1364373414922729327ULL}, {3, 6921245724351629592ULL});
  d.property({1, 7523616318036702030ULL}, "id", PropertyType::Long, 1, &Location::id)
   .property({2, 8519398210191830081ULL}, "lat", PropertyType::Double, 0, &Location::lat)
   .property({3, 6921245724351629592ULL}, "lng", PropertyType::Double, 0, &Location::lng);
  return d;
}

// Belongs to a user and is separate from FileNote, which holds the notes of a file. The owner is
// stored twice, as the link userId and as the text userServerId; the definition does not tie the
// two together, so code that changes one has to think of the other.
EntityDef<Note> noteDef() {
  EntityDef<Note> d("Note", {16, 7478625406248892724ULL}, {9, 8127129740765453846ULL});
  d.property({1, 5805134553176075647ULL}, "id", PropertyType::Long, 1, &Note::id)
   .property({2, 5389031101713643342ULL}, "serverId", PropertyType::String, 2080, &Note::serverId, {25, 8284907488127937661ULL})
   .property({3, 5864145592577131923ULL}, "title", PropertyType::String, 0, &Note::title)
   .property({4, 8930069450623637206ULL}, "body", PropertyType::String, 0, &Note::body)
   .property({5, 8917130092672768019ULL}, "color", PropertyType::String, 0, &Note::color)
   .toOne({6, 7012893065754595218ULL}, "userId", "User", 520, &Note::user, {26, 705201014123678782ULL})
   .property({7, 6535223947909494283ULL}, "alarmDate", PropertyType::Long, 0, &Note::alarmDate)
   .property({8, 7943934248080639674ULL}, "createDate", PropertyType::Long, 0, &Note::createDate)
   .property({9, 8127129740765453846ULL}, "userServerId", PropertyType::String, 0, &Note::userServerId);
  return d;
}

// The target of info in User. File has a column named infoId too, but that one leads to FileInfo,
// so the column name alone does not tell which entity is meant. The entries are all text and none
// is indexed, so a search by mobile1 or email has no index to use.
EntityDef<PersonalInfo> personalInfoDef() {
  EntityDef<PersonalInfo> d("PersonalInfo", {17, 3991778873776401866ULL}, {11, 5417995772052305829ULL});
  d.property({1, 5929701724061106536ULL}, "id", PropertyType::Long, 1, &PersonalInfo::id)
   .property({2, 2632822807996409355ULL}, "email", PropertyType::String, 0, &PersonalInfo::email)
   .property({3, 4028667525700998677ULL}, "site", PropertyType::String, 0, &PersonalInfo::site)
   .property({4, 5378170139858267362ULL}, "address", PropertyType::String, 0, &PersonalInfo::address)
   .property({5, 6172531452340172454ULL}, "mobile1", PropertyType::String, 0, &PersonalInfo::mobile1)
   .property({6, 4549230456208969303ULL}, "mobile2", PropertyType::String, 0, &PersonalInfo::mobile2)
   .property({7, 2566156859074196693ULL}, "phone1", PropertyType::String, 0, &PersonalInfo::phone1)
   .property({8, 2478547371894473441ULL}, "phone2", PropertyType::String, 0, &PersonalInfo::phone2)
   .property({9, 7950120736617397533ULL}, "telegram", PropertyType::String, 0, &PersonalInfo::telegram)
   .property({10, 3390586224494079912ULL}, "instagram", PropertyType::String, 0, &PersonalInfo::instagram)
   .property({11, 5417995772052305829ULL}, "whatsapp", PropertyType::String, 0, &PersonalInfo::whatsapp);
  return d;
}

// The cities list is a backlink and stores nothing in the province: it is answered from the cities
// whose province link points here. Its number 4 is the column number of provinceId in cityDef, so
// the two have to agree. To move a city, set the link in City.
EntityDef<Province> provinceDef() {
  EntityDef<Province> d("Province", {18, 1188776941873626647ULL}, {3, 6251033615131183692ULL});
  d.property({1, 5489056224651276573ULL}, "id", PropertyType::Long, 1, &Province::id)
   .property({2, 8541737007437180270ULL}, "title", PropertyType::String, 0, &Province::title)
   .property({3, 6251033615131183692ULL}, "serverId", PropertyType::String, 2080, &Province::serverId, {27, 3519922873628152657ULL})
   .backlink("cities", "City", "province", 4, &Province::cities, &City::province);
  return d;
}

// entityId is a plain number, not a link, and dbEntityType is stored beside it. The store
// therefore neither follows it nor notices when the record it refers to is gone. dbEntityType is
// written through one accessor and read back through setDbEntityType, so a change to that
// conversion also changes what older records mean.
EntityDef<ScrollPosition> scrollPositionDef() {
  EntityDef<ScrollPosition> d("ScrollPosition", {19, 5557650873863167116ULL}, {4, 3492988781616891218ULL});
  d.property({1, 2866322856948168547ULL}, "id", PropertyType::Long, 1, &ScrollPosition::id)
   .property({2, 22442348527057538ULL}, "entityId", PropertyType::Long, 0, &ScrollPosition::entityId)
   .property({3, 5255723611953814985ULL}, "position", PropertyType::Double, 0, &ScrollPosition::position)
   .property({4, 3492988781616891218ULL}, "dbEntityType", PropertyType::Long, 0, &ScrollPosition::dbEntityType, &ScrollPosition::setDbEntityType);
  return d;
}

// The lock password is the one column here that does not go straight to or from the record, as its
// two functions hash it on writing. wallpaper is a plain number and no link to Wallpapers, whereas
// fileItemTemplate is a real link with index 28. Columns 6 and 7 are unused and stay so: the next
// new column is 19.
EntityDef<Settings> settingsDef() {
  EntityDef<Settings> d("Settings", {20, 2987026447914058198ULL}, {18, 8411314713031831333ULL});
  d.property({1, 9218833375905964393ULL}, "id", PropertyType::Long, 129, &Settings::id)
   .property({2, 8483925666100070162ULL}, "locked", PropertyType::Bool, 0, &Settings::locked)
   .property({3, 82985609133268096ULL}, "canUnlockUsingFingerprint", PropertyType::Bool, 0, &Settings::canUnlockUsingFingerprint)
   .property({4, 3318867114292284264ULL}, "lockPassword", PropertyType::String, 0, lockPasswordGetter, lockPasswordSetter)
   .property({5, 4831164930360657166ULL}, "autoLockTime", PropertyType::String, 0, &Settings::autoLockTime)
   .property({8, 6767178407797349311ULL}, "openStartingDoor", PropertyType::Bool, 0, &Settings::openStartingDoor)
   .property({9, 3116782021524189499ULL}, "largeFileItems", PropertyType::Bool, 0, &Settings::largeFileItems)
   .property({10, 4264180408481554925ULL}, "wallpaper", PropertyType::Long, 0, &Settings::wallpaper)
   .toOne({11, 1681877867553636812ULL}, "fileItemTemplateId", "FileItemTemplate", 520, &Settings::fileItemTemplate, {28, 5349290680767886190ULL})
   .property({12, 4848687456273668809ULL}, "dbFolvanListType", PropertyType::Long, 0, &Settings::dbFolvanListType, &Settings::setDbFolvanListType)
   .property({13, 6744549810595879204ULL}, "voiceCommand", PropertyType::Bool, 0, &Settings::voiceCommand)
   .property({14, 5266409721964835515ULL}, "oldFiles", PropertyType::Bool, 0, &Settings::oldFiles)
   .property({15, 8662257416369733671ULL}, "wallpaperColor", PropertyType::Long, 0, &Settings::wallpaperColor)
   .property({16, 5202637538181594711ULL}, "numOfWallpapers", PropertyType::Long, 0, &Settings::numOfWallpapers)
   .property({17, 7826296590641832235ULL}, "chatColor", PropertyType::Long, 0, &Settings::chatColor)
   .property({18, 8411314713031831333ULL}, "fileColor", PropertyType::Bool, 0, &Settings::fileColor);
  return d;
}

// A shelf lists its folvans through relation 7, so the link is kept apart from both records and
// one folvan can stand on several shelves. The position column is that of the shelf; a position
// tied to a shelf and a folvan together is held by FolvanPosition. access is a list of texts here,
// while User stores a single number under that name.
EntityDef<Shelves> shelvesDef() {
  EntityDef<Shelves> d("Shelves", {21, 3486034176884377658ULL}, {8, 4997058996970559221ULL});
  d.property({1, 98376548575674452ULL}, "id", PropertyType::Long, 1, &Shelves::id)
   .property({2, 6307210646292776336ULL}, "serverId", PropertyType::String, 2080, &Shelves::serverId, {29, 4383661940423437997ULL})
   .property({3, 391431181208818460ULL}, "title", PropertyType::String, 0, &Shelves::title)
   .property({4, 932229946914917019ULL}, "type", PropertyType::Long, 0, &Shelves::type)
   .property({5, 3180112939113168498ULL}, "bannerColor", PropertyType::Long, 0, &Shelves::bannerColor)
   .toOne({6, 8921207531250585458ULL}, "userId", "User", 520, &Shelves::user, {30, 2841130047553443265ULL})
   .property({7, 6363363539989933151ULL}, "access", PropertyType::StringVector, 0, &Shelves::access)
   .property({8, 4997058996970559221ULL}, "position", PropertyType::Long, 0, &Shelves::position)
   .toMany({7, 702169638568252193ULL}, "folvans", {24, 1271871340136770134ULL}, &Shelves::folvans);
  return d;
}

// Its filters are a backlink over FolvanFilter: the 5 is the column number of folvanId there, in
// the same way as Province reads its cities. A filter is added by pointing its own folvan link at
// this record. Nothing here names the shelves, which are known only from the Shelves side.
EntityDef<Folvan> folvanDef() {
  EntityDef<Folvan> d("Folvan", {24, 1271871340136770134ULL}, {11, 5041080954968320597ULL});
  d.property({1, 6196384393203097168ULL}, "id", PropertyType::Long, 1, &Folvan::id)
   .property({2, 8856386494226527263ULL}, "name", PropertyType::String, 0, &Folvan::name)
   .property({3, 4564367900598188404ULL}, "serverId", PropertyType::String, 2080, &Folvan::serverId, {37, 3799657295420854381ULL})
   .property({4, 3331346429495745616ULL}, "tradeType", PropertyType::Long, 0, &Folvan::tradeType)
   .property({5, 321521565967514064ULL}, "propertyType", PropertyType::Long, 0, &Folvan::propertyType)
   .property({6, 4747292169361147563ULL}, "color", PropertyType::Long, 0, &Folvan::color)
   .property({7, 2154036815056715057ULL}, "count", PropertyType::Long, 0, &Folvan::count)
   .toOne({8, 5834225695022954267ULL}, "userId", "User", 520, &Folvan::user, {38, 1087685522526813231ULL})
   .property({9, 642709094709025073ULL}, "access", PropertyType::StringVector, 0, &Folvan::access)
   .property({10, 8465931900251177648ULL}, "orderField", PropertyType::String, 0, &Folvan::orderField)
   .property({11, 5041080954968320597ULL}, "orderType", PropertyType::String, 0, &Folvan::orderType)
   .backlink("filters", "FolvanFilter", "folvan", 5, &Folvan::filters, &FolvanFilter::folvan);
  return d;
}

// One condition of a folvan. Both values are text whatever the key refers to, so numbers have to
// be converted by the code that uses them. Column 5 is named in the backlink of folvanDef; if the
// link ever gets another number, that line has to follow.
EntityDef<FolvanFilter> folvanFilterDef() {
  EntityDef<FolvanFilter> d("FolvanFilter", {25, 3876989296609037965ULL}, {6, 1196127599815031694ULL});
  d.property({1, 6461705710315008519ULL}, "id", PropertyType::Long, 1, &FolvanFilter::id)
   .property({2, 2176717752323595793ULL}, "key", PropertyType::String, 0, &FolvanFilter::key)
   .property({3, 6617019706194534049ULL}, "value1", PropertyType::String, 0, &FolvanFilter::value1)
   .property({4, 1610957303502227857ULL}, "value2", PropertyType::String, 0, &FolvanFilter::value2)
   .toOne({5, 4921807025697521030ULL}, "folvanId", "Folvan", 520, &FolvanFilter::folvan, {39, 8077814829096548058ULL});
  return d;
}

// Joins one shelf and one folvan with a number, which the plain list in Shelves has no room for.
// The two links have separate indexes, 40 and 41, and there is no composite index as in File, so
// finding the entry of one pair means narrowing by one link and checking the other.
EntityDef<FolvanPosition> folvanPositionDef() {
  EntityDef<FolvanPosition> d("FolvanPosition", {26, 7398341232969871163ULL}, {4, 519117013522605979ULL});
  d.property({1, 8533994078714564324ULL}, "id", PropertyType::Long, 1, &FolvanPosition::id)
   .property({2, 5446392842864608944ULL}, "position", PropertyType::Long, 0, &FolvanPosition::position)
   .toOne({3, 7971668404478409812ULL}, "shelvesId", "Shelves", 520, &FolvanPosition::shelves, {40, 1261713434283739228ULL})
   .toOne({4, 519117013522605979ULL}, "folvanId", "Folvan", 520, &FolvanPosition::folvan, {41, 2672580586165599336ULL});
  return d;
}

// File links here twice, as customer and as guard, so one contact may be reached from several
// files and in both roles. keepDrafts collects contacts in a map by id for this reason: a contact
// that is customer in one draft and guard in another is put back once. typeList holds several
// texts, so a contact is not bound to a single type.
EntityDef<Contact> contactDef() {
  EntityDef<Contact> d("Contact", {27, 4143902876575299793ULL}, {12, 3765779316952428221ULL});
  d.property({1, 6366633109182540776ULL}, "id", PropertyType::Long, 1, &Contact::id)
   .property({2, 6064485570800850033ULL}, "serverId", PropertyType::String, 2080, &Contact::serverId, {42, 3041639795034152728ULL})
   .toOne({3, 7942099582008463620ULL}, "userId", "User", 520, &Contact::user, {43, 4207112829232857854ULL})
   .property({4, 8383271786825609699ULL}, "typeList", PropertyType::StringVector, 0, &Contact::typeList)
   .property({5, 7661547618031554586ULL}, "fullName", PropertyType::String, 0, &Contact::fullName)
   .property({6, 6478574188784206509ULL}, "mobile", PropertyType::String, 0, &Contact::mobile)
   .property({7, 1351273564073287355ULL}, "phone", PropertyType::String, 0, &Contact::phone)
   .property({8, 531010313856168375ULL}, "mobile2", PropertyType::String, 0, &Contact::mobile2)
   .property({9, 5983413921426329575ULL}, "phone2", PropertyType::String, 0, &Contact::phone2)
   .property({10, 3085039273627592576ULL}, "job", PropertyType::String, 0, &Contact::job)
   .property({11, 2026502646044242137ULL}, "address", PropertyType::String, 0, &Contact::address)
   .property({12, 3765779316952428221ULL}, "gender", PropertyType::Long, 0, &Contact::gender);
  return d;
}

// Three separate ties lead to User: the owner in userId, the one who completed it, and the list
// assignedTo through relation 12. isDone and completedBy are independent columns, so a change of
// state has to set both where both matter. Columns 6 and 10 are unused; the next new one is 14.
EntityDef<Task> taskDef() {
  EntityDef<Task> d("Task", {44, 6545281327051731001ULL}, {13, 3187008473317038153ULL});
  d.property({1, 5370863684782585031ULL}, "id", PropertyType::Long, 1, &Task::id)
   .property({2, 7423183090282716505ULL}, "serverId", PropertyType::String, 2080, &Task::serverId, {78, 6901525543806283759ULL})
   .toOne({3, 2069453726064264690ULL}, "userId", "User", 520, &Task::user, {79, 6047767860138800234ULL})
   .property({4, 856476525898970360ULL}, "title", PropertyType::String, 0, &Task::title)
   .property({5, 8770234504007176098ULL}, "body", PropertyType::String, 0, &Task::body)
   .property({7, 8020322510550208945ULL}, "color", PropertyType::String, 0, &Task::color)
   .property({8, 368810201842096739ULL}, "create", PropertyType::Long, 0, &Task::create)
   .property({9, 4771057446643276990ULL}, "endDate", PropertyType::Long, 0, &Task::endDate)
   .property({11, 7077583261063884949ULL}, "description", PropertyType::String, 0, &Task::description)
   .toOne({12, 5769623424545716505ULL}, "completedById", "User", 520, &Task::completedBy, {80, 7524697746237545021ULL})
   .property({13, 3187008473317038153ULL}, "isDone", PropertyType::Bool, 0, &Task::isDone)
   .toMany({12, 6260488203876139903ULL}, "assignedTo", {1, 6194171130461791146ULL}, &Task::assignedTo);
  return d;
}

// A title that belongs to a user. File does not link here: it stores districts as a list of texts
// and districtNames as one text, so renaming a district leaves the text in the files as it was
// until they are written again.
EntityDef<District> districtDef() {
  EntityDef<District> d("District", {45, 2468567822804737573ULL}, {4, 3167645307314262604ULL});
  d.property({1, 8526524783661178888ULL}, "id", PropertyType::Long, 1, &District::id)
   .toOne({2, 8270341739053999079ULL}, "userId", "User", 520, &District::user, {81, 2427689463003905452ULL})
   .property({3, 2126493335182805828ULL}, "serverId", PropertyType::String, 2080, &District::serverId, {82, 4968433239095206815ULL})
   .property({4, 3167645307314262604ULL}, "title", PropertyType::String, 0, &District::title);
  return d;
}

// The same shape as District and used by File in the same way, through the texts hashtags and
// hashtagNames. The lines look alike, but the uids and the index numbers 83 and 84 are its own; a
// copied identity would make two definitions claim the same column.
EntityDef<Hashtag> hashtagDef() {
  EntityDef<Hashtag> d("Hashtag", {46, 5153012972790595332ULL}, {4, 3615679048740543919ULL});
  d.property({1, 8573386653607514168ULL}, "id", PropertyType::Long, 1, &Hashtag::id)
   .toOne({2, 463195413515342720ULL}, "userId", "User", 520, &Hashtag::user, {83, 5549463659084057596ULL})
   .property({3, 3429560455135013132ULL}, "serverId", PropertyType::String, 2080, &Hashtag::serverId, {84, 2676936277847530295ULL})
   .property({4, 3615679048740543919ULL}, "title", PropertyType::String, 0, &Hashtag::title);
  return d;
}

// Stands alone: no other entity links to it, and wallpaper in Settings is just a number. active is
// a flag on each record, and the definition does not limit it to one record at a time, so code
// that switches wallpapers has to clear the old flag itself.
EntityDef<Wallpapers> wallpapersDef() {
  EntityDef<Wallpapers> d("Wallpapers", {47, 317662891769966593ULL}, {6, 8196356294935287163ULL});
  d.property({1, 7690529249762898557ULL}, "id", PropertyType::Long, 129, &Wallpapers::id)
   .property({2, 6489046660642235186ULL}, "name", PropertyType::String, 0, &Wallpapers::name)
   .property({3, 7089066576697358983ULL}, "type", PropertyType::Long, 0, &Wallpapers::type)
   .property({4, 3067772241210563238ULL}, "width", PropertyType::Long, 0, &Wallpapers::width)
   .property({5, 8642601283144705494ULL}, "height", PropertyType::Long, 0, &Wallpapers::height)
   .property({6, 8196356294935287163ULL}, "active", PropertyType::Bool, 0, &Wallpapers::active);
  return d;
}

// The central record, with more links than the other entities. keepDrafts copies the linked
// records it wants to carry over a wipe one by one, so a new to-one added here is not carried
// along until it is added there too. customerName and customerMobile are texts of the file itself,
// beside the customer link, so the text index can cover them without reading the contact.
EntityDef<File> fileDef() {
  // Entity 48 happens to have 48 columns; the two numbers are unrelated, and a new column makes
  // only the second pair 49. The composite and text indexes name their columns by these numbers,
  // for example {5, 6} for tradeType and propertyType, so a text column joins the quick search
  // only when its number is added to that list.
  EntityDef<File> d("File", {48, 6279057648334850082ULL}, {48, 5600242924458861212ULL});
  // Index numbers follow the order in which they were assigned, not the column order: column 8 has
  // index 100 and column 25 has 101, although column 44 has 97. draft has no index, so the query
  // for drafts in keepDrafts cannot use one. autoCode is a number with a plain index, while
  // manualCode is text and is found through text index 104.
  d.property({1, 5626131534481529445ULL}, "id", PropertyType::Long, 1, &File::id)
   .toOne({2, 2870138869299440935ULL}, "userId", "User", 520, &File::user, {85, 9188459555100282172ULL})
   .toOne({3, 265902726948154925ULL}, "agentId", "User", 520, &File::agent, {86, 2454490516818326790ULL})
   .property({4, 3620130733810986559ULL}, "serverId", PropertyType::String, 2080, &File::serverId, {87, 1818743361397546130ULL})
   .property({5, 707424776406925330ULL}, "tradeType", PropertyType::Long, 8, &File::tradeType, {88, 8002843936599266209ULL})
   .property({6, 8369448699841073772ULL}, "propertyType", PropertyType::Long, 8, &File::propertyType, {89, 3970652955593253103ULL})
   .property({7, 3413648622431008533ULL}, "date", PropertyType::Long, 0, &File::date)
   .property({8, 4408512606538254012ULL}, "editDate", PropertyType::Long, 8, &File::editDate, {100, 7352019846237710493ULL})
   .property({9, 3480945214375506034ULL}, "createDate", PropertyType::Long, 0, &File::createDate)
   .property({10, 2804833774653506528ULL}, "viewCount", PropertyType::Long, 0, &File::viewCount)
   .property({11, 938179447509916469ULL}, "isPrivate", PropertyType::Bool, 0, &File::isPrivate)
   .property({12, 372665541909602254ULL}, "draft", PropertyType::Bool, 0, &File::draft)
   .property({13, 5668476679920372739ULL}, "recycleBin", PropertyType::Bool, 0, &File::recycleBin)
   .property({14, 2862202431855565987ULL}, "label", PropertyType::Long, 0, &File::label)
   .property({15, 6549883743856271731ULL}, "pin", PropertyType::StringVector, 0, &File::pin)
   .property({16, 5267299231763734388ULL}, "notSeen", PropertyType::StringVector, 0, &File::notSeen)
   .property({17, 2920838051640663743ULL}, "documents", PropertyType::StringVector, 0, &File::documents)
   .toOne({18, 569875464047918719ULL}, "customerId", "Contact", 520, &File::customer, {90, 843983206063626668ULL})
   .toOne({19, 5334523865377255907ULL}, "guardId", "Contact", 520, &File::guard, {91, 6843952696617337883ULL})
   .toOne({20, 6554828013423865214ULL}, "locationId", "Location", 520, &File::location, {92, 6761860096517885404ULL})
   .property({21, 6665386375909558564ULL}, "hashtags", PropertyType::StringVector, 0, &File::hashtags)
   .property({22, 4362620530762602775ULL}, "districts", PropertyType::StringVector, 0, &File::districts)
   .property({23, 3650989642335273096ULL}, "districtNames", PropertyType::String, 0, &File::districtNames)
   .property({24, 1318923599392973230ULL}, "hashtagNames", PropertyType::String, 0, &File::hashtagNames)
   .property({25, 5898253674392791788ULL}, "autoCode", PropertyType::Long, 8, &File::autoCode, {101, 8949216660441356473ULL})
   .property({26, 7857188014832161182ULL}, "manualCode", PropertyType::String, 0, &File::manualCode)
   .property({27, 3226530538237977829ULL}, "description", PropertyType::String, 0, &File::description)
   .property({28, 7033770138152257737ULL}, "address", PropertyType::String, 0, &File::address)
   .property({29, 7678796334534336302ULL}, "cover", PropertyType::String, 0, &File::cover)
   .property({30, 9007936452701573090ULL}, "area", PropertyType::Double, 0, &File::area)
   .property({31, 5652965926815430989ULL}, "home", PropertyType::Double, 0, &File::home)
   .property({32, 160906191912607014ULL}, "price1", PropertyType::Long, 0, &File::price1)
   .property({33, 7503125352726063332ULL}, "price2", PropertyType::Long, 0, &File::price2)
   .property({34, 2961013783409955319ULL}, "price3", PropertyType::Long, 0, &File::price3)
   .property({35, 5728657295603314191ULL}, "price4", PropertyType::Long, 0, &File::price4)
   .property({36, 274804963487396425ULL}, "loan", PropertyType::Long, 0, &File::loan)
   .property({37, 5069830675279179385ULL}, "room", PropertyType::Long, 0, &File::room)
   .property({38, 2861225112925117676ULL}, "customerName", PropertyType::String, 0, &File::customerName)
   .property({39, 9133555561041581721ULL}, "customerMobile", PropertyType::String, 0, &File::customerMobile)
   .toOne({40, 8926075699782108368ULL}, "infoId", "FileInfo", 520, &File::info, {93, 8552520989707244157ULL})
   .toOne({41, 642710417484503957ULL}, "meterId", "FileMeter", 520, &File::meter, {94, 4504120079973032028ULL})
   .toOne({42, 7091355158235865892ULL}, "tenantId", "Tenant", 520, &File::tenant, {95, 6982473112781526487ULL})
   .toOne({43, 7852082980130326323ULL}, "visitId", "Visit", 520, &File::visit, {96, 6972831540807921621ULL})
   .toOne({44, 6826380316757927837ULL}, "cityId", "City", 520, &File::city, {97, 3749639329032986095ULL})
   .property({45, 8605833837045977131ULL}, "toggles", PropertyType::StringVector, 0, &File::toggles)
   .property({46, 2886317091879006035ULL}, "dbAdStatus", PropertyType::Long, 0, &File::dbAdStatus, &File::setDbAdStatus)
   .property({47, 2125654445932434287ULL}, "totalPrice", PropertyType::Long, 0, &File::totalPrice)
   .property({48, 5600242924458861212ULL}, "documentsMetadata", PropertyType::StringVector, 0, &File::documentsMetadata)
   .toMany({13, 223099355053914355ULL}, "notes", {51, 2553351519137225009ULL}, &File::notes)
   // A binder's trade and kind come together: its files under one key.
   .compositeIndex({102, 8208807405958471209ULL}, {5, 6})
   // The texts the quick search looks in: districtNames, hashtagNames, description, address,
   // customerName, customerMobile.
   .textIndex({103, 4966692557241678191ULL}, {23, 24, 27, 28, 38, 39})
   // The manual code on its own: the files whose code holds a text are read without the rest.
   .textIndex({104, 6960852413839971866ULL}, {26});
  return d;
}

// Details of a property kept out of File and reached through its info link, so reading a file need
// not carry these columns. All are numbers and none is indexed, so a search by floor or buildYear
// starts without an index. There is no link back to the file.
EntityDef<FileInfo> fileInfoDef() {
  EntityDef<FileInfo> d("FileInfo", {49, 6768586410109323019ULL}, {18, 7873488214374516977ULL});
  d.property({1, 3823141865447457167ULL}, "id", PropertyType::Long, 1, &FileInfo::id)
   .property({2, 3388002105872144257ULL}, "percentageFromArea", PropertyType::Double, 0, &FileInfo::percentageFromArea)
   .property({3, 3300807664833231865ULL}, "floor", PropertyType::Long, 0, &FileInfo::floor)
   .property({4, 8844753115902221004ULL}, "totalFloors", PropertyType::Long, 0, &FileInfo::totalFloors)
   .property({5, 4069071609051108157ULL}, "unit", PropertyType::Long, 0, &FileInfo::unit)
   .property({6, 1724638346477195556ULL}, "totalUnits", PropertyType::Long, 0, &FileInfo::totalUnits)
   .property({7, 1199545582460592533ULL}, "buildYear", PropertyType::Long, 0, &FileInfo::buildYear)
   .property({8, 3022233582586028388ULL}, "floorSpace", PropertyType::Double, 0, &FileInfo::floorSpace)
   .property({9, 7134998959373458935ULL}, "frontOfStore", PropertyType::Double, 0, &FileInfo::frontOfStore)
   .property({10, 5099488338499222454ULL}, "balcony", PropertyType::Double, 0, &FileInfo::balcony)
   .property({11, 3706335405251183894ULL}, "warehouse", PropertyType::Double, 0, &FileInfo::warehouse)
   .property({12, 8288079998280655363ULL}, "numberOfOwners", PropertyType::Long, 0, &FileInfo::numberOfOwners)
   .property({13, 6687352905781178990ULL}, "manufacturerShare", PropertyType::Double, 0, &FileInfo::manufacturerShare)
   .property({14, 6518109270406302440ULL}, "grantAmount", PropertyType::Long, 0, &FileInfo::grantAmount)
   .property({15, 1389624674603716426ULL}, "amountOfInterest", PropertyType::Long, 0, &FileInfo::amountOfInterest)
   .property({16, 3174430552606318231ULL}, "deliveryPeriod", PropertyType::Long, 0, &FileInfo::deliveryPeriod)
   .property({17, 103212268469019473ULL}, "numberOfPersons", PropertyType::Long, 0, &FileInfo::numberOfPersons)
   .property({18, 7873488214374516977ULL}, "numberOfParking", PropertyType::Long, 0, &FileInfo::numberOfParking);
  return d;
}

// Four measurements reached through the meter link of File. corrective and afterCorrective are
// stored side by side and neither is worked out here, so whoever changes one has to bring the
// other up to date.
EntityDef<FileMeter> fileMeterDef() {
  EntityDef<FileMeter> d("FileMeter", {50, 1943544162810133970ULL}, {5, 3557881635813223641ULL});
  d.property({1, 8178351353603272289ULL}, "id", PropertyType::Long, 1, &FileMeter::id)
   .property({2, 2434349301605799260ULL}, "crossing", PropertyType::Double, 0, &FileMeter::crossing)
   .property({3, 6786533970841207008ULL}, "building", PropertyType::Double, 0, &FileMeter::building)
   .property({4, 7003393391775070106ULL}, "corrective", PropertyType::Double, 0, &FileMeter::corrective)
   .property({5, 3557881635813223641ULL}, "afterCorrective", PropertyType::Double, 0, &FileMeter::afterCorrective);
  return d;
}

// Reached from a file through relation 13, the notes list of File. fileServerId and repliedTo are
// plain texts, not links, so the store does not check that the file or the note they name exists.
// The author, in contrast, is a real link with index 99.
EntityDef<FileNote> fileNoteDef() {
  EntityDef<FileNote> d("FileNote", {51, 2553351519137225009ULL}, {9, 974028452182788911ULL});
  d.property({1, 2779800795528218873ULL}, "id", PropertyType::Long, 1, &FileNote::id)
   .property({2, 3144856447044247131ULL}, "serverId", PropertyType::String, 2080, &FileNote::serverId, {98, 88676950944799224ULL})
   .property({3, 4538188724609010813ULL}, "fileServerId", PropertyType::String, 0, &FileNote::fileServerId)
   .property({4, 2143920357612120351ULL}, "message", PropertyType::String, 0, &FileNote::message)
   .toOne({5, 3332046717053780722ULL}, "userId", "User", 520, &FileNote::user, {99, 838972645245846708ULL})
   .property({6, 9137194369587234584ULL}, "documents", PropertyType::StringVector, 0, &FileNote::documents)
   .property({7, 6525025769614609504ULL}, "createdDate", PropertyType::Long, 0, &FileNote::createdDate)
   .property({8, 5940832680105709113ULL}, "dbMessageType", PropertyType::Long, 0, &FileNote::dbMessageType, &FileNote::setDbMessageType)
   .property({9, 974028452182788911ULL}, "repliedTo", PropertyType::String, 0, &FileNote::repliedTo);
  return d;
}

// Pairs two files by text ids instead of links, so removing a file leaves its tags in place and
// they have to be removed by the caller. Neither id is indexed. dbTag is converted by its
// accessors, like dbEntityType in ScrollPosition.
EntityDef<MatchTag> matchTagDef() {
  EntityDef<MatchTag> d("MatchTag", {52, 46453696882174088ULL}, {5, 1342295780843124459ULL});
  d.property({1, 6232164327011021474ULL}, "id", PropertyType::Long, 1, &MatchTag::id)
   .property({2, 355244361971998202ULL}, "propertyFileId", PropertyType::String, 0, &MatchTag::propertyFileId)
   .property({3, 2286104621334232815ULL}, "requestFileId", PropertyType::String, 0, &MatchTag::requestFileId)
   .property({4, 20478165702146004ULL}, "propertyType", PropertyType::Long, 0, &MatchTag::propertyType)
   .property({5, 1342295780843124459ULL}, "dbTag", PropertyType::Long, 0, &MatchTag::dbTag, &MatchTag::setDbTag);
  return d;
}

// Carries its own name and phone instead of linking to a Contact, so a change to a contact does
// not reach it. File points here through tenant, and the amounts are whole numbers.
EntityDef<Tenant> tenantDef() {
  EntityDef<Tenant> d("Tenant", {53, 2392077912200178992ULL}, {6, 5387659168780132836ULL});
  d.property({1, 6919313565875239884ULL}, "id", PropertyType::Long, 1, &Tenant::id)
   .property({2, 7615570351108102559ULL}, "name", PropertyType::String, 0, &Tenant::name)
   .property({3, 7442473069860197119ULL}, "phone", PropertyType::String, 0, &Tenant::phone)
   .property({4, 3612085060474370454ULL}, "rent", PropertyType::Long, 0, &Tenant::rent)
   .property({5, 6459745651085467250ULL}, "mortgage", PropertyType::Long, 0, &Tenant::mortgage)
   .property({6, 5387659168780132836ULL}, "dueDate", PropertyType::Long, 0, &Tenant::dueDate);
  return d;
}

// The four time columns are text, so a comparison in the store goes by characters: "9:00" sorts
// after "10:00" unless the hours are written with two digits. File points here through visit.
EntityDef<Visit> visitDef() {
  EntityDef<Visit> d("Visit", {54, 865789163551733833ULL}, {7, 1309715179582996243ULL});
  d.property({1, 7464289591419160153ULL}, "id", PropertyType::Long, 1, &Visit::id)
   .property({2, 933109997425001129ULL}, "free", PropertyType::Bool, 0, &Visit::free)
   .property({3, 2275817881368410724ULL}, "morningFrom", PropertyType::String, 0, &Visit::morningFrom)
   .property({4, 6759776397715221146ULL}, "morningTo", PropertyType::String, 0, &Visit::morningTo)
   .property({5, 8044556932683508258ULL}, "eveningFrom", PropertyType::String, 0, &Visit::eveningFrom)
   .property({6, 4092432471024054632ULL}, "eveningTo", PropertyType::String, 0, &Visit::eveningTo)
   .property({7, 1309715179582996243ULL}, "days", PropertyType::Long, 0, &Visit::days);
  return d;
}

}  // namespace

// Only userDef is given the key, since no other entity has a sealed column. Its closures hold the
// key for as long as the returned definition or a copy of it lives, so the caller need not keep
// it.
objectstore::ModelDefinition getObjectBoxModel(SecretsPtr secrets) {
  objectstore::ModelDefinition model;
  // The order of the add calls does not carry the identity; the numbers in the definitions do. The
  // highest ones used above are entity 54, index 104 and relation 13, and the three last-id
  // constants must not be lower. A new entity, index or relation raises its constant in the same
  // change, and a definition that is not added here is not part of the store.
  model
      .add(userDef(secrets))
      .add(cityDef())
      .add(fileItemTemplateDef())
      .add(formCardDef())
      .add(formInputDef())
      .add(formToggleDef())
      .add(locationDef())
      .add(noteDef())
      .add(personalInfoDef())
      .add(provinceDef())
      .add(scrollPositionDef())
      .add(settingsDef())
      .add(shelvesDef())
      .add(folvanDef())
      .add(folvanFilterDef())
      .add(folvanPositionDef())
      .add(contactDef())
      .add(taskDef())
      .add(districtDef())
      .add(hashtagDef())
      .add(wallpapersDef())
      .add(fileDef())
      .add(fileInfoDef())
      .add(fileMeterDef())
      .add(fileNoteDef())
      .add(matchTagDef())
      .add(tenantDef())
      .add(visitDef())
      .lastEntityId(kLastEntity)
      .lastIndexId(kLastIndex)
      .lastRelationId(kLastRelation);
  return model;
}
// Gives the shape of the data to code that needs no store. It is built without a key, so it is no
// basis for opening a store that has to keep tokens; openStore builds its own definition for that.
const objectstore::Model& schema() {
  // Built at the first call and kept until the program ends, so the returned reference stays valid
  // and later calls cost nothing. The language makes this first construction happen once even when
  // several threads arrive together. The static is an object and not a reference, so it does not
  // depend on the temporary definition it is taken from.
  static const objectstore::Model model = getObjectBoxModel(nullptr).model();
  return model;
}

// Opens a store with the key that belongs to the folder above it. Callers that already have a key,
// or want none, use the overload below, to which this one passes on.
std::unique_ptr<objectstore::Store> openStore(const std::string& directory) {
  // cleanPath drops a trailing slash, which matters for the next line: for "/data/app/store/"
  // QFileInfo would answer "/data/app/store", the store folder itself, and the key would be looked
  // for in the wrong place.
  const QString storeDir = QDir::cleanPath(QString::fromStdString(directory));
  // With the cleaned "/data/app/store" this gives "/data/app". The path is worked out as text, so
  // the store folder need not exist yet; a relative path is resolved against the current working
  // directory and so depends on where the program was started.
  const QString dataDir = QFileInfo(storeDir).absolutePath();
  // The store gets the directory just as the caller wrote it; the cleaned path serves only to find
  // the key. Two stores next to each other, such as "/data/app/a" and "/data/app/b", ask for the
  // key of the same folder, while moving a store under another parent asks for a different one,
  // under which its sealed tokens would read as unset.
  return openStore(directory, Secrets::forDataDirectory(dataDir));
}

// The key is taken by value and handed on to the model. It may be null: the store then opens with
// the same columns, but tokens are not written and sealed ones read as unset.
std::unique_ptr<objectstore::Store> openStore(const std::string& directory, SecretsPtr secrets) {
  // The caller becomes the sole owner of the store, which closes when the pointer is destroyed.
  // The definition is built anew at each call, so two stores can be open with different keys. An
  // exception from the store's constructor passes through, and no pointer is returned.
  return std::make_unique<objectstore::Store>(directory, getObjectBoxModel(std::move(secrets)));
}

}  // namespace localdb
