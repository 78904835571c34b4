'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login } = require('../testkit/helpers');

test("an agent reads and signs out his own devices under agency/device/<own id>, not another member's", async (t) => {
  const w = await startWorld(t);
  const phone = { platform: 64, deviceId: 'agent-laptop', model: 'laptop' };
  await login(w, 'agentAll', phone);
  const agent = (await login(w, 'agentAll')).access_token;
  const manager = (await login(w, 'manager')).access_token;
  const cases = [
    ['agent, own id', agent, IDS.agentAll, 200],
    ["agent, another member's id", agent, IDS.secretary, 403],
    ["manager, the agent's id", manager, IDS.agentAll, 200],
  ];
  for (const [name, token, id, status] of cases) {
    const r = await api(w, 'GET', `v1/agency/device/${id}`, undefined, token);
    assert.equal(r.status, status, name);
  }
  const own = (await api(w, 'GET', `v1/agency/device/${IDS.agentAll}`, undefined, agent)).body.data;
  const device = own.find((d) => d.model === 'laptop');
  assert.ok(device, JSON.stringify(own));
  const removed = await api(w, 'DELETE', 'v1/account/device_remove', { device_id: device._id }, agent);
  assert.equal(removed.status, 200);
  const after = (await api(w, 'GET', `v1/agency/device/${IDS.agentAll}`, undefined, agent)).body.data;
  assert.ok(!after.some((d) => d._id === device._id));
});
