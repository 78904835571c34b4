'use strict';
// Helpers shared by the route modules of the small records (notes, tasks, file notes,
// contacts, districts, hashtags, public districts).

const { refId } = require('./core/rights');
const { forbidden } = require('./core/envelope');

// Seeds records of a fixture file shaped {"<agency id>": [records...]} without logging them.
function seedByAgency(world, kind, data) {
  if (!data) return;
  for (const [ownerId, records] of Object.entries(data)) {
    for (const r of records) world.store.insert(kind, ownerId, JSON.parse(JSON.stringify(r)));
  }
}

// The account ids of an agency: its manager and every member that was not removed.
function agencyPeople(world, ownerId) {
  return [ownerId].concat(world.store.list('agent', ownerId)
    .filter((m) => !(m.status && m.status.type === 5)).map((m) => refId(m.agent_ref)));
}

// A record of the asker's agency, or undefined.
function ownRecord(world, me, kind, id) {
  const r = world.store.get(kind, id);
  return r && world.store.ownerOf(r._id) === me.ownerId ? r : undefined;
}

// Rewrites the district or hashtag references of the agency's files ("district" / "hashtag":
// lists of ids or {_id, title}): `change(ref)` answers the new reference, or null to drop it.
// Changed files are stored for the next sync, without a live event: the clients apply the
// district or hashtag event to their own files.
function rewriteFileRefs(world, ownerId, key, id, change) {
  for (const f of world.store.list('property', ownerId)) {
    if (!Array.isArray(f[key]) || !f[key].some((x) => refId(x) === id)) continue;
    f[key] = f[key].map((x) => (refId(x) === id ? change(x) : x)).filter((x) => x !== null);
    world.store.save('property', ownerId, f);
  }
}

// Removing or merging a district or hashtag rewrites every file that holds it: refused when one
// of them is a file the asker may not see, which she could not know she changes.
function refuseHiddenHolders(world, me, key, id, message) {
  const hidden = world.store.list('property', me.ownerId)
    .some((f) => Array.isArray(f[key]) && f[key].some((x) => refId(x) === id) && !me.canSeeFile(f));
  if (hidden) throw forbidden(message);
}

module.exports = { seedByAgency, agencyPeople, ownRecord, rewriteFileRefs, refuseHiddenHolders };
