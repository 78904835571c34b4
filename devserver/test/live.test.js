'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, api, login, connect, once, joined, gunzipJson } = require('../testkit/helpers');

test('handshake needs "Version: 1"; refuse-connections refuses the next n', async (t) => {
  const w = await startWorld(t);
  for (const version of [null, '2']) {
    const s = connect(w, { version });
    const err = await once(s, 'connect_error');
    assert.ok(err instanceof Error);
    s.close();
  }
  await api(w, 'POST', '__test/refuse-connections', { count: 1 });
  const refused = connect(w);
  await once(refused, 'connect_error');
  refused.close();
  const ok = connect(w);
  t.after(() => ok.close());
  await once(ok, 'connect');
  const list = (await api(w, 'GET', '__test/sockets')).body;
  assert.equal(list.length, 1);
  assert.equal(list[0].headers.version, '1');
  assert.equal(list[0].joined, false);
});

test('join and leave answer their results; an expired token is refused', async (t) => {
  const w = await startWorld(t);
  const me = await login(w, 'manager');
  const s = connect(w);
  t.after(() => s.close());
  await once(s, 'connect');
  s.emit('join', { token: 'nope', device: {} });
  assert.notEqual((await once(s, 'join_result')).code, 0);
  s.emit('join', { token: me.access_token, device: { platform: 64, deviceId: 'd' } });
  assert.equal((await once(s, 'join_result')).code, 0);
  assert.equal((await api(w, 'GET', '__test/sockets')).body[0].joined, true);
  s.emit('leave', {});
  assert.equal((await once(s, 'leave_result')).code, 0);
  assert.equal((await api(w, 'GET', '__test/sockets')).body[0].joined, false);

  await api(w, 'POST', '__test/expire-tokens');
  s.emit('join', { token: me.access_token, device: {} });
  assert.notEqual((await once(s, 'join_result')).code, 0);
  s.emit('join', null);
  assert.notEqual((await once(s, 'join_result')).code, 0);
});

test('events reach the agency\'s joined sockets as gzip JSON bytes, nobody else', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const agent = await login(w, 'agentAll');
  const other = await login(w, 'otherManager');
  const a = await joined(t, w, manager.access_token);
  const b = await joined(t, w, agent.access_token);
  const c = await joined(t, w, other.access_token);
  const stray = [];
  c.on('note_notify', (x) => stray.push(x));
  const got = Promise.all([once(a, 'note_notify'), once(b, 'note_notify')]);
  const r = await api(w, 'POST', '__test/notify', { event: 'note_notify', type: 'create', data: { _id: 'x' } });
  assert.equal(r.body.sent, 2);
  for (const bytes of await got) {
    assert.ok(Buffer.isBuffer(bytes));
    const msg = gunzipJson(bytes);
    assert.deepEqual(msg.content, { type: 'create', data: { _id: 'x' } });
    assert.ok(Number.isInteger(msg.timestamp));
  }
  await new Promise((res) => setTimeout(res, 50));
  assert.equal(stray.length, 0);
});

test('test events: __echo acks its argument, __binary sends bytes back', async (t) => {
  const w = await startWorld(t);
  const s = connect(w);
  t.after(() => s.close());
  await once(s, 'connect');
  const echoed = await new Promise((res) => s.emit('__echo', { a: [1, 'ب'] }, res));
  assert.deepEqual(echoed, { a: [1, 'ب'] });
  s.emit('__binary', Buffer.from('AAEC', 'base64').toString('base64'), 'bytes');
  assert.deepEqual([...(await once(s, 'bytes'))], [0, 1, 2]);
  s.emit('__binary', [255, 0, 7]);
  assert.deepEqual([...(await once(s, '__binary'))], [255, 0, 7]);
});

test('sockets: disconnect, drop and mute', async (t) => {
  const w = await startWorld(t, { pingIntervalMs: 200, pingTimeoutMs: 200 });
  const cases = [
    ['disconnect', 'io server disconnect'],
    ['drop', 'transport close'],
    ['mute', 'ping timeout'],
  ];
  for (const [action, reason] of cases) {
    const s = connect(w);
    t.after(() => s.close());
    await once(s, 'connect');
    const gone = once(s, 'disconnect', 3000);
    const r = await api(w, 'POST', `__test/sockets/${s.id}/${action}`);
    assert.equal(r.status, 200, action);
    assert.equal(await gone, reason, action);
  }
  assert.equal((await api(w, 'POST', '__test/sockets/none/drop')).status, 404);
});

test('sockets/<id>/frames writes raw text and binary frames onto the transport', async (t) => {
  const w = await startWorld(t);
  const s = connect(w);
  t.after(() => s.close());
  await once(s, 'connect');
  const text = once(s, 'raw');
  const bytes = once(s, 'rawBytes');
  const r = await api(w, 'POST', `__test/sockets/${s.id}/frames`, {
    frames: [
      '42["raw",{"a":1}]',
      '451-["rawBytes",{"_placeholder":true,"num":0}]',
      { binary: Buffer.from([9, 8, 7]).toString('base64') },
    ],
  });
  assert.equal(r.status, 200);
  assert.equal(r.body.count, 1);
  assert.deepEqual(await text, { a: 1 });
  assert.deepEqual([...(await bytes)], [9, 8, 7]);
  for (const frames of [undefined, 'x', [3], [{ text: 'x' }]]) {
    assert.equal((await api(w, 'POST', `__test/sockets/${s.id}/frames`, { frames })).status, 400);
  }
  assert.equal((await api(w, 'POST', '__test/sockets/none/frames', { frames: [] })).status, 404);
});

// A change's answer and its live notice in the order a test needs: the notice held on the socket
// until after the answer, or the answer held until after the notice.
test('hold and release: a notice after the answer, an answer after the notice', async (t) => {
  const w = await startWorld(t);
  const me = await login(w, 'manager');
  const s = await joined(t, w, me.access_token);
  const file = '5e0000000000000000001001';
  const change = (add) => api(w, 'PUT', `v1/property/property_hashtag/${file}`, { hashtag_add: [add] }, me.access_token);
  const hashtag = (bytes) => gunzipJson(bytes).content.data;
  const seen = [];
  s.on('property_notify', (bytes) => seen.push(hashtag(bytes)));

  assert.equal((await api(w, 'POST', `__test/sockets/${s.id}/hold`)).status, 200);
  assert.equal((await change('5e000000000000000000a501')).status, 200);
  assert.equal((await api(w, 'GET', '__test/sockets')).body[0].held, 1);
  assert.deepEqual(seen, [], 'nothing reaches a held socket');
  const notice = once(s, 'property_notify');
  await api(w, 'POST', `__test/sockets/${s.id}/release`);
  assert.deepEqual(hashtag(await notice).success_add, ['5e000000000000000000a501']);

  await api(w, 'POST', '__test/faults', { path: `property/property_hashtag/${file}`, holdAnswer: true, times: 1 });
  const heard = once(s, 'property_notify');
  let answered = false;
  const answer = change('5e000000000000000000a502').then((r) => { answered = true; return r; });
  assert.deepEqual(hashtag(await heard).success_add, ['5e000000000000000000a502'], 'the route acted');
  assert.equal(answered, false);
  assert.equal((await api(w, 'GET', '__test/faults/held')).body.held, 1);
  await api(w, 'POST', '__test/faults/release');
  const r = await answer;
  assert.equal(r.status, 200);
  assert.deepEqual(r.body.data.success_add, ['5e000000000000000000a502']);
});
