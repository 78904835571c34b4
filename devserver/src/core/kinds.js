'use strict';
// The kinds of record a world holds, with what the sync delta, the first-download pages and the
// live events call them, and who may see them. Route modules store records under these kind
// names through `world.store`; visibility and stripping are applied in one place for REST
// lists, sync deltas, first-download pages and live events alike.

const { refId } = require('./rights');
const { accountFor } = require('./accounts');

// Seeded pictures name a served file as "{files}<name>", made absolute when answered.
function withFileLinks(world, r) {
  const absolute = (l) => (typeof l === 'string' ? l.replace(/^\{files\}/, `${world.base}files/`) : l);
  const seeded = (l) => typeof l === 'string' && l.startsWith('{files}');
  if (!seeded(r.cover) && !(Array.isArray(r.media_links) && r.media_links.some(seeded))) return r;
  return { ...r, cover: absolute(r.cover), media_links: (r.media_links || []).map(absolute) };
}

// What a member may not see of a file is not sent to her: the owner's and guard's contacts, the
// street address and the map.
function stripOwnerContacts(me, file) {
  if (me.canSeeFileAddress(file)) return file;
  const copy = { ...file };
  delete copy.customer_ref;
  delete copy.guard;
  delete copy.map;
  if (copy.info && typeof copy.info === 'object' && 'address' in copy.info) {
    copy.info = { ...copy.info };
    delete copy.info.address;
  }
  return copy;
}

const kinds = {
  // Accounts are global; every other kind belongs to one agency (its manager's account id).
  account: { event: 'account_notify', syncKey: 'account' },
  agent: {
    event: 'account_notify', syncKey: 'agent', initial: 'agent',
    // A member is shown as the agent link: its account under "agent_ref".
    view: (me, m, world) => ({ ...m, agent_ref: accountFor(me, world.store.get('account', refId(m.agent_ref))) || m.agent_ref }),
  },
  contact: {
    event: 'contact_notify', syncKey: 'contact', initial: 'contact',
    visible: (me) => me.canSeePhoneBook(),
  },
  district: { event: 'district_notify', syncKey: 'district', initial: 'district' },
  hashtag: { event: 'hashtag_notify', syncKey: 'hashtag', initial: 'hashtag' },
  folvan: {
    event: 'folvan_notify', syncKey: 'folvan', initial: 'folvan',
    visible: (me, r) => me.canSeeGranted(r),
  },
  shelf: {
    event: 'shelf_notify', syncKey: 'shelf', initial: 'shelf',
    visible: (me, r) => me.canSeeGranted(r),
  },
  // Notes belong to the member who wrote them, not to the agency.
  note: {
    event: 'note_notify', syncKey: 'note', initial: 'note',
    visible: (me, r) => refId(r.user_ref) === me.accountId,
  },
  task: {
    event: 'task_notify', syncKey: 'task', initial: 'task',
    visible: (me, r) => me.isManagerLevel || refId(r.user_ref) === me.accountId
      || (Array.isArray(r.assignedTo) && r.assignedTo.some((a) => refId(a) === me.accountId)),
    lost: (r) => ({ type: 'remove', data: { _id: r._id } }),
  },
  property: {
    event: 'property_notify', syncKey: 'properties', initial: 'property',
    visible: (me, r) => me.canSeeFile(r),
    view: (me, r, world) => withFileLinks(world, stripOwnerContacts(me, r)),
    // A file the member may no longer see goes as a deleted one does.
    lost: (r) => ({ type: 'action', data: { key: 'die', action: [{ file_id: r._id, value: true }] } }),
  },
  // File notes: visible with their file.
  activity: {
    event: 'activity_notify', syncKey: 'activity', initial: 'property_activity',
    visible: (me, r, world) => {
      const file = world.store.get('property', refId(r.file_ref));
      return !file || me.canSeeFile(file);
    },
    view: (me, r, world) => withFileLinks(world, r),
  },
};

// Kinds a module adds for records of its own (e.g. channels, conversations). Optional.
function defineKind(name, def) {
  if (kinds[name]) throw new Error(`kind ${name} exists`);
  kinds[name] = def;
}

module.exports = { kinds, defineKind, stripOwnerContacts };
