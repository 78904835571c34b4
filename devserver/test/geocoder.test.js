'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, api } = require('../testkit/helpers');

test('geocoder search: a plain list of places matching every word, bounded and filtered', async (t) => {
  const w = await startWorld(t);
  const search = async (q, extra = '') => {
    const r = await fetch(`${w.base}geocoder/search.php?format=json&accept-language=fa&addressdetails=1${extra}&q=${encodeURIComponent(q)}`,
      { headers: { 'user-agent': 'FolvanApp/1.0 (ops@example.org)' } });
    return { status: r.status, body: await r.json() };
  };
  const vanak = await search('ونک تهران');
  assert.equal(vanak.status, 200);
  assert.deepEqual(vanak.body.map((p) => p.address.neighbourhood), ['ونک', 'ونک']);
  assert.equal(typeof vanak.body[0].lat, 'string');
  // A suburb's hit as the public service gives it: its own name, and no road, neighbourhood or city it lacks.
  const [tajrish] = (await search('تجریش')).body;
  assert.equal(tajrish.name, 'تجریش');
  assert.equal(tajrish.addresstype, 'suburb');
  assert.match(tajrish.licence, /OpenStreetMap/);
  assert.deepEqual(Object.keys(tajrish.address), ['suburb', 'city', 'state', 'country', 'country_code']);
  assert.equal((await search('تهران', '&limit=2')).body.length, 2);
  assert.deepEqual((await search('دبی', '&countrycodes=ir')).body, []);
  assert.equal((await search('دبی')).body.length, 1);
  assert.deepEqual((await search('')).body, []);
  assert.equal((await search('مشهد')).body[0].lat, '36.2970');

  const asked = (await api(w, 'GET', '__test/geocoder/asked')).body;
  assert.equal(asked[0].userAgent, 'FolvanApp/1.0 (ops@example.org)');
  assert.match(asked[0].query, /^format=json&accept-language=fa&addressdetails=1&q=/);
});
