'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login, joined, gunzipJson } = require('../testkit/helpers');

test('profile, image, e-mail, form setting and national code of the signed-in account', async (t) => {
  const w = await startWorld(t);
  const me = await login(w, 'manager');
  const agent = await joined(t, w, (await login(w, 'agentAll')).access_token);
  const own = await joined(t, w, (await login(w, 'manager')).access_token);
  const events = [];
  const ownEvents = [];
  agent.on('account_notify', (b) => events.push(gunzipJson(b).content));
  own.on('account_notify', (b) => ownEvents.push(gunzipJson(b).content));
  const tk = me.access_token;

  const edited = await api(w, 'PUT', 'v2/account', { name_family: 'نام تازه', city_id: '5d0600000000000000000001', info: { site: 'a.ir' } }, tk);
  assert.equal(edited.status, 200);
  assert.deepEqual([edited.body.data.name_family, edited.body.data.city_ref, edited.body.data.province_ref, edited.body.data.info.site],
    ['نام تازه', '5d0600000000000000000001', '5d0500000000000000000001', 'a.ir']);
  assert.equal((await api(w, 'PUT', 'v1/account/profile', { image: 'http://x/p.png' }, tk)).body.data.profile_image, 'http://x/p.png');
  assert.equal((await api(w, 'DELETE', 'v1/account/profile', {}, tk)).body.data.profile_image, null);
  assert.equal((await api(w, 'PUT', 'v1/account/verify_email', { email: 'no-at-sign' }, tk)).status, 400);
  assert.equal((await api(w, 'PUT', 'v1/account/verify_email', { email: 'a@b.ir' }, tk)).body.data.info.email, 'a@b.ir');
  const form = JSON.stringify([{ key: 1, parent_key: 'facilities' }]);
  assert.equal((await api(w, 'PUT', 'v1/account/setting', { setting: { key: 'form', value: form } }, tk)).status, 200);
  assert.equal((await api(w, 'PUT', 'v1/account/setting', { setting: { key: 'form', value: '{' } }, tk)).status, 400);
  assert.equal((await api(w, 'PUT', 'v1/jibit/set_national_code', { national_code: '12', mobile: '09120000001' }, tk)).status, 400);
  // Any mobile: the token's account is judged; a code another account holds does not match.
  const set = await api(w, 'PUT', 'v1/jibit/set_national_code', { national_code: '0012345678', mobile: '09129999999' }, tk);
  assert.deepEqual([set.status, set.body.data], [200, { match: true }]);
  const other = (await login(w, 'agentAll')).access_token;
  const taken = await api(w, 'PUT', 'v1/jibit/set_national_code', { national_code: '0012345678', mobile: '09120000004' }, other);
  assert.deepEqual([taken.status, taken.body.data], [200, { match: false }]);
  await new Promise((r) => setTimeout(r, 100));
  // The account's own devices hear its settings and the whole account; a member hears neither
  // its settings, its national code nor its e-mail.
  assert.deepEqual(ownEvents.map((e) => e.type), ['edit', 'account', 'account', 'setting', 'edit']);
  assert.deepEqual(ownEvents[3].data, { user_id: IDS.manager, setting: { form } });
  assert.deepEqual([ownEvents[4].data.national_code, ownEvents[4].data.info.email, ownEvents[4].data.setting],
    ['0012345678', 'a@b.ir', { form }]);
  assert.deepEqual(events.map((e) => e.type), ['edit', 'account', 'account', 'edit']);
  const seen = events[3].data;
  assert.deepEqual([seen._id, seen.name_family, seen.info.site], [IDS.manager, 'نام تازه', 'a.ir']);
  assert.deepEqual(['national_code', 'setting', 'email_verified'].filter((k) => k in seen), []);
  assert.equal('email' in seen.info, false);

  const provinces = await api(w, 'GET', 'v1/province');
  assert.equal(provinces.status, 200);
  assert.ok(provinces.body.data.some((p) => p.province_ref === undefined && p.name === 'تهران'));
});

test('a manager removes a member\'s device; the member is told to leave', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const agent = await login(w, 'agentAll', { platform: 64, deviceId: 'agent-pc' });
  const ms = await joined(t, w, manager.access_token);
  const kicks = [];
  ms.on('account_notify', (b) => kicks.push(gunzipJson(b).content));
  const devices = (await api(w, 'GET', `v1/agency/device/${IDS.agentAll}`, undefined, manager.access_token)).body.data;
  assert.equal(devices.length, 1);
  const r = await api(w, 'DELETE', 'v1/account/device_remove', { device_id: devices[0]._id, agent_id: IDS.agentAll }, manager.access_token);
  assert.equal(r.status, 200);
  assert.equal((await api(w, 'GET', 'v1/account/device', undefined, agent.access_token)).status, 401);
  await new Promise((res) => setTimeout(res, 100));
  assert.deepEqual(kicks[0], { type: 'kick', data: { platform: 64, user_id: IDS.manager, agent_id: IDS.agentAll } });
  const none = await login(w, 'agentNone');
  assert.equal((await api(w, 'DELETE', 'v1/account/device_remove', { device_id: devices[0]._id, agent_id: IDS.agentAll }, none.access_token)).status, 403);
});

test('saved match conditions are an account setting beside the form, read back at the next sign-in', async (t) => {
  const w = await startWorld(t);
  const tk = (await login(w, 'manager')).access_token;
  const form = JSON.stringify([{ key: 1, parent_key: 'facilities' }]);
  const matches = JSON.stringify({ '5e0000000000000000001005': [{ key: 'price.price_2', value: { value_1: '9', value_2: '11' } }] });
  assert.equal((await api(w, 'PUT', 'v1/account/setting', { setting: { key: 'form', value: form } }, tk)).status, 200);
  const saved = await api(w, 'PUT', 'v1/account/setting', { setting: { key: 'match_filter', value: matches } }, tk);
  assert.deepEqual([saved.status, saved.body.data], [200, { form, match_filter: matches }]);
  for (const value of ['[]', '{"a": 1}', 'null', '{']) {
    const refused = await api(w, 'PUT', 'v1/account/setting', { setting: { key: 'match_filter', value } }, tk);
    assert.equal(refused.status, 400, value);
  }
  assert.equal((await api(w, 'PUT', 'v1/account/setting', { setting: { key: 'other', value: '{}' } }, tk)).status, 400);
  const again = await login(w, 'manager', { platform: 64, deviceId: 'another-device' });
  assert.deepEqual(again.account.setting, { form, match_filter: matches });
});
