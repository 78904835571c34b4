'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('crypto');
const http = require('http');
const { startWorld, api, login } = require('../testkit/helpers');
const { PART_SIZE } = require('../src/routes/upload');

// PUT of raw bytes to a part URL: {status, etag, body}.
function put(url, bytes, contentType = 'application/octet-stream') {
  return new Promise((resolve, reject) => {
    const req = http.request(url, {
      method: 'PUT', headers: { 'content-type': contentType, 'content-length': bytes.length },
    }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, etag: res.headers.etag, body: Buffer.concat(chunks).toString() }));
    });
    req.on('error', reject);
    req.end(bytes);
  });
}

function get(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, type: res.headers['content-type'], bytes: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

const md5 = (b) => crypto.createHash('md5').update(b).digest('hex');

async function start(w, token, size, extra = {}) {
  const r = await api(w, 'POST', 'v1/upload/start', {
    type: 2, mime: 'application/pdf', parts: Math.ceil(size / PART_SIZE), size, ...extra,
  }, token);
  assert.equal(r.status, 200, JSON.stringify(r.body));
  return r.body.data;
}

async function record(w, id) {
  return (await api(w, 'GET', `__test/uploads/${id}`)).body;
}

test('upload: parts go to signed URLs, finish joins them into the served object', async (t) => {
  const w = await startWorld(t);
  const { access_token: token } = await login(w, 'manager');
  const bytes = crypto.randomBytes(PART_SIZE + 1234);
  const up = await start(w, token, bytes.length, { metadata: { name: 'scan.PDF' } });
  assert.deepEqual(Object.keys(up), ['fileId', 'fileKey', 'parts']);
  assert.equal(up.parts.length, 2);
  assert.match(up.fileKey, /\.pdf$/);

  const pieces = [bytes.subarray(0, PART_SIZE), bytes.subarray(PART_SIZE)];
  const answers = await Promise.all(up.parts.map((p, i) => put(p.signedUrl, pieces[i])));
  assert.deepEqual(answers.map((a) => [a.status, a.etag]), pieces.map((p) => [200, `"${md5(p)}"`]));

  const done = await api(w, 'POST', 'v1/upload/finish', {
    fileKey: up.fileKey, fileId: up.fileId,
    parts: answers.map((a, i) => ({ ETag: a.etag.replace(/"/g, ''), PartNumber: i + 1 })),
  }, token);
  assert.equal(done.status, 200);
  const served = await get(done.body.data.location);
  assert.equal(served.status, 200);
  assert.equal(served.type, 'application/pdf');
  assert.ok(served.bytes.equals(bytes));

  const rec = await record(w, up.fileId);
  assert.equal(rec.status, 'finished');
  assert.equal(rec.location, done.body.data.location);
  assert.deepEqual(rec.metadata, { name: 'scan.PDF' });
  assert.deepEqual(rec.received.map((p) => [p.partNumber, p.bytes]), [[1, PART_SIZE], [2, 1234]]);
  assert.deepEqual(rec.attempts.map((a) => [a.status, a.aborted]), [[200, false], [200, false]]);
  assert.ok(rec.attempts.every((a) => a.startedAt < a.endedAt));
  assert.equal(rec.maxInFlight, 2);
  // The part requests are logged like any other, their bodies as byte counts.
  const logged = (await api(w, 'GET', '__test/requests')).body.filter((e) => e.path.startsWith('/storage/part/'));
  assert.deepEqual(logged.map((e) => e.body.bytes).sort((a, b) => a - b), [1234, PART_SIZE]);

  // A finished upload takes no more parts and no second finish.
  assert.equal((await put(up.parts[0].signedUrl, pieces[0])).status, 404);
  assert.equal((await api(w, 'POST', 'v1/upload/finish', { fileKey: up.fileKey, fileId: up.fileId, parts: [] }, token)).status, 404);
});

test('upload: an empty file has no parts and finishes with an empty list', async (t) => {
  const w = await startWorld(t);
  const { access_token: token } = await login(w, 'agentAll');
  const up = await start(w, token, 0, { mime: null });
  assert.deepEqual(up.parts, []);
  const done = await api(w, 'POST', 'v1/upload/finish', { fileKey: up.fileKey, fileId: up.fileId, parts: [] }, token);
  assert.equal(done.status, 200);
  const served = await get(done.body.data.location);
  assert.equal(served.bytes.length, 0);
  assert.equal((await record(w, up.fileId)).mime, null);
});

test('upload: signatures, sizes and tags are checked', async (t) => {
  const w = await startWorld(t);
  const { access_token: token } = await login(w, 'manager');
  const other = await login(w, 'otherManager');
  const size = 2 * PART_SIZE + 10;
  const up = await start(w, token, size);
  const url = (n) => up.parts[n - 1].signedUrl;

  const altered = url(1).replace(/signature=(.)/, (m, c) => `signature=${c === 'a' ? 'b' : 'a'}`);
  const otherPart = url(1).replace('/storage/part/1?', '/storage/part/2?');
  const otherUpload = url(1).replace(/uploadId=[0-9a-f]+/, `uploadId=${'0'.repeat(24)}`);
  for (const bad of [altered, otherPart, otherUpload, url(1).replace(/&signature=.*/, '')]) {
    assert.equal((await put(bad, Buffer.from('x'))).status, 403, bad);
  }
  assert.equal((await record(w, up.fileId)).refused, 3);
  assert.deepEqual((await record(w, up.fileId)).received, []);

  // Start: the part count must follow the size; a token is needed.
  for (const body of [{ type: 2, mime: null, parts: 1, size: PART_SIZE + 1 }, { type: 2, mime: null, parts: 0 },
    { type: 2, mime: 3, parts: 1, size: 1 }, { type: 2, mime: null, parts: 1, size: 1, metadata: {} }]) {
    assert.equal((await api(w, 'POST', 'v1/upload/start', body, token)).status, 400, JSON.stringify(body));
  }
  assert.equal((await api(w, 'POST', 'v1/upload/start', { type: 2, mime: null, parts: 0, size: 0 })).status, 401);

  const short = Buffer.alloc(PART_SIZE - 1, 1);
  const whole = Buffer.alloc(PART_SIZE, 2);
  const last = Buffer.alloc(10, 3);
  const tags = [];
  for (const [n, b] of [[1, short], [2, whole], [3, last]]) tags.push((await put(url(n), b)).etag.replace(/"/g, ''));
  const finish = (parts, key = up.fileKey, tok = token) => api(w, 'POST', 'v1/upload/finish', { fileKey: key, fileId: up.fileId, parts }, tok);
  const listed = tags.map((ETag, i) => ({ ETag, PartNumber: i + 1 }));
  // A short part that is not the last one, a wrong tag, a missing tag, a wrong order, one part missing.
  assert.equal((await finish(listed)).status, 400);
  await put(url(1), whole);
  listed[0].ETag = md5(whole);
  for (const parts of [
    [listed[0], listed[1], { ETag: md5(short), PartNumber: 3 }],
    [listed[0], listed[1], { ETag: '', PartNumber: 3 }],
    [listed[1], listed[0], listed[2]],
    [listed[0], listed[1]],
  ]) assert.equal((await finish(parts)).status, 400, JSON.stringify(parts));
  assert.equal((await finish(listed, 'uploads/elsewhere')).status, 404);
  assert.equal((await finish(listed, up.fileKey, other.access_token)).status, 404);
  // Quoted tags are taken as the storage gives them.
  const done = await finish(listed.map((p) => ({ ...p, ETag: `"${p.ETag}"` })));
  assert.equal(done.status, 200);
  assert.ok((await get(done.body.data.location)).bytes.equals(Buffer.concat([whole, whole, last])));
});

test('upload: core faults reach part URLs by their path', async (t) => {
  const w = await startWorld(t);
  const { access_token: token } = await login(w, 'manager');
  const up = await start(w, token, PART_SIZE + 1);
  await api(w, 'POST', '__test/faults', [
    { path: 'storage/part/1', status: 200, body: '', times: 1 },
    { path: 'storage/part/2', status: 403, times: 1 },
  ]);
  const first = await put(up.parts[0].signedUrl, Buffer.alloc(PART_SIZE));
  assert.deepEqual([first.status, first.etag], [200, undefined]);
  assert.equal((await put(up.parts[1].signedUrl, Buffer.alloc(1))).status, 403);
  const rec = await record(w, up.fileId);
  assert.deepEqual(rec.received, []);
  assert.deepEqual(rec.attempts.map((a) => [a.partNumber, a.status]), [[1, 200], [2, 403]]);
  assert.equal((await put(up.parts[1].signedUrl, Buffer.alloc(1))).status, 200);
});

test('upload: a part request cut short is recorded as aborted and stores nothing', async (t) => {
  const w = await startWorld(t);
  const { access_token: token } = await login(w, 'manager');
  const up = await start(w, token, 100);
  await new Promise((resolve) => {
    const req = http.request(up.parts[0].signedUrl, {
      method: 'PUT', headers: { 'content-type': 'application/octet-stream', 'content-length': 100 },
    });
    req.on('error', () => resolve());
    req.write(Buffer.alloc(40));
    setTimeout(() => {
      req.destroy();
      setTimeout(resolve, 100);
    }, 100);
  });
  const rec = await record(w, up.fileId);
  assert.deepEqual(rec.attempts.map((a) => [a.partNumber, a.aborted, a.status]), [[1, true, null]]);
  assert.deepEqual(rec.received, []);
  assert.equal((await api(w, 'GET', `__test/uploads/${'0'.repeat(24)}`)).status, 404);
});
