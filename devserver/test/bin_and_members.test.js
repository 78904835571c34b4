'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login, joined, once, gunzipJson } = require('../testkit/helpers');

const VILLA = 51;

// Binned villas of the agency, each {area, agent_ref?}; answers their ids.
function binVillas(w, list) {
  return list.map((f, i) => w.store.save('property', IDS.manager, {
    type: VILLA, trade_ref: 1, label: 3, user_ref: IDS.manager, agent_ref: f.agent_ref ?? null,
    code: { auto: 5000 + i, manual: f.manual ?? null }, meter: { area: f.area }, price: f.price ?? {},
    info: {}, dates: { register: 1, create: 1 }, status: { pin: false, delete: true, is_private: false, ad: 0 },
    district: f.district ?? [], hashtag: [], media_links: [], pins: [], tag_file: [],
  })._id);
}

const filter = (key, value_1, value_2) => ({ key, value: { value_1, value_2 } });

test('emptying the bin takes what the filters admit and the asker may delete, and names it', async (t) => {
  const cases = [
    { name: 'no filter', filters: [], keep: [] },
    { name: 'metres', filters: [filter('meter.area', '100', '300')], keep: [2] },
    { name: 'metres from below only', filters: [filter('meter.area', '', '200')], keep: [1, 2] },
    { name: 'a district', filters: [filter('district_ref', 'd1')], keep: [0, 2, 3] },
    { name: 'an amount from 0 admits none given', filters: [filter('price.price_1', '0', '5')], keep: [1, 3] },
    { name: 'the manual code', filters: [filter('code.manual', ' ab ')], keep: [0, 2, 3] },
  ];
  for (const c of cases) {
    const w = await startWorld(t);
    const manager = await login(w, 'manager');
    const ids = binVillas(w, [
      { area: 150, price: { price_1: 3 } },
      { area: 250, district: [{ _id: 'd1', title: 'یک' }], price: { price_1: 9 }, manual: 'xaby' },
      { area: 500 },
      { area: 120, agent_ref: IDS.secretary, price: { price_1: 7 } },
    ]);
    const notice = once(await joined(t, w, manager.access_token), 'property_notify');
    const r = await api(w, 'PUT', 'v1/property/clean', { type: VILLA, trade_ref: 1, filter: c.filters }, manager.access_token);
    assert.equal(r.status, 200, c.name);
    const removed = ids.filter((_, i) => !c.keep.includes(i));
    assert.deepEqual([...r.body.data.ids].sort(), [...removed].sort(), c.name);
    assert.deepEqual(ids.filter((id) => w.store.get('property', id)), ids.filter((_, i) => c.keep.includes(i)), c.name);
    assert.deepEqual([...gunzipJson(await notice).content.data.ids].sort(), [...removed].sort(), `${c.name}: the notice names them`);
  }

  // A member who may delete only her own takes only hers; a filter of local ids is refused.
  const w = await startWorld(t);
  const ids = binVillas(w, [{ area: 150 }, { area: 150, agent_ref: IDS.secretary }]);
  const secretary = (await login(w, 'secretary')).access_token;
  const local = await api(w, 'PUT', 'v1/property/clean', { type: VILLA, trade_ref: 1, filter: [filter('agent_id', '3')] }, secretary);
  assert.equal(local.status, 400);
  assert.ok(w.store.get('property', ids[1]), 'a refused emptying removes nothing');
  const r = await api(w, 'PUT', 'v1/property/clean', { type: VILLA, trade_ref: 1, filter: [] }, secretary);
  assert.deepEqual(r.body.data, { count: 1, ids: [ids[1]] });
  assert.ok(w.store.get('property', ids[0]));
});

test('a district or hashtag that a file the asker may not see holds is neither removed nor merged away', async (t) => {
  const w = await startWorld(t);
  const tokens = { agent: (await login(w, 'agentNone')).access_token, manager: (await login(w, 'manager')).access_token };
  const hidden = w.store.get('property', '5e0000000000000000001003'); // agent-all-rights' private file
  const d1 = '5e000000000000000000a401';
  const d2 = '5e000000000000000000a402';
  const h = '5e000000000000000000a501';
  hidden.district = [{ _id: d1, title: 'ونک' }];
  hidden.hashtag = [{ _id: h, title: 'فوری' }];
  for (const [method, path, body] of [['DELETE', `v1/district/${d1}`, {}], ['PUT', 'v1/property/merge_district', { id_1: d1, id_2: d2 }],
    ['DELETE', `v1/hashtag/${h}`, {}]]) {
    const refused = await api(w, method, path, body, tokens.agent);
    assert.equal(refused.status, 403, path);
    assert.ok(refused.body.message, path);
  }
  assert.deepEqual(w.store.get('property', hidden._id).district, [{ _id: d1, title: 'ونک' }]);
  assert.ok(w.store.get('district', d1) && w.store.get('hashtag', h));
  // The manager sees every file: hers go through.
  assert.equal((await api(w, 'PUT', 'v1/property/merge_district', { id_1: d1, id_2: d2 }, tokens.manager)).status, 200);
  assert.deepEqual(w.store.get('property', hidden._id).district.map((d) => d._id), [d2]);
  assert.equal((await api(w, 'DELETE', `v1/hashtag/${h}`, {}, tokens.manager)).status, 200);
});

test("a removed member's files pass to the manager and the next delta says so", async (t) => {
  const w = await startWorld(t);
  const manager = (await login(w, 'manager')).access_token;
  const since = w.clock.now();
  assert.equal((await api(w, 'DELETE', 'v1/agency', { agent_id: IDS.agentAll }, manager)).status, 200);
  assert.equal(w.store.get('property', '5e0000000000000000001003').agent_ref, null);
  const delta = await api(w, 'GET', `v1/initial/sync?timestamp=${since}`, undefined, manager);
  const files = delta.body.data.properties || [];
  assert.ok(files.some((f) => f._id === '5e0000000000000000001003' && f.agent_ref === null), JSON.stringify(files).slice(0, 300));
});

test('a picture uploaded keeps its kind in its name', async (t) => {
  const w = await startWorld(t);
  const tk = (await login(w, 'manager')).access_token;
  for (const [mime, metadata, ending] of [['image/gif', undefined, '.gif'], ['image/bmp', undefined, '.bmp'],
    ['image/x-tga', undefined, ''], [null, { name: 'plan.PDF' }, '.pdf'], ['image/jpeg', undefined, '.jpg']]) {
    const r = await api(w, 'POST', 'v1/upload/start', { type: 1, mime, parts: 1, size: 10, ...(metadata ? { metadata } : {}) }, tk);
    assert.equal(r.status, 200, mime);
    assert.ok(ending ? r.body.data.fileKey.endsWith(ending) : !/\.[a-z]+$/.test(r.body.data.fileKey), `${mime}: ${r.body.data.fileKey}`);
  }
});
