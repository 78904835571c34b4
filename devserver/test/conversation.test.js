'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDS, startWorld, api, login } = require('../testkit/helpers');

const WITH_AGENT = '5e0000000000000000008001';
const WITH_VICE = '5e0000000000000000008002';

test('conversations: lists, unread counts, messages by their admins, seen times', async (t) => {
  const w = await startWorld(t);
  const me = (await login(w, 'manager')).access_token;
  const agent = (await login(w, 'agentAll')).access_token;
  const none = (await login(w, 'agentNone')).access_token;

  const list = (await api(w, 'GET', 'v1/conversation', undefined, me)).body.data;
  assert.deepEqual(list.map((c) => [c._id, c.count]), [[WITH_AGENT, 1], [WITH_VICE, 0]]);
  assert.deepEqual(Object.keys(list[0]), ['_id', 'members_count', 'count', 'server', 'admins', 'description', 'last_message', 'type', 'image', 'name']);
  assert.equal(list[0].last_message.type, 3);
  assert.match(list[0].last_message.media_links[0], /^http:\/\/127\.0\.0\.1:\d+\/files\/images\/property_1\.png$/);
  assert.equal((await api(w, 'GET', 'v1/conversation', undefined, none)).body.data.length, 0);
  assert.equal((await api(w, 'GET', `v1/conversation/message/${WITH_AGENT}`, undefined, none)).status, 404);
  assert.deepEqual((await api(w, 'GET', 'v1/common/count', undefined, me)).body.data.count.conversation, 1);

  const bad = [{ type: 1, message: ' ' }, { type: 3, message: 'x', media_links: [] }, { type: 9, message: 'x' }, { message: 'x' }];
  for (const body of bad) assert.equal((await api(w, 'POST', `v1/conversation/message/${WITH_AGENT}`, body, me)).status, 400, JSON.stringify(body));
  const sent = (await api(w, 'POST', `v1/conversation/message/${WITH_AGENT}`, { type: 1, message: 'سلام', media_links: [] }, me)).body.data;
  assert.deepEqual([sent.user_ref, sent.conversation_ref, sent.seen_count], [IDS.manager, WITH_AGENT, 0]);
  assert.equal((await api(w, 'GET', 'v1/conversation', undefined, agent)).body.data[0].count, 1);

  assert.equal((await api(w, 'PUT', `v1/conversation/message/edit/${sent._id}`, { type: 1, message: 'نه' }, agent)).status, 403);
  assert.equal((await api(w, 'PUT', `v1/conversation/message/edit/${sent._id}`, { type: 1, message: 'سلام!' }, me)).body.data.message, 'سلام!');

  // The agent sees everything up to the new message: it reads as seen by one.
  const seen = await api(w, 'POST', `v1/conversation/seen/${WITH_AGENT}`, { timestamp: sent.create }, agent);
  assert.equal(seen.body.data.count, 0);
  const messages = (await api(w, 'GET', `v1/conversation/message/${WITH_AGENT}`, undefined, me)).body.data;
  assert.equal(messages.at(-1).seen_count, 1);
  assert.equal((await api(w, 'POST', `v1/conversation/seen/${WITH_AGENT}`, { timestamp: 'x' }, agent)).status, 400);

  assert.equal((await api(w, 'DELETE', `v1/conversation/message/delete/${sent._id}`, {}, agent)).status, 403);
  // Only admins write, and they edit anybody's message; a plain member only reads.
  assert.equal((await api(w, 'POST', `v1/conversation/message/${WITH_AGENT}`, { type: 1, message: 'من هم' }, agent)).status, 403);
  assert.equal((await api(w, 'POST', `v1/conversation/message/${WITH_VICE}`, { type: 1, message: 'سلام' }, me)).status, 403);
  const vice = (await login(w, 'vice')).access_token;
  assert.equal((await api(w, 'POST', `v1/conversation/message/${WITH_VICE}`, { type: 1, message: 'سلام' }, vice)).status, 200);
  const agents = messages.find((m) => m.user_ref !== IDS.manager);
  const edited = await api(w, 'PUT', `v1/conversation/message/edit/${agents._id}`, { type: 1, message: 'ویرایش مدیر' }, me);
  assert.deepEqual([edited.status, edited.body.data.user_ref], [200, agents.user_ref]);
  assert.equal((await api(w, 'DELETE', `v1/conversation/message/delete/${sent._id}`, {}, me)).status, 200);
  assert.equal((await api(w, 'GET', `v1/conversation/message/${WITH_AGENT}`, undefined, me)).body.data.length, 3);
});

test('badge counters: open tasks assigned to the asker and unread conversations', async (t) => {
  const w = await startWorld(t);
  const me = (await login(w, 'manager')).access_token;
  const agent = await login(w, 'agentAll');
  const before = (await api(w, 'GET', 'v1/common/count', undefined, agent.access_token)).body.data.count;
  const task = await api(w, 'POST', 'v1/task', { title: 'بازدید', body: '', color: '1', assigned_to: [IDS.agentAll] }, me);
  assert.equal(task.status, 200);
  const after = (await api(w, 'GET', 'v1/common/count', undefined, agent.access_token)).body.data.count;
  assert.equal(after.task, before.task + 1);
  assert.equal(after.conversation, 0);
  assert.equal((await api(w, 'GET', 'v1/common/count', undefined, '')).status, 401);
});

test('friends: search by mobile, add, list, remove', async (t) => {
  const w = await startWorld(t);
  const me = (await login(w, 'manager')).access_token;
  assert.deepEqual((await api(w, 'GET', 'v1/friend', undefined, me)).body.data.map((f) => f._id), [IDS.otherManager]);
  assert.equal((await api(w, 'GET', 'v1/friend/search?mobile=0912', undefined, me)).status, 400);
  assert.equal((await api(w, 'GET', 'v1/friend/search?mobile=09129999999', undefined, me)).status, 404);
  const found = (await api(w, 'GET', 'v1/friend/search?mobile=09120000004', undefined, me)).body.data;
  assert.deepEqual([found._id, found.is_friend], [IDS.agentAll, false]);
  assert.equal((await api(w, 'POST', 'v1/friend', { friend_id: IDS.manager }, me)).status, 400);
  assert.equal((await api(w, 'POST', 'v1/friend', { friend_id: IDS.agentAll }, me)).status, 200);
  assert.equal((await api(w, 'POST', 'v1/friend', { friend_id: IDS.agentAll }, me)).status, 409);
  assert.equal((await api(w, 'GET', 'v1/friend/search?mobile=09120000004', undefined, me)).body.data.is_friend, true);
  assert.equal((await api(w, 'DELETE', `v1/friend/${IDS.otherManager}`, {}, me)).status, 200);
  assert.equal((await api(w, 'DELETE', `v1/friend/${IDS.otherManager}`, {}, me)).status, 404);
  assert.deepEqual((await api(w, 'GET', 'v1/friend', undefined, me)).body.data.map((f) => f._id), [IDS.agentAll]);
});

// The demo's conversations hold messages of two writers and more, each under its own user_ref; a
// conversation of two without a name of its own is named after the other member.
test('demo conversations: several writers, a conversation of two named after the other member', async (t) => {
  const w = await startWorld(t, { fixture: 'demo', demoFiles: 0 });
  const manager = (await login(w, { user_id: '5d0100000000000000000001' })).access_token;
  const list = (await api(w, 'GET', 'v1/conversation', undefined, manager)).body.data;
  assert.ok(list.length >= 2);
  for (const c of list.filter((x) => x.last_message)) {
    const messages = (await api(w, 'GET', `v1/conversation/message/${c._id}`, undefined, manager)).body.data;
    if (messages.length < 2) continue;
    assert.ok(new Set(messages.map((m) => m.user_ref)).size >= 2, c._id);
  }
  const two = list.find((c) => c._id === '5da000000000000000000001');
  assert.deepEqual([two.members_count, two.name], [2, 'علی رضایی']);
  const agent = (await login(w, { user_id: '5d0100000000000000000001', agent_id: '5d0100000000000000000004' })).access_token;
  const theirs = (await api(w, 'GET', 'v1/conversation', undefined, agent)).body.data.find((c) => c._id === two._id);
  assert.equal(theirs.name, 'بهرام کیانی');
});

test('a message written or removed reaches the conversation\'s members, and only them', async (t) => {
  const { joined, gunzipJson } = require('../testkit/helpers');
  const w = await startWorld(t);
  const logins = {};
  for (const role of ['manager', 'vice', 'agentAll', 'agentNone']) logins[role] = await login(w, role);
  const got = {};
  const sockets = {};
  for (const role of Object.keys(logins)) {
    sockets[role] = await joined(t, w, logins[role].access_token);
    got[role] = [];
    sockets[role].on('message_notify', (bytes) => got[role].push(gunzipJson(bytes)));
  }
  const sent = (await api(w, 'POST', `v1/conversation/message/${WITH_VICE}`, { type: 1, message: 'جلسه فردا' }, logins.vice.access_token)).body.data;
  assert.equal((await api(w, 'DELETE', `v1/conversation/message/delete/${sent._id}`, {}, logins.vice.access_token)).status, 200);
  // An echo answered on a socket comes after every event sent to it before.
  for (const socket of Object.values(sockets)) await new Promise((res) => socket.emit('__echo', 1, res));
  for (const role of ['manager', 'vice']) {
    assert.deepEqual(got[role].map((e) => e.content.type), ['create', 'delete'], role);
    assert.deepEqual(got[role][0].content.data, sent, role);
    assert.deepEqual(got[role][1].content.data, { _id: sent._id, conversation_ref: WITH_VICE }, role);
    assert.ok(Number.isInteger(got[role][0].timestamp));
  }
  // Members of the agency outside the conversation hear nothing of it.
  assert.deepEqual([got.agentAll.length, got.agentNone.length], [0, 0]);
});
