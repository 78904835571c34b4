'use strict';
// The live channel: Socket.IO 4 at <endpoint>socket.io/, websocket only.
//
// A handshake without the header "Version: 1" is refused, as are the next n handshakes after
// /__test/refuse-connections. "join" {token, device} with a live access token puts the socket in
// its agency's room and answers "join_result" {"code": 0}; a refused join answers a non-zero
// code. "leave" answers "leave_result". Data events are gzip-compressed JSON bytes.
// Test events: "__echo" acks back its argument; "__binary" sends bytes back as a binary event.

const zlib = require('zlib');
const { Server } = require('socket.io');
const { Me } = require('./rights');

class Live {
  constructor(world, httpServer) {
    this.world = world;
    this.refuse = 0;
    this.io = new Server(httpServer, {
      path: '/socket.io/',
      transports: ['websocket'],
      pingInterval: world.options.pingIntervalMs,
      pingTimeout: world.options.pingTimeoutMs,
      serveClient: false,
      maxHttpBufferSize: 16 * 1024 * 1024,
      allowRequest: (req, cb) => {
        if (req.headers.version !== '1') return cb('Version header missing', false);
        if (this.refuse > 0) {
          this.refuse -= 1;
          return cb('refused', false);
        }
        cb(null, true);
      },
    });
    this.io.on('connection', (socket) => this.onConnection(socket));
  }

  onConnection(socket) {
    const info = { connectedAt: this.world.clock.now(), session: null, me: null, muted: false, device: null, held: null };
    socket.data.info = info;
    // A handler that throws must not take the double down: the event is dropped.
    const on = socket.on.bind(socket);
    socket.on = (event, handler) => on(event, (...args) => {
      try {
        handler(...args);
      } catch (e) {
        console.error(`devserver: socket event ${event} failed: ${e && e.message ? e.message : e}`);
      }
    });

    socket.on('join', (arg) => {
      const msg = arg && typeof arg === 'object' ? arg : {};
      const token = typeof msg.token === 'string' ? msg.token : '';
      const { session, expired } = this.world.sessions.lookup(token);
      this.leaveRooms(socket);
      if (!session) {
        socket.emit('join_result', { code: expired ? 401 : 403, message: 'توکن نامعتبر است.' });
        return;
      }
      info.session = session;
      info.me = new Me(this.world, session);
      info.device = msg.device && typeof msg.device === 'object' ? msg.device : null;
      if (info.device) this.world.recordDevice(session, info.device, socket.handshake.address);
      socket.join('agency:' + session.ownerId);
      socket.emit('join_result', { code: 0 });
    });

    socket.on('leave', () => {
      this.leaveRooms(socket);
      socket.emit('leave_result', { code: 0 });
    });

    socket.on('__echo', (arg, ack) => {
      if (typeof ack === 'function') ack(arg);
    });

    // "__binary" (bytes | base64 text | list of byte values [, event name]).
    socket.on('__binary', (payload, eventName) => {
      let bytes;
      if (Buffer.isBuffer(payload)) bytes = payload;
      else if (payload instanceof ArrayBuffer) bytes = Buffer.from(payload);
      else if (typeof payload === 'string') bytes = Buffer.from(payload, 'base64');
      else if (Array.isArray(payload)) bytes = Buffer.from(payload.map((x) => Number(x) & 0xff));
      else return;
      socket.emit(typeof eventName === 'string' && eventName ? eventName : '__binary', bytes);
    });
  }

  leaveRooms(socket) {
    const info = socket.data.info;
    for (const room of socket.rooms) if (room !== socket.id) socket.leave(room);
    info.session = null;
    info.me = null;
  }

  joinedSockets(ownerId) {
    const room = this.io.sockets.adapter.rooms.get('agency:' + ownerId);
    if (!room) return [];
    return [...room].map((id) => this.io.sockets.sockets.get(id)).filter((s) => s && s.data.info.me);
  }

  // Emits to every joined socket of an agency. `build(me)` gives the payload object for that
  // socket's user (undefined: nothing for it); it is sent gzip-compressed as a binary event.
  emitTo(ownerId, event, build) {
    let sent = 0;
    const cache = new Map();
    for (const socket of this.joinedSockets(ownerId)) {
      const info = socket.data.info;
      if (info.muted) continue;
      const payload = build(info.me);
      if (payload === undefined) continue;
      const text = JSON.stringify(payload);
      let bytes = cache.get(text);
      if (!bytes) {
        bytes = zlib.gzipSync(Buffer.from(text, 'utf8'));
        cache.set(text, bytes);
      }
      this.send(socket, event, bytes);
      sent += 1;
    }
    return sent;
  }

  // Emits to the joined sockets of these accounts, whatever their agency (a conversation may
  // join members of several); the payload is sent gzip-compressed as a binary event.
  emitToAccounts(accountIds, event, payload) {
    const bytes = zlib.gzipSync(Buffer.from(JSON.stringify(payload), 'utf8'));
    let sent = 0;
    for (const socket of this.sockets()) {
      const info = socket.data.info;
      if (!info.me || info.muted || !accountIds.includes(info.me.accountId)) continue;
      this.send(socket, event, bytes);
      sent += 1;
    }
    return sent;
  }

  // One data event to one socket, or into its queue while it is held.
  send(socket, event, value) {
    const held = socket.data.info.held;
    if (held) held.push([event, value]);
    else socket.emit(event, value);
  }

  // Sends raw bytes (or any value) as they are; for malformed-payload tests.
  emitRaw(ownerId, event, value) {
    let sent = 0;
    for (const socket of this.joinedSockets(ownerId)) {
      this.send(socket, event, value);
      sent += 1;
    }
    return sent;
  }

  sockets() {
    return [...this.io.sockets.sockets.values()];
  }

  describe(socket) {
    const info = socket.data.info;
    return {
      id: socket.id,
      sid: socket.conn.id,
      headers: socket.handshake.headers,
      connectedAt: info.connectedAt,
      joined: !!info.me,
      accountId: info.session ? info.session.accountId : null,
      ownerId: info.session ? info.session.ownerId : null,
      device: info.device,
      muted: info.muted,
      held: info.held ? info.held.length : null,
    };
  }

  find(id) {
    return this.sockets().filter((s) => id === '*' || s.id === id || s.conn.id === id);
  }

  // Server-side disconnect: the client gets a Socket.IO disconnect packet.
  disconnect(socket) {
    socket.disconnect(true);
  }

  // Drops the TCP connection without any closing packet or frame.
  drop(socket) {
    const conn = socket.conn;
    const raw = conn.transport && conn.transport.socket && conn.transport.socket._socket;
    if (raw) raw.destroy();
    else conn.close();
  }

  // Writes WebSocket frames straight onto the socket's transport, past both protocols: each
  // text frame is a whole Engine.IO packet as it goes on the wire ("0{...}", "451-[...]"), each
  // Buffer one binary frame. For hostile-frame tests.
  sendFrames(socket, frames) {
    const ws = socket.conn.transport && socket.conn.transport.socket;
    if (!ws || typeof ws.send !== 'function') return false;
    for (const frame of frames) ws.send(frame, { binary: Buffer.isBuffer(frame) });
    return true;
  }

  // Data events to the socket wait, in their order, until release(); pings go on. For a client
  // that must get the answer to a change before the live notice of it.
  hold(socket) {
    const info = socket.data.info;
    if (!info.held) info.held = [];
  }

  release(socket) {
    const held = socket.data.info.held || [];
    socket.data.info.held = null;
    for (const [event, value] of held) socket.emit(event, value);
  }

  // Stops all traffic to the client, pings included, while the connection stays open; the
  // client's ping time-out then has to notice.
  mute(socket) {
    const info = socket.data.info;
    const conn = socket.conn;
    info.muted = true;
    clearTimeout(conn.pingIntervalTimer);
    clearTimeout(conn.pingTimeoutTimer);
    conn.schedulePing = () => {};
    conn.resetPingTimeout = () => {};
    conn.sendPacket = () => {};
  }

  close() {
    for (const s of this.sockets()) this.drop(s);
    this.io.close();
  }
}

module.exports = { Live };
