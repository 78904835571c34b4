'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld } = require('../testkit/helpers');

const at = (w, route) => `${w.base}__test/hostile/${route}`;

async function sent(w) {
  return (await fetch(`${w.base}__test/hostile/sent`)).json();
}

test('hostile answers: each is what its name says, under any rest of the path', async (t) => {
  const w = await startWorld(t);
  const svg = await fetch(at(w, 'svg/vt/lyrs=m&x=0&y=0&z=0'));
  assert.equal(svg.headers.get('content-type'), 'image/svg+xml');
  assert.match(await svg.text(), /<svg[^>]*>.*file:\/\/\/etc\/hostname/s);

  const wrong = await fetch(at(w, 'wrong-type/a.png'));
  assert.equal(wrong.headers.get('content-type'), 'image/png');
  assert.match(await wrong.text(), /^<!doctype html>/);

  const huge = Buffer.from(await (await fetch(at(w, 'huge-png/a.png'))).arrayBuffer());
  assert.deepEqual([...huge.subarray(1, 4)].map((c) => String.fromCharCode(c)).join(''), 'PNG');
  assert.equal(huge.readUInt32BE(16), 30000);
  assert.equal(huge.readUInt32BE(20), 30000);
  assert.ok(huge.length < 4 * 1048576, `${huge.length} bytes on the wire`);
});

test('the endless answer streams until the client leaves, the drip one byte at a time', async (t) => {
  const w = await startWorld(t);
  const endless = await fetch(at(w, 'endless/a.png'));
  assert.equal(endless.headers.get('content-length'), null);
  const reader = endless.body.getReader();
  let got = 0;
  while (got < 3 * 1048576) got += (await reader.read()).value.length;
  await reader.cancel();

  const drip = await fetch(at(w, 'drip/a.png?ms=5'));
  const announced = Number(drip.headers.get('content-length'));
  assert.ok(announced > 100);
  const dripReader = drip.body.getReader();
  const first = await dripReader.read();
  assert.equal(first.value.length, 1);
  await dripReader.cancel();

  // Both stop writing once their client is gone.
  let list = [];
  for (let i = 0; i < 200; i += 1) {
    list = await sent(w);
    if (list.length === 2 && list.every((e) => e.closed)) break;
    await new Promise((r) => setTimeout(r, 20));
  }
  assert.equal(list.length, 2);
  assert.ok(list.every((e) => e.closed));
  assert.ok(list[0].bytes >= 3 * 1048576);
  assert.ok(list[1].bytes < announced);
});
