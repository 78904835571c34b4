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
