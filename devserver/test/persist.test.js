'use strict';
// A world saved to a file and started again from it: records, change log, sessions, module state,
// uploaded files, ids and clock carry over; a file that is no saved world is refused untouched.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { api, login } = require('../testkit/helpers');
const { World } = require('../src/core/world');
const persist = require('../src/core/persist');

function tempFile(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-saved-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return path.join(dir, 'world', 'demo.json');
}

async function startSaved(t, saveFile, options = {}) {
  const w = new World({ fixture: 'demo', saveFile, ...options });
  await w.start();
  t.after(() => w.stop());
  return w;
}

async function until(condition, ms = 10000) {
  const end = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > end) return false;
    await new Promise((r) => setTimeout(r, 20));
  }
  return true;
}

test('tagged values survive the round trip through JSON', () => {
  const cases = [
    ['map of sets', new Map([['a', new Set(['x', 'y'])], ['b', new Set()]])],
    ['buffer', Buffer.from([0, 1, 254, 255])],
    ['bigint', 123456789012345678901234567890n],
    ['nested plain', { list: [1, 'two', null, { deep: new Map([[1, { ok: true }]]) }] }],
    ['object with a $ key and more', { $map: 'not a tag', other: 1 }],
  ];
  for (const [name, value] of cases) {
    const back = persist.decode(JSON.parse(JSON.stringify(persist.encode(value))));
    assert.deepEqual(back, value, name);
  }
});

test('a demo world started again from its file is the world it was', async (t) => {
  const file = tempFile(t);
  const first = await startSaved(t, file);
  // The demo's secrets are fixed, so that they can be printed and a saved world keeps them.
  assert.deepEqual([first.smsCode, first.archivePassword], ['246810', 'DM246810fv']);

  // A sign-in through the SMS code, a note, a friend (module state), an upload's file.
  assert.equal((await api(first, 'POST', 'v1/auth/request-code', { mobile: '09121000000' })).status, 200);
  assert.equal((await api(first, 'POST', 'v1/auth/verify-code', { mobile: '09121000000', code: '246810' })).status, 200);
  const me = await login(first, { mobile: '09121000000' });
  const beforeNote = first.clock.now();
  const note = (await api(first, 'POST', 'v1/note', { title: 'بماند' }, me.access_token)).body.data;
  const friend = (await api(first, 'GET', 'v1/friend/search?mobile=09121000003', undefined, me.access_token)).body.data;
  assert.equal((await api(first, 'POST', 'v1/friend', { friend_id: friend._id }, me.access_token)).status, 200);
  first.files.put('uploads/kept.bin', Buffer.from('bytes kept'));
  const noteTime = first.clock.last;

  // Saved on its own shortly after the changes, readable only by its owner.
  assert.ok(await until(() => fs.existsSync(file) && JSON.parse(fs.readFileSync(file, 'utf8')).store.tables.note
    .some((n) => n._id === note._id)), 'saved after the changes');
  assert.equal(fs.statSync(file).mode & 0o777, 0o600);
  await first.stop();
  const savedIds = BigInt(JSON.parse(fs.readFileSync(file, 'utf8')).ids);

  const second = await startSaved(t, file);
  assert.deepEqual([second.smsCode, second.archivePassword], ['246810', 'DM246810fv']);
  // The old pair still works: the access token as it is, the refresh token once.
  const notes = await api(second, 'GET', `v1/initial/note?page=1`, undefined, me.access_token);
  assert.equal(notes.status, 200);
  assert.ok(notes.body.data.some((n) => n._id === note._id && n.title === 'بماند'));
  const friends = (await api(second, 'GET', 'v1/friend', undefined, me.access_token)).body.data;
  // The demo's seeded friends, then the one added.
  assert.deepEqual(friends.map((f) => f._id).slice(-1), [friend._id]);
  assert.equal(friends.length, 5);
  const renewed = await api(second, 'POST', 'v1/auth/refresh', { access_token: me.access_token, refresh_token: me.refresh_token });
  assert.equal(renewed.status, 200);
  // The change log carries on: a synchronisation from before the note still sees it.
  const delta = await api(second, 'GET', `v1/initial/sync?timestamp=${beforeNote}`, undefined, renewed.body.data.access_token);
  assert.ok(delta.body.data.note.some((n) => n._id === note._id));
  // Files stored by uploads are served again; the archives are built again with the password.
  assert.equal(await (await fetch(second.base + 'files/uploads/kept.bin')).text(), 'bytes kept');
  assert.equal((await fetch(second.base + 'files/archives/assets.zip')).status, 200);
  // New ids and times follow the saved ones.
  assert.ok(second.clock.now() > noteTime);
  const another = (await api(second, 'POST', 'v1/note', { title: 'دومی' }, renewed.body.data.access_token)).body.data;
  assert.notEqual(another._id, note._id);
  assert.ok(second.ids.counter > savedIds);
});

test('a world without a save file writes nothing and a fresh file starts from the seed', async (t) => {
  const file = tempFile(t);
  const plain = new World({ fixture: 'demo' });
  assert.equal(plain.saver, null);
  assert.equal(fs.existsSync(file), false);

  const fresh = await startSaved(t, file);
  assert.deepEqual(fresh.store.list('note', fresh.fixture.logins[0].user_id).length,
    plain.store.list('note', plain.fixture.logins[0].user_id).length);
  await fresh.stop();
  assert.ok(fs.existsSync(file), 'written when the world stops');
});

test('a file that is no saved world of this fixture is refused and left as it was', async (t) => {
  const file = tempFile(t);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const cases = [
    ['not JSON', '{"format": 1, "store": '],
    ['another format', JSON.stringify({ format: 99, store: {} })],
    ['a list', '[]'],
  ];
  for (const [name, text] of cases) {
    fs.writeFileSync(file, text);
    assert.throws(() => new World({ fixture: 'demo', saveFile: file }), (e) => e.message.includes(file), name);
    assert.equal(fs.readFileSync(file, 'utf8'), text, name);
  }

  // A small world's file does not open as the demo.
  const small = new World({ fixture: 'small' });
  persist.write(small, file);
  assert.throws(() => new World({ fixture: 'demo', saveFile: file }), /fixture "small"/);
});
