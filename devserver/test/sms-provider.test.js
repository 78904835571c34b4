'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, api, login } = require('../testkit/helpers');

test('SMS panel: providers, configurations without secrets, templates, sending', async (t) => {
  const w = await startWorld(t);
  const me = (await login(w, 'manager')).access_token;
  const providers = (await api(w, 'GET', 'v1/sms-provider', undefined, me)).body.data;
  assert.ok(providers.some((p) => p.type === 'tokenBased'));

  const empty = (await api(w, 'GET', 'v1/sms-provider/config', undefined, me)).body.data;
  assert.deepEqual([empty.config, empty.template], [[], []]);

  const save = (body) => api(w, 'POST', 'v1/sms-provider/config', body, me);
  assert.equal((await save({ provider: 1, sender: '3000' })).status, 400, 'token missing');
  assert.equal((await save({ provider: 2, username: 'u', sender: '3000' })).status, 400, 'password missing');
  assert.equal((await save({ provider: 99, token: 't', sender: '3000' })).status, 400, 'unknown provider');
  assert.equal((await save({ provider: 1, token: 'secret-token', sender: '3000' })).status, 200);
  const panel = (await save({ provider: 2, username: 'agency', password: 'secret-pass', sender: '1000' })).body.data;
  assert.deepEqual(panel.config.map((c) => [c.provider, c.username, c.password, c.token]), [[1, null, null, null], [2, 'agency', null, null]]);
  assert.ok(!JSON.stringify((await api(w, 'GET', 'v1/sms-provider/config', undefined, me)).body).includes('secret'));

  const added = (await api(w, 'POST', 'v1/sms-provider/config/template', { subject: 'خوش آمد', content: 'سلام', type: 10 }, me)).body.data;
  const id = added.template[0].id;
  assert.equal((await api(w, 'POST', 'v1/sms-provider/config/template', { subject: 'x', type: 10 }, me)).status, 400);
  const edited = (await api(w, 'PUT', `v1/sms-provider/config/template/${id}`, { subject: 'نو', content: 'متن', type: 11 }, me)).body.data;
  assert.deepEqual([edited.template[0].subject, edited.template[0].type], ['نو', 11]);
  assert.equal((await api(w, 'DELETE', `v1/sms-provider/config/template/${id}`, {}, me)).body.data.template.length, 0);
  assert.equal((await api(w, 'DELETE', `v1/sms-provider/config/template/${id}`, {}, me)).status, 404);

  const send = (body) => api(w, 'POST', 'v1/sms-provider/send', body, me);
  assert.equal((await send({ provider: 3, to: ['09121111111'], message: 'x' })).status, 400, 'not configured');
  assert.equal((await send({ provider: 1, to: ['123'], message: 'x' })).status, 400);
  assert.equal((await send({ provider: 1, to: ['09121111111', '09122222222'], message: 'بازدید فردا' })).status, 200);
  const sent = (await api(w, 'GET', '__test/sms-provider/sent')).body;
  assert.deepEqual(sent.map((s) => [s.provider, s.to.length]), [[1, 2]]);

  // The panel is for manager level only: an agent is refused on every route.
  const agent = (await login(w, 'agentAll')).access_token;
  for (const [method, path, body] of [['GET', 'v1/sms-provider'], ['GET', 'v1/sms-provider/config'],
    ['POST', 'v1/sms-provider/config', { provider: 1, token: 't', sender: '3000' }],
    ['POST', 'v1/sms-provider/send', { provider: 1, to: ['09121111111'], message: 'x' }],
    ['POST', 'v1/sms-provider/config/template', { subject: 's', content: 'c', type: 10 }]]) {
    assert.equal((await api(w, method, path, body, agent)).status, 403, `${method} ${path}`);
  }
  assert.equal((await api(w, 'GET', '__test/sms-provider/sent')).body.length, 1, 'the refused send was not relayed');

  // Another account has its own panel.
  const other = (await login(w, 'otherManager')).access_token;
  assert.deepEqual((await api(w, 'GET', 'v1/sms-provider/config', undefined, other)).body.data.config, []);
});

// The demo's server holds default templates: every new panel lists them (type below 10, the
// placeholders as keys), and one edited keeps its type.
test('a demo panel starts with the default templates, and one edited stays a default template', async (t) => {
  const w = await startWorld(t, { fixture: 'demo', demoFiles: 0 });
  const logins = (await api(w, 'GET', '__test/logins')).body;
  const manager = (await login(w, { user_id: logins[0].user_id })).access_token;
  const panel = (await api(w, 'GET', 'v1/sms-provider/config', undefined, manager)).body.data;
  assert.ok(panel.template.length >= 3, JSON.stringify(panel.template));
  const keys = ['gender', 'ownerName', 'tradeName', 'realEstateName', 'fileCode', 'district', 'price', 'agentName', 'agentPhone', 'officeAddress'];
  for (const tpl of panel.template) {
    assert.ok(tpl.type < 10 && tpl.id && tpl.subject, JSON.stringify(tpl));
    for (const [, key] of tpl.content.matchAll(/\[([^\]]+)\]/g)) assert.ok(keys.includes(key), key);
  }
  const first = panel.template[0];
  const edited = (await api(w, 'PUT', `v1/sms-provider/config/template/${first.id}`, { subject: 'نو', content: first.content, type: first.type }, manager)).body.data;
  const after = edited.template.find((x) => x.id === first.id);
  assert.deepEqual([after.subject, after.type], ['نو', first.type]);
});
