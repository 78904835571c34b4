'use strict';
// The Telegram relay: a form post {channel, text, pics[]} to <endpoint>relay/<token>/channel_api.php.
// A wrong token is refused (403), a form without channel or text is a 400; otherwise the relay
// "publishes" the post: it is kept for /__test/relay and answered with a plain-text body.
// The request log shows the form as parsed (pics[] as the list "pics").

function state(world) {
  if (!world.state.relay) world.state.relay = { posts: [] };
  return world.state.relay;
}

function registerRoot(router, world) {
  router.post('/relay/:token/channel_api.php', (req, res) => {
    if (req.params.token !== world.relayToken) return res.status(403).type('text/plain').send('forbidden');
    const b = req.body && typeof req.body === 'object' && !Buffer.isBuffer(req.body) ? req.body : {};
    const pics = b.pics === undefined ? [] : [].concat(b.pics);
    if (typeof b.channel !== 'string' || !b.channel || typeof b.text !== 'string'
      || !pics.every((p) => typeof p === 'string')) {
      return res.status(400).type('text/plain').send('bad request');
    }
    state(world).posts.push({ channel: b.channel, text: b.text, pics, time: world.clock.now() });
    res.status(200).type('text/plain').send('ok');
  });
}

function registerTest(router, world) {
  // The posts the relay accepted, oldest first.
  router.get('/relay', (req, res) => res.json(state(world).posts));
}

module.exports = { registerRoot, registerTest };
