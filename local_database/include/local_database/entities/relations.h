#pragma once

// The relation holders of the entities: a to-one keeps the target's id and, once attached
// to a store, loads the target; a to-many keeps pending changes and loads its items lazily.
#include <objectstore/box.h>  // defines the loading of targets and items
#include <objectstore/relations.h>

namespace localdb {
template <class T>
using ToOne = objectstore::ToOne<T>;
template <class T>
using ToMany = objectstore::ToMany<T>;
}  // namespace localdb
