'use strict';
// The SMS panel of an account: the providers the server supports, the saved provider
// configurations, message templates, and messages relayed through a configured provider.
// Provider passwords and tokens are kept but never answered. The panel is the agency's: every
// route asks for manager level, as agency/* does.

const { obj, str, int, list } = require('../core/body');
const { bad, notFound } = require('../core/envelope');
const { requireManager } = require('../core/sessions');
const fixtures = require('../core/fixtures');

const PROVIDERS = [
  { id: 1, type: 'tokenBased', name: 'پیامک سریع' },
  { id: 2, type: 'userPass', name: 'پنل پیامک ایران' },
  { id: 3, name: 'پیام رسان ملی' },
];
const MOBILE = /^09\d{9}$/;

function state(world) {
  if (!world.state['sms-provider']) world.state['sms-provider'] = { panels: new Map(), sent: [] };
  return world.state['sms-provider'];
}

// The server's default templates: fixtures/<fixture>/sms-provider.json {"defaults": [...]}. Read
// from the fixture, not kept in the world's state, so that a world saved before they existed
// offers them too.
function defaultTemplates(world) {
  const data = fixtures.load('sms-provider', world.options.fixture);
  return data && Array.isArray(data.defaults) ? data.defaults : [];
}

// A new panel starts with the server's default templates (type below 10), each the user's own
// copy to edit.
function panelOf(world, accountId) {
  let p = state(world).panels.get(accountId);
  if (!p) {
    const template = defaultTemplates(world).map((t) => ({ id: world.ids.next(), ...t }));
    p = { _id: world.ids.next(), user_ref: accountId, config: [], template };
    state(world).panels.set(accountId, p);
  }
  return p;
}

// The panel as answered: no password, no token.
function view(p) {
  return {
    _id: p._id,
    user_ref: p.user_ref,
    config: p.config.map((c) => ({
      provider: c.provider, token: null, username: c.username ?? null, password: null, sender: c.sender, updatedAt: c.updatedAt,
    })),
    template: p.template.map((t) => ({ ...t })),
  };
}

function provider(id) {
  const p = PROVIDERS.find((x) => x.id === id);
  if (!p) throw bad('سرویس دهنده پیامک معتبر نیست.');
  return p;
}

function readTemplate(body) {
  const subject = str(body, 'subject', { required: true, allowEmpty: false });
  const content = str(body, 'content', { required: true, allowEmpty: false });
  const type = int(body, 'type', { required: true });
  return { subject, content, type };
}

function register(router, world) {
  const user = requireManager(world);

  router.get('/sms-provider', user, (req, res) => res.ok(PROVIDERS.map((p) => ({ ...p }))));

  router.get('/sms-provider/config', user, (req, res) => res.ok(view(panelOf(world, req.me.accountId))));

  // A token-based provider takes a token and a sender; the others a user name, a password and a
  // sender. Saving a provider again replaces its configuration.
  router.post('/sms-provider/config', user, (req, res) => {
    const body = obj(req);
    const p = provider(int(body, 'provider', { required: true }));
    const sender = str(body, 'sender', { required: true, allowEmpty: false });
    const config = { provider: p.id, sender, updatedAt: world.clock.now() };
    if (p.type === 'tokenBased') {
      config.token = str(body, 'token', { required: true, allowEmpty: false });
    } else {
      config.username = str(body, 'username', { required: true, allowEmpty: false });
      config.password = str(body, 'password', { required: true, allowEmpty: false });
    }
    const panel = panelOf(world, req.me.accountId);
    panel.config = panel.config.filter((c) => c.provider !== p.id).concat([config]);
    res.ok(view(panel));
  });

  router.post('/sms-provider/send', user, (req, res) => {
    const body = obj(req);
    const id = int(body, 'provider', { required: true });
    const to = list(body, 'to', { required: true, of: 'string' });
    const message = str(body, 'message', { required: true, allowEmpty: false });
    if (to.length === 0 || to.some((m) => !MOBILE.test(m))) throw bad('شماره های وارد شده معتبر نیستند.');
    const panel = panelOf(world, req.me.accountId);
    if (!panel.config.some((c) => c.provider === id)) throw bad('ابتدا سرویس دهنده پیامک را تنظیم کنید.');
    state(world).sent.push({ account: req.me.accountId, provider: id, to: [...to], message, time: world.clock.now() });
    res.ok(view(panel));
  });

  router.post('/sms-provider/config/template', user, (req, res) => {
    const panel = panelOf(world, req.me.accountId);
    panel.template.push({ id: world.ids.next(), ...readTemplate(obj(req)) });
    res.ok(view(panel));
  });

  router.put('/sms-provider/config/template/:id', user, (req, res) => {
    const panel = panelOf(world, req.me.accountId);
    const t = panel.template.find((x) => x.id === req.params.id);
    if (!t) throw notFound();
    Object.assign(t, readTemplate(obj(req)));
    res.ok(view(panel));
  });

  router.delete('/sms-provider/config/template/:id', user, (req, res) => {
    const panel = panelOf(world, req.me.accountId);
    const before = panel.template.length;
    panel.template = panel.template.filter((x) => x.id !== req.params.id);
    if (panel.template.length === before) throw notFound();
    res.ok(view(panel));
  });
}

// GET /__test/sms-provider/sent: the messages relayed, oldest first (without credentials).
function registerTest(router, world) {
  router.get('/sms-provider/sent', (req, res) => res.json(state(world).sent));
}

module.exports = { register, registerTest };
