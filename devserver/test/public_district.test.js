'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, api, login } = require('../testkit/helpers');

const CITY = '5d0600000000000000000001';

test('public districts: listed per city for every agency; created with all six keys', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const other = await login(w, 'otherManager');
  const list = await api(w, 'GET', `v1/public_district/${CITY}`, undefined, other.access_token);
  assert.equal(list.status, 200);
  assert.deepEqual(list.body.data.map((d) => d.title), ['ونک', 'جردن', 'پونک']);
  assert.deepEqual(Object.keys(list.body.data[0]), ['_id', 'city_ref', 'title', 'status', 'created_at', 'updated_at']);

  const made = await api(w, 'POST', 'v1/public_district', { title: 'تجریش', city_ref: CITY }, manager.access_token);
  assert.equal(made.status, 200);
  assert.deepEqual(Object.keys(made.body.data), ['_id', 'city_ref', 'title', 'status', 'created_at', 'updated_at']);
  assert.equal((await api(w, 'GET', `v1/public_district/${CITY}`, undefined, manager.access_token)).body.data.length, 4);
  for (const body of [{ title: 'x' }, { title: '', city_ref: CITY }, { title: 'x', city_ref: 'tehran' }]) {
    assert.equal((await api(w, 'POST', 'v1/public_district', body, manager.access_token)).status, 400);
  }
  assert.equal((await api(w, 'GET', 'v1/public_district/x', undefined, manager.access_token)).status, 400);
  assert.equal((await api(w, 'GET', `v1/public_district/${CITY}`, undefined, 'nope')).status, 401);
});
