'use strict';
// The agency's phone book (needs the phoneBook right). A contact carries the list of kinds it is
// held under ("type": 18 the phone book, 1 to 8 a file's owner or applicant); removing it under
// one kind keeps it under the others, and it goes when no kind is left.

const { obj, str, int } = require('../core/body');
const { notFound } = require('../core/envelope');
const { requireUser } = require('../core/sessions');
const fixtures = require('../core/fixtures');
const { seedByAgency, ownRecord } = require('../records');

const PHONE_BOOK = 18;
const FIELDS = ['name_family', 'mobile_1', 'mobile_2', 'phone_1', 'phone_2', 'address', 'job'];

function contactFor(world, me, id) {
  const contact = ownRecord(world, me, 'contact', id);
  if (!contact) throw notFound();
  return contact;
}

// The members a request gives; an absent member stays as it is, null clears it.
function given(body) {
  const out = {};
  for (const k of FIELDS) {
    const v = str(body, k);
    if (v !== undefined) out[k] = v;
    else if (body[k] === null) out[k] = null;
  }
  return out;
}

function register(router, world) {
  const user = requireUser(world);
  const phoneBook = (req, res, next) => {
    req.me.require(req.me.canSeePhoneBook());
    next();
  };

  router.post('/contact', user, phoneBook, (req, res) => {
    const body = obj(req);
    const contact = { _id: world.ids.next(), gender: null };
    for (const k of FIELDS) contact[k] = null;
    Object.assign(contact, given(body), {
      type: [int(body, 'type') ?? PHONE_BOOK], user_ref: req.me.ownerId, created_at: world.clock.now(),
    });
    world.store.save('contact', req.me.ownerId, contact, { notify: { type: 'create' } });
    res.ok(contact);
  });

  router.put('/contact/:id', user, phoneBook, (req, res) => {
    const contact = contactFor(world, req.me, req.params.id);
    Object.assign(contact, given(obj(req)));
    world.store.save('contact', req.me.ownerId, contact, { notify: { type: 'edit' } });
    res.ok(contact);
  });

  // {"type": kind}: the contact leaves that kind; without a kind, or with none left, it goes.
  router.delete('/contact/:id', user, phoneBook, (req, res) => {
    const contact = contactFor(world, req.me, req.params.id);
    const kind = int(obj(req), 'type');
    const left = kind === undefined ? [] : (contact.type || []).filter((t) => t !== kind);
    if (left.length) {
      contact.type = left;
      world.store.save('contact', req.me.ownerId, contact, { notify: { type: 'edit' } });
      return res.ok(contact);
    }
    world.store.remove('contact', contact._id, { notify: { type: 'delete', data: { _id: contact._id, die: true } } });
    res.ok({ _id: contact._id, die: true });
  });
}

// Small: fixtures/small/contact.json. Demo: a phone book of 60 people (the files draw their
// owners from it, so this seeds first).
function seed(world, fixtureName) {
  if (fixtureName === 'small') {
    seedByAgency(world, 'contact', fixtures.load('contact', 'small'));
    return;
  }
  const r = fixtures.rng(7304);
  const owner = world.fixture.logins[0].user_id;
  const first = ['علی', 'محمد', 'رضا', 'حسین', 'مریم', 'فاطمه', 'زهرا', 'سارا', 'امیر', 'نرگس', 'مهدی', 'لیلا'];
  const last = ['احمدی', 'محمدی', 'کریمی', 'رضایی', 'حسینی', 'موسوی', 'جعفری', 'کاظمی', 'صادقی', 'رحیمی'];
  const jobs = ['پزشک', 'مهندس', 'معلم', 'کارمند', 'آزاد', null];
  for (let i = 0; i < 60; i += 1) {
    world.store.insert('contact', owner, {
      _id: fixtures.fixedId(115, i + 1), gender: r.int(0, 1), name_family: `${r.pick(first)} ${r.pick(last)}`,
      mobile_1: `0912${String(3000000 + i * 7919).padStart(7, '0')}`, mobile_2: null,
      phone_1: r.chance(0.4) ? `021${r.int(22000000, 88999999)}` : null, phone_2: null,
      address: r.chance(0.5) ? 'تهران' : null, job: r.pick(jobs),
      type: r.chance(0.7) ? [PHONE_BOOK] : [r.int(1, 8), PHONE_BOOK], user_ref: owner, created_at: Date.UTC(2024, 0, 1) + i,
    });
  }
}

module.exports = { register, seed, seedOrder: 30 };
