'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login } = require('../testkit/helpers');

test('first-download pages hold 500 records; 1,234 files give a last page of 234', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const seeded = (await api(w, 'GET', 'v1/initial/property?page=1', undefined, manager.access_token)).body.data.length;
  await api(w, 'POST', '__test/files', { count: 1234 - seeded });
  const sizes = [];
  for (let page = 1; page <= 4; page += 1) {
    const r = await api(w, 'GET', `v1/initial/property?page=${page}`, undefined, manager.access_token);
    assert.equal(r.status, 200);
    sizes.push(r.body.data.length);
  }
  assert.deepEqual(sizes, [500, 500, 234, 0]);
  const count = await api(w, 'GET', 'v1/initial/count', undefined, manager.access_token);
  assert.ok(count.body.data.count >= 1234);
  for (const bad of ['page=0', 'page=x', 'page=-2']) {
    assert.equal((await api(w, 'GET', `v1/initial/property?${bad}`, undefined, manager.access_token)).status, 400, bad);
  }
  assert.equal((await api(w, 'GET', 'v1/initial/nothing?page=1', undefined, manager.access_token)).status, 404);
  assert.equal((await api(w, 'GET', 'v1/initial/property?page=1', undefined, '')).status, 401);
});

test('first-download records name their references by id; agents come as agent links', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const files = (await api(w, 'GET', 'v1/initial/property?page=1', undefined, manager.access_token)).body.data;
  const f = files.find((x) => x._id === '5e0000000000000000001002');
  assert.equal(f.customer_ref, '5e0000000000000000002002');
  assert.equal(f.agent_ref, IDS.agentNone);
  const agents = (await api(w, 'GET', 'v1/initial/agent?page=1', undefined, manager.access_token)).body.data;
  assert.equal(agents.length, 6);
  const a = agents.find((x) => x.agent_ref._id === IDS.agentAll);
  assert.deepEqual([a.access, a.type, a.status.type, a.agent_ref.mobile], [2174, 0, 1, '09120000004']);
  const seen = (await api(w, 'GET', 'v1/initial/property_seen?page=1', undefined, manager.access_token)).body.data;
  assert.deepEqual(seen.map((s) => s.user_ref).sort(), [IDS.agentAll, IDS.agentNone].sort());
  assert.ok(seen.every((s) => s.code === 1001));
});

test('sync after T carries what changed since, removals with "die", seen reports as "unseen"', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const agent = await login(w, 'agentAll');
  const T = (await api(w, 'GET', 'v1/initial/sync?timestamp=0', undefined, manager.access_token)).body.timestamp;

  const created = await api(w, 'POST', 'v1/property', { trade_ref: 1, type: 50, info: { desc: 'نو' } }, manager.access_token);
  assert.equal(created.status, 200);
  const note = w.store.save('note', IDS.manager, { title: 'یادداشت', user_ref: IDS.manager });
  w.store.remove('note', note._id);
  await api(w, 'PUT', 'v1/property/die', { property_ids: ['5e0000000000000000001005'], type: true }, manager.access_token);
  await api(w, 'POST', 'v1/property/seen/', { property_code: 1001 }, agent.access_token);

  const r = await api(w, 'GET', `v1/initial/sync?timestamp=${T}`, undefined, manager.access_token);
  assert.equal(r.status, 200);
  const d = r.body.data;
  for (const key of ['agent', 'contact', 'district', 'hashtag', 'folvan', 'unseen', 'shelf', 'note', 'task', 'properties', 'activity']) {
    assert.ok(Array.isArray(d[key]), key);
  }
  assert.deepEqual(d.note, [{ _id: note._id, die: true }]);
  assert.deepEqual(d.properties.map((p) => [p._id, !!p.die]).sort(), [[created.body.data._id, false], ['5e0000000000000000001005', true]].sort());
  assert.deepEqual(d.unseen, [{ code: 1001, user_ref: IDS.agentAll }]);
  assert.ok(r.body.timestamp > T);

  const later = await api(w, 'GET', `v1/initial/sync?timestamp=${r.body.timestamp}`, undefined, manager.access_token);
  assert.equal(later.body.data.properties.length, 0);
  assert.equal((await api(w, 'GET', 'v1/initial/sync?timestamp=abc', undefined, manager.access_token)).status, 400);
});

test('a binder withdrawn from a member leaves the member\'s store through sync', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const agent = await login(w, 'agentAll');
  const T = (await api(w, 'GET', 'v1/initial/sync?timestamp=0', undefined, agent.access_token)).body.timestamp;
  await api(w, 'PUT', 'v1/folvan/5e0000000000000000003001/access', { agent_add: [], agent_remove: [IDS.agentAll] }, manager.access_token);
  const d = (await api(w, 'GET', `v1/initial/sync?timestamp=${T}`, undefined, agent.access_token)).body.data;
  assert.deepEqual(d.folvan, [{ _id: '5e0000000000000000003001', die: true }]);
});

test('a page fault fails that page of that kind only, as often as asked', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const get = (path) => api(w, 'GET', `v1/initial/${path}`, undefined, manager.access_token);
  const set = await api(w, 'POST', '__test/initial/page-faults', { kind: 'contact', page: 2, status: 503, message: 'خطای صفحه', times: 1 });
  assert.equal(set.status, 200);
  assert.equal((await get('contact?page=1')).status, 200);
  assert.equal((await get('district?page=2')).status, 200);
  const failed = await get('contact?page=2');
  assert.deepEqual([failed.status, failed.body.message], [503, 'خطای صفحه']);
  assert.equal((await get('contact?page=2')).status, 200, 'times bounds the hits');

  await api(w, 'POST', '__test/initial/page-faults', [{ kind: 'property_seen', page: 1 }]);
  assert.equal((await get('property_seen?page=1')).status, 500);
  await api(w, 'DELETE', '__test/initial/page-faults');
  assert.equal((await get('property_seen?page=1')).status, 200);

  for (const bad of [{ page: 2 }, { kind: 'contact' }, { kind: 'contact', page: 0 }, { kind: 'contact', page: 1, status: 200 }, [null]]) {
    assert.equal((await api(w, 'POST', '__test/initial/page-faults', bad)).status, 400, JSON.stringify(bad));
  }
});

test('files added without their change log are served by the pages but left out of sync; codes follow on', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const T = (await api(w, 'GET', 'v1/initial/sync?timestamp=0', undefined, manager.access_token)).body.timestamp;
  const quiet = (await api(w, 'POST', '__test/files', { count: 600, log: false })).body;
  const logged = (await api(w, 'POST', '__test/files', { count: 2 })).body;
  assert.equal((await api(w, 'POST', '__test/files', { count: 1, log: 'no' })).status, 400);
  const d = (await api(w, 'GET', `v1/initial/sync?timestamp=${T}`, undefined, manager.access_token)).body.data;
  assert.deepEqual(d.properties.map((p) => p._id).sort(), [...logged].sort());

  const pages = [];
  for (let page = 1; page <= 2; page += 1) {
    pages.push(...(await api(w, 'GET', `v1/initial/property?page=${page}`, undefined, manager.access_token)).body.data);
  }
  const ids = new Set(pages.map((f) => f._id));
  assert.ok([...quiet, ...logged].every((id) => ids.has(id)));
  // The agency's seeded files hold codes 1001 to 1005 (1006 is another agency's): the added
  // ones go on from there, once each.
  const codes = pages.map((f) => f.code.auto).sort((a, b) => a - b);
  assert.equal(new Set(codes).size, codes.length);
  assert.equal(codes[codes.length - 1], 1005 + 602);
});

test('pages served from a kept list follow every change of the records', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const agent = await login(w, 'agentNone');
  const page = async (who) => (await api(w, 'GET', 'v1/initial/property?page=1', undefined, who.access_token)).body.data;
  const before = await page(manager);
  const agentBefore = await page(agent);
  // Another member's private file is not on the agent's list.
  assert.ok(before.some((f) => f._id === '5e0000000000000000001003'));
  assert.ok(!agentBefore.some((f) => f._id === '5e0000000000000000001003'));

  const created = await api(w, 'POST', 'v1/property', { trade_ref: 1, type: 50, info: { desc: 'نو' } }, manager.access_token);
  await api(w, 'PUT', 'v1/property/label', { property_id: '5e0000000000000000001001', type: 1 }, manager.access_token);
  await api(w, 'PUT', 'v1/property/die', { property_ids: ['5e0000000000000000001002'], type: true }, manager.access_token);
  const after = await page(manager);
  const ids = after.map((f) => f._id);
  assert.ok(ids.includes(created.body.data._id));
  assert.ok(!ids.includes('5e0000000000000000001002'));
  assert.equal(after.find((f) => f._id === '5e0000000000000000001001').label, 1);
  const count = (await api(w, 'GET', 'v1/initial/count', undefined, manager.access_token)).body.data.count;
  assert.ok(count > 0);
});

test('a member\'s rights or type changed: her next delta brings what she now sees otherwise', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const agent = await login(w, 'agentAll');
  const edit = (access, type) => api(w, 'PUT', `v1/agency/edit/${IDS.agentAll}`, { access, type }, manager.access_token);
  const ids = (list) => list.map((r) => r._id).sort();
  let since = (await api(w, 'GET', 'v1/initial/sync?timestamp=0', undefined, agent.access_token)).body.timestamp;
  const delta = async () => {
    const r = (await api(w, 'GET', `v1/initial/sync?timestamp=${since}`, undefined, agent.access_token)).body;
    since = r.timestamp;
    return r.data;
  };
  const owned = ['5e0000000000000000001001', '5e0000000000000000001002', '5e0000000000000000001003', '5e0000000000000000001004', '5e0000000000000000001005'];

  // The phone book closed: its contacts leave, and the files naming one come again to be unlinked.
  assert.equal((await edit(2174 & ~32, 0)).status, 200);
  let d = await delta();
  assert.ok(d.contact.length > 0 && d.contact.every((c) => c.die === true), JSON.stringify(d.contact));
  assert.deepEqual(ids(d.properties), owned);
  assert.ok(d.properties.every((f) => f.customer_ref), 'the owners are still hers to see');
  // Opened again: the contacts come back, and the files to be linked to them.
  assert.equal((await edit(2174, 0)).status, 200);
  d = await delta();
  assert.ok(d.contact.length > 0 && d.contact.every((c) => !c.die && c.name_family), JSON.stringify(d.contact));
  assert.deepEqual(ids(d.properties), owned);

  // Sensitive information withdrawn: others' files come without their owners, then with them.
  assert.equal((await edit(2174 & ~16, 0)).status, 200);
  d = await delta();
  assert.deepEqual(d.contact, []);
  assert.ok(d.properties.length > 0 && d.properties.every((f) => !f.customer_ref && !f.die), JSON.stringify(d.properties));
  assert.equal((await edit(2174, 0)).status, 200);
  d = await delta();
  assert.ok(d.properties.length > 0 && d.properties.every((f) => f.customer_ref));

  // Made vice-manager: the others' tasks and every binder and shelf; agent again: they go.
  assert.equal((await edit(2174, 2)).status, 200);
  d = await delta();
  assert.ok(ids(d.task).includes('5e000000000000000000a102'), JSON.stringify(d.task));
  assert.ok(ids(d.folvan).includes('5e0000000000000000003002'));
  assert.ok(ids(d.shelf).includes('5e0000000000000000004002'));
  assert.equal((await edit(2174, 0)).status, 200);
  d = await delta();
  assert.deepEqual(d.task, [{ _id: '5e000000000000000000a102', die: true }]);
  assert.ok(d.folvan.some((f) => f._id === '5e0000000000000000003002' && f.die));
});
