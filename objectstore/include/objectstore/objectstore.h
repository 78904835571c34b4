#pragma once

// The embedded object store: LMDB underneath, each object one FlatBuffers
// table whose field slot is its property id minus 1, stored with a CRC-32C of
// its bytes after it. One process at a time opens a store directory.
//
// Declaring an entity once (schema entry, writer, reader and holders all come
// from these lines):
//
//   struct Note {
//     int64_t id = 0;                        // always the first member
//     std::optional<std::string> serverId;   // nullable: not written when unset
//     std::string title;                     // always written, "" included
//     int64_t alarmDate = 0;
//     std::vector<std::string> tags;
//     ToOne<User> user;
//     ToMany<FileNote> notes;                // standalone relation
//     MessageType type = MessageType::unknown;   // not stored itself ...
//     std::optional<int64_t> dbType() const;     // ... but as its code
//     void setDbType(std::optional<int64_t>);
//   };
//
//   objectstore::EntityDef<Note> noteDef() {
//     using objectstore::PropertyType;
//     objectstore::EntityDef<Note> d("Note", {16, 5555}, {9, 6666});
//     d.property({1, 111}, "id", PropertyType::Long, 1, &Note::id)
//      .property({2, 222}, "serverId", PropertyType::String, 2080, &Note::serverId, {40, 4040})
//      .property({3, 333}, "title", PropertyType::String, 0, &Note::title)
//      .toOne({6, 666}, "userId", "User", 520, &Note::user, {41, 4141})
//      .property({7, 777}, "alarmDate", PropertyType::Long, 0, &Note::alarmDate)
//      .property({8, 888}, "dbType", PropertyType::Long, 0, &Note::dbType, &Note::setDbType)
//      .toMany({13, 1313}, "notes", {51, 5151}, &Note::notes);
//     return d;
//   }
//   // A backlink: .backlink("cities", "City", "province", 4, &Province::cities, &City::province)
//
//   objectstore::ModelDefinition model;
//   model.add(userDef()).add(noteDef())
//        .lastEntityId({54, ...}).lastIndexId({99, ...}).lastRelationId({13, ...});
//   objectstore::Store store(directory, model);          // throws objectstore::StoreError
//
// Query handles, one holder per entity, each standing for a property by id:
//
//   struct NoteHandles {
//     objectstore::StringProperty<Note> serverId{2};
//     objectstore::ToOneProperty<Note, User> user{6};
//     objectstore::IntegerProperty<Note> alarmDate{7};
//     objectstore::ToManyProperty<Note, FileNote> notes{13};   // relation id
//   };
//   inline constexpr NoteHandles Note_{};        // Note_.serverId.equals("x")
//
// Use:
//
//   auto box = store.box<Note>();
//   Note n;  n.title = "x";  n.user.setTargetId(userId);
//   box.put(n);                                   // n.id is now set
//   std::optional<Note> again = box.get(n.id);
//   auto q = box.query(Note_.user.equals(userId) &
//                      (Note_.alarmDate.between(a, b) | Note_.serverId.isNull()))
//                .order(Note_.alarmDate, objectstore::Order::Descending)
//                .link(Note_.user, User_.serverId.equals("s1"))
//                .build();
//   std::vector<Note> page = q.offset(100).limit(100).find();
//   store.runInTransaction(objectstore::TxMode::Write, [&] { box.put(a); box.remove(b); });
//
// Failures are exceptions derived from objectstore::StoreError (errors.h).

#include "objectstore/box.h"
#include "objectstore/condition.h"
#include "objectstore/entity.h"
#include "objectstore/errors.h"
#include "objectstore/model.h"
#include "objectstore/query.h"
#include "objectstore/record.h"
#include "objectstore/relations.h"
#include "objectstore/store.h"
