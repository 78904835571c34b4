'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login, joined, once, gunzipJson } = require('../testkit/helpers');

// Collects the decoded events of one name on a socket.
function collect(socket, event) {
  const got = [];
  socket.on(event, (bytes) => got.push(gunzipJson(bytes)));
  return got;
}

const settle = () => new Promise((r) => setTimeout(r, 100));

test('file writes reach the members who may see the file, each with its own view', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const vice = await joined(t, w, (await login(w, 'vice')).access_token);
  const all = await joined(t, w, (await login(w, 'agentAll')).access_token);
  const none = await joined(t, w, (await login(w, 'agentNone')).access_token);
  const other = await joined(t, w, (await login(w, 'otherManager')).access_token);
  const [gotVice, gotAll, gotNone, gotOther] = [vice, all, none, other].map((s) => collect(s, 'property_notify'));

  const customer = { name_family: 'مالک', mobile_1: '09359990000' };
  const pub = await api(w, 'POST', 'v1/property', { trade_ref: 1, type: 50, customer_ref: customer }, manager.access_token);
  const priv = await api(w, 'POST', 'v1/property', { trade_ref: 1, type: 50, status: { is_private: true } }, manager.access_token);
  assert.equal(pub.status, 200);
  assert.equal(priv.status, 200);
  await settle();

  assert.deepEqual(gotVice.map((e) => e.content.data.file._id), [pub.body.data._id, priv.body.data._id]);
  assert.deepEqual(gotAll.map((e) => e.content.data.file._id), [pub.body.data._id]);
  assert.deepEqual(gotNone.map((e) => e.content.data.file._id), [pub.body.data._id]);
  assert.equal(gotOther.length, 0);
  const [e] = gotAll;
  assert.equal(e.content.type, 'create');
  assert.equal(e.content.data.register_id, IDS.manager);
  assert.equal(e.content.data.file.customer_ref.name_family, 'مالک');
  assert.equal(gotNone[0].content.data.file.customer_ref, undefined);
  assert.ok(Number.isInteger(e.timestamp));
});

test('bulk actions, seen reports and binder changes carry their event shapes', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const agent = await login(w, 'agentAll');
  const ms = await joined(t, w, manager.access_token);
  const as = await joined(t, w, agent.access_token);
  const managerFiles = collect(ms, 'property_notify');
  const agentFiles = collect(as, 'property_notify');
  const binders = collect(as, 'folvan_notify');
  const shelves = collect(as, 'shelf_notify');

  await api(w, 'PUT', 'v1/property/delete', { property_ids: ['5e0000000000000000001001'], type: true }, manager.access_token);
  await api(w, 'POST', 'v1/property/seen/', { property_code: 1001 }, agent.access_token);
  const created = await api(w, 'POST', 'v1/folvan', {
    shelf_id: '5e0000000000000000004001', name: 'تازه', trade_id: 1, property_id: 50, access: [IDS.agentAll], color: 5, filter: [],
  }, manager.access_token);
  assert.equal(created.status, 200);
  const onShelf = await api(w, 'PUT', 'v1/folvan/shelf/5e0000000000000000004001/folvan', {
    folvan_remove: ['5e0000000000000000003002'], folvan_add: [{ folvan: { trade_ref: 2, property_ref: 51, color: 3 } }],
  }, manager.access_token);
  assert.equal(onShelf.status, 200);
  await settle();

  assert.deepEqual(agentFiles[0].content, { type: 'action', data: { key: 'status.delete', action: [{ file_id: '5e0000000000000000001001', value: true }] } });
  assert.deepEqual(agentFiles[1].content, { type: 'seen', data: { code: [1001] } });
  assert.equal(managerFiles.filter((e) => e.content.type === 'seen').length, 0, 'seen goes to the reader only');
  assert.equal(binders[0].content.type, 'create');
  assert.equal(binders[0].content.data.result._id, created.body.data.result._id);
  assert.equal(binders[0].content.data.shelf_id, '5e0000000000000000004001');
  const sf = shelves.find((e) => e.content.type === 'shelf_folvan');
  assert.equal(sf.content.data.shelf_id, '5e0000000000000000004001');
  assert.deepEqual(sf.content.data.folvan_remove, ['5e0000000000000000003002']);
  assert.ok(Array.isArray(sf.content.data.folvans));
});

test('agency changes: add, edit, status, remove; the suspended and removed members\' tokens stop working', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const removed = await login(w, 'agentAll');
  const suspended = await login(w, 'agentNone');
  const ms = await joined(t, w, manager.access_token);
  const accountEvents = collect(ms, 'account_notify');
  const m = manager.access_token;

  const found = await api(w, 'GET', 'v1/agency/find/09120000008', undefined, m);
  assert.equal(found.body.data._id, IDS.otherManager);
  assert.equal((await api(w, 'GET', 'v1/agency/find/09999999999', undefined, m)).status, 404);
  const added = await api(w, 'POST', 'v1/agency', { access: 66, type: 0, agent_id: IDS.otherManager, folvan: ['5e0000000000000000003001'], shelf: [] }, m);
  assert.equal(added.status, 200);
  assert.equal(added.body.data.agent_ref._id, IDS.otherManager);
  assert.equal((await api(w, 'POST', 'v1/agency', { access: 66, type: 0, agent_id: IDS.otherManager }, m)).status, 409);
  assert.equal((await api(w, 'PUT', `v1/agency/edit/${IDS.otherManager}`, { access: 2, type: 1 }, m)).body.data.type, 1);
  assert.equal((await api(w, 'PUT', `v1/agency/change_status/${IDS.agentNone}`, { type: 2, text: '' }, m)).status, 200);
  assert.equal((await api(w, 'GET', 'v1/account/device', undefined, suspended.access_token)).status, 401);
  assert.equal((await api(w, 'POST', 'v1/auth/refresh', { access_token: suspended.access_token, refresh_token: suspended.refresh_token })).status, 401);
  assert.equal((await api(w, 'DELETE', 'v1/agency', { agent_id: IDS.agentAll }, m)).status, 200);
  assert.equal((await api(w, 'DELETE', 'v1/agency', { agent_id: IDS.agentAll }, m)).status, 404);
  await settle();

  assert.deepEqual(accountEvents.map((e) => e.content.type), ['agent_create', 'agent_edit', 'agent_status', 'agent_remove']);
  assert.deepEqual(accountEvents[2].content.data, { agent_ref: { agent_ref: IDS.agentNone, status: { type: 2, text: '' } } });
  assert.equal(accountEvents[3].content.data.remove.agent_ref, IDS.agentAll);
  assert.equal((await api(w, 'GET', 'v1/account/device', undefined, removed.access_token)).status, 401);
  const agents = (await api(w, 'GET', 'v1/initial/agent?page=1', undefined, m)).body.data;
  assert.ok(!agents.some((a) => a.agent_ref._id === IDS.agentAll));
  const T0 = 0;
  const d = (await api(w, 'GET', `v1/initial/sync?timestamp=${T0}`, undefined, m)).body.data;
  assert.equal(d.agent.find((a) => a.agent_ref._id === IDS.agentAll).status.type, 5);
});

test('account/mine answers only numbers signed in from the asking device; devices hide their tokens', async (t) => {
  const w = await startWorld(t);
  const here = { platform: 64, deviceId: 'here' };
  const a = await login(w, 'manager', here);
  await login(w, { user_id: IDS.manager, agent_id: IDS.agentAll }, here);
  await login(w, 'otherManager', { platform: 64, deviceId: 'elsewhere' });
  const r = await api(w, 'POST', 'v1/account/mine', { mobile: ['09120000001', '09120000004', '09120000008'] }, a.access_token);
  assert.equal(r.status, 200);
  assert.deepEqual(r.body.data.account.map((x) => x.mobile).sort(), ['09120000001', '09120000004']);
  assert.deepEqual(r.body.data.agent.map((x) => x.agent_ref.mobile), ['09120000004']);
  const devices = (await api(w, 'GET', 'v1/account/device', undefined, a.access_token)).body.data;
  assert.equal(devices.length, 1);
  assert.equal(devices[0].token, undefined);
  assert.equal(devices[0].platform, 64);
  assert.equal((await api(w, 'POST', 'v1/account/mine', { mobile: '0912' }, a.access_token)).status, 400);
});

// Resolves once `got` holds `n` events (or fails after a while).
async function holding(got, n) {
  for (let i = 0; i < 300 && got.length < n; i += 1) await new Promise((r) => setTimeout(r, 10));
  assert.equal(got.length, n);
}

test('a binder\'s or shelf\'s access changed from its menu reaches the member who gains it and the one who loses it', async (t) => {
  const w = await startWorld(t);
  const m = (await login(w, 'manager')).access_token;
  const agent = await login(w, 'agentAll');
  const as = await joined(t, w, agent.access_token);
  const binders = collect(as, 'folvan_notify');
  const shelves = collect(as, 'shelf_notify');
  const rent = '5e0000000000000000003003';
  const saleShelf = '5e0000000000000000004001';
  const rentShelf = '5e0000000000000000004002';
  const before = Date.now();
  const sinceStart = (await api(w, 'GET', `v1/initial/sync?timestamp=${before - 1}`, undefined, agent.access_token)).body.timestamp;

  // The rent binder stands on the rent shelf only, which the agent does not see: granted, it
  // comes with no shelf of his.
  assert.equal((await api(w, 'PUT', `v1/folvan/${rent}/access`, { agent_add: [IDS.agentAll] }, m)).status, 200);
  await holding(binders, 1);
  assert.equal(binders[0].content.type, 'access');
  assert.equal(binders[0].content.data._id, rent);
  assert.equal(binders[0].content.data.shelf_id, null);
  // Put on the sale shelf too, a grant names that shelf.
  await api(w, 'PUT', `v1/folvan/shelf/${saleShelf}/folvan`, { folvan_add: [{ folvan_id: rent }] }, m);
  await api(w, 'PUT', `v1/folvan/${rent}/access`, { agent_add: [IDS.agentAll] }, m);
  await holding(binders, 2);
  assert.equal(binders[1].content.data.shelf_id, saleShelf);

  // The delta after the grant brings the binder and the shelves it stands on.
  const delta = (await api(w, 'GET', `v1/initial/sync?timestamp=${sinceStart}`, undefined, agent.access_token)).body.data;
  assert.ok(delta.folvan.some((b) => b._id === rent && b.access.includes(IDS.agentAll)));
  assert.ok(delta.shelf.some((s) => s._id === saleShelf && s.folvan.includes(rent)));

  // Withdrawn, the agent is told, though he can no longer see the binder.
  await api(w, 'PUT', `v1/folvan/${rent}/access`, { agent_remove: [IDS.agentAll] }, m);
  await holding(binders, 3);
  assert.deepEqual(binders[2].content, { type: 'agent_access', data: { agent_id: IDS.agentAll, success_add: [], success_remove: [rent] } });

  // The same for a shelf (after the sale shelf's own notice of the binder put on it).
  await holding(shelves, 1);
  await api(w, 'PUT', `v1/shelf/${rentShelf}/access`, { agent_add: [IDS.agentAll] }, m);
  await holding(shelves, 2);
  assert.equal(shelves[1].content.type, 'access');
  await api(w, 'PUT', `v1/shelf/${rentShelf}/access`, { agent_remove: [IDS.agentAll] }, m);
  await holding(shelves, 3);
  assert.deepEqual(shelves[2].content, { type: 'agent_access', data: { agent_id: IDS.agentAll, success_add: [], success_remove: [rentShelf] } });
});
