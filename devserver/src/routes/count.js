'use strict';
// The badge counters of the main screen: the asker's open tasks and the conversations with
// messages it has not seen.

const { requireUser } = require('../core/sessions');
const { refId } = require('../core/rights');
const { unreadConversations } = require('./conversation');

function openTasks(world, me) {
  return world.store.list('task', me.ownerId)
    .filter((t) => !t.doneBy && Array.isArray(t.assignedTo) && t.assignedTo.some((a) => refId(a) === me.accountId))
    .length;
}

function register(router, world) {
  router.get('/common/count', requireUser(world), (req, res) => {
    res.ok({ count: { task: openTasks(world, req.me), conversation: unreadConversations(world, req.me.accountId) } });
  });
}

module.exports = { register };
