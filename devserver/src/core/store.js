'use strict';
// The records of one world, the change log that sync deltas are cut from, and the hook that
// turns every write into a live event for the agency's joined sockets.
//
// Records are plain server-form JSON objects (snake_case keys, "_id"). The agency a record
// belongs to is kept beside it, not inside it, so answers show exactly the server's keys.

const { kinds } = require('./kinds');

class Store {
  constructor(world) {
    this.world = world;
    this.tables = new Map(); // kind -> Map(id -> record)
    this.owners = new Map(); // id -> agency id (null for accounts)
    this.log = []; // {time, kind, id, ownerId, die} or {time, kind, ownerId, item} (appended items)
    // Lists derived from the records (first-download pages), kept until a record changes.
    this.derived = new Map();
  }

  // Forgets every derived list: called by each write, and by whoever replaces the tables.
  changed() {
    if (this.derived.size) this.derived.clear();
  }

  // The value `make()` builds, kept under `key` until the next write of any record. A world of
  // 100,000 files would otherwise filter and copy all of them again for every page of 500.
  cached(key, make) {
    let value = this.derived.get(key);
    if (value === undefined) {
      value = make();
      this.derived.set(key, value);
    }
    return value;
  }

  table(kind) {
    let t = this.tables.get(kind);
    if (!t) {
      t = new Map();
      this.tables.set(kind, t);
    }
    return t;
  }

  get(kind, id) {
    if (typeof id !== 'string') return undefined;
    return this.table(kind).get(id);
  }

  all(kind) {
    return [...this.table(kind).values()];
  }

  ownerOf(id) {
    return this.owners.get(id);
  }

  // The records of one agency, in insertion order.
  list(kind, ownerId) {
    const out = [];
    for (const r of this.table(kind).values()) if (this.owners.get(r._id) === ownerId) out.push(r);
    return out;
  }

  // Stores without logging or notifying: for seeds.
  insert(kind, ownerId, record) {
    this.changed();
    if (!record._id) record._id = this.world.ids.next();
    this.table(kind).set(record._id, record);
    this.owners.set(record._id, ownerId === undefined ? null : ownerId);
    return record;
  }

  // Stores a created or changed record, logs it for sync and emits its live event.
  //   notify: {type, data?, wrap?, event?, to?} or false (see notify). Without data or wrap the
  //   event data is the record as each socket's user sees it.
  //   before: the record as it was, for a route that changes the stored object in place; a
  //   changed copy is compared with the stored one. A member who saw it before and not now is
  //   told to drop it (tellLost).
  save(kind, ownerId, record, { notify = false, before } = {}) {
    const stored = this.get(kind, record._id);
    const prior = before !== undefined ? before : (stored !== record ? stored : undefined);
    this.insert(kind, ownerId, record);
    this.logChange(kind, record._id, ownerId, false);
    if (notify) this.notify(kind, ownerId, record, notify);
    if (prior) this.tellLost(kind, ownerId, prior, record);
    return record;
  }

  // Sends the kind's removal notice (its `lost(record)`: {type, data}) to each joined member who
  // saw `prior` and does not see `record`: a notice of the change itself never reaches her, and
  // her device would go on showing what she may no longer see.
  tellLost(kind, ownerId, prior, record) {
    const def = kinds[kind] || {};
    if (!def.visible || !def.lost) return 0;
    const world = this.world;
    const { type, data } = def.lost(record);
    return world.live.emitTo(ownerId, def.event, (me) => {
      if (!def.visible(me, prior, world) || def.visible(me, record, world)) return undefined;
      return { content: { type, data }, timestamp: world.clock.now() };
    });
  }

  // Removes a record; sync deltas then carry {"_id", "die": true}.
  //   notify: {type, data?} or false. data defaults to {"_id": id}.
  remove(kind, id, { notify = false } = {}) {
    const record = this.get(kind, id);
    if (!record) return undefined;
    this.changed();
    const ownerId = this.owners.get(id);
    this.table(kind).delete(id);
    this.logChange(kind, id, ownerId, true);
    if (notify) this.notify(kind, ownerId, record, { data: { _id: id }, ...notify });
    return record;
  }

  logChange(kind, id, ownerId, die) {
    this.log.push({ time: this.world.clock.now(), kind, id, ownerId, die });
  }

  // Appends a non-record item to a sync list (e.g. "unseen" seen reports).
  logItem(syncKey, ownerId, item) {
    this.log.push({ time: this.world.clock.now(), syncKey, ownerId, item });
  }

  // Emits the kind's event to the agency's joined sockets, each seeing its own view.
  //   data: fixed event data; wrap(view, me): event data built around the socket user's view of
  //   the record (e.g. {"file": view}); neither: the view itself. to(me): only these users.
  notify(kind, ownerId, record, { type, data, wrap, event, to } = {}) {
    const def = kinds[kind] || {};
    const world = this.world;
    const time = world.clock.now();
    return world.live.emitTo(ownerId, event || def.event, (me) => {
      if (to && !to(me)) return undefined;
      if (def.visible && record && !def.visible(me, record, world)) return undefined;
      let payload = data;
      if (payload === undefined) {
        const v = def.view && record ? def.view(me, record, world) : record;
        payload = wrap ? wrap(v, me) : v;
      }
      return { content: { type, data: payload }, timestamp: time };
    });
  }

  // What an agency member sees of a record, or undefined when hidden.
  view(kind, me, record) {
    const def = kinds[kind] || {};
    if (def.visible && !def.visible(me, record, this.world)) return undefined;
    return def.view ? def.view(me, record, this.world) : record;
  }

  // The visible records of the asker's agency, as the asker sees them.
  visibleList(kind, me) {
    const out = [];
    for (const r of this.list(kind, me.ownerId)) {
      const v = this.view(kind, me, r);
      if (v !== undefined) out.push(v);
    }
    return out;
  }

  // The delta after `since`: the latest state of every record changed since then (deleted ones
  // as {"_id", "die": true}), grouped under the sync keys, plus appended items.
  changesSince(me, since) {
    const latest = new Map();
    const items = {};
    for (const e of this.log) {
      if (e.time <= since) continue;
      if (e.syncKey) {
        if (e.ownerId === me.ownerId) (items[e.syncKey] = items[e.syncKey] || []).push(e.item);
        continue;
      }
      if (e.kind === 'account') {
        if (e.id === me.accountId || e.id === me.ownerId) latest.set(e.kind + ':' + e.id, e);
        continue;
      }
      if (e.ownerId !== me.ownerId) continue;
      latest.set(e.kind + ':' + e.id, e);
    }
    const out = {};
    for (const def of Object.values(kinds)) if (def.syncKey && def.syncKey !== 'account') out[def.syncKey] = [];
    for (const e of latest.values()) {
      const def = kinds[e.kind];
      if (!def || !def.syncKey) continue;
      if (e.kind === 'account') {
        if (e.id === me.accountId) {
          const acc = this.get('account', e.id);
          if (acc) out.account = acc;
        }
        continue;
      }
      const list = out[def.syncKey] || (out[def.syncKey] = []);
      const record = this.get(e.kind, e.id);
      if (e.die || !record) {
        list.push({ _id: e.id, die: true });
        continue;
      }
      const v = this.view(e.kind, me, record);
      // A record the asker may no longer see leaves the asker's store.
      list.push(v === undefined ? { _id: e.id, die: true } : v);
    }
    for (const [k, v] of Object.entries(items)) out[k] = (out[k] || []).concat(v);
    return out;
  }
}

module.exports = { Store };
