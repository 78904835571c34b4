'use strict';
// Notes with reminders. A note belongs to the member who wrote it: only its writer sees,
// changes or removes it (others get a 404, as for a note that does not exist).

const { obj, str, int } = require('../core/body');
const { notFound } = require('../core/envelope');
const { requireUser } = require('../core/sessions');
const { refId } = require('../core/rights');
const fixtures = require('../core/fixtures');
const { seedByAgency } = require('../records');

function noteFor(world, me, id) {
  const note = world.store.get('note', id);
  if (!note || world.store.ownerOf(note._id) !== me.ownerId || refId(note.user_ref) !== me.accountId) throw notFound();
  return note;
}

// The members a request may set; "alarm" is kept under "date" as the client reads it.
function fields(body) {
  // null clears the reminder; an absent "alarm" keeps it.
  const alarm = body.alarm === null ? null : int(body, 'alarm');
  return { title: str(body, 'title'), body: str(body, 'body'), color: str(body, 'color'), alarm };
}

function register(router, world) {
  const user = requireUser(world);

  router.post('/note', user, (req, res) => {
    const f = fields(obj(req));
    const now = world.clock.now();
    const note = world.store.save('note', req.me.ownerId, {
      _id: world.ids.next(),
      user_ref: req.me.accountId,
      title: f.title ?? null,
      body: f.body ?? null,
      color: f.color ?? null,
      date: { alarm: f.alarm ?? null },
      created_at: now,
      updated_at: now,
    }, { notify: { type: 'create' } });
    res.ok(note);
  });

  router.put('/note/:id', user, (req, res) => {
    const note = noteFor(world, req.me, req.params.id);
    const f = fields(obj(req));
    for (const k of ['title', 'body', 'color']) if (f[k] !== undefined) note[k] = f[k];
    if (f.alarm !== undefined) note.date = { ...(note.date || {}), alarm: f.alarm };
    note.updated_at = world.clock.now();
    world.store.save('note', req.me.ownerId, note, { notify: { type: 'edit' } });
    res.ok(note);
  });

  router.delete('/note/:id', user, (req, res) => {
    const note = noteFor(world, req.me, req.params.id);
    world.store.remove('note', note._id, { notify: { type: 'remove' } });
    res.ok({ _id: note._id });
  });
}

// Small: fixtures/small/note.json. Demo: a few notes of the manager with reminders around now.
function seed(world, fixtureName) {
  if (fixtureName === 'small') {
    seedByAgency(world, 'note', fixtures.load('note', 'small'));
    return;
  }
  const r = fixtures.rng(7301);
  const owner = world.fixture.logins[0].user_id;
  const writers = world.fixture.logins.map((l) => l.agent_id || l.user_id);
  const titles = ['تماس با مالک', 'بازدید ملک', 'پیگیری قرارداد', 'جلسه با خریدار', 'تمدید اجاره', 'ارسال مدارک'];
  const colors = ['#fff59d', '#f29f75', '#a5d6a7', '#90caf9', '#ce93d8', '#ef9a9a'];
  const day = 86400000;
  const base = Date.UTC(2024, 5, 1);
  for (let i = 0; i < 40; i += 1) {
    const at = base + r.int(-20, 40) * day + r.int(8, 20) * 3600000;
    world.store.insert('note', owner, {
      _id: fixtures.fixedId(112, i + 1),
      user_ref: r.pick(writers),
      title: r.pick(titles),
      body: `یادداشت نمونه ${i + 1}`,
      color: r.pick(colors),
      date: { alarm: r.chance(0.8) ? at : null },
      created_at: at - 3 * day,
      updated_at: at - 3 * day,
    });
  }
}

module.exports = { register, seed, seedOrder: 30 };
