'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login, joined } = require('../testkit/helpers');
const { collect, settle, delta } = require('../testkit/records');

const FIELDS = { name_family: 'سارا رحیمی', mobile_1: '09121112222', mobile_2: '', phone_1: '02100000000', phone_2: '', address: 'تهران', job: 'معلم' };

test('contacts: create as a phone-book contact, edit without a type, remove kind by kind', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const got = collect(await joined(t, w, manager.access_token), 'contact_notify');
  const since = w.clock.now();

  const made = await api(w, 'POST', 'v1/contact', { ...FIELDS, type: 18 }, manager.access_token);
  assert.equal(made.status, 200);
  const c = made.body.data;
  assert.deepEqual(c.type, [18]);
  assert.equal(c.user_ref, IDS.manager);
  const edited = await api(w, 'PUT', `v1/contact/${c._id}`, { name_family: 'سارا', job: null }, manager.access_token);
  assert.deepEqual([edited.body.data.name_family, edited.body.data.job, edited.body.data.mobile_1, edited.body.data.type], ['سارا', null, '09121112222', [18]]);

  // A file owner who is also in the phone book stays as the owner.
  const kept = await api(w, 'DELETE', 'v1/contact/5e000000000000000000a302', { type: 18 }, manager.access_token);
  assert.deepEqual(kept.body.data.type, [1]);
  const gone = await api(w, 'DELETE', `v1/contact/${c._id}`, { type: 18 }, manager.access_token);
  assert.deepEqual(gone.body.data, { _id: c._id, die: true });
  assert.equal((await api(w, 'DELETE', `v1/contact/${c._id}`, { type: 18 }, manager.access_token)).status, 404);
  await settle();

  assert.deepEqual(got.map((e) => [e.content.type, e.content.data._id]),
    [['create', c._id], ['edit', c._id], ['edit', '5e000000000000000000a302'], ['delete', c._id]]);
  assert.deepEqual(got[2].content.data.type, [1]);
  assert.deepEqual(got[3].content.data, { _id: c._id, die: true });
  const d = delta(w, manager, since).contact;
  assert.deepEqual(d.map((x) => x._id).sort(), ['5e000000000000000000a302', c._id].sort());
});

test('contacts: the phone book needs its right; other agencies\' contacts are missing', async (t) => {
  const w = await startWorld(t);
  const none = await login(w, 'agentNone');
  const all = await login(w, 'agentAll');
  assert.equal((await api(w, 'POST', 'v1/contact', { ...FIELDS, type: 18 }, none.access_token)).status, 403);
  assert.equal((await api(w, 'PUT', 'v1/contact/5e000000000000000000a301', FIELDS, none.access_token)).status, 403);
  assert.equal((await api(w, 'PUT', 'v1/contact/5e000000000000000000a381', FIELDS, all.access_token)).status, 404);
  assert.equal((await api(w, 'POST', 'v1/contact', { ...FIELDS, mobile_1: 912 }, all.access_token)).status, 400);
  assert.equal((await api(w, 'PUT', 'v1/contact/5e000000000000000000a301', FIELDS, all.access_token)).status, 200);
});
