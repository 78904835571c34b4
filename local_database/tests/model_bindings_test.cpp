/*
 * Checks that the bindings between entity objects and stored records lose nothing, using real
 * stores in temporary directories. The generic part builds a record from the schema, reads it into
 * an object, puts that object, reopens the store and compares the records before and after; it
 * runs for each listed entity with three kinds of content. The remaining tests fix rules that such
 * a trip cannot show: absent values, members outside the model, unique server ids, assignable ids
 * and relations. The list of cases, the schema and the parameter range below have to stay in step.
 */
#include <gtest/gtest.h>

#include <testsupport/temp_dir.h>

#include <functional>

#include "local_database/entities/entities.h"
#include "local_database/model/query_handles.h"
#include "model_test_support.h"

using namespace localdb;
using modeltest::plainBinding;
using modeltest::recordOf;
using objectstore::PropertyType;
using objectstore::detail::RecordView;
using objectstore::detail::RecordWriter;

namespace {

// What a record made for a round trip holds in each field.
enum class Fill { Values, Empty, Absent };

// Gives a code that its enum recognises. An unrecognised code would turn into unknown and come
// back as 1000, so the stored field would no longer equal the synthetic one. A property not named
// here gets 0.
int64_t validCode(const std::string& property) {
  if (property == "dbAdStatus") return 2;
  if (property == "dbAgentType") return 1;
  if (property == "dbUserType") return 200;
  if (property == "dbEntityType") return 1;
  if (property == "dbFolvanListType") return 2;
  if (property == "dbTag") return 3;
  if (property == "dbMessageType") return 4;
  return 0;
}

const std::string& lockHash() {
  // Hashed once, on first use, and then shared by the records that need it.
  static const std::string hash = hashLockPassword("0000");
  return hash;
}

// A record of a new object of the entity in which every property is set to a distinct value
// (Values), to zero, false and empty texts and lists (Empty), or left out (Absent).
std::vector<uint8_t> syntheticRecord(const objectstore::ModelEntity& entity, Fill fill) {
  // Built in two passes: texts and lists are created first and their offsets kept, because the
  // table takes only an offset for them. Both passes use the same index i, so offsets[i] belongs
  // to property i.
  RecordWriter w;
  std::vector<uint32_t> offsets(entity.properties.size(), 0);
  if (fill != Fill::Absent) {
    for (std::size_t i = 0; i < entity.properties.size(); ++i) {
      const auto& p = entity.properties[i];
      // The property id makes each text distinct, for example "v5-سلام" for id 5, so two swapped
      // fields are noticed. The non-ASCII part also exercises multi-byte characters.
      const std::string text = fill == Fill::Values ? "v" + std::to_string(p.id.id) + "-سلام" : "";
      if (p.type == PropertyType::String) {
        // lockPassword takes the hash in the Empty fill as well, where other texts are empty.
        offsets[i] = w.createString(p.name == "lockPassword" ? lockHash() : text);
      } else if (p.type == PropertyType::StringVector) {
        // The filled list ends with an empty text, which must be kept as an element; the Empty
        // fill gives a list with no elements.
        offsets[i] = w.createStringList(fill == Fill::Values ? std::vector<std::string>{text, "b", ""}
                                                             : std::vector<std::string>{});
      }
    }
  }
  w.startTable();
  for (std::size_t i = 0; i < entity.properties.size(); ++i) {
    const auto& p = entity.properties[i];
    // Property ids start at 1 and slots at 0, so property 5 sits in slot 4.
    const uint32_t slot = p.id.id - 1;
    // The id is written in each fill, even Absent, and is 0 so that the store treats the object as
    // new and assigns one.
    if (p.name == "id") {
      w.addLong(slot, 0);
      continue;
    }
    if (fill == Fill::Absent) continue;
    const bool values = fill == Fill::Values;
    switch (p.type) {
      case PropertyType::Long:
        // The prefix "db" marks properties that hold enum codes, which need a valid code. Other
        // numbers are derived from the id: property 7 gets 107 as a plain number and 1007 as a
        // relation.
        w.addLong(slot, p.name.rfind("db", 0) == 0 ? (values ? validCode(p.name) : 0) : (values ? 100 + p.id.id : 0));
        break;
      case PropertyType::Relation: w.addLong(slot, values ? 1000 + p.id.id : 0); break;
      case PropertyType::Bool: w.addBool(slot, values); break;
      // A quarter is exact in binary, so 7.25 for property 7 compares without rounding trouble.
      case PropertyType::Double: w.addDouble(slot, values ? p.id.id + 0.25 : 0.0); break;
      case PropertyType::String:
      case PropertyType::StringVector: w.addOffset(slot, offsets[i]); break;
    }
  }
  w.finish();
  // The bytes are copied because the writer that holds them goes away on return.
  return std::vector<uint8_t>(w.data(), w.data() + w.size());
}

// A field as text, to compare two records property by property.
std::string fieldText(const RecordView& view, const objectstore::ModelProperty& p) {
  const uint32_t slot = p.id.id - 1;
  // Checked before the dereferences below, which need a value. It also keeps a missing field apart
  // from a stored zero, false or empty text.
  if (!view.has(slot)) return "absent";
  switch (p.type) {
    case PropertyType::Long:
    case PropertyType::Relation: return std::to_string(*view.getLong(slot));
    case PropertyType::Bool: return *view.getBool(slot) ? "true" : "false";
    case PropertyType::Double: return std::to_string(*view.getDouble(slot));
    case PropertyType::String: return std::string(*view.getString(slot));
    case PropertyType::StringVector: return "list";  // lists are compared by the whole records
  }
  return "";
}

// Tokens are left out of the comparison with the synthetic record, because roundTrip replaces them
// on the object before the put; they are compared on their own at its end.
bool isToken(const std::string& property) { return property == "accessToken" || property == "refreshToken"; }

// Puts an object built from a synthetic record, reopens the store and reads it back: the
// record of the object read equals the record of the object put.
template <class T>
void roundTrip(Fill fill) {
  // Declared before the stores, so it is destroyed after them and the directory outlives each open
  // store.
  testsupport::TempDir dir;
  // Both openings use the same secrets, since the second must read what the first wrote.
  const auto secrets = Secrets::random();
  const auto& binding = plainBinding<T>();
  const auto synthetic = syntheticRecord(binding.entity(), fill);
  T original = binding.read(synthetic.data(), synthetic.size());
  // The condition is resolved at compile time because only User has these members. One token is
  // filled and the other is present but empty, so both forms are tried.
  if constexpr (std::is_same_v<T, User>) {
    if (fill == Fill::Values) {
      original.accessToken = "access-token";
      original.refreshToken = "";
    }
  }
  int64_t id = 0;
  {
    // The inner block closes this store before the next one opens the same directory, so the later
    // read cannot be served by the first store object.
    auto store = openStore(dir.str(), secrets);
    id = store->box<T>().put(original);
    ASSERT_GT(id, 0);
  }
  auto store = openStore(dir.str(), secrets);
  auto back = store->box<T>().get(id);
  // Stops here if nothing was found, as the lines below dereference the result. ASSERT_ macros
  // return from the function, which is why roundTrip returns void.
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->id, id);
  const auto expected = recordOf(original);
  const auto actual = recordOf(*back);
  EXPECT_EQ(expected, actual);
  // Only the Values fill is compared with the synthetic record. With Empty, a zero code may change
  // on the way: dbTag 0 becomes unknown and is given back as 1000.
  if (fill == Fill::Values) {
    // Every persisted member was written and read back into its own property.
    RecordView view(actual.data(), actual.size());
    RecordView source(synthetic.data(), synthetic.size());
    for (const auto& p : binding.entity().properties) {
      // The id differs by design: the synthetic record holds 0 and the stored one holds the new
      // id.
      if (isToken(p.name) || p.name == "id") continue;
      EXPECT_TRUE(view.has(p.id.id - 1)) << binding.entity().name << "." << p.name;
      EXPECT_EQ(fieldText(view, p), fieldText(source, p)) << binding.entity().name << "." << p.name;
    }
  }
  if constexpr (std::is_same_v<T, User>) {
    EXPECT_EQ(back->accessToken, original.accessToken);
    EXPECT_EQ(back->refreshToken, original.refreshToken);
  }
}

// Hides the entity type behind a function, so that cases for different types fit into one vector
// and can be chosen by index at run time.
struct EntityCase {
  const char* name;
  std::function<void(Fill)> run;
};

template <class T>
EntityCase entityCase(const char* name) {
  return {name, [](Fill fill) { roundTrip<T>(fill); }};
}

// The order must follow the entities of the schema, which a test below checks name by name. Test
// parameters are indexes into this list.
const std::vector<EntityCase>& entityCases() {
  static const std::vector<EntityCase> cases = {
      entityCase<User>("User"),
      entityCase<City>("City"),
      entityCase<FileItemTemplate>("FileItemTemplate"),
      entityCase<FormCard>("FormCard"),
      entityCase<FormInput>("FormInput"),
      entityCase<FormToggle>("FormToggle"),
      entityCase<Location>("Location"),
      entityCase<Note>("Note"),
      entityCase<PersonalInfo>("PersonalInfo"),
      entityCase<Province>("Province"),
      entityCase<ScrollPosition>("ScrollPosition"),
      entityCase<Settings>("Settings"),
      entityCase<Shelves>("Shelves"),
      entityCase<Folvan>("Folvan"),
      entityCase<FolvanFilter>("FolvanFilter"),
      entityCase<FolvanPosition>("FolvanPosition"),
      entityCase<Contact>("Contact"),
      entityCase<Task>("Task"),
      entityCase<District>("District"),
      entityCase<Hashtag>("Hashtag"),
      entityCase<Wallpapers>("Wallpapers"),
      entityCase<File>("File"),
      entityCase<FileInfo>("FileInfo"),
      entityCase<FileMeter>("FileMeter"),
      entityCase<FileNote>("FileNote"),
      entityCase<MatchTag>("MatchTag"),
      entityCase<Tenant>("Tenant"),
      entityCase<Visit>("Visit"),
  };
  return cases;
}

// The parameter is a pair: an index into entityCases and the kind of content.
class ModelRoundTrip : public ::testing::TestWithParam<std::tuple<std::size_t, Fill>> {};

// Builds names such as "User_Values". The fills array is indexed by the enum's number, so its
// order must follow the declaration of Fill.
std::string roundTripName(const ::testing::TestParamInfo<ModelRoundTrip::ParamType>& info) {
  static const char* fills[] = {"Values", "Empty", "Absent"};
  return std::string(entityCases().at(std::get<0>(info.param)).name) + "_" +
         fills[static_cast<int>(std::get<1>(info.param))];
}

}  // namespace

TEST_P(ModelRoundTrip, KeepsEveryPersistedMember) {
  const auto& c = entityCases().at(std::get<0>(GetParam()));
  c.run(std::get<1>(GetParam()));
}

// The range excludes its end, so it covers indexes 0 to 27 and, with three fills, gives 84 tests.
// Raise the 28 when a case is added: the test that follows compares the list with the schema, not
// with this number.
INSTANTIATE_TEST_SUITE_P(
    AllEntities, ModelRoundTrip,
    ::testing::Combine(::testing::Range<std::size_t>(0, 28), ::testing::Values(Fill::Values, Fill::Empty, Fill::Absent)),
    roundTripName);

TEST(ModelBindings, EveryEntityOfTheSchemaHasACase) {
  // A size mismatch ends the test before the loop can index past the shorter list.
  ASSERT_EQ(entityCases().size(), schema().entities.size());
  for (std::size_t i = 0; i < entityCases().size(); ++i) EXPECT_EQ(entityCases()[i].name, schema().entities[i].name);
}

// A record that lacks a field must not pick up the value a new object would have: width reads as 0
// although a new wallpaper has 500, and email_verified is empty although a new user holds 0 in it.
TEST(ModelBindings, AbsentFieldsReadTheirAbsentValueNotTheConstructorDefault) {
  auto readAbsent = [](const auto& binding) {
    const auto bytes = syntheticRecord(binding.entity(), Fill::Absent);
    return binding.read(bytes.data(), bytes.size());
  };
  const Wallpapers wallpaper = readAbsent(plainBinding<Wallpapers>());
  EXPECT_EQ(wallpaper.type, 0);
  EXPECT_EQ(wallpaper.width, 0);
  EXPECT_EQ(wallpaper.height, 0);
  EXPECT_FALSE(wallpaper.active);

  const User user = readAbsent(plainBinding<User>());
  EXPECT_EQ(user.status, 0);
  EXPECT_FALSE(user.email_verified);
  EXPECT_FALSE(user.syncData);
  EXPECT_FALSE(user.agentType);

  const Settings settings = readAbsent(plainBinding<Settings>());
  // These three are true in new settings, so a default left in place by the reader would be caught
  // here.
  EXPECT_FALSE(settings.openStartingDoor || settings.oldFiles || settings.fileColor);
  EXPECT_EQ(settings.wallpaper, 0);
  EXPECT_EQ(settings.wallpaperColor, 0);
  EXPECT_EQ(settings.numOfWallpapers, 0);
  EXPECT_FALSE(settings.folvanListType);

  const FileItemTemplate design = readAbsent(plainBinding<FileItemTemplate>());
  EXPECT_EQ(design.shade50, "");
  EXPECT_EQ(design.titleColor, "");
  EXPECT_EQ(design.titleTextSize, 0);
  EXPECT_FALSE(design.marquee);

  const Task task = readAbsent(plainBinding<Task>());
  EXPECT_FALSE(task.isDone);
  EXPECT_EQ(task.create, 0);
  EXPECT_FALSE(task.endDate);

  const Visit visit = readAbsent(plainBinding<Visit>());
  // Asks for presence, because a value that is held but false must fail too.
  EXPECT_FALSE(visit.free.has_value());

  const Shelves shelf = readAbsent(plainBinding<Shelves>());
  EXPECT_FALSE(shelf.type || shelf.bannerColor || shelf.access);

  const File file = readAbsent(plainBinding<File>());
  EXPECT_FALSE(file.createDate || file.documentsMetadata || file.adStatus);
}

// The members set here are not part of the stored model, so after a put and a get they are back at
// what a new object has, not at the values given before the put.
TEST(ModelBindings, NonModelMembersComeBackAtTheirConstructorValues) {
  testsupport::TempDir dir;
  auto store = openStore(dir.str(), Secrets::random());
  File file;
  file.matchCount = 4;
  file.toggleCache["a.b"] = true;
  Folvan folvan;
  folvan.checked = folvan.broken = true;
  folvan.notSeenCount = 3;
  District district;
  district.fileCount = 9;
  FormCard card;
  card.values = {"x"};
  // The inner put runs first and its returned id feeds the get.
  const File fileBack = *store->box<File>().get(store->box<File>().put(file));
  const Folvan folvanBack = *store->box<Folvan>().get(store->box<Folvan>().put(folvan));
  const District districtBack = *store->box<District>().get(store->box<District>().put(district));
  const FormCard cardBack = *store->box<FormCard>().get(store->box<FormCard>().put(card));
  EXPECT_FALSE(fileBack.matchCount);
  EXPECT_TRUE(fileBack.toggleCache.empty());
  EXPECT_FALSE(folvanBack.checked || folvanBack.broken || folvanBack.notSeenCount);
  EXPECT_EQ(districtBack.fileCount, 0);
  EXPECT_TRUE(cardBack.values.empty());
}

// The listed slots are written even when their values are zero or false; the others appear only
// when set. Slot numbers are one below the property ids, so slot 4 stands for property 5. The loop
// covers slots 0 to 48.
TEST(ModelBindings, FileWithoutOptionalMembersWritesItsTwentyOneAlwaysFields) {
  const auto bytes = recordOf(File());
  RecordView view(bytes.data(), bytes.size());
  std::vector<uint32_t> present;
  for (uint32_t slot = 0; slot < 49; ++slot) {
    if (view.has(slot)) present.push_back(slot);
  }
  EXPECT_EQ(present, (std::vector<uint32_t>{0, 1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 13, 17, 18, 19, 24, 39, 40, 41, 42, 43}));
}

TEST(ModelBindings, UniqueServerIdRefusesTheWholePut) {
  testsupport::TempDir dir;
  auto store = openStore(dir.str(), Secrets::random());
  auto files = store->box<File>();
  File first;
  first.serverId = "s1";
  files.put(first);
  File second;
  second.serverId = "s1";
  second.location.setTarget(Location{});  // would be stored first
  // The new location belongs to the same put, so the refusal must undo it as well: the location
  // count of 0 below shows that nothing is left behind.
  EXPECT_THROW(files.put(second), objectstore::UniqueViolationError);
  EXPECT_EQ(files.count(), 1u);
  EXPECT_EQ(store->box<Location>().count(), 0u);

  Folvan a, b;
  a.serverId = b.serverId = "f1";
  store->box<Folvan>().put(a);
  EXPECT_THROW(store->box<Folvan>().put(b), objectstore::UniqueViolationError);

  // The server id of a user is not unique: both puts succeed, and a query by "u1" finds two.
  User u1, u2;
  u1.serverId = u2.serverId = "u1";
  store->box<User>().put(u1);
  store->box<User>().put(u2);
  EXPECT_EQ(store->box<User>().count(), 2u);
  EXPECT_EQ(store->box<User>().query(User_.serverId.equals("u1")).build().count(), 2u);
}

// A new object of these three entities may bring its own id, and the put must return that id
// unchanged. The note leaves its id at 0 and gets one from the store.
TEST(ModelBindings, AssignableIdsAreKept) {
  testsupport::TempDir dir;
  auto store = openStore(dir.str(), Secrets::random());
  FormInput input;
  input.id = 77;
  Settings settings;
  settings.id = 5;
  Wallpapers wallpaper;
  wallpaper.id = 12;
  EXPECT_EQ(store->box<FormInput>().put(input), 77);
  EXPECT_EQ(store->box<Settings>().put(settings), 5);
  EXPECT_EQ(store->box<Wallpapers>().put(wallpaper), 12);
  EXPECT_TRUE(store->box<Wallpapers>().get(12));
  Note note;
  EXPECT_GT(store->box<Note>().put(note), 0);
}

TEST(ModelBindings, RelationsAreStoredAndReadThroughTheirHolders) {
  testsupport::TempDir dir;
  const auto secrets = Secrets::random();
  // The ids live outside the block because the first store is closed before they are used for
  // reading.
  int64_t userId = 0, cardId = 0, provinceId = 0, folvanId = 0, shelfId = 0, taskId = 0, fileId = 0;
  {
    auto store = openStore(dir.str(), secrets);
    User user;
    City city;
    city.title = "تهران";
    // The city is not stored yet; putting the user stores it too and fills in the target id, as
    // the two checks after the put show.
    user.city.setTarget(city);
    userId = store->box<User>().put(user);
    EXPECT_EQ(store->box<City>().count(), 1u);
    EXPECT_GT(user.city.targetId(), 0);

    FormCard card;
    FormInput i1, i2;
    i1.key = "a";
    i2.key = "b";
    card.inputs.add(i1);
    card.inputs.add(i2);
    cardId = store->box<FormCard>().put(card);

    Province province;
    provinceId = store->box<Province>().put(province);
    // Here the link is made from the other side: each city names its province, and province.cities
    // later finds both without anything having been added to it.
    for (const char* title : {"c1", "c2"}) {
      City c;
      c.title = title;
      c.province.setTargetId(provinceId);
      store->box<City>().put(c);
    }

    Folvan folvan;
    FolvanFilter filter;
    filter.key = "k";
    // The filter is added on the side that does not hold the link, so the put must write the new
    // folvan id into the filter; this is checked after reopening.
    folvan.filters.add(filter);
    folvanId = store->box<Folvan>().put(folvan);

    Shelves shelf;
    // Links an object that is already stored, read back by its id, in contrast to the new inputs
    // added to the card.
    shelf.folvans.add(*store->box<Folvan>().get(folvanId));
    shelfId = store->box<Shelves>().put(shelf);

    Task task;
    task.assignedTo.add(*store->box<User>().get(userId));
    taskId = store->box<Task>().put(task);

    File file;
    FileNote note;
    note.serverId = "n1";
    file.notes.add(note);
    fileId = store->box<File>().put(file);
  }
  auto store = openStore(dir.str(), secrets);
  auto user = *store->box<User>().get(userId);
  ASSERT_TRUE(user.city.target());
  EXPECT_EQ(user.city.target()->title, "تهران");

  auto card = *store->box<FormCard>().get(cardId);
  // The size is asserted first because the next lines index into the list.
  ASSERT_EQ(card.inputs.size(), 2u);
  EXPECT_EQ(card.inputs[0].key, "a");
  EXPECT_EQ(card.inputs[1].key, "b");

  auto province = *store->box<Province>().get(provinceId);
  EXPECT_EQ(province.cities.size(), 2u);

  auto folvan = *store->box<Folvan>().get(folvanId);
  ASSERT_EQ(folvan.filters.size(), 1u);
  EXPECT_EQ(folvan.filters[0].folvan.targetId(), folvanId);
  EXPECT_EQ(store->box<Shelves>().get(shelfId)->folvans.size(), 1u);
  EXPECT_EQ(store->box<Task>().get(taskId)->assignedTo.size(), 1u);
  EXPECT_EQ(store->box<File>().get(fileId)->notes.at(0)->serverId, "n1");

  // Each to-many holder read from the store carries its relation descriptor.
  using Kind = objectstore::RelationDescriptor::Kind;
  // For a standalone relation the source is the class that owns the list; for a backlink it is the
  // class whose to-one holder points back, such as City for Province.cities. The descriptor is
  // held by value because some come from objects that are gone once their row is built.
  struct Row {
    const char* what;
    objectstore::RelationDescriptor descriptor;
    Kind kind;
    std::type_index source;
    uint32_t number;
    int64_t owner;
  };
  const Row rows[] = {
      {"User.invisibleToggles", user.invisibleToggles.descriptor(), Kind::Standalone, typeid(User), 8, userId},
      {"FormCard.inputs", card.inputs.descriptor(), Kind::Standalone, typeid(FormCard), 3, cardId},
      {"FormCard.toggles", card.toggles.descriptor(), Kind::Standalone, typeid(FormCard), 4, cardId},
      {"Province.cities", province.cities.descriptor(), Kind::Backlink, typeid(City), 4, provinceId},
      {"Folvan.filters", folvan.filters.descriptor(), Kind::Backlink, typeid(FolvanFilter), 5, folvanId},
      {"Shelves.folvans", store->box<Shelves>().get(shelfId)->folvans.descriptor(), Kind::Standalone, typeid(Shelves),
       7, shelfId},
      {"Task.assignedTo", store->box<Task>().get(taskId)->assignedTo.descriptor(), Kind::Standalone, typeid(Task), 12,
       taskId},
      {"File.notes", store->box<File>().get(fileId)->notes.descriptor(), Kind::Standalone, typeid(File), 13, fileId},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.descriptor.kind, row.kind) << row.what;
    EXPECT_EQ(row.descriptor.sourceClass, row.source) << row.what;
    EXPECT_EQ(row.descriptor.number, row.number) << row.what;
    EXPECT_EQ(row.descriptor.ownerId, row.owner) << row.what;
  }
  // Only an input is attached, which is enough for hasAttachment. The empty attachedToggles must
  // still carry its own relation number, 5, distinct from the 6 of attachedInputs.
  auto toggle = FormToggle();
  toggle.attachedInputs.add(FormInput());
  const int64_t toggleId = store->box<FormToggle>().put(toggle);
  auto toggleBack = *store->box<FormToggle>().get(toggleId);
  EXPECT_EQ(toggleBack.attachedToggles.descriptor().number, 5u);
  EXPECT_EQ(toggleBack.attachedInputs.descriptor().number, 6u);
  EXPECT_TRUE(toggleBack.hasAttachment());
}
