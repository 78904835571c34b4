'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startWorld, api, login } = require('../testkit/helpers');

test('the demo gives the first files of its first hashtag a change history in HTML; others have none', async (t) => {
  const w = await startWorld(t, { fixture: 'demo', demoFiles: 100 });
  const owner = w.fixture.logins[0].user_id;
  const manager = await login(w, { user_id: owner });
  const first = w.store.list('hashtag', owner)[0]._id;
  const files = w.store.list('property', owner);
  const tagged = files.filter((f) => (f.hashtag || []).some((h) => h._id === first));
  assert.ok(tagged.length > 0 && tagged.length <= 10, String(tagged.length));
  for (const f of tagged) {
    const r = await api(w, 'GET', `v1/property/logs/${f._id}`, undefined, manager.access_token);
    assert.equal(r.status, 200);
    const entries = r.body.data;
    assert.equal(entries.length, 3);
    assert.ok(entries.every((e) => e.file_ref === f._id && /<b>.+<\/b>/.test(e.desc) && e.desc.includes('<br>')));
    assert.ok(entries[0].created_at < entries[1].created_at && entries[1].created_at < entries[2].created_at);
  }
  const ids = new Set();
  for (const f of tagged) for (const e of (await api(w, 'GET', `v1/property/logs/${f._id}`, undefined, manager.access_token)).body.data) ids.add(e._id);
  assert.equal(ids.size, tagged.length * 3);
  const other = files.find((f) => !tagged.includes(f));
  assert.deepEqual((await api(w, 'GET', `v1/property/logs/${other._id}`, undefined, manager.access_token)).body.data, []);
});

// The page shows only each entry's text: the text itself says who made the change and when.
test('every history entry names its author and its Jalali date and time', async (t) => {
  const w = await startWorld(t, { fixture: 'demo', demoFiles: 100 });
  const owner = w.fixture.logins[0].user_id;
  const manager = await login(w, { user_id: owner });
  const name = w.store.get('account', owner).name_family;
  const made = await api(w, 'POST', 'v1/property', { trade_ref: 1, type: 50, dates: { register: 1 } }, manager.access_token);
  assert.equal(made.status, 200);
  const tagged = w.store.list('property', owner).find((f) => (f.hashtag || []).some((h) => h._id === w.store.list('hashtag', owner)[0]._id));
  const jalali = /\b1[34]\d\d\/\d\d\/\d\d ساعت \d\d:\d\d$/;
  for (const id of [made.body.data._id, tagged._id]) {
    const entries = (await api(w, 'GET', `v1/property/logs/${id}`, undefined, manager.access_token)).body.data;
    assert.ok(entries.length > 0);
    for (const e of entries) {
      const author = w.store.get('account', e.user_ref).name_family;
      assert.ok(e.desc.includes(`توسط ${author}`), e.desc);
      assert.match(e.desc, jalali);
    }
    assert.match(entries[0].desc, /^<b>فایل ثبت شد<\/b><br>کد فایل: \d+<br>/);
  }
  assert.ok((await api(w, 'GET', `v1/property/logs/${made.body.data._id}`, undefined, manager.access_token)).body.data[0].desc.includes(`توسط ${name}`));
});
