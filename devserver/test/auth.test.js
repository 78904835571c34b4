'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login } = require('../testkit/helpers');

const device = { app: 'Folvan Linux 7.2.9', model: 'pc', os: '6', version: 233, platform: 64, deviceId: 'dev-1' };

test('sign-in by SMS code: wrong code, right code, login as agent', async (t) => {
  const w = await startWorld(t);
  assert.equal((await api(w, 'POST', 'v1/auth/request-code', { mobile: '0912' })).status, 400);
  const asked = await api(w, 'POST', 'v1/auth/request-code', { mobile: '09120000004' });
  assert.deepEqual([asked.status, asked.body.data], [200, true]);
  assert.equal((await api(w, 'GET', '__test/sms?mobile=09120000004')).body.at(-1).code, w.smsCode);

  const wrong = await api(w, 'POST', 'v1/auth/verify-code', { mobile: '09120000004', code: '000000' === w.smsCode ? '111111' : '000000' });
  assert.equal(wrong.status, 400);
  assert.equal(wrong.body.statusCode, 400);
  assert.equal(typeof wrong.body.message, 'string');

  const ok = await api(w, 'POST', 'v1/auth/verify-code', { mobile: '09120000004', code: w.smsCode });
  assert.equal(ok.status, 200);
  assert.equal(ok.body.data.account._id, IDS.agentAll);
  assert.equal(ok.body.data.agent.length, 1);
  assert.equal(ok.body.data.agent[0].user_ref._id, IDS.manager);
  assert.equal(ok.body.data.agent[0].agent_ref.mobile, '09120000004');
  // The membership's dates are a record of optional times, as the client's model reads them.
  assert.deepEqual(Object.keys(ok.body.data.agent[0].date), ['create', 'edit', 'colleague']);
  assert.equal(typeof ok.body.data.agent[0].date.create, 'number');

  const body = { user_id: IDS.manager, agent_id: IDS.agentAll, mobile: '09120000004', code: w.smsCode, device };
  const l = await api(w, 'POST', 'v1/auth/login', body, '');
  assert.equal(l.status, 200);
  assert.equal(l.body.data.account._id, IDS.agentAll);
  assert.equal(l.body.data.agent.user_ref._id, IDS.manager);
  assert.equal(l.body.data.agent.access, 2174);
  assert.match(l.body.data.access_token, /^[0-9a-f]{48}$/);
  assert.notEqual(l.body.data.access_token, l.body.data.refresh_token);
  assert.ok(Number.isInteger(l.body.timestamp));
});

test('login refusals: inactive member, missing platform right, another account\'s tokens', async (t) => {
  const w = await startWorld(t);
  await api(w, 'POST', 'v1/auth/request-code', { mobile: '09120000006' });
  await api(w, 'POST', 'v1/auth/verify-code', { mobile: '09120000006', code: w.smsCode });
  const cases = [
    ['inactive member', { user_id: IDS.manager, agent_id: IDS.agentInactive, mobile: '09120000006' }, 403],
    ['mobile of someone else', { user_id: IDS.manager, agent_id: IDS.agentAll, mobile: '09120000006' }, 403],
    ['no such membership', { user_id: IDS.otherManager, agent_id: IDS.agentInactive, mobile: '09120000006' }, 404],
  ];
  for (const [name, b, status] of cases) {
    const r = await api(w, 'POST', 'v1/auth/login', { ...b, code: w.smsCode, device }, '');
    assert.equal(r.status, status, name);
    assert.equal(r.body.statusCode, status, name);
  }
  // Desktop sign-in needs the desktop right.
  const android = await api(w, 'POST', '__test/login', { user_id: IDS.manager, agent_id: IDS.agentAndroid, device });
  assert.equal(android.status, 403);

  const manager = await login(w, 'manager');
  const other = await login(w, 'otherManager');
  const own = await api(w, 'POST', 'v1/auth/login', { user_id: IDS.manager, mobile: '09120000001', device }, manager.access_token);
  assert.equal(own.status, 200);
  assert.equal(own.body.data.account._id, IDS.manager);
  const foreign = await api(w, 'POST', 'v1/auth/login', { user_id: IDS.manager, mobile: '09120000001', device }, other.access_token);
  assert.equal(foreign.status, 403);
  const none = await api(w, 'POST', 'v1/auth/login', { user_id: IDS.manager, mobile: '09120000001', device }, '');
  assert.equal(none.status, 401);
});

test('expiring access tokens and rotating refresh tokens', async (t) => {
  const w = await startWorld(t);
  const me = await login(w, 'manager');
  const probe = (token) => api(w, 'POST', 'v1/auth/web-login', {}, token);
  assert.equal((await probe(me.access_token)).status, 200);

  await api(w, 'POST', '__test/expire-tokens');
  const expired = await probe(me.access_token);
  assert.equal(expired.status, 401);
  assert.equal(expired.body.statusCode, 401);

  const r = await api(w, 'POST', 'v1/auth/refresh', { access_token: me.access_token, refresh_token: me.refresh_token });
  assert.equal(r.status, 200);
  const fresh = r.body.data;
  assert.notEqual(fresh.access_token, me.access_token);
  assert.notEqual(fresh.refresh_token, me.refresh_token);
  assert.equal((await probe(fresh.access_token)).status, 200);

  const reused = await api(w, 'POST', 'v1/auth/refresh', { access_token: me.access_token, refresh_token: me.refresh_token });
  assert.equal(reused.status, 401);

  await api(w, 'POST', '__test/revoke-refresh');
  const revoked = await api(w, 'POST', 'v1/auth/refresh', { access_token: fresh.access_token, refresh_token: fresh.refresh_token });
  assert.equal(revoked.status, 401);
});

test('short token life from the world options', async (t) => {
  const ttl = 300;
  const w = await startWorld(t, { tokenTtlMs: ttl });
  // Accepted while young. On a loaded machine the first call may come after the token's life: a
  // refusal counts only then, and the sign-in is tried again.
  let me;
  let signedInAt;
  for (let attempt = 0; ; attempt += 1) {
    const before = Date.now();
    me = await login(w, 'manager');
    signedInAt = Date.now();
    const status = (await api(w, 'POST', 'v1/auth/web-login', {}, me.access_token)).status;
    if (status === 200) break;
    assert.equal(status, 401);
    assert.ok(Date.now() - before >= ttl, 'refused before its time');
    assert.ok(attempt < 20, 'never answered within the token life');
  }
  // Refused once its life has surely passed (it began before the sign-in answered).
  await new Promise((r) => setTimeout(r, Math.max(0, signedInAt + ttl + 20 - Date.now())));
  assert.equal((await api(w, 'POST', 'v1/auth/web-login', {}, me.access_token)).status, 401);
});
