// Connection state recovery that outlives the process. It is Socket.IO's own:
// each broadcast carries an offset as its last argument, the official client
// sends its session id and the last offset it received when it connects again,
// and the server replays what that session missed. Socket.IO keeps both in
// process memory; here they are kept in the store:
//   - one node: the sessions and broadcasts in SQLite (sqliteRecoveryAdapter);
//   - several nodes: the Redis Streams adapter (redisRecoveryAdapter), whose
//     stream every node reads, with its sessions in Redis.
// Socket.IO writes a session only when a connection closes, which a killed
// process never does: keepSession writes a socket's session at its connect,
// and renewSessions renews them before they expire. A session is restored only
// for a connect whose token is valid and names the session's own user
// (checkRecoveries).
'use strict';

const { Adapter } = require('socket.io-adapter');
const { createAdapter } = require('@socket.io/redis-streams-adapter');

const EVENT = 2;

// What Socket.IO itself keeps: events without an acknowledgement, not volatile.
const isKept = (packet, opts) => packet.type === EVENT && packet.id === undefined && opts.flags?.volatile === undefined;

// A broadcast to `rooms` (all when empty) except `except` reaches a session in sessionRooms.
const reaches = (sessionRooms, rooms, except) =>
  (rooms.length === 0 || sessionRooms.some((r) => rooms.includes(r))) && !sessionRooms.some((r) => except.includes(r));

// A restored session for Socket.IO, which joins the socket to its rooms at
// once but delivers to it only once its middleware has passed: until then a
// broadcast passes it by. So the missed packets are read and sent when the
// connection is made (replayMissed): every broadcast is then either among
// them or reaches the socket live. readMissed() gives them, in order.
function restored(replays, session, readMissed) {
  const now = Date.now();
  for (const [sid, pending] of replays) if (pending.at < now - 60000) replays.delete(sid); // refused connects
  replays.set(session.sid, { readMissed, at: now });
  return { sid: session.sid, pid: session.pid, rooms: session.rooms, data: session.data, missedPackets: [] };
}

// Sends a restored socket what its session missed; called as it connects.
function replayMissed(socket) {
  const { replays } = socket.nsp.adapter;
  const pending = replays?.get(socket.id);
  if (!pending) return;
  replays.delete(socket.id);
  for (const data of pending.readMissed()) socket.emit(...data);
}

// The adapters get "<uid> <pid>" from checkRecoveries: the session of pid
// if it belongs to uid, else null.
function ownSession(key, session) {
  const uid = key.split(' ')[0];
  return session && session.data?.uid === uid ? session : null;
}
const pidOf = (key) => key.split(' ')[1] ?? '';

// A connection the server has not yet seen close holds the session's id:
// it is closed before the session takes the id over.
function closeOlder(nsp, sid) {
  nsp.sockets.get(sid)?.disconnect(true);
}

// The adapter class for one node, over the store's SQLite database; keepMs:
// how long a session and a broadcast are kept.
function sqliteRecoveryAdapter(db, keepMs) {
  const q = {
    log: db.prepare('INSERT INTO recovery_log (rooms, except_rooms, data, emitted_at) VALUES (?, ?, ?, ?)'),
    logged: db.prepare('SELECT 1 FROM recovery_log WHERE id = ?').pluck(),
    after: db.prepare('SELECT id, rooms, except_rooms, data FROM recovery_log WHERE id > ? ORDER BY id'),
    keep: db.prepare(`INSERT INTO recovery_sessions (pid, session, expires_at) VALUES (?, ?, ?)
                      ON CONFLICT (pid) DO UPDATE SET session = excluded.session, expires_at = excluded.expires_at`),
    take: db.prepare('DELETE FROM recovery_sessions WHERE pid = ? AND expires_at > ? RETURNING session').pluck(),
    forgetSessions: db.prepare('DELETE FROM recovery_sessions WHERE expires_at <= ?'),
    forgetLog: db.prepare('DELETE FROM recovery_log WHERE emitted_at <= ?'),
  };
  const forget = () => {
    q.forgetSessions.run(Date.now());
    q.forgetLog.run(Date.now() - keepMs);
  };

  return class SqliteRecoveryAdapter extends Adapter {
    constructor(nsp) {
      super(nsp);
      this.replays = new Map(); // sid -> the missed packets of a restored session, to send at its connect
      forget();
      this.cleaner = setInterval(forget, Math.min(keepMs, 60000));
      this.cleaner.unref();
    }

    broadcast(packet, opts) {
      if (isKept(packet, opts)) {
        const row = q.log.run(JSON.stringify([...opts.rooms]), JSON.stringify([...opts.except]), JSON.stringify(packet.data), Date.now());
        packet.data.push(String(row.lastInsertRowid));
      }
      super.broadcast(packet, opts);
    }

    persistSession(session) {
      q.keep.run(session.pid, JSON.stringify(session), Date.now() + keepMs);
    }

    async restoreSession(key, offset) {
      if (!/^\d{1,15}$/.test(offset) || !q.logged.get(offset)) return null;
      const kept = q.take.get(pidOf(key), Date.now());
      const session = ownSession(key, kept && JSON.parse(kept));
      if (!session) return null;
      closeOlder(this.nsp, session.sid);
      return restored(this.replays, session, () => q.after.all(offset)
        .filter((row) => reaches(session.rooms, JSON.parse(row.rooms), JSON.parse(row.except_rooms)))
        .map((row) => [...JSON.parse(row.data), String(row.id)]));
    }

    close() {
      clearInterval(this.cleaner);
    }
  };
}

// Stream entry ids "<ms>-<seq>", in stream order.
function streamOrder(a, b) {
  const [msA, seqA] = a.split('-').map(Number);
  const [msB, seqB] = b.split('-').map(Number);
  return msA - msB || seqA - seqB;
}

// The Redis Streams adapter for several nodes. The adapter reads the missed
// broadcasts from the stream when the session is restored; what this node
// delivers from then until the connect is kept here and added.
function redisRecoveryAdapter(client, { prefix, maxLen }) {
  const makeAdapter = createAdapter(client, {
    streamName: `${prefix}socket.io`,
    channelPrefix: `${prefix}socket.io`,
    sessionKeyPrefix: `${prefix}session:`,
    maxLen,
    blockTimeInMs: 1000,
  });
  // Socket.IO calls it with `new`: a function, not an arrow.
  return function recoveringAdapter(nsp) {
    const adapter = makeAdapter(nsp);
    adapter.replays = new Map();
    const delivered = []; // { id, data, rooms, except, at }: this node's deliveries of the last 10 to 11 s, in order
    let readUpTo = null; // the last stream entry this node has read

    const addOffset = adapter.addOffsetIfNecessary.bind(adapter);
    adapter.addOffsetIfNecessary = (packet, opts, offset) => {
      addOffset(packet, opts, offset);
      if (packet.data.at(-1) !== offset) return;
      const now = Date.now();
      delivered.push({ id: offset, data: packet.data, rooms: [...opts.rooms], except: [...opts.except], at: now });
      // Trimmed once a second: a shift per delivery would copy the whole list each time.
      if (delivered[0].at < now - 11000) delivered.splice(0, delivered.findIndex((d) => d.at >= now - 10000));
    };
    const onRawMessage = adapter.onRawMessage.bind(adapter);
    adapter.onRawMessage = (message, offset) => {
      onRawMessage(message, offset);
      readUpTo = offset;
    };

    const restoreSession = adapter.restoreSession.bind(adapter);
    adapter.restoreSession = async (key, offset) => {
      const session = ownSession(key, await restoreSession(pidOf(key), offset));
      if (!session) return null;
      closeOlder(nsp, session.sid);
      const fetched = session.missedPackets;
      const fetchedUpTo = fetched.at(-1)?.at(-1) ?? offset;
      return restored(adapter.replays, session, () => {
        const here = new Set(delivered.map((d) => d.id));
        // Entries this node has not read yet reach the socket live.
        const missed = fetched.filter((p) => readUpTo === null || streamOrder(p.at(-1), readUpTo) <= 0 || here.has(p.at(-1)));
        const since = delivered.filter((d) => streamOrder(d.id, fetchedUpTo) > 0 && reaches(session.rooms, d.rooms, d.except));
        return [...missed, ...since.map((d) => d.data)];
      });
    };
    return adapter;
  };
}

// Writes the socket's session as Socket.IO would at its close.
function keepSession(socket) {
  socket.data.sessionKeptAt = Date.now();
  socket.nsp.adapter.persistSession({ sid: socket.id, pid: socket.pid, rooms: [...socket.rooms], data: { uid: socket.data.uid } });
}

// Renews the kept session of every connected socket once half of keepMs has passed.
function renewSessions(nsp, keepMs) {
  for (const socket of nsp.sockets.values()) {
    if (socket.pid !== undefined && Date.now() - socket.data.sessionKeptAt >= keepMs / 2) keepSession(socket);
  }
}

// Lets a connect recover a session only with a valid token of a current
// session of the session's own user: the adapter is asked for "<uid> <pid>". (Socket.IO asks the
// adapter before its middleware runs, so the check is made here.)
function checkRecoveries(nsp, sessions) {
  const createSocket = nsp._createSocket.bind(nsp);
  nsp._createSocket = async (client, auth) => {
    let pid;
    if (typeof auth?.pid === 'string') {
      try {
        pid = `${(await sessions.userOf(auth.token)).id} ${auth.pid}`;
      } catch {
        // no recovery: the middleware refuses the connect
      }
    }
    return createSocket(client, { ...auth, pid });
  };
}

module.exports = { sqliteRecoveryAdapter, redisRecoveryAdapter, replayMissed, keepSession, renewSessions, checkRecoveries };
