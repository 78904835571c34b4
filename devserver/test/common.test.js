'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login } = require('../testkit/helpers');

test('version check: a part is offered when the server holds a newer one; archives are served', async (t) => {
  const w = await startWorld(t);
  const check = (v) => api(w, 'POST', 'v1/version/check', { application_version: 233, platform: 64, ...v });
  const fresh = (await check({ assets_version: -1, structure_version: -1, wallpapers_version: -1 })).body.data;
  assert.deepEqual(Object.keys(fresh), ['structure_version', 'assets_version', 'wallpapers_version', 'app_version']);
  assert.equal(fresh.structure_version.data.url, `${w.base}files/archives/structure.zip`);
  assert.equal(fresh.assets_version.data.url, `${w.base}files/archives/assets.zip`);
  const walls = fresh.wallpapers_version.data.walls;
  assert.equal(walls.length, 20);
  assert.deepEqual(walls[18], { name: 'img_wall_19', type: 1, width: 200, height: 200, active: false });
  assert.deepEqual(fresh.app_version, { update: false, data: null });
  for (const kind of ['structure', 'assets']) {
    const zip = await fetch(`${w.base}files/archives/${kind}.zip`);
    assert.equal(zip.status, 200, kind);
    assert.equal(Buffer.from(await zip.arrayBuffer()).subarray(0, 2).toString(), 'PK');
  }

  const current = (await check({ assets_version: 4, structure_version: 3, wallpapers_version: 2 })).body.data;
  assert.ok(Object.values(current).every((p) => p.update === false && p.data === null));

  await api(w, 'POST', '__test/versions', { app: 240, structure: 5 });
  const later = (await check({ assets_version: 4, structure_version: 3, wallpapers_version: 2 })).body.data;
  assert.deepEqual([later.structure_version.data.version, later.app_version.update], [5, true]);

  // Hostile archives and odd wallpaper lists for the client's tests.
  await api(w, 'POST', '__test/archives/assets', { base64: Buffer.from('not a zip').toString('base64') });
  assert.equal(await (await fetch(`${w.base}files/archives/assets.zip`)).text(), 'not a zip');
  assert.equal((await api(w, 'POST', '__test/archives/other', { base64: '' })).status, 400);
  await api(w, 'POST', '__test/version-walls', { walls: [{ name: 'x', type: 1, width: 1, active: true }] });
  const odd = (await check({ assets_version: 4, structure_version: 3, wallpapers_version: -1 })).body.data;
  assert.deepEqual(odd.wallpapers_version.data.walls, [{ name: 'x', type: 1, width: 1, active: true }]);

  assert.equal((await check({ assets_version: '4', structure_version: 3, wallpapers_version: 2 })).status, 400);
  assert.equal((await check({ assets_version: 4, structure_version: 3, wallpapers_version: 2, platform: 7 })).status, 400);
});

test('announcements for the asking platform, seen per account', async (t) => {
  const w = await startWorld(t);
  const me = (await login(w, 'manager')).access_token;
  const other = (await login(w, 'agentAll')).access_token;
  const latest = async (token, query = 'version=233&platform=64') => (await api(w, 'GET', `v1/announcement/latest?${query}`, undefined, token)).body;
  const list = (await latest(me)).data;
  assert.deepEqual(list.map((a) => a._id), ['5e0000000000000000006001', '5e0000000000000000006002', '5e0000000000000000006004']);
  assert.ok(list.every((a) => a.unseen === true));
  assert.equal(list[2].url, null);
  assert.equal((await latest(me, 'platform=64')).statusCode, 400);

  assert.equal((await api(w, 'POST', 'v1/announcement/seen/5e0000000000000000006001', {}, me)).status, 200);
  assert.equal((await api(w, 'POST', 'v1/announcement/seen/5e0000000000000000006999', {}, me)).status, 404);
  assert.equal((await latest(me)).data[0].unseen, false);
  assert.equal((await latest(other)).data[0].unseen, true);
});

test('colleagues nearby: other agencies by distance, their channel only when it shows itself', async (t) => {
  const w = await startWorld(t);
  const me = (await login(w, 'manager')).access_token;
  const near = (await api(w, 'GET', 'v1/colleague?lat=35.7575&lng=51.41&page=1', undefined, me)).body.data;
  assert.deepEqual(near.map((c) => c._id), [IDS.otherManager]);
  assert.ok(near[0].distance > 400 && near[0].distance < 800, String(near[0].distance));
  assert.equal(near[0].channel.link, 'neighbour_estate');
  assert.deepEqual((await api(w, 'GET', 'v1/colleague?lat=35.7575&lng=51.41&page=2', undefined, me)).body.data, []);
  assert.deepEqual((await api(w, 'GET', 'v1/colleague?lat=29.59&lng=52.58&page=1', undefined, me)).body.data, [], 'far away');

  // The other agency sees this one, which has no channel.
  const other = (await login(w, 'otherManager')).access_token;
  const seen = (await api(w, 'GET', 'v1/colleague?lat=35.76&lng=51.415&page=1', undefined, other)).body.data;
  assert.deepEqual(seen.map((c) => [c._id, c.channel]), [[IDS.manager, null]]);
  // Hidden once the channel clears its bit.
  await api(w, 'PUT', 'v1/channel/setting/5e0000000000000000007001', { permission: 1, agents: [] }, other);
  assert.equal((await api(w, 'GET', 'v1/colleague?lat=35.7575&lng=51.41&page=1', undefined, me)).body.data[0].channel, null);

  for (const q of ['lat=x&lng=51&page=1', 'lng=51&page=1', 'lat=35&lng=51&page=0', 'lat=95&lng=51&page=1']) {
    assert.equal((await api(w, 'GET', `v1/colleague?${q}`, undefined, me)).status, 400, q);
  }
});

test('the demo world: three pages of agencies around the manager, some with channels, and his friends', async (t) => {
  const w = await startWorld(t, { fixture: 'demo', demoFiles: 0 });
  const me = (await login(w, { user_id: '5d0100000000000000000001' })).access_token;
  const page = async (n) => (await api(w, 'GET', `v1/colleague?lat=35.7575&lng=51.41&page=${n}`, undefined, me)).body.data;
  const pages = [await page(1), await page(2), await page(3)];
  assert.deepEqual(pages.map((p) => p.length), [20, 20, 10]);
  assert.deepEqual(await page(4), []);
  const all = pages.flat();
  assert.ok(all.some((c) => c.channel) && all.some((c) => !c.channel));
  assert.ok(all.every((c, i) => i === 0 || all[i - 1].distance <= c.distance));
  const friends = (await api(w, 'GET', 'v1/friend', undefined, me)).body.data;
  assert.equal(friends.length, 4);
});
