'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login, joined, once, gunzipJson } = require('../testkit/helpers');

const FILE = '5e0000000000000000001001';

test('a file goes to agency members and to friends of other agencies; anyone else is refused with a reason', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const agent = await joined(t, w, (await login(w, 'agentAll')).access_token);
  const friend = await joined(t, w, (await login(w, 'otherManager')).access_token);
  const toAgent = once(agent, 'property_notify');
  const toFriend = once(friend, 'property_notify');

  // A receiver named twice is sent to once.
  const sent = await api(w, 'POST', 'v1/property/send/',
    { property_ids: [FILE], receivers: [IDS.agentAll, IDS.otherManager, IDS.otherManager] }, manager.access_token);
  assert.equal(sent.status, 200, JSON.stringify(sent.body));
  const [a, f] = (await Promise.all([toAgent, toFriend])).map(gunzipJson);
  assert.equal(a.content.type, 'send');
  assert.equal(a.content.data.file._id, FILE);
  assert.equal(f.content.type, 'send');
  assert.equal(f.content.data.file._id, FILE);
  assert.equal(f.content.data.register_id, IDS.manager);
  assert.equal(f.content.data.file.customer_ref, undefined, 'no owner contacts leave the agency');
  const notSeen = (await api(w, 'GET', `__test/not-seen/${FILE}`)).body;
  assert.ok(notSeen.includes(IDS.agentAll));
  assert.ok(!notSeen.includes(IDS.otherManager));

  // Neither a member nor a friend (the agent's own friends are none): 400 with a Persian reason.
  const agentToken = (await login(w, 'agentAll')).access_token;
  const refused = await api(w, 'POST', 'v1/property/send/', { property_ids: [FILE], receivers: [IDS.otherManager] }, agentToken);
  assert.equal(refused.status, 400);
  assert.match(refused.body.message, /[\u0600-\u06FF]/);
});
