'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, api } = require('../testkit/helpers');

async function post(url, form) {
  const res = await fetch(url, { method: 'POST', headers: { 'content-type': 'application/x-www-form-urlencoded' }, body: form });
  return { status: res.status, text: await res.text() };
}

test('relay: a form with the world\'s token is published; a wrong token or a bad form is refused', async (t) => {
  const w = await startWorld(t);
  const url = `${w.base}relay/${w.relayToken}/channel_api.php`;
  const text = 'قیمت ۱۲ + ۳ & نقد';
  const form = `channel=%40agency&text=${encodeURIComponent(text)}&pics%5B%5D=a.jpg&pics%5B%5D=b.jpg`;
  assert.deepEqual(await post(url, form), { status: 200, text: 'ok' });
  assert.equal((await post(url, 'channel=%40agency&text=x')).status, 200);
  assert.equal((await post(`${w.base}relay/${'x'.repeat(35)}/channel_api.php`, form)).status, 403);
  assert.equal((await post(url, 'text=x')).status, 400);

  const posts = (await api(w, 'GET', '__test/relay')).body;
  assert.deepEqual(posts.map((p) => [p.channel, p.text, p.pics]), [['@agency', text, ['a.jpg', 'b.jpg']], ['@agency', 'x', []]]);
  const log = (await api(w, 'GET', `__test/requests?path=/relay/${w.relayToken}/channel_api.php`)).body;
  assert.deepEqual(Object.keys(log[0].body), ['channel', 'text', 'pics']);
});
