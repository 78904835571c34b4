'use strict';
// Helpers of the node tests of the small records: event collection and the sync delta.

const { gunzipJson } = require('./helpers');

// Collects the decoded events of one name on a socket.
function collect(socket, event) {
  const got = [];
  socket.on(event, (bytes) => got.push(gunzipJson(bytes)));
  return got;
}

// Lets the events of the last writes arrive.
const settle = () => new Promise((r) => setTimeout(r, 100));

// The asker's sync delta after `since`, as the world cuts it.
function delta(w, login, since) {
  const { Me } = require('../src/core/rights');
  const session = w.sessions.lookup(login.access_token).session;
  return w.store.changesSince(new Me(w, session), since);
}

module.exports = { collect, settle, delta };
