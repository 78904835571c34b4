'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login, joined, once, gunzipJson } = require('../testkit/helpers');

const FILE = '5e0000000000000000001001';
const PRIVATE_FILE = '5e0000000000000000001003';

test('a channel: link names, create, edit, settings, remove', async (t) => {
  const w = await startWorld(t);
  const me = (await login(w, 'manager')).access_token;
  const other = (await login(w, 'otherManager')).access_token;

  assert.equal((await api(w, 'GET', 'v1/channel/', undefined, me)).body.data, null);
  const valid = async (link, token = me) => (await api(w, 'GET', `v1/channel/link_validator/${encodeURIComponent(link)}`, undefined, token)).body.data.valid;
  const cases = [['my_channel', true], ['abc', false], ['1abc', false], ['ab cd', false], ['neighbour_estate', false], ['NEIGHBOUR_estate', false]];
  for (const [link, ok] of cases) assert.equal(await valid(link), ok, link);
  assert.equal(await valid('neighbour_estate', other), true, 'a channel keeps its own link');

  const body = { title: 'کانال من', description: 'شعار', image: '', link: 'my_channel' };
  assert.equal((await api(w, 'POST', 'v1/channel', { ...body, title: ' ' }, me)).status, 400);
  assert.equal((await api(w, 'POST', 'v1/channel', { ...body, link: 'neighbour_estate' }, me)).status, 409);
  const created = await api(w, 'POST', 'v1/channel', body, me);
  assert.equal(created.status, 200);
  const c = created.body.data;
  assert.deepEqual(Object.keys(c), ['user_ref', '_id', 'title', 'image', 'link', 'description', 'permission', 'agents']);
  assert.equal(c.user_ref, IDS.manager);
  assert.equal((await api(w, 'POST', 'v1/channel', { ...body, link: 'second_one' }, me)).status, 409);
  assert.equal((await api(w, 'GET', 'v1/channel', undefined, me)).body.data._id, c._id);
  assert.equal(await valid('my_channel', other), false);

  // Only the owner reaches it.
  assert.equal((await api(w, 'PUT', `v1/channel/edit/${c._id}`, body, other)).status, 404);
  const edited = await api(w, 'PUT', `v1/channel/edit/${c._id}`, { ...body, title: 'نو', link: 'my_channel2' }, me);
  assert.deepEqual([edited.body.data.title, edited.body.data.link], ['نو', 'my_channel2']);

  assert.equal((await api(w, 'PUT', `v1/channel/setting/${c._id}`, { permission: 3, agents: [IDS.otherManager] }, me)).status, 400);
  const set = await api(w, 'PUT', `v1/channel/setting/${c._id}`, { permission: 3, agents: [IDS.agentAll, IDS.agentAll] }, me);
  assert.deepEqual([set.body.data.permission, set.body.data.agents], [3, [IDS.agentAll]]);

  assert.equal((await api(w, 'DELETE', `v1/channel/remove/${c._id}`, {}, other)).status, 404);
  assert.equal((await api(w, 'DELETE', `v1/channel/remove/${c._id}`, {}, me)).status, 200);
  assert.equal((await api(w, 'GET', 'v1/channel/', undefined, me)).body.data, null);
});

test('publishing files on a channel and withdrawing them', async (t) => {
  const w = await startWorld(t);
  const me = (await login(w, 'manager')).access_token;
  const c = (await api(w, 'POST', 'v1/channel', { title: 'ک', description: '', image: '', link: 'my_channel' }, me)).body.data;
  const add = (body, token = me) => api(w, 'PUT', 'v1/channel/property_add', { channel_id: c._id, ...body }, token);

  assert.equal((await add({ property_id: '5e0000000000000000001006' })).status, 404, 'another agency\'s file');
  assert.equal((await add({ property_id: FILE, public_map: { lat: 'x' } })).status, 400);
  // The agency's devices hear the file's new channel status, the publisher's own included.
  const socket = await joined(t, w, me);
  const heard = once(socket, 'property_notify');
  const plain = await add({ property_id: FILE });
  assert.deepEqual(plain.body.data, { channel_id: c._id, property_id: FILE });
  assert.deepEqual(gunzipJson(await heard).content, { type: 'action', data: { key: 'status.ad', action: [{ file_id: FILE, value: 1 }] } });
  const full = await add({ property_id: PRIVATE_FILE, public_description: 'نورگیر', public_media: ['a.png'], public_map: { lat: 35.7, lng: 51.4 } });
  assert.equal(full.status, 200);
  assert.equal(full.body.data.public_description, 'نورگیر');
  assert.deepEqual((await api(w, 'GET', `__test/channel/published?channel=${c._id}`)).body, [FILE, PRIVATE_FILE]);
  const info = await api(w, 'GET', `v1/property/public_info/${PRIVATE_FILE}`, undefined, me);
  assert.deepEqual(info.body.data.public_map, { lat: 35.7, lng: 51.4 });

  // Who may publish a file on her own channel: the manager level, a secretary, or the file's
  // agent; offers only. The edit right does not decide it.
  const cases = [
    ['agentNone', FILE, 403],
    ['agentNone', '5e0000000000000000001002', 200],
    ['agentAll', FILE, 403],
    ['secretary', FILE, 200],
    ['vice', FILE, 200],
    ['vice', '5e0000000000000000001005', 403],
  ];
  for (const [who, fileId, status] of cases) {
    const token = (await login(w, who)).access_token;
    await api(w, 'POST', 'v1/channel', { title: 'ع', description: '', image: '', link: `chan_${who}` }, token);
    const own = (await api(w, 'GET', 'v1/channel', undefined, token)).body.data;
    const r = await api(w, 'PUT', 'v1/channel/property_add', { channel_id: own._id, property_id: fileId }, token);
    assert.equal(r.status, status, `${who} shares ${fileId}`);
  }

  assert.equal((await api(w, 'PUT', 'v1/channel/property_remove', { channel_id: c._id, property_id: '5e0000000000000000001005' }, me)).status, 404);
  assert.equal((await api(w, 'PUT', 'v1/channel/property_remove', { channel_id: c._id, property_id: FILE }, me)).status, 200);
  assert.deepEqual((await api(w, 'GET', `__test/channel/published?channel=${c._id}`)).body, [PRIVATE_FILE]);
  const sync = await api(w, 'GET', 'v1/initial/sync?timestamp=0', undefined, me);
  const synced = sync.body.data.properties.find((f) => f._id === FILE);
  assert.equal(synced.status.ad, 0);
  assert.equal(sync.body.data.properties.find((f) => f._id === PRIVATE_FILE).status.ad, 1);
});
