'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login, joined } = require('../testkit/helpers');
const { collect, settle, delta } = require('../testkit/records');

test('tasks: managers create, edit and remove; assignees and managers mark them done', async (t) => {
  const w = await startWorld(t);
  const manager = await login(w, 'manager');
  const all = await login(w, 'agentAll');
  const none = await login(w, 'agentNone');
  const got = collect(await joined(t, w, all.access_token), 'task_notify');
  const notMine = collect(await joined(t, w, none.access_token), 'task_notify');
  const since = w.clock.now();

  const body = { title: 'عکاسی', body: 'ملک ونک', color: '#90caf9', assigned_to: [IDS.agentAll] };
  assert.equal((await api(w, 'POST', 'v1/task', body, all.access_token)).status, 403);
  assert.equal((await api(w, 'POST', 'v1/task', { ...body, assigned_to: [IDS.otherManager] }, manager.access_token)).status, 400);
  assert.equal((await api(w, 'POST', 'v1/task', { title: 'x' }, manager.access_token)).status, 400);
  const made = await api(w, 'POST', 'v1/task', body, manager.access_token);
  assert.equal(made.status, 200);
  const task = made.body.data;
  assert.deepEqual(Object.keys(task), ['_id', 'user_ref', 'title', 'body', 'color', 'assignedTo', 'create']);
  assert.deepEqual(task.assignedTo, [IDS.agentAll]);

  assert.equal((await api(w, 'PUT', 'v1/task/done', { task_id: task._id, description: 'x' }, none.access_token)).status, 404);
  const done = await api(w, 'PUT', 'v1/task/done', { task_id: task._id, description: 'انجام شد' }, all.access_token);
  assert.equal(done.status, 200);
  assert.equal(done.body.data.doneBy, IDS.agentAll);
  assert.equal(done.body.data.description, 'انجام شد');
  assert.ok(done.body.data.endDate >= task.create);

  const edited = await api(w, 'PUT', `v1/task/${task._id}`, { title: 'ع', assigned_to: [IDS.agentNone] }, manager.access_token);
  assert.deepEqual([edited.body.data.title, edited.body.data.assignedTo], ['ع', [IDS.agentNone]]);
  assert.equal((await api(w, 'DELETE', `v1/task/${task._id}`, {}, all.access_token)).status, 403);
  assert.equal((await api(w, 'DELETE', `v1/task/${task._id}`, {}, manager.access_token)).status, 200);
  await settle();

  // The first assignee saw the task until it went to someone else, and is told to drop it
  // then; the second sees it from then on.
  assert.deepEqual(got.map((e) => e.content.type), ['create', 'done', 'remove']);
  assert.deepEqual(got[2].content.data, { _id: task._id });
  assert.deepEqual(notMine.map((e) => e.content.type), ['edit', 'remove']);
  assert.deepEqual(notMine[1].content.data, { _id: task._id });
  assert.equal('assigned_to' in got[0].content.data, false);
  assert.deepEqual(delta(w, manager, since).task, [{ _id: task._id, die: true }]);
});

test('tasks: the small fixture shows each member its own', async (t) => {
  const w = await startWorld(t);
  const none = await login(w, 'agentNone');
  const page = await api(w, 'GET', 'v1/initial/task?page=1', undefined, none.access_token);
  assert.equal(page.status, 200);
  const ids = page.body.data.map((x) => x._id);
  assert.deepEqual(ids, ['5e000000000000000000a102']);
  const done = await api(w, 'PUT', 'v1/task/done', { task_id: '5e000000000000000000a101' }, none.access_token);
  assert.equal(done.status, 404);
});
