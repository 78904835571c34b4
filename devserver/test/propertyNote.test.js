'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login, joined } = require('../testkit/helpers');
const { collect, settle, delta } = require('../testkit/records');

const FILE = '5e0000000000000000001001'; // the manager's, public
const PRIVATE = '5e0000000000000000001003'; // agent-all-rights' private file

test('file notes: create with a reply, edit keeps the reply, remove goes out as a list', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const all = await login(w, 'agentAll');
  const none = await login(w, 'agentNone');
  const seen = collect(await joined(t, w, none.access_token), 'activity_notify');
  const since = w.clock.now();

  const body = { property_type: 50, property_id: FILE, type: 1, message: 'سلام', media_links: [], replied_to: '5e000000000000000000a201' };
  const made = await api(w, 'POST', 'v1/propertyNote', body, all.access_token);
  assert.equal(made.status, 200);
  const note = made.body.data;
  assert.deepEqual([note.file_ref, note.owner_ref, note.user_ref, note.replied_to, note.type], [FILE, IDS.manager, IDS.agentAll, '5e000000000000000000a201', 1]);
  assert.ok(Number.isInteger(note.created_at));

  const edit = { ...body, message: 'ویرایش', media_links: ['https://x/y.jpg'], replied_to: null };
  assert.equal((await api(w, 'PUT', `v1/propertyNote/${note._id}`, edit, manager.access_token)).status, 403);
  const edited = await api(w, 'PUT', `v1/propertyNote/${note._id}`, edit, all.access_token);
  assert.deepEqual([edited.body.data.message, edited.body.data.media_links, edited.body.data.replied_to],
    ['ویرایش', ['https://x/y.jpg'], '5e000000000000000000a201']);

  assert.equal((await api(w, 'DELETE', `v1/propertyNote/${note._id}`, {}, none.access_token)).status, 403);
  assert.equal((await api(w, 'DELETE', `v1/propertyNote/${note._id}`, {}, manager.access_token)).status, 200);
  await settle();
  assert.deepEqual(seen.map((e) => e.content.type), ['create', 'edit', 'delete']);
  assert.deepEqual(seen[2].content.data, [{ _id: note._id, file_ref: FILE }]);
  assert.deepEqual(delta(w, manager, since).activity, [{ _id: note._id, die: true }]);
});

test('file notes: the file must be one the writer sees; bad members are refused', async (t) => {
  const w = await startWorld(t);
  const none = await login(w, 'agentNone');
  const all = await login(w, 'agentAll');
  const base = { property_type: 51, type: 1, message: 'x', media_links: [], replied_to: null };
  const cases = [
    [none, { ...base, property_id: PRIVATE }, 404],
    [none, { ...base, property_id: '5e0000000000000000001006' }, 404],
    [none, { ...base, property_id: FILE, type: 'text' }, 400],
    [none, { ...base, property_id: FILE, replied_to: '5e000000000000000000a203' }, 400],
    [none, { ...base, property_id: FILE, media_links: [1] }, 400],
    [all, { ...base, property_id: PRIVATE }, 200],
  ];
  for (const [who, body, status] of cases) {
    assert.equal((await api(w, 'POST', 'v1/propertyNote', body, who.access_token)).status, status, JSON.stringify(body));
  }
  // The seeded notes sit on the agency's first two files.
  const seeded = w.store.list('activity', IDS.manager).filter((n) => n._id.startsWith('5e000000000000000000a2'));
  assert.deepEqual(seeded.map((n) => n.file_ref), [FILE, FILE, '5e0000000000000000001002']);
});

test('the demo\'s first file carries notes of every kind, its links served by the world', async (t) => {
  const w = await startWorld(t, { fixture: 'demo', demoFiles: 20 });
  const owner = w.fixture.logins[0].user_id;
  const manager = await login(w, { user_id: owner });
  const [file, other] = w.store.list('property', owner);
  const r = await api(w, 'GET', 'v1/initial/property_activity?page=1', undefined, manager.access_token);
  assert.equal(r.status, 200);
  const notes = r.body.data.filter((n) => n.file_ref === file._id && n._id.startsWith('5d72'))
    .filter((n) => parseInt(n._id.slice(-4), 16) > 9000);
  assert.deepEqual(notes.map((n) => n.type), [1, 1, 2, 3, 4]);
  assert.equal(notes[0].message, `این فایل هم مشابهشه: #${other.code.auto}#`);
  assert.equal(notes[1].replied_to, notes[0]._id);
  for (const n of notes.slice(2)) {
    assert.equal(n.media_links.length, 1);
    assert.ok(n.media_links[0].startsWith(`${w.base}files/`), n.media_links[0]);
    const served = await api(w, 'GET', n.media_links[0].slice(w.base.length));
    assert.equal(served.status, 200, n.media_links[0]);
  }
});
