'use strict';
// A world saved to one file and loaded from it again, so that a demo world keeps its records,
// sign-ins and uploads between runs (`main.js world --save <file>`, what scripts/run uses).
//
// Saved: the records with their agencies and the change log, the sessions (tokens included: the
// file is written 0600), the id counter and the clock (ids stay unique and times keep rising
// across runs), the SMS log, the modules' scratch state and the files stored by uploads. Not
// saved: what tests set up (faults, the request log, refused handshakes) and the archives, which
// are built again from the world's password.
//
// The modules' state holds Maps, Sets, Buffers and BigInts; they are written as tagged objects
// ({"$map": [[k, v], ...]}, {"$set": [...]}, {"$buf": base64}, {"$big": text}) and read back as
// what they were. A file that cannot be read as a saved world is refused with an error naming it;
// it is never overwritten by a new world.

const fs = require('fs');
const path = require('path');

const FORMAT = 1;

function encode(value) {
  if (value instanceof Map) return { $map: [...value].map(([k, v]) => [encode(k), encode(v)]) };
  if (value instanceof Set) return { $set: [...value].map(encode) };
  if (Buffer.isBuffer(value)) return { $buf: value.toString('base64') };
  if (typeof value === 'bigint') return { $big: value.toString() };
  if (Array.isArray(value)) return value.map(encode);
  if (value && typeof value === 'object') {
    const out = {};
    for (const [k, v] of Object.entries(value)) if (v !== undefined && typeof v !== 'function') out[k] = encode(v);
    return out;
  }
  return value;
}

function decode(value) {
  if (Array.isArray(value)) return value.map(decode);
  if (!value || typeof value !== 'object') return value;
  const keys = Object.keys(value);
  if (keys.length === 1) {
    const [k] = keys;
    if (k === '$map' && Array.isArray(value.$map)) return new Map(value.$map.map(([a, b]) => [decode(a), decode(b)]));
    if (k === '$set' && Array.isArray(value.$set)) return new Set(value.$set.map(decode));
    if (k === '$buf' && typeof value.$buf === 'string') return Buffer.from(value.$buf, 'base64');
    if (k === '$big' && typeof value.$big === 'string') return BigInt(value.$big);
  }
  const out = {};
  for (const [k, v] of Object.entries(value)) out[k] = decode(v);
  return out;
}

// Everything of the world worth keeping, as plain JSON.
function snapshot(world) {
  const tables = {};
  for (const [kind, table] of world.store.tables) tables[kind] = [...table.values()];
  // A refresh token revoked by a test stays revoked.
  const sessions = world.sessions.list().map((s) => ({ ...s, refreshRevoked: !world.sessions.byRefresh.has(s.refreshToken) }));
  const files = [];
  for (const [name, f] of world.files.table) {
    if (name.startsWith('archives/')) continue; // built again from the password
    files.push({ name, type: f.type, bytes: f.bytes.toString('base64') });
  }
  return {
    format: FORMAT,
    fixture: world.options.fixture,
    savedAt: Date.now(),
    secrets: { smsCode: world.smsCode, archivePassword: world.archivePassword, relayToken: world.relayToken },
    clock: world.clock.last,
    ids: world.ids.counter.toString(),
    store: { tables, owners: [...world.store.owners], log: world.store.log },
    sessions,
    sms: world.sms,
    state: encode(world.state),
    files,
  };
}

// Reads a saved world; throws an Error naming the file when it is not one.
function read(file) {
  let saved;
  try {
    saved = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (e) {
    throw new Error(`${file} is not a saved world (${e.message}); move it away or start fresh`);
  }
  const ok = saved && typeof saved === 'object' && saved.format === FORMAT && saved.store
    && typeof saved.store.tables === 'object' && Array.isArray(saved.store.owners) && Array.isArray(saved.store.log)
    && Array.isArray(saved.sessions) && typeof saved.ids === 'string' && Number.isFinite(saved.clock);
  if (!ok) throw new Error(`${file} is not a saved world of this double (format ${FORMAT}); move it away or start fresh`);
  return saved;
}

// Puts a saved world in place of the seeded one (after World.reset, before start).
function restore(world, saved) {
  if (saved.fixture !== world.options.fixture) {
    throw new Error(`the saved world is of the fixture "${saved.fixture}", not "${world.options.fixture}"`);
  }
  const { store } = world;
  store.tables.clear();
  for (const [kind, records] of Object.entries(saved.store.tables)) {
    const table = store.table(kind);
    for (const r of records) table.set(r._id, r);
  }
  store.owners = new Map(saved.store.owners);
  store.log = saved.store.log;
  store.changed();
  world.sessions.clear();
  for (const { refreshRevoked, ...s } of saved.sessions) {
    world.sessions.byAccess.set(s.accessToken, s);
    if (!refreshRevoked) world.sessions.byRefresh.set(s.refreshToken, s);
  }
  world.sms = Array.isArray(saved.sms) ? saved.sms : [];
  world.state = decode(saved.state || {});
  for (const f of saved.files || []) world.files.put(f.name, Buffer.from(f.bytes, 'base64'), f.type);
  world.ids.counter = BigInt(saved.ids);
  // Times keep rising past the saved ones even when the system clock went back.
  world.clock.last = Math.max(world.clock.last, saved.clock);
}

// Writes the snapshot whole or not at all: a temporary file beside it, then a rename.
function write(world, file) {
  fs.mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
  const tmp = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(tmp, JSON.stringify(snapshot(world)), { mode: 0o600 });
  fs.renameSync(tmp, file);
}

// Saves the world a moment after the last request that may have changed it, and at once on
// `flush` (when the world stops).
class Saver {
  constructor(world, file, delayMs = 500) {
    this.world = world;
    this.file = file;
    this.delayMs = delayMs;
    this.timer = null;
  }

  schedule() {
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.save();
    }, this.delayMs);
  }

  save() {
    try {
      write(this.world, this.file);
    } catch (e) {
      console.error(`devserver: saving the world to ${this.file} failed: ${e.message}`);
    }
  }

  flush() {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.save();
  }
}

module.exports = { encode, decode, snapshot, read, restore, write, Saver, FORMAT };
