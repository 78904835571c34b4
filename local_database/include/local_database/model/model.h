#pragma once

#include <objectstore/entity.h>
#include <objectstore/model.h>
#include <objectstore/store.h>

#include <memory>
#include <string>

#include "local_database/model/secrets.h"

namespace localdb {

using SecretsPtr = std::shared_ptr<const Secrets>;

// Header values of the schema.
inline constexpr objectstore::IdUid kLastEntity{54, 865789163551733833ULL};
inline constexpr objectstore::IdUid kLastIndex{104, 6960852413839971866ULL};
inline constexpr objectstore::IdUid kLastRelation{13, 223099355053914355ULL};

// The model definition the store opens with: the 28 entities in their fixed order, each
// declared once with its ids, uids, flags, indexes and relations, from which the store
// derives the writer, the reader and the relation holders. The token slots of `User` are
// sealed under `secrets`; without secrets tokens are not written at all (never in the clear).
objectstore::ModelDefinition getObjectBoxModel(SecretsPtr secrets);

// The persisted schema alone (the entity list and the header values), built once and kept
// for the life of the process.
const objectstore::Model& schema();

// Opens the store in `directory` over the model. The key of the token slots is the one of
// the data directory that holds `directory` (its parent), from the secure credential store.
std::unique_ptr<objectstore::Store> openStore(const std::string& directory);
std::unique_ptr<objectstore::Store> openStore(const std::string& directory, SecretsPtr secrets);

}  // namespace localdb
