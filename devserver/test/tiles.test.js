'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const zlib = require('zlib');
const { startWorld, api } = require('../testkit/helpers');
const { parse } = require('../src/routes/tiles');

async function tile(w, rest) {
  const r = await fetch(`${w.base}tiles/vt/${rest}`);
  return { status: r.status, type: r.headers.get('content-type'), cache: r.headers.get('cache-control'),
    body: Buffer.from(await r.arrayBuffer()) };
}

// The RGB pixel rows of one of the double's own PNGs (one IDAT, filter 0).
function pixels(buf) {
  const width = buf.readUInt32BE(16);
  const height = buf.readUInt32BE(20);
  let at = 8;
  let idat = null;
  while (at < buf.length) {
    const len = buf.readUInt32BE(at);
    if (buf.toString('ascii', at + 4, at + 8) === 'IDAT') idat = buf.subarray(at + 8, at + 8 + len);
    at += 12 + len;
  }
  const raw = zlib.inflateSync(idat);
  const px = (x, y) => { const i = y * (width * 3 + 1) + 1 + x * 3; return [raw[i], raw[i + 1], raw[i + 2]]; };
  return { width, height, px };
}

test('tile paths: the program\'s template parsed, malformed or outside the zoom refused', () => {
  const cases = [
    ['lyrs=m&hl=fa&x=5&&y=3&z=3&s=Ga&scale=2', { lyrs: 'm', x: 5, y: 3, z: 3, scale: 2 }],
    ['lyrs=s&hl=fa&x=21000&&s=&y=13000&z=15&s=&scale=2', { lyrs: 's', x: 21000, y: 13000, z: 15, scale: 2 }],
    ['lyrs=m&x=0&y=0&z=0', { lyrs: 'm', x: 0, y: 0, z: 0, scale: 1 }],
    ['lyrs=m&hl=fa&x=8&&y=3&z=3&s=G&scale=2', null],
    ['lyrs=q&x=1&y=1&z=3', null],
    ['lyrs=m&x=-1&y=1&z=3', null],
    ['lyrs=m&x=1&z=3', null],
    ['lyrs=m&x=1&y=1&z=3&scale=3', null],
    ['garbage', null],
  ];
  for (const [path, want] of cases) assert.deepEqual(parse(path), want, path);
});

test('tiles: PNGs of 512 at scale 2, palettes per layer, joined at the edges, remembered', async (t) => {
  const w = await startWorld(t);
  const a = await tile(w, 'lyrs=m&hl=fa&x=10528&&y=6449&z=14&s=G&scale=2');
  assert.equal(a.status, 200);
  assert.equal(a.type, 'image/png');
  assert.match(a.cache, /max-age=\d+/);
  const left = pixels(a.body);
  assert.equal(left.width, 512);
  assert.equal(left.height, 512);
  // The tile to the east continues the horizontal roads that reach this one's edge.
  const right = pixels((await tile(w, 'lyrs=m&hl=fa&x=10529&&y=6449&z=14&s=Ga&scale=2')).body);
  let roads = 0;
  for (let y = 0; y < 512; y++) {
    const c = String(left.px(511, y));
    let across = true;
    for (let x = 440; x < 512; x++) if (String(left.px(x, y)) !== c) across = false;
    if (!across) continue;
    roads += 1;
    assert.equal(String(right.px(20, y)), c, `row ${y}`);
  }
  assert.ok(roads >= 8, `roads across: ${roads}`);
  // The same place at scale 1 and 2.
  const small = pixels((await tile(w, 'lyrs=m&hl=fa&x=10528&&y=6449&z=14&s=G&scale=1')).body);
  for (const [x, y] of [[0, 0], [37, 91], [200, 255], [130, 17]]) assert.deepEqual(small.px(x, y), left.px(2 * x, 2 * y));
  const sat = pixels((await tile(w, 'lyrs=s&hl=fa&x=10528&&y=6449&z=14&s=G&scale=2')).body);
  assert.notDeepEqual(sat.px(100, 100), left.px(100, 100));
  assert.equal(pixels((await tile(w, 'lyrs=m&x=1&y=1&z=2')).body).width, 256);
  assert.equal((await tile(w, 'lyrs=m&hl=fa&x=16&&y=3&z=4&s=Ga&scale=2')).status, 404);
  const asked = (await api(w, 'GET', '__test/tiles/asked')).body;
  assert.deepEqual(asked.map((e) => [e.lyrs, e.x, e.y, e.z]),
    [['m', 10528, 6449, 14], ['m', 10529, 6449, 14], ['m', 10528, 6449, 14], ['s', 10528, 6449, 14], ['m', 1, 1, 2]]);
});

test('tiles: the faults route fails or slows them by a path prefix', async (t) => {
  const w = await startWorld(t);
  await api(w, 'POST', '__test/faults', { path: 'tiles/vt/*', status: 500, times: 1 });
  assert.equal((await tile(w, 'lyrs=m&x=1&y=1&z=2')).status, 500);
  assert.equal((await tile(w, 'lyrs=m&x=1&y=1&z=2')).status, 200);
});
