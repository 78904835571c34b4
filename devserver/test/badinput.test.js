'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, api, login } = require('../testkit/helpers');

// Junk in every body member of the core routes: always a 4xx envelope, never a crash.
test('junk bodies and ids give 4xx envelopes on every core route', async (t) => {
  const w = await startWorld(t);
  const token = (await login(w, 'manager')).access_token;
  const routes = [
    ['POST', 'v1/property'], ['PUT', 'v1/property/edit/5e0000000000000000001001'], ['PUT', 'v1/property/edit/nope'],
    ['POST', 'v1/property/copy/nope'], ['POST', 'v1/property/seen/'], ['POST', 'v1/property/send/'],
    ['PUT', 'v1/property/property_hashtag/5e0000000000000000001001'], ['PUT', 'v1/property/label'], ['PUT', 'v1/property/pin'],
    ['PUT', 'v1/property/archive'], ['PUT', 'v1/property/delete'], ['PUT', 'v1/property/die'], ['PUT', 'v1/property/clean'],
    ['PUT', 'v1/property/assign/'], ['PUT', 'v1/property/due_date'], ['PUT', 'v1/property/tag/5e0000000000000000001001'],
    ['GET', 'v1/property/logs/nope'], ['PUT', 'v1/property/public_info/5e0000000000000000001001'], ['PUT', 'v1/property/merge_district'],
    ['POST', 'v1/folvan'], ['PUT', 'v1/folvan/nope'], ['PUT', 'v1/folvan/5e0000000000000000003001/access'],
    ['PUT', 'v1/folvan/shelf/5e0000000000000000004001/folvan'], ['DELETE', 'v1/folvan/shelf/5e0000000000000000004001/nope'],
    ['POST', 'v1/shelf'], ['PUT', 'v1/shelf/5e0000000000000000004001'], ['PUT', 'v1/shelf/nope/access'],
    ['POST', 'v1/agency'], ['PUT', 'v1/agency/edit/nope'], ['PUT', 'v1/agency/shelf_access'], ['PUT', 'v1/agency/folvan_access'],
    ['PUT', 'v1/agency/change_status/nope'], ['DELETE', 'v1/agency'], ['GET', 'v1/agency/device/nope'],
    ['POST', 'v1/account/mine'], ['PUT', 'v2/account'], ['PUT', 'v1/account/profile'], ['PUT', 'v1/account/verify_email'],
    ['PUT', 'v1/account/setting'], ['DELETE', 'v1/account/device_remove'], ['PUT', 'v1/jibit/set_national_code'],
    ['POST', 'v1/auth/login'], ['POST', 'v1/auth/verify-code'],
  ];
  const junk = { trade_ref: 'x', type: [], property_ids: 'a', property_id: 5, agent_id: {}, name: 7, color: 'red', trade_id: null,
    access: 'all', folvan_add: [1], folvan_remove: 'x', mobile: 5, image: 1, email: [], setting: 'x', device_id: 1,
    national_code: 1, user_id: [], code: 5, info: 'x', map: 3, id_1: 1, hashtag_add: 'x', status: 'x', tag_for: 1, date: 'x',
    public_media: 'x', shelf: 'x', add: 'x', agent_add: 'x' };
  for (const [method, path] of routes) {
    const r = await api(w, method, path, junk, token);
    assert.ok(r.status >= 400 && r.status < 500, `${method} ${path}: ${r.status}`);
    assert.equal(r.body.statusCode, r.status, `${method} ${path}`);
    // Empty bodies may be fine for some routes; none may fail inside the double.
    for (const body of [{}, []]) {
      const e = await api(w, method, path, body, token);
      assert.ok(e.status < 500, `${method} ${path} ${JSON.stringify(body)}: ${e.status}`);
    }
  }
  assert.equal((await api(w, 'GET', 'v1/initial/sync?timestamp=0', undefined, token)).status, 200);
});
