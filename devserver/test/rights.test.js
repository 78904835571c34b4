'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login } = require('../testkit/helpers');

const FILE_OF_AGENT_NONE = '5e0000000000000000001002';
const FILE_OF_MANAGER = '5e0000000000000000001001';
const PRIVATE_FILE_OF_AGENT_ALL = '5e0000000000000000001003';
const FILE_OF_OTHER_AGENCY = '5e0000000000000000001006';

const newFile = { trade_ref: 1, type: 50, dates: { register: 1 }, status: { is_private: false }, info: { desc: 'نو' }, label: 3 };
const editBody = { trade_ref: 1, type: 50, info: { desc: 'ویرایش شد' } };

// The same requests by a member without file rights and by the manager.
test('a member without rights is refused where the manager is served', async (t) => {
  const w = await startWorld(t);
  const none = await login(w, 'agentNone');
  const manager = await login(w, 'manager');
  const cases = [
    ['add a file', 'POST', 'v1/property', newFile, 403, 200],
    ['edit own file', 'PUT', `v1/property/edit/${FILE_OF_AGENT_NONE}`, editBody, 200, 200],
    ["edit another's file", 'PUT', `v1/property/edit/${FILE_OF_MANAGER}`, editBody, 403, 200],
    ["delete another's file", 'PUT', 'v1/property/delete', { property_ids: [FILE_OF_MANAGER], type: true }, 403, 200],
    ['remove a member', 'DELETE', 'v1/agency', { agent_id: IDS.agentAll }, 403, 200],
    ['find an account', 'GET', 'v1/agency/find/09120000004', undefined, 403, 200],
  ];
  for (const [name, method, path, body, agentStatus, managerStatus] of cases) {
    assert.equal((await api(w, method, path, body, none.access_token)).status, agentStatus, `member: ${name}`);
    assert.equal((await api(w, method, path, body, manager.access_token)).status, managerStatus, `manager: ${name}`);
  }
  const contacts = await api(w, 'GET', 'v1/initial/contact?page=1', undefined, none.access_token);
  assert.deepEqual(contacts.body.data, []);
  const managerContacts = await api(w, 'GET', 'v1/initial/contact?page=1', undefined, manager.access_token);
  assert.ok(managerContacts.body.data.length >= 3);
});

test('members see granted binders and shelves, public or own files; owner contacts need sensitiveInfo', async (t) => {
  const w = await startWorld(t);
  const ids = async (who, kind) => {
    const me = await login(w, who);
    const r = await api(w, 'GET', `v1/initial/${kind}?page=1`, undefined, me.access_token);
    assert.equal(r.status, 200);
    return r.body.data;
  };
  const files = async (who) => (await ids(who, 'property')).map((f) => f._id).sort();
  assert.deepEqual(await files('manager'), ['5e0000000000000000001001', '5e0000000000000000001002', PRIVATE_FILE_OF_AGENT_ALL, '5e0000000000000000001004', '5e0000000000000000001005']);
  assert.ok(!(await files('agentNone')).includes(PRIVATE_FILE_OF_AGENT_ALL));
  assert.ok((await files('agentAll')).includes(PRIVATE_FILE_OF_AGENT_ALL));
  assert.ok((await files('vice')).includes(PRIVATE_FILE_OF_AGENT_ALL));
  assert.ok(!(await files('manager')).includes(FILE_OF_OTHER_AGENCY));

  const binders = async (who) => (await ids(who, 'folvan')).map((b) => b.name).sort();
  assert.deepEqual(await binders('agentAll'), ['آپارتمان فروش']);
  assert.deepEqual(await binders('agentNone'), ['اجاره']);
  assert.equal((await binders('manager')).length, 3);
  assert.deepEqual((await ids('agentNone', 'shelf')).map((s) => s.name), ['فروش']);

  const byId = async (who) => Object.fromEntries((await ids(who, 'property')).map((f) => [f._id, f]));
  const noneView = await byId('agentNone');
  assert.equal(noneView[FILE_OF_MANAGER].customer_ref, undefined, 'stripped without sensitiveInfo');
  assert.equal(typeof noneView[FILE_OF_AGENT_NONE].customer_ref, 'string', 'own file keeps its owner contact');
  assert.equal(typeof (await byId('agentAll'))[FILE_OF_MANAGER].customer_ref, 'string');
});

test("what a member may not see of a file is not sent, kept by her edit and left out of her copy", async (t) => {
  const w = await startWorld(t);
  const manager = (await login(w, 'manager')).access_token;
  // The member may add, but not see others' contacts.
  assert.equal((await api(w, 'PUT', `v1/agency/edit/5e0000000000000000000105`, { access: 64 + 2 + 4, type: 0 }, manager)).status, 200);
  const none = (await login(w, 'agentNone')).access_token;
  const files = Object.fromEntries((await api(w, 'GET', 'v1/initial/property?page=1', undefined, none)).body.data.map((f) => [f._id, f]));
  const shown = (f) => [f.customer_ref !== undefined, f.map !== undefined, (f.info || {}).address !== undefined];
  const SECRETARY_FILE = '5e0000000000000000001004';
  for (const [id, seen] of [[FILE_OF_MANAGER, false], [FILE_OF_AGENT_NONE, true], [SECRETARY_FILE, true]]) {
    assert.deepEqual(shown(files[id]), [seen, seen, seen], id);
  }
  // Her edit of the manager's file leaves what she never saw as it was.
  assert.equal((await api(w, 'PUT', `v1/property/edit/${FILE_OF_MANAGER}`, editBody, none)).status, 200);
  const stored = (await api(w, 'GET', 'v1/initial/property?page=1', undefined, manager)).body.data.find((f) => f._id === FILE_OF_MANAGER);
  assert.deepEqual([stored.customer_ref, stored.map, stored.info.address, stored.info.desc],
    ['5e0000000000000000002001', { lat: 35.71, lng: 51.41 }, 'تهران، خیابان نمونه 1', 'ویرایش شد']);
  // Her copy of it is hers, and carries nothing she may not see; a copy of a secretary's file
  // carries what she sees.
  for (const [id, seen] of [[FILE_OF_MANAGER, false], [SECRETARY_FILE, true]]) {
    const copy = await api(w, 'POST', `v1/property/copy/${id}`, {}, none);
    assert.equal(copy.status, 200);
    const held = (await api(w, 'GET', 'v1/initial/property?page=1', undefined, manager)).body.data.find((f) => f._id === copy.body.data._id);
    assert.deepEqual(shown(held), [seen, seen, seen], `copy of ${id}`);
  }
});

test('binder and shelf changes are manager level or need a grant', async (t) => {
  const w = await startWorld(t);
  const none = await login(w, 'agentNone');
  const manager = await login(w, 'manager');
  const B1 = '5e0000000000000000003001';
  const B3 = '5e0000000000000000003003';
  assert.equal((await api(w, 'PUT', `v1/folvan/${B1}`, { name: 'x', color: 1 }, none.access_token)).status, 404);
  assert.equal((await api(w, 'PUT', `v1/folvan/${B3}`, { name: 'x', color: 1 }, none.access_token)).status, 200);
  assert.equal((await api(w, 'PUT', `v1/folvan/${B3}/access`, { agent_add: [], agent_remove: [] }, none.access_token)).status, 403);
  const granted = await api(w, 'PUT', `v1/folvan/${B1}/access`, { agent_add: [IDS.agentNone], agent_remove: [] }, manager.access_token);
  assert.equal(granted.status, 200);
  assert.equal((await api(w, 'PUT', `v1/folvan/${B1}`, { name: 'y', color: 2 }, none.access_token)).status, 200);
  const bad = await api(w, 'PUT', `v1/folvan/${B1}/access`, { agent_add: ['5e00000000000000000000ff'], agent_remove: [] }, manager.access_token);
  assert.equal(bad.status, 400);
});

test('an edit keeps what its body leaves out and clears what it sends as null', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const r = await api(w, 'PUT', `v1/property/edit/${FILE_OF_MANAGER}`,
    { trade_ref: 1, type: 50, info: { room: 3, desc: null }, price: { price_2: 5 } }, manager.access_token);
  assert.equal(r.status, 200);
  const f = r.body.data;
  assert.deepEqual(f.info, { address: 'تهران، خیابان نمونه 1', room: 3 });
  assert.deepEqual(f.meter, { area: 101, home: 91 });
  assert.deepEqual(f.price, { price_1: 1000000000, price_2: 5 });
  assert.equal(f.customer_ref.name_family, 'مالک اول');
  assert.deepEqual(f.map, { lat: 35.71, lng: 51.41 });
});

// What an editor reads before its save, and the values a save clears by sending null.
test('one file is answered as its asker sees it, and an edit clears the code, city, map and visit hours sent as null', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const none = await login(w, 'agentNone');
  const read = await api(w, 'GET', `v1/property/${FILE_OF_MANAGER}`, undefined, manager.access_token);
  assert.equal(read.status, 200);
  assert.equal(read.body.data._id, FILE_OF_MANAGER);
  assert.equal(read.body.data.customer_ref.name_family, 'مالک اول');
  // A file the asker may not see, and one of another agency, are not there for him.
  assert.equal((await api(w, 'GET', `v1/property/${PRIVATE_FILE_OF_AGENT_ALL}`, undefined, none.access_token)).status, 404);
  assert.equal((await api(w, 'GET', `v1/property/${FILE_OF_OTHER_AGENCY}`, undefined, manager.access_token)).status, 404);
  const own = await api(w, 'GET', `v1/property/${FILE_OF_AGENT_NONE}`, undefined, none.access_token);
  assert.equal(own.status, 200);

  const set = await api(w, 'PUT', `v1/property/edit/${FILE_OF_MANAGER}`,
    { trade_ref: 1, type: 50, code: { manual: 'A-7' }, city_ref: 'c1', visit_hour: { days: 3 },
      media_links: ['https://x/a.png', 'https://x/b.png'], cover: 'https://x/b.png' }, manager.access_token);
  assert.equal(set.status, 200);
  assert.equal(set.body.data.code.manual, 'A-7');
  assert.equal(set.body.data.cover, 'https://x/b.png');
  // Left out: kept.
  const kept = await api(w, 'PUT', `v1/property/edit/${FILE_OF_MANAGER}`, { trade_ref: 1, type: 50 }, manager.access_token);
  assert.equal(kept.body.data.code.manual, 'A-7');
  assert.equal(kept.body.data.city_ref, 'c1');
  assert.equal(kept.body.data.cover, 'https://x/b.png');
  // Sent as null: cleared; a cover whose picture went gives way to the first one left.
  const cleared = await api(w, 'PUT', `v1/property/edit/${FILE_OF_MANAGER}`,
    { trade_ref: 1, type: 50, code: { manual: null }, city_ref: null, map: null, visit_hour: null, media_links: ['https://x/a.png'] },
    manager.access_token);
  assert.equal(cleared.status, 200);
  const f = cleared.body.data;
  assert.equal(f.code.manual, null);
  assert.equal(f.code.auto, 1001);
  for (const gone of ['city_ref', 'map', 'visit_hour']) assert.equal(f[gone], undefined, gone);
  assert.equal(f.cover, 'https://x/a.png');
  assert.equal((await api(w, 'PUT', `v1/property/edit/${FILE_OF_MANAGER}`, { trade_ref: 1, type: 50, code: { manual: 5 } }, manager.access_token)).status, 400);
});
