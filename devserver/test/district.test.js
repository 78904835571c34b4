'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login, joined } = require('../testkit/helpers');
const { collect, settle } = require('../testkit/records');

// Districts and hashtags behave alike: a table of the two.
const KINDS = [
  { kind: 'district', event: 'district_notify', seeded: '5e000000000000000000a401', foreign: '5e000000000000000000a481', removed: (id) => ({ _id: id, district_id: id }) },
  { kind: 'hashtag', event: 'hashtag_notify', seeded: '5e000000000000000000a501', foreign: '5e000000000000000000a581', removed: (id) => ({ _id: id }) },
];

for (const k of KINDS) {
  test(`${k.kind}s: create, rename (also in the files), remove (off the files), other agencies apart`, async (t) => {
    const w = await startWorld(t);
    const manager = await login(w, 'manager');
    const got = collect(await joined(t, w, manager.access_token), k.event);
    const file = w.store.get('property', '5e0000000000000000001001');
    file[k.kind] = [{ _id: k.seeded, title: 'قدیم' }, 'someone-else'];

    const made = await api(w, 'POST', `v1/${k.kind}`, { title: 'تازه' }, manager.access_token);
    assert.equal(made.status, 200);
    assert.deepEqual([made.body.data.title, made.body.data.user_ref], ['تازه', IDS.manager]);
    assert.equal((await api(w, 'POST', `v1/${k.kind}`, { title: '' }, manager.access_token)).status, 400);
    assert.equal((await api(w, 'PUT', `v1/${k.kind}/${k.foreign}`, { title: 'x' }, manager.access_token)).status, 404);

    const renamed = await api(w, 'PUT', `v1/${k.kind}/${k.seeded}`, { title: 'نو' }, manager.access_token);
    assert.equal(renamed.body.data.title, 'نو');
    assert.deepEqual(w.store.get('property', file._id)[k.kind], [{ _id: k.seeded, title: 'نو' }, 'someone-else']);
    assert.equal((await api(w, 'DELETE', `v1/${k.kind}/${k.seeded}`, {}, manager.access_token)).status, 200);
    assert.deepEqual(w.store.get('property', file._id)[k.kind], ['someone-else']);
    await settle();

    assert.deepEqual(got.map((e) => e.content.type), ['create', 'edit', 'remove']);
    assert.equal(got[0].content.data._id, made.body.data._id);
    assert.deepEqual(got[2].content.data, k.removed(k.seeded));
  });
}

test('a hashtag name the agency has already is refused, for a new one and a rename; its own name is kept', async (t) => {
  const w = await startWorld(t);
  const tk = (await login(w, 'manager')).access_token;
  const first = (await api(w, 'POST', 'v1/hashtag', { title: 'یکم' }, tk)).body.data;
  const second = (await api(w, 'POST', 'v1/hashtag', { title: 'دوم' }, tk)).body.data;
  const again = await api(w, 'POST', 'v1/hashtag', { title: 'یکم' }, tk);
  assert.deepEqual([again.status, again.body.message], [400, 'برچسبی با این عنوان قبلا تعریف شده است!']);
  assert.equal((await api(w, 'PUT', `v1/hashtag/${second._id}`, { title: 'یکم' }, tk)).status, 400);
  assert.equal((await api(w, 'PUT', `v1/hashtag/${first._id}`, { title: 'یکم' }, tk)).status, 200);
  const other = (await login(w, 'otherManager')).access_token;
  assert.equal((await api(w, 'POST', 'v1/hashtag', { title: 'یکم' }, other)).status, 200, 'another agency has its own names');
});
