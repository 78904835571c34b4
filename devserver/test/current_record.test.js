'use strict';
// Reading one shelf, binder or member as the server holds it now, which an editor does at save
// time to lay its user's changes over: the asker sees only what it may see.
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login } = require('../testkit/helpers');

const SHELF_GRANTED = '5e0000000000000000004001';
const SHELF_NOBODY = '5e0000000000000000004002';
const SHELF_OTHER_AGENCY = '5e0000000000000000004003';
const BINDER_GRANTED = '5e0000000000000000003001';
const BINDER_NOBODY = '5e0000000000000000003002';

test('a shelf, binder or member is read as it stands after another member changed it', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const vice = await login(w, 'vice');
  const agent = await login(w, 'agentAll');
  assert.equal((await api(w, 'PUT', `v1/shelf/${SHELF_GRANTED}`, { color: 6 }, vice.access_token)).status, 200);
  assert.equal((await api(w, 'PUT', `v1/folvan/${BINDER_GRANTED}`, { name: 'نو' }, vice.access_token)).status, 200);
  assert.equal((await api(w, 'PUT', `v1/agency/edit/${IDS.agentAll}`, { access: 64, type: 0 }, vice.access_token)).status, 200);
  const cases = [
    ['shelf', `v1/shelf/${SHELF_GRANTED}`, (d) => assert.equal(d.color, 6)],
    ['binder', `v1/folvan/${BINDER_GRANTED}`, (d) => assert.equal(d.name, 'نو')],
    ['member', `v1/agency/agent/${IDS.agentAll}`, (d) => {
      assert.equal(d.access, 64);
      assert.equal(d.agent_ref._id, IDS.agentAll);
    }],
  ];
  for (const [name, path, check] of cases) {
    const r = await api(w, 'GET', path, undefined, manager.access_token);
    assert.equal(r.status, 200, name);
    check(r.body.data);
  }
  const refused = [
    ['a shelf granted to nobody, for a member', `v1/shelf/${SHELF_NOBODY}`, agent, 404],
    ['a binder granted to nobody, for a member', `v1/folvan/${BINDER_NOBODY}`, agent, 404],
    ["another agency's shelf", `v1/shelf/${SHELF_OTHER_AGENCY}`, manager, 404],
    ['a member, for a member', `v1/agency/agent/${IDS.agentAll}`, agent, 403],
    ['an account of no membership', `v1/agency/agent/${IDS.otherManager}`, manager, 404],
  ];
  for (const [name, path, who, status] of refused) {
    assert.equal((await api(w, 'GET', path, undefined, who.access_token)).status, status, name);
  }
});
