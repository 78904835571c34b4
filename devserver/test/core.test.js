'use strict';
const http = require('http');
const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, api, login } = require('../testkit/helpers');
const { Manager } = require('../src/core/manager');
const { World } = require('../src/core/world');

test('bad input gives 400 and 404 envelopes, and the world keeps serving', async (t) => {
  const w = await startWorld(t);
  const raw = async (method, path, body, type = 'application/json') => {
    const r = await fetch(w.base + path, { method, headers: { 'content-type': type }, body });
    return { status: r.status, body: await r.json() };
  };
  const cases = [
    ['broken JSON', 'POST', 'v1/auth/request-code', '{"mobile":', 400],
    ['list body', 'POST', 'v1/auth/request-code', '[1,2]', 400],
    ['wrong type', 'POST', 'v1/auth/request-code', '{"mobile":5}', 400],
    ['unknown path', 'GET', 'v1/no/such/path', undefined, 404],
    ['unknown version', 'GET', 'v9/auth/refresh', undefined, 404],
    ['refresh without token', 'POST', 'v1/auth/refresh', '{}', 400],
    ['file outside the folder', 'GET', 'files/..%2F..%2Fpackage.json', undefined, 404],
  ];
  for (const [name, method, path, body, status] of cases) {
    const r = await raw(method, path, body);
    assert.equal(r.status, status, name);
    assert.equal(r.body.statusCode, status, name);
    assert.equal(typeof r.body.message, 'string', name);
  }
  assert.equal((await api(w, 'POST', 'v1/auth/request-code', { mobile: '09120000001' })).status, 200);
});

test('the request log holds method, path, query, headers and body in order', async (t) => {
  const w = await startWorld(t);
  const before = Date.now() - 1;
  await api(w, 'POST', 'v1/auth/request-code?x=1', { mobile: '09120000001' }, '');
  await api(w, 'GET', 'v1/no/such?page=3');
  const log = (await api(w, 'GET', `__test/requests?since=${before}`)).body;
  assert.equal(log.length, 2);
  assert.deepEqual([log[0].method, log[0].path, log[0].query, log[0].body], ['POST', '/v1/auth/request-code', { x: '1' }, { mobile: '09120000001' }]);
  assert.match(log[0].headers.authorization, /^Bearer ?$/);
  assert.deepEqual([log[1].method, log[1].query.page], ['GET', '3']);
  assert.ok(log[1].time > log[0].time);
  const one = (await api(w, 'GET', '__test/requests?path=auth/request-code')).body;
  assert.equal(one.length, 1);
  await api(w, 'DELETE', '__test/requests');
  assert.equal((await api(w, 'GET', '__test/requests')).body.length, 0);
});

test('faults: status with body, delay, cut after n bytes, times', async (t) => {
  const w = await startWorld(t);
  await api(w, 'POST', '__test/faults', [
    { path: 'auth/request-code', status: 500, body: { oops: 1 }, times: 1 },
    { path: '/v1/auth/refresh', delay: 150, status: 401 },
  ]);
  const first = await api(w, 'POST', 'v1/auth/request-code', { mobile: '09120000001' });
  assert.deepEqual([first.status, first.body], [500, { oops: 1 }]);
  const second = await api(w, 'POST', 'v1/auth/request-code', { mobile: '09120000001' });
  assert.equal(second.status, 200);
  const t0 = Date.now();
  const slow = await api(w, 'POST', 'v1/auth/refresh', {});
  assert.ok(Date.now() - t0 >= 140);
  assert.equal(slow.status, 401);

  await api(w, 'DELETE', '__test/faults');
  await api(w, 'POST', '__test/faults', { path: 'auth/request-code', cutAfter: 10 });
  await assert.rejects(async () => {
    const r = await fetch(w.base + 'v1/auth/request-code', { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{"mobile":"09120000001"}' });
    await r.text();
  });
});

test('faults: an answer dripped byte by byte, an answer padded to a size', async (t) => {
  const w = await startWorld(t);
  await api(w, 'POST', '__test/faults', [
    { path: 'auth/request-code', status: 200, body: { statusCode: 200, data: 'abc' }, drip: 5, times: 1 },
    { path: 'province', padTo: 300000, times: 1 },
    { path: 'province', padTo: 200000, chunked: true, body: { statusCode: 200, data: [1] }, times: 1 },
    { path: 'province', padTo: 10, times: 1 },
  ]);
  const chunks = [];
  const dripped = await new Promise((resolve, reject) => {
    const req = http.request(w.base + 'v1/auth/request-code', { method: 'POST', headers: { 'content-type': 'application/json' } }, (res) => {
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve(JSON.parse(Buffer.concat(chunks).toString('utf8'))));
    });
    req.on('error', reject);
    req.end('{}');
  });
  assert.deepEqual(dripped, { statusCode: 200, data: 'abc' });
  assert.ok(chunks.length > 10, 'the body came in many pieces');

  const whole = await api(w, 'GET', 'v1/province');
  assert.equal(Number(whole.headers['content-length']), 300000);
  assert.deepEqual([whole.body.statusCode, whole.body.data, whole.body.pad.length > 299000], [200, {}, true]);
  const chunked = await api(w, 'GET', 'v1/province');
  assert.equal(chunked.headers['content-length'], undefined);
  assert.equal(JSON.stringify(chunked.body).length, 200000);
  assert.deepEqual(chunked.body.data, [1]);
  const small = await api(w, 'GET', 'v1/province');
  assert.deepEqual(small.body, { statusCode: 200, data: {}, pad: '' }, 'never shorter than the object itself');
});

const zlib = require('zlib');

test('faults: a body sent gzip-compressed with its length', async (t) => {
  const w = await startWorld(t);
  const body = { statusCode: 200, data: { name: 'فایل' }, pad: 'x'.repeat(10000) };
  await api(w, 'POST', '__test/faults', { path: 'province', status: 200, body, gzip: true });
  const r = await new Promise((resolve, reject) => {
    http.get(w.base + 'v1/province', (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ headers: res.headers, bytes: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
  assert.equal(r.headers['content-encoding'], 'gzip');
  assert.equal(Number(r.headers['content-length']), r.bytes.length);
  assert.ok(r.bytes.length < 1000);
  assert.deepEqual(JSON.parse(zlib.gunzipSync(r.bytes).toString('utf8')), body);
});

test('faults: malformed envelopes go out byte for byte, Content-Length as named', async (t) => {
  const w = await startWorld(t);
  const { malformedAnswers, malformedBody } = require('../src/core/faults');
  const raw = (name) => new Promise((resolve, reject) => {
    const url = new URL(w.base);
    const socket = require('net').connect(Number(url.port), url.hostname, () => {
      socket.end(`POST ${url.pathname}v1/auth/request-code HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n`);
    });
    const chunks = [];
    socket.on('data', (c) => chunks.push(c));
    socket.on('end', () => resolve(Buffer.concat(chunks)));
    socket.on('error', reject);
  });
  for (const [name, m] of Object.entries(malformedAnswers)) {
    await api(w, 'DELETE', '__test/faults');
    await api(w, 'POST', '__test/faults', { path: 'auth/request-code', malformed: name });
    const bytes = await raw(name);
    const split = bytes.indexOf('\r\n\r\n');
    const head = bytes.subarray(0, split).toString('latin1');
    const body = bytes.subarray(split + 4);
    const sent = malformedBody(m);
    assert.match(head, new RegExp(`^HTTP/1.1 ${m.status} `), name);
    assert.equal((m.gzip ? zlib.gunzipSync(body) : body).toString('utf8'), m.body, name);
    const length = Number(/Content-Length: (\d+)/.exec(head)[1]);
    assert.equal(length, sent.length, name);
    assert.equal(length === body.length, m.length === undefined, name);
  }
  assert.equal((await api(w, 'POST', '__test/faults', { path: 'x', malformed: 'no-such' })).status, 400);
});

test('reset brings the seed back and forgets sessions and logs', async (t) => {
  const w = await startWorld(t);
  const me = await login(w, 'manager');
  await api(w, 'POST', 'v1/auth/request-code', { mobile: '09120000009' });
  await api(w, 'POST', '__test/reset');
  assert.equal((await api(w, 'POST', 'v1/auth/web-login', {}, me.access_token)).status, 401);
  assert.equal((await api(w, 'GET', '__test/sms')).body.length, 0);
  assert.equal((await api(w, 'GET', '__test/requests')).body.length, 1);
});

test('the manager starts and stops worlds on their own ports', async (t) => {
  const m = new Manager({});
  await m.start();
  t.after(() => Promise.all([...m.worlds.values()].map((w) => w.stop())).then(() => m.server.close()));
  const make = async (body) => {
    const r = await fetch(m.url + '__test/worlds', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
    return { status: r.status, body: await r.json() };
  };
  const a = (await make({ fixture: 'small' })).body;
  const b = (await make({ fixture: 'small' })).body;
  assert.notEqual(a.port, b.port);
  assert.match(a.endpoint, /^http:\/\/127\.0\.0\.1:\d+\/$/);
  assert.match(a.archivePassword, /^[A-Z]{2}\d{6}[a-z]{2}$/);
  assert.match(a.relay, /\/relay\/[A-Za-z0-9]{35}\/$/);
  assert.equal((await make({ fixture: 'nope' })).status, 400);
  const ping = await fetch(a.endpoint + '__test/info');
  assert.equal((await ping.json()).id, a.id);
  const del = await fetch(m.url + `__test/worlds/${a.id}`, { method: 'DELETE' });
  assert.equal(del.status, 200);
  await assert.rejects(fetch(a.endpoint + '__test/info'));
  assert.equal((await (await fetch(m.url + '__test/worlds')).json()).length, 1);
});

test('a demo world made with demoFiles n holds the first n of the demo files; other counts are refused', async (t) => {
  const files = (w) => w.store.list('property', w.fixture.logins[0].user_id);
  const whole = files(new World({ fixture: 'demo' }));
  assert.equal(whole.length, 2000);
  const few = files(new World({ fixture: 'demo', demoFiles: 40 }));
  assert.deepEqual(few, whole.slice(0, 40));
  assert.equal(files(new World({ fixture: 'demo', demoFiles: 0 })).length, 0);
  // A demo file's description speaks of the file itself: its own code, not another number.
  for (const f of whole) assert.equal(f.info.desc, `فایل نمونه ${f.code.auto}`, f._id);
  // An offer's price of a metre times the measure its card shows is its whole price (to the
  // thousand the metre's price is rounded to): a flat's and an office's building, a shop's floor
  // space, the land of the rest.
  for (const f of whole) {
    const trade = f.trade_ref > 8 ? f.trade_ref - 8 : f.trade_ref;
    if (trade !== 1 && trade !== 4 && trade !== 5 && trade !== 8) continue;
    const measure = f.type === 50 || f.type === 54 ? f.meter.home : f.type === 55 ? f.info.floor_space : f.meter.area;
    assert.ok(measure > 0, f._id);
    assert.ok(Math.abs(f.price.price_1 * measure - f.price.price_2) <= 500 * measure, `${f.code.auto}: ${f.price.price_1} x ${measure} is not ${f.price.price_2}`);
  }
  for (const bad of [-1, 2001, 1.5, '40']) {
    assert.throws(() => new World({ fixture: 'demo', demoFiles: bad }), /demoFiles/, String(bad));
  }
});
