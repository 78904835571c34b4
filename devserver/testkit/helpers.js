'use strict';
// Shared helpers of the node tests: a fresh world per test, REST calls, sign-ins, sockets.

const http = require('http');
const zlib = require('zlib');
const { io } = require('socket.io-client');
const { World } = require('../src/core/world');

const IDS = {
  manager: '5e0000000000000000000001',
  vice: '5e0000000000000000000002',
  secretary: '5e0000000000000000000003',
  agentAll: '5e0000000000000000000004',
  agentNone: '5e0000000000000000000005',
  agentInactive: '5e0000000000000000000006',
  agentAndroid: '5e0000000000000000000007',
  otherManager: '5e0000000000000000000008',
};

// Starts a world; stopped by t.after when a test context is given.
async function startWorld(t, options = {}) {
  const w = new World({ fixture: 'small', ...options });
  await w.start();
  if (t && t.after) t.after(() => w.stop());
  return w;
}

// REST call: api(w, 'POST', 'v1/note', body, token) -> {status, body, headers}. Sent with node's
// http client, so a GET may carry a JSON body as the program's requests do. Each call on a
// connection of its own: node's shared agent keeps connections alive, and on a loaded machine a
// call could go out on one the world was just closing after its keep-alive time (ECONNRESET).
function api(w, method, path, body, token) {
  const headers = { 'content-type': 'application/json' };
  if (token !== undefined) headers.authorization = 'Bearer ' + token;
  const payload = body === undefined ? (method === 'GET' || method === 'HEAD' ? null : '{}') : JSON.stringify(body);
  if (payload !== null) headers['content-length'] = Buffer.byteLength(payload);
  return new Promise((resolve, reject) => {
    const req = http.request(w.base + path.replace(/^\//, ''), { method, headers, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let parsed;
        try {
          parsed = JSON.parse(text);
        } catch {
          parsed = text;
        }
        resolve({ status: res.statusCode, body: parsed, headers: res.headers });
      });
    });
    req.on('error', reject);
    if (payload !== null) req.write(payload);
    req.end();
  });
}

// Signs a fixture user in through /__test/login. who: a key of IDS (agents sign in as members
// of the manager's agency) or {user_id, agent_id}. Answers the login data with tokens.
async function login(w, who, device = { platform: 64, deviceId: 'test-device' }) {
  let body;
  if (typeof who === 'string') {
    body = who === 'manager' || who === 'otherManager' ? { user_id: IDS[who] } : { user_id: IDS.manager, agent_id: IDS[who] };
  } else body = who;
  const r = await api(w, 'POST', '__test/login', { ...body, device });
  if (r.status !== 200) throw new Error(`login ${JSON.stringify(who)}: ${r.status} ${JSON.stringify(r.body)}`);
  return r.body.data;
}

function connect(w, { version = '1', reconnection = false } = {}) {
  const extraHeaders = version === null ? {} : { Version: version };
  return io(w.base, { transports: ['websocket'], extraHeaders, forceNew: true, reconnection });
}

function once(socket, event, ms = 3000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no ${event} within ${ms} ms`)), ms);
    socket.once(event, (first) => {
      clearTimeout(timer);
      resolve(first);
    });
  });
}

// A connected socket that has joined with the token; closed by t.after.
async function joined(t, w, token) {
  const s = connect(w);
  if (t && t.after) t.after(() => s.close());
  await once(s, 'connect');
  s.emit('join', { token, device: { platform: 64, deviceId: 'sock' } });
  const r = await once(s, 'join_result');
  if (r.code !== 0) throw new Error('join refused');
  return s;
}

function gunzipJson(bytes) {
  return JSON.parse(zlib.gunzipSync(Buffer.from(bytes)).toString('utf8'));
}

module.exports = { IDS, startWorld, api, login, connect, once, joined, gunzipJson };
