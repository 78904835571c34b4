'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login, joined } = require('../testkit/helpers');
const { collect, settle, delta } = require('../testkit/records');

test('notes: create, edit, remove with their events; only the writer sees them', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const agent = await login(w, 'agentAll');
  const mine = collect(await joined(t, w, manager.access_token), 'note_notify');
  const theirs = collect(await joined(t, w, agent.access_token), 'note_notify');
  const since = w.clock.now();

  const made = await api(w, 'POST', 'v1/note', { title: 'تماس', body: 'متن', color: '#ff0000', alarm: 1717300000000 }, manager.access_token);
  assert.equal(made.status, 200);
  const note = made.body.data;
  assert.equal(note.user_ref, IDS.manager);
  assert.deepEqual([note.title, note.body, note.color, note.date.alarm], ['تماس', 'متن', '#ff0000', 1717300000000]);
  assert.ok(Number.isInteger(note.updated_at));

  const edited = await api(w, 'PUT', `v1/note/${note._id}`, { title: 'ت', body: 'م', color: '#00ff00', alarm: null }, manager.access_token);
  assert.deepEqual([edited.body.data.title, edited.body.data.date.alarm], ['ت', null]);
  // Someone else's note is as good as missing.
  assert.equal((await api(w, 'PUT', `v1/note/${note._id}`, { title: 'x' }, agent.access_token)).status, 404);
  assert.equal((await api(w, 'DELETE', `v1/note/${note._id}`, {}, agent.access_token)).status, 404);
  assert.equal((await api(w, 'DELETE', `v1/note/${note._id}`, {}, manager.access_token)).status, 200);
  assert.equal((await api(w, 'DELETE', `v1/note/${note._id}`, {}, manager.access_token)).status, 404);
  await settle();

  assert.deepEqual(mine.map((e) => [e.content.type, e.content.data._id]), [['create', note._id], ['edit', note._id], ['remove', note._id]]);
  assert.equal(mine[0].content.data.date.alarm, 1717300000000);
  assert.equal(theirs.length, 0);
  assert.deepEqual(delta(w, manager, since).note, [{ _id: note._id, die: true }]);
});

test('notes: bad members are refused; the small fixture\'s notes belong to their writers', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  for (const body of [{ title: 5 }, { alarm: 'soon' }, { color: [] }]) {
    assert.equal((await api(w, 'POST', 'v1/note', body, manager.access_token)).status, 400, JSON.stringify(body));
  }
  assert.equal((await api(w, 'POST', 'v1/note', {}, 'nope')).status, 401);
  assert.equal((await api(w, 'PUT', 'v1/note/5e000000000000000000a003', { title: 'x' }, manager.access_token)).status, 404);
  assert.equal((await api(w, 'PUT', 'v1/note/5e000000000000000000a081', { title: 'x' }, manager.access_token)).status, 404);
  const r = await api(w, 'PUT', 'v1/note/5e000000000000000000a001', { title: 'x' }, manager.access_token);
  assert.equal(r.status, 200);
  assert.equal(r.body.data.body, 'ساعت ۱۰ صبح');
});
