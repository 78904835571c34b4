'use strict';
// The agency's hashtags. Renaming one renames it in the files that carry it; removing one takes
// it off them.

const { obj, str } = require('../core/body');
const { bad, notFound } = require('../core/envelope');
const { requireUser } = require('../core/sessions');
const fixtures = require('../core/fixtures');
const { seedByAgency, ownRecord, rewriteFileRefs, refuseHiddenHolders } = require('../records');

function hashtagFor(world, me, id) {
  const h = ownRecord(world, me, 'hashtag', id);
  if (!h) throw notFound();
  return h;
}

// A name another hashtag of the agency has is refused.
function refuseTaken(world, me, title, id) {
  const taken = world.store.list('hashtag', me.ownerId).some((h) => h.title === title && h._id !== id);
  if (taken) throw bad('برچسبی با این عنوان قبلا تعریف شده است!');
}

function register(router, world) {
  const user = requireUser(world);

  router.post('/hashtag', user, (req, res) => {
    const title = str(obj(req), 'title', { required: true, allowEmpty: false });
    refuseTaken(world, req.me, title);
    const h = world.store.save('hashtag', req.me.ownerId, {
      _id: world.ids.next(), title, user_ref: req.me.ownerId, created_at: world.clock.now(),
    }, { notify: { type: 'create' } });
    res.ok(h);
  });

  router.put('/hashtag/:id', user, (req, res) => {
    const h = hashtagFor(world, req.me, req.params.id);
    const title = str(obj(req), 'title', { required: true, allowEmpty: false });
    refuseTaken(world, req.me, title, h._id);
    h.title = title;
    rewriteFileRefs(world, req.me.ownerId, 'hashtag', h._id, (x) => (typeof x === 'object' ? { ...x, title: h.title } : x));
    world.store.save('hashtag', req.me.ownerId, h, { notify: { type: 'edit' } });
    res.ok(h);
  });

  router.delete('/hashtag/:id', user, (req, res) => {
    const h = hashtagFor(world, req.me, req.params.id);
    refuseHiddenHolders(world, req.me, 'hashtag', h._id, 'این برچسب روی فایل هایی است که شما به آنها دسترسی ندارید.');
    rewriteFileRefs(world, req.me.ownerId, 'hashtag', h._id, () => null);
    world.store.remove('hashtag', h._id, { notify: { type: 'remove' } });
    res.ok({ _id: h._id });
  });
}

// Small: fixtures/small/hashtag.json. Demo: a handful of hashtags (before the files).
function seed(world, fixtureName) {
  if (fixtureName === 'small') {
    seedByAgency(world, 'hashtag', fixtures.load('hashtag', 'small'));
    return;
  }
  const owner = world.fixture.logins[0].user_id;
  ['فوری', 'معاوضه', 'نوساز', 'سند تک برگ', 'مناسب سرمایه گذاری', 'زیر قیمت'].forEach((title, i) => {
    world.store.insert('hashtag', owner, {
      _id: fixtures.fixedId(117, i + 1), title, user_ref: owner, created_at: Date.UTC(2024, 0, 1) + i,
    });
  });
}

module.exports = { register, seed, seedOrder: 30 };
