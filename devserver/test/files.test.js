'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { startWorld } = require('../testkit/helpers');

async function get(url, headers = {}) {
  const r = await fetch(url, { headers });
  return { status: r.status, headers: r.headers, bytes: Buffer.from(await r.arrayBuffer()) };
}

// The entry names of a ZIP as `unzip` lists them.
function listing(bytes, password) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-test-'));
  try {
    const file = path.join(dir, 'a.zip');
    fs.writeFileSync(file, bytes);
    const out = execFileSync('unzip', ['-Z1', file]).toString().trim().split('\n');
    if (password) execFileSync('unzip', ['-t', '-P', password, file], { stdio: 'ignore' });
    return out;
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function extract(bytes, password, name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-test-'));
  try {
    const file = path.join(dir, 'a.zip');
    fs.writeFileSync(file, bytes);
    return execFileSync('unzip', ['-p', ...(password ? ['-P', password] : []), file, name]);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('archives: password ZIPs, directories ahead of their entries, assets as one inner plain ZIP', async (t) => {
  const w = await startWorld(t);
  const structure = await get(w.base + 'files/archives/structure.zip');
  assert.equal(structure.status, 200);
  const names = listing(structure.bytes, w.archivePassword);
  assert.deepEqual(names, ['db_structure/', 'db_structure/database.json']);
  const cards = JSON.parse(extract(structure.bytes, w.archivePassword, 'db_structure/database.json'));
  assert.ok(Array.isArray(cards) && cards.length > 0);
  assert.throws(() => extract(structure.bytes, 'wrong', 'db_structure/database.json'));

  const assets = await get(w.base + 'files/archives/assets.zip');
  assert.deepEqual(listing(assets.bytes, w.archivePassword), ['assets_inner.zip']);
  const inner = extract(assets.bytes, w.archivePassword, 'assets_inner.zip');
  const innerNames = listing(inner);
  for (const name of ['image/', 'image/folvan/', 'image/folvan/img_folvan_01.webp', 'lottie/', 'lottie/anim_logo_roll.json',
    'lottie/anim_logo_roll_down.json']) assert.ok(innerNames.includes(name), name);
  // Every entry comes after the entry of its folder.
  innerNames.forEach((name, i) => {
    const folder = name.replace(/[^/]+\/?$/, '');
    if (folder) assert.ok(innerNames.indexOf(folder) < i, name);
  });
});

test('served files honour Range, with or without a length', async (t) => {
  const w = await startWorld(t);
  const url = w.base + 'files/archives/structure.zip';
  const whole = await get(url);
  assert.equal(Number(whole.headers.get('content-length')), whole.bytes.length);
  assert.equal(whole.headers.get('accept-ranges'), 'bytes');
  const cases = [
    ['bytes=100-', 206, 100, whole.bytes.length - 1],
    ['bytes=0-9', 206, 0, 9],
    ['bytes=-5', 206, whole.bytes.length - 5, whole.bytes.length - 1],
  ];
  for (const [range, status, from, to] of cases) {
    const r = await get(url, { range });
    assert.equal(r.status, status, range);
    assert.equal(r.headers.get('content-range'), `bytes ${from}-${to}/${whole.bytes.length}`, range);
    assert.ok(r.bytes.equals(whole.bytes.subarray(from, to + 1)), range);
  }
  assert.equal((await get(url, { range: `bytes=${whole.bytes.length}-` })).status, 416);
  assert.equal((await get(url, { range: 'lines=1-2' })).status, 416);

  const streamed = await get(w.base + 'stream/archives/structure.zip');
  assert.equal(streamed.headers.get('content-length'), null);
  assert.ok(streamed.bytes.equals(whole.bytes));
  const tail = await get(w.base + 'stream/archives/structure.zip', { range: 'bytes=100-' });
  assert.equal(tail.status, 206);
  assert.ok(tail.bytes.equals(whole.bytes.subarray(100)));

  const picture = await get(w.base + 'files/wallpapers/wallpaper_1.png');
  assert.equal(picture.headers.get('content-type'), 'image/png');
  assert.equal((await get(w.base + 'files/archives/none.zip')).status, 404);
});

test('a download cut after n bytes ends early, and a range request resumes it', async (t) => {
  const w = await startWorld(t);
  const url = w.base + 'files/archives/structure.zip';
  const whole = await get(url);
  await fetch(w.base + '__test/faults', { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ path: '/files/archives/structure.zip', cutAfter: 1000, times: 1 }) });
  await assert.rejects(get(url));
  const rest = await get(url, { range: 'bytes=1000-' });
  assert.ok(Buffer.concat([whole.bytes.subarray(0, 1000), rest.bytes]).equals(whole.bytes));
});
