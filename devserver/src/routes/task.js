'use strict';
// Tasks the agency's managers assign to its members. Managers (and vice-managers) create,
// change and remove them; a task is marked done by a manager or by one of its assignees.
//
// The record carries what the client reads: "assignedTo" (account ids), "create", and, once
// done, "doneBy", "endDate" and "description".

const { obj, str, list } = require('../core/body');
const { bad, notFound } = require('../core/envelope');
const { requireUser, requireManager } = require('../core/sessions');
const { refId } = require('../core/rights');
const fixtures = require('../core/fixtures');
const { seedByAgency, agencyPeople, ownRecord } = require('../records');

function isAssignee(me, task) {
  return Array.isArray(task.assignedTo) && task.assignedTo.some((a) => refId(a) === me.accountId);
}

function taskFor(world, me, id) {
  const task = ownRecord(world, me, 'task', id);
  if (!task || !world.store.view('task', me, task)) throw notFound();
  return task;
}

function assignees(world, me, body, required) {
  const ids = list(body, 'assigned_to', { of: 'string', required });
  if (ids === undefined) return undefined;
  const people = agencyPeople(world, me.ownerId);
  if (ids.some((a) => !people.includes(a))) throw bad();
  return [...new Set(ids)];
}

function register(router, world) {
  const user = requireUser(world);
  const manager = requireManager(world);

  router.post('/task', manager, (req, res) => {
    const body = obj(req);
    const task = {
      _id: world.ids.next(),
      user_ref: req.me.accountId,
      title: str(body, 'title') ?? null,
      body: str(body, 'body') ?? null,
      color: str(body, 'color') ?? null,
      assignedTo: assignees(world, req.me, body, true),
      create: world.clock.now(),
    };
    world.store.save('task', req.me.ownerId, task, { notify: { type: 'create' } });
    res.ok(task);
  });

  // Registered before /task/:id so that "done" is not taken for an id.
  router.put('/task/done', user, (req, res) => {
    const me = req.me;
    const body = obj(req);
    const task = taskFor(world, me, str(body, 'task_id', { required: true }));
    me.require(me.isManagerLevel || isAssignee(me, task));
    task.doneBy = me.accountId;
    task.endDate = world.clock.now();
    task.description = str(body, 'description') ?? null;
    world.store.save('task', me.ownerId, task, { notify: { type: 'done' } });
    res.ok(task);
  });

  router.put('/task/:id', manager, (req, res) => {
    const task = taskFor(world, req.me, req.params.id);
    const before = { ...task };
    const body = obj(req);
    for (const k of ['title', 'body', 'color']) {
      const v = str(body, k);
      if (v !== undefined) task[k] = v;
    }
    const to = assignees(world, req.me, body, false);
    if (to !== undefined) task.assignedTo = to;
    world.store.save('task', req.me.ownerId, task, { notify: { type: 'edit' }, before });
    res.ok(task);
  });

  router.delete('/task/:id', manager, (req, res) => {
    const task = taskFor(world, req.me, req.params.id);
    world.store.remove('task', task._id, { notify: { type: 'remove' } });
    res.ok({ _id: task._id });
  });
}

// Small: fixtures/small/task.json. Demo: tasks of the manager for the members, some done.
function seed(world, fixtureName) {
  if (fixtureName === 'small') {
    seedByAgency(world, 'task', fixtures.load('task', 'small'));
  } else {
    const r = fixtures.rng(7302);
    const owner = world.fixture.logins[0].user_id;
    const members = agencyPeople(world, owner).slice(1);
    const titles = ['پیگیری فایل های جدید', 'تماس با مالکین', 'بروزرسانی قیمت ها', 'عکاسی از ملک', 'تنظیم قرارداد'];
    const base = Date.UTC(2024, 5, 1);
    for (let i = 0; i < 20; i += 1) {
      const create = base + r.int(-30, 10) * 86400000;
      const task = {
        _id: fixtures.fixedId(113, i + 1), user_ref: owner, title: r.pick(titles), body: `شرح وظیفه ${i + 1}`,
        color: r.pick(['#90caf9', '#a5d6a7', '#f29f75']),
        assignedTo: members.filter(() => r.chance(0.4)), create,
      };
      if (r.chance(0.3)) Object.assign(task, { doneBy: owner, endDate: create + 86400000, description: 'انجام شد' });
      world.store.insert('task', owner, task);
    }
  }
}

module.exports = { register, seed, seedOrder: 30 };
