'use strict';
// What lets a member's device hold exactly what the server holds for her: a member who loses
// sight of a record is told; the delta's time and every answer's time are the server's clock.
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login, joined, gunzipJson } = require('../testkit/helpers');

const FILE_OF_MANAGER = '5e0000000000000000001001';
const PRIVATE_FILE_OF_AGENT_ALL = '5e0000000000000000001003';

function collect(socket, event) {
  const got = [];
  socket.on(event, (bytes) => got.push(gunzipJson(bytes)));
  return got;
}

// Resolves once `cond()` holds; fails after `ms`.
async function until(cond, ms = 5000) {
  const end = Date.now() + ms;
  while (!cond()) {
    if (Date.now() > end) throw new Error('condition not met');
    await new Promise((r) => setImmediate(r));
  }
}

const dies = (events, id) => events.some((e) => e.content.type === 'action' && e.content.data.key === 'die'
  && e.content.data.action.some((a) => a.file_id === id));

test('a member who loses sight of a file is told to drop it; those who still see it are not', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const none = await login(w, 'agentNone');
  const vice = await joined(t, w, (await login(w, 'vice')).access_token);
  const all = await joined(t, w, (await login(w, 'agentAll')).access_token);
  const noneSocket = await joined(t, w, none.access_token);
  const [gotVice, gotAll, gotNone] = [vice, all, noneSocket].map((s) => collect(s, 'property_notify'));

  // Made private by its owner: the members who are neither manager level nor its agent lose it.
  const made = await api(w, 'PUT', `v1/property/edit/${FILE_OF_MANAGER}`, { trade_ref: 1, type: 50, status: { is_private: true } }, manager.access_token);
  assert.equal(made.status, 200);
  // Reassigned away from its agent: agent-all-rights loses her private file.
  const moved = await api(w, 'PUT', 'v1/property/assign', { agent_id: IDS.agentNone, property_ids: [PRIVATE_FILE_OF_AGENT_ALL] }, manager.access_token);
  assert.equal(moved.status, 200);
  await until(() => dies(gotAll, FILE_OF_MANAGER) && dies(gotNone, FILE_OF_MANAGER) && dies(gotAll, PRIVATE_FILE_OF_AGENT_ALL));
  // A marker the sockets see after the notices above.
  await api(w, 'PUT', 'v1/property/delete', { property_ids: ['5e0000000000000000001002'], type: true }, manager.access_token);
  await until(() => gotVice.some((e) => e.content.data.key === 'status.delete') && gotNone.some((e) => e.content.data.key === 'status.delete'));

  assert.ok(!dies(gotVice, FILE_OF_MANAGER) && !dies(gotVice, PRIVATE_FILE_OF_AGENT_ALL), 'manager level sees both');
  assert.ok(!dies(gotNone, PRIVATE_FILE_OF_AGENT_ALL), 'she never saw it, and now owns it');
  // Her next delta says the same.
  const delta = await api(w, 'GET', 'v1/initial/sync?timestamp=1', undefined, none.access_token);
  assert.deepEqual(delta.body.data.properties.find((f) => f._id === FILE_OF_MANAGER), { _id: FILE_OF_MANAGER, die: true });
});

test('a world whose clock runs behind answers its own time, in the envelope, the Date and the delta', async (t) => {
  const behind = 10 * 60 * 1000;
  const w = await startWorld(t, { clockOffsetMs: -behind });
  const manager = await login(w, 'manager');
  const before = Date.now();
  const count = await api(w, 'GET', 'v1/initial/count', undefined, manager.access_token);
  assert.equal(count.status, 200);
  assert.ok(count.body.timestamp <= before - behind + 5000 && count.body.timestamp >= before - behind - 5000, 'the envelope');
  assert.ok(Math.abs(Date.parse(count.headers.date) - (before - behind)) < 5000, 'the Date');
  const note = await api(w, 'POST', 'v1/note', { title: 'تازه' }, manager.access_token);
  assert.equal(note.status, 200);
  const delta = await api(w, 'GET', `v1/initial/sync?timestamp=${count.body.timestamp}`, undefined, manager.access_token);
  assert.deepEqual(delta.body.data.note.map((n) => n._id), [note.body.data._id]);
  assert.ok(delta.body.timestamp > count.body.timestamp && delta.body.timestamp < before);
  assert.throws(() => new (require('../src/core/world').World)({ fixture: 'small', clockOffsetMs: 'x' }));
});
