'use strict';
// Conversations between accounts and their messages. Only members see a conversation; only its
// admins write, edit and remove its messages (anybody's), the others read. A member's seen time decides its unread count and the
// messages' seen counts.

const { obj, str, int, list } = require('../core/body');
const { bad, notFound, forbidden } = require('../core/envelope');
const { requireUser } = require('../core/sessions');
const fixtures = require('../core/fixtures');

const KINDS = [1, 2, 3, 4]; // text, voice, image, video

function state(world) {
  if (!world.state.conversation) world.state.conversation = { conversations: new Map(), messages: new Map(), seen: new Map() };
  return world.state.conversation;
}

function seenBy(world, conversationId, accountId) {
  const m = state(world).seen.get(conversationId);
  return (m && m.get(accountId)) || 0;
}

// Seeded links name a served file as "{files}<name>", made absolute when answered.
function expand(world, link) {
  return typeof link === 'string' ? link.replace(/^\{files\}/, `${world.base}files/`) : link;
}

function messageView(world, c, m) {
  const seenCount = c.members.filter((a) => a !== m.user_ref && seenBy(world, c._id, a) >= m.create).length;
  return {
    _id: m._id, conversation_ref: c._id, user_ref: m.user_ref, type: m.type, seen_count: seenCount,
    media_links: m.media_links.map((l) => expand(world, l)), message: m.message, create: m.create,
  };
}

function messagesOf(world, id) {
  return state(world).messages.get(id) || [];
}

// Messages of others after the member's seen time.
function unread(world, c, accountId) {
  const since = seenBy(world, c._id, accountId);
  return messagesOf(world, c._id).filter((m) => m.user_ref !== accountId && m.create > since).length;
}

function chatView(world, c, me) {
  const messages = messagesOf(world, c._id);
  const last = messages[messages.length - 1];
  // A conversation of two without a name of its own is named and pictured after the other member.
  let name = c.name;
  let image = c.image;
  if (!name) {
    const other = c.members.find((a) => a !== me.accountId);
    const acc = other && world.store.get('account', other);
    name = (acc && (acc.name_family || acc.mobile)) || null;
    if (!image) image = (acc && acc.profile_image) || null;
  }
  return {
    _id: c._id, members_count: c.members.length, count: unread(world, c, me.accountId), server: c.server,
    admins: [...c.admins], description: c.description, last_message: last ? messageView(world, c, last) : null,
    type: c.type, image: expand(world, image), name,
  };
}

function conversationsOf(world, accountId) {
  return [...state(world).conversations.values()].filter((c) => c.members.includes(accountId));
}

// The conversations of an account with unread messages (the badge counter).
function unreadConversations(world, accountId) {
  return conversationsOf(world, accountId).filter((c) => unread(world, c, accountId) > 0).length;
}

// A message written or removed reaches the conversation's members as "message_notify" (content
// type "create" or "delete", data the message), so that their unread badges count again.
function notifyMembers(world, c, type, data) {
  world.live.emitToAccounts(c.members, 'message_notify', { content: { type, data }, timestamp: world.clock.now() });
}

function memberConversation(world, me, id) {
  const c = state(world).conversations.get(id);
  if (!c || !c.members.includes(me.accountId)) throw notFound();
  return c;
}

function requireAdmin(c, me) {
  if (!c.admins.includes(me.accountId)) throw forbidden();
}

function findMessage(world, id) {
  for (const [conversationId, messages] of state(world).messages) {
    const m = messages.find((x) => x._id === id);
    if (m) return { c: state(world).conversations.get(conversationId), m, messages };
  }
  return null;
}

function readMessage(body) {
  const type = int(body, 'type', { required: true });
  const message = str(body, 'message') ?? '';
  const media = list(body, 'media_links', { of: 'string' }) ?? [];
  if (!KINDS.includes(type)) throw bad();
  if (type === 1 ? message.trim() === '' : media.length === 0) throw bad();
  return { type, message, media_links: media };
}

function register(router, world) {
  const user = requireUser(world);

  router.get('/conversation', user, (req, res) => {
    res.ok(conversationsOf(world, req.me.accountId).map((c) => chatView(world, c, req.me)));
  });

  router.get('/conversation/message/:id', user, (req, res) => {
    const c = memberConversation(world, req.me, req.params.id);
    res.ok(messagesOf(world, c._id).map((m) => messageView(world, c, m)));
  });

  router.post('/conversation/message/:id', user, (req, res) => {
    const c = memberConversation(world, req.me, req.params.id);
    requireAdmin(c, req.me);
    const m = { _id: world.ids.next(), user_ref: req.me.accountId, ...readMessage(obj(req)), create: world.clock.now() };
    state(world).messages.set(c._id, messagesOf(world, c._id).concat([m]));
    notifyMembers(world, c, 'create', messageView(world, c, m));
    res.ok(messageView(world, c, m));
  });

  router.put('/conversation/message/edit/:id', user, (req, res) => {
    const found = findMessage(world, req.params.id);
    if (!found || !found.c.members.includes(req.me.accountId)) throw notFound();
    requireAdmin(found.c, req.me);
    Object.assign(found.m, readMessage(obj(req)));
    res.ok(messageView(world, found.c, found.m));
  });

  router.delete('/conversation/message/delete/:id', user, (req, res) => {
    const found = findMessage(world, req.params.id);
    if (!found || !found.c.members.includes(req.me.accountId)) throw notFound();
    requireAdmin(found.c, req.me);
    state(world).messages.set(found.c._id, found.messages.filter((x) => x !== found.m));
    notifyMembers(world, found.c, 'delete', { _id: found.m._id, conversation_ref: found.c._id });
    res.ok({ _id: found.m._id });
  });

  // Seen times only move forward.
  router.post('/conversation/seen/:id', user, (req, res) => {
    const c = memberConversation(world, req.me, req.params.id);
    const timestamp = int(obj(req), 'timestamp', { required: true });
    if (timestamp < 0) throw bad();
    const seen = state(world).seen.get(c._id) || new Map();
    seen.set(req.me.accountId, Math.max(seen.get(req.me.accountId) || 0, timestamp));
    state(world).seen.set(c._id, seen);
    res.ok({ _id: c._id, count: unread(world, c, req.me.accountId) });
  });
}

// Seeds: fixtures/<fixture>/conversation.json ({"conversations": [{..., "messages": [...]}]}).
function seed(world, fixtureName) {
  const data = fixtures.load('conversation', fixtureName);
  if (!data) return;
  for (const c of data.conversations || []) {
    state(world).conversations.set(c._id, {
      _id: c._id, members: c.members, name: c.name ?? null, image: c.image ?? null, description: c.description ?? null,
      type: c.type ?? 1, server: c.server ?? false, admins: c.admins ?? [],
    });
    state(world).messages.set(c._id, (c.messages || []).map((m) => ({
      _id: m._id, user_ref: m.user_ref, type: m.type, message: m.message ?? '', media_links: m.media_links ?? [], create: m.create,
    })));
    const seen = new Map(Object.entries(c.seen || {}));
    state(world).seen.set(c._id, seen);
  }
}

module.exports = { register, seed, unreadConversations, expand };
