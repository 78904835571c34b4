'use strict';
// The agency's districts. Renaming one renames it in the files that hold it; removing one takes
// it out of them. (Merging two is a file operation: PUT property/merge_district.)

const { obj, str } = require('../core/body');
const { notFound } = require('../core/envelope');
const { requireUser } = require('../core/sessions');
const fixtures = require('../core/fixtures');
const { seedByAgency, ownRecord, rewriteFileRefs, refuseHiddenHolders } = require('../records');

const HIDDEN_HOLDERS = 'این محله در فایل هایی ثبت شده که شما به آنها دسترسی ندارید.';

const TEHRAN = ['ونک', 'جردن', 'سعادت آباد', 'پونک', 'نارمک', 'تهرانپارس', 'یوسف آباد', 'شهرک غرب', 'ستارخان', 'پاسداران',
  'نیاوران', 'زعفرانیه', 'الهیه', 'جنت آباد', 'صادقیه'];

function districtFor(world, me, id) {
  const d = ownRecord(world, me, 'district', id);
  if (!d) throw notFound();
  return d;
}

function register(router, world) {
  const user = requireUser(world);

  router.post('/district', user, (req, res) => {
    const title = str(obj(req), 'title', { required: true, allowEmpty: false });
    const d = world.store.save('district', req.me.ownerId, {
      _id: world.ids.next(), title, user_ref: req.me.ownerId, created_at: world.clock.now(),
    }, { notify: { type: 'create' } });
    res.ok(d);
  });

  router.put('/district/:id', user, (req, res) => {
    const d = districtFor(world, req.me, req.params.id);
    d.title = str(obj(req), 'title', { required: true, allowEmpty: false });
    rewriteFileRefs(world, req.me.ownerId, 'district', d._id, (x) => (typeof x === 'object' ? { ...x, title: d.title } : x));
    world.store.save('district', req.me.ownerId, d, { notify: { type: 'edit' } });
    res.ok(d);
  });

  router.delete('/district/:id', user, (req, res) => {
    const d = districtFor(world, req.me, req.params.id);
    refuseHiddenHolders(world, req.me, 'district', d._id, HIDDEN_HOLDERS);
    rewriteFileRefs(world, req.me.ownerId, 'district', d._id, () => null);
    world.store.remove('district', d._id, { notify: { type: 'remove', data: { _id: d._id, district_id: d._id } } });
    res.ok({ _id: d._id });
  });
}

// Small: fixtures/small/district.json. Demo: fifteen districts of Tehran (before the files).
function seed(world, fixtureName) {
  if (fixtureName === 'small') {
    seedByAgency(world, 'district', fixtures.load('district', 'small'));
    return;
  }
  const owner = world.fixture.logins[0].user_id;
  TEHRAN.forEach((title, i) => world.store.insert('district', owner, {
    _id: fixtures.fixedId(116, i + 1), title, user_ref: owner, created_at: Date.UTC(2024, 0, 1) + i,
  }));
}

module.exports = { register, seed, seedOrder: 30, HIDDEN_HOLDERS };
