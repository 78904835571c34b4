#pragma once

namespace localdb {

class FolvanDatabase;

// The reset the server orders: every local record goes, as FolvanDatabase::reset does, but the
// drafts, which the server never had and no download brings back. They stay with their owners,
// guards and companions, under their accounts signed out, so that the account signed in again
// finds them. Throws as reset does; nothing is wiped when the drafts cannot be read.
bool resetKeepingDrafts(FolvanDatabase& database);

}  // namespace localdb
