'use strict';
// The notes and messages kept on a file (the file's conversation). A note is seen with its file;
// its writer changes it; its writer or a manager removes it. Removals go out as a list of
// {_id, file_ref}, the form the clients read for deletions.

const { obj, str, int, list } = require('../core/body');
const { bad, notFound } = require('../core/envelope');
const { requireUser } = require('../core/sessions');
const { refId } = require('../core/rights');
const fixtures = require('../core/fixtures');
const { ownRecord } = require('../records');

function fileFor(world, me, id) {
  const file = ownRecord(world, me, 'property', id);
  if (!file || !me.canSeeFile(file)) throw notFound();
  return file;
}

function noteFor(world, me, id) {
  const note = ownRecord(world, me, 'activity', id);
  if (!note || !world.store.view('activity', me, note)) throw notFound();
  return note;
}

// "replied_to": null or the id of another note of the same file.
function replyTarget(world, me, body, fileId) {
  const to = str(body, 'replied_to');
  if (to === undefined) return null;
  const target = ownRecord(world, me, 'activity', to);
  if (!target || refId(target.file_ref) !== fileId) throw bad();
  return to;
}

function content(body) {
  return {
    type: int(body, 'type', { required: true }),
    message: str(body, 'message') ?? null,
    media_links: list(body, 'media_links', { of: 'string' }) ?? [],
  };
}

function register(router, world) {
  const user = requireUser(world);

  router.post('/propertyNote', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const file = fileFor(world, me, str(body, 'property_id', { required: true }));
    const now = world.clock.now();
    const note = {
      _id: world.ids.next(),
      file_ref: file._id,
      owner_ref: me.ownerId,
      user_ref: me.accountId,
      property_type: int(body, 'property_type') ?? file.type ?? null,
      ...content(body),
      replied_to: replyTarget(world, me, body, file._id),
      created_at: now,
      create: now,
    };
    world.store.save('activity', me.ownerId, note, { notify: { type: 'create' } });
    res.ok(note);
  });

  // The clients send "replied_to" null on every edit: the stored reply link stays.
  router.put('/propertyNote/:id', user, (req, res) => {
    const me = req.me;
    const note = noteFor(world, me, req.params.id);
    me.require(refId(note.user_ref) === me.accountId);
    const body = obj(req);
    Object.assign(note, content(body));
    const to = str(body, 'replied_to');
    if (to !== undefined) note.replied_to = replyTarget(world, me, body, refId(note.file_ref));
    note.updated_at = world.clock.now();
    world.store.save('activity', me.ownerId, note, { notify: { type: 'edit' } });
    res.ok(note);
  });

  router.delete('/propertyNote/:id', user, (req, res) => {
    const me = req.me;
    const note = noteFor(world, me, req.params.id);
    me.require(me.isManagerLevel || refId(note.user_ref) === me.accountId);
    const gone = { _id: note._id, file_ref: refId(note.file_ref) };
    world.store.remove('activity', note._id, { notify: { type: 'delete', data: [gone] } });
    res.ok(gone);
  });
}

// Seeds after the files (seedOrder 70), on the files the fixture names by position among the
// agency's files (small: fixtures/small/propertyNote.json {"<agency>": [{"file": n, ...}]}).
function seed(world, fixtureName) {
  if (fixtureName === 'small') {
    const data = fixtures.load('propertyNote', 'small') || {};
    for (const [ownerId, notes] of Object.entries(data)) {
      const files = world.store.list('property', ownerId);
      for (const n of notes) {
        const file = files[n.file];
        if (!file) continue;
        const { file: _, ...rest } = n;
        world.store.insert('activity', ownerId, { ...rest, file_ref: file._id, owner_ref: ownerId, property_type: file.type ?? null });
      }
    }
    return;
  }
  const r = fixtures.rng(7303);
  const owner = world.fixture.logins[0].user_id;
  const writers = world.fixture.logins.map((l) => l.agent_id || l.user_id);
  const lines = ['مالک تماس گرفت.', 'بازدید انجام شد.', 'قیمت قابل مذاکره است.', 'کلید نزد نگهبان است.', 'مشتری پیشنهاد داد.'];
  const files = world.store.list('property', owner).slice(0, 200);
  let n = 0;
  for (const file of files) {
    if (!r.chance(0.3)) continue;
    for (let k = r.int(1, 3); k > 0; k -= 1) {
      n += 1;
      const at = (file.created_at || Date.UTC(2024, 0, 1)) + r.int(1, 30) * 3600000;
      world.store.insert('activity', owner, {
        _id: fixtures.fixedId(114, n), file_ref: file._id, owner_ref: owner, user_ref: r.pick(writers),
        property_type: file.type ?? null, type: 1, message: r.pick(lines), media_links: [], replied_to: null,
        created_at: at, create: at,
      });
    }
  }
  seedDemoConversation(world, owner, writers, files);
}

// The demo's first file carries a conversation of every kind: a text naming another file by its
// code, an answer to it, a voice note, a picture and a video.
function seedDemoConversation(world, owner, writers, files) {
  const [file, other] = files;
  if (!file || !other) return;
  const at = (file.created_at || Date.UTC(2024, 0, 1)) + 40 * 3600000;
  const colleague = writers.find((w) => w !== owner) || owner;
  const note = (k, userRef, type, message, links, repliedTo) => {
    const created = at + k * 90000;
    world.store.insert('activity', owner, {
      _id: fixtures.fixedId(114, 9000 + k), file_ref: file._id, owner_ref: owner, user_ref: userRef,
      property_type: file.type ?? null, type, message, media_links: links, replied_to: repliedTo,
      created_at: created, create: created,
    });
  };
  const code = other.code && other.code.auto;
  note(1, owner, 1, `این فایل هم مشابهشه: #${code}#`, [], null);
  note(2, colleague, 1, 'باشه، با مشتری هماهنگ می کنم.', [], fixtures.fixedId(114, 9001));
  note(3, colleague, 2, null, ['{files}demo_voice_note.m4a'], null);
  note(4, owner, 3, 'نمای ساختمان', ['{files}images/property_1.png'], null);
  note(5, owner, 4, 'فیلم بازدید', ['{files}clip.mp4'], null);
}

module.exports = { register, seed, seedOrder: 70 };
