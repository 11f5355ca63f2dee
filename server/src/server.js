// Builds and starts the development server: HTTP(S) routes and Socket.IO on one port.
'use strict';

const fs = require('node:fs');
const crypto = require('node:crypto');
const http = require('node:http');
const https = require('node:https');
const { Server } = require('socket.io');
const { openStore } = require('./store');
const { loadSigningKey, makeSessions } = require('./tokens');
const { makeIdentities } = require('./identity');
const { makeHttpHandler } = require('./http');
const { attachRooms } = require('./rooms');
const { userRoom } = require('./rooms/events');
const { makeLedger, DEFAULTS: LEDGER_DEFAULTS } = require('./ledger');
const { makeMetrics } = require('./metrics');
const { sqliteRecoveryAdapter, redisRecoveryAdapter } = require('./recovery');

// The Redis stream keeps this many broadcasts of all nodes for recovery:
// what a deployment sends within the time a member may be away.
const RECOVERY_STREAM_ENTRIES = 100000;

const DEFAULTS = {
  host: '127.0.0.1',
  port: 3000,
  tls: null, // { cert, key }: PEM texts; null serves plain HTTP
  signingKey: undefined, // the operator's key; else the key file in dataDir
  identityKey: undefined, // the sign-in providers' key; none refuses provider links
  facebookMailSuffix: '@facebook.mill.example', // follows a Facebook user id in the address it links
  tokenTtlSeconds: 30 * 24 * 3600,
  rejoinMs: 30000,
  // The turn clock: the devices' 20 s a turn, and the server's allowance on
  // top. A device's clock stands still while its stone flies (at most 2 s: the
  // game's longest flight, from a reserve to the far corner of the board, is
  // 790 px at 400 px a second) and starts only when the hand-over reaches it;
  // the last second is for the network, both ways.
  turnMs: 20000,
  turnGraceMs: 3000,
  // How long the winner's device has to claim a rules end ("107") before the
  // server announces it: its last stone's flight, its write of the prize and
  // the claim, over a slow link.
  claimMs: 10000,
  now: () => Date.now(), // the clock of the match state's deadlines (rejoin windows, turns)
  pingIntervalMs: 5000,
  pingTimeoutMs: 5000,
  startCoins: 500,
  dailyBonuses: LEDGER_DEFAULTS.dailyBonuses, // the seven-day cycle of daily bonuses
  databaseUrl: undefined, // postgres://…: accounts in PostgreSQL; else SQLite in dataDir
  redisUrl: undefined, // redis://…: match state and delivery shared by several nodes
  redisPrefix: 'sorvo:', // the namespace of this deployment's Redis keys and channels
  listen: true, // false: a cluster worker, whose primary hands it the connections
  log: { info: (line) => console.log(line), error: (line) => console.error(line) },
};

// The nodes' own TLS: X25519 or P-256 for the key exchange, whatever the
// system's OpenSSL configuration prefers (P-384 costs several times as much),
// and sessions a client resumes with a ticket for 5 minutes, without a new
// signature.
const TLS_OPTIONS = { ecdhCurve: 'X25519:P-256', sessionTimeout: 300 };

// The match state and the adapter that delivers and keeps the broadcasts for
// recovery: in the SQLite database for one node, in Redis for several.
async function openShared(o, store, keepMs) {
  if (!o.redisUrl) {
    const { openMatchDatabase, openSqliteState } = require('./state-sqlite');
    const db = openMatchDatabase(store.db.name);
    return { state: openSqliteState(db), adapter: sqliteRecoveryAdapter(db, keepMs), clients: [] };
  }
  const { connectRedis, openRedisState } = require('./state-redis');
  const state = await openRedisState(o.redisUrl, o.redisPrefix, o.log);
  const client = await connectRedis(o.redisUrl, o.log);
  const adapter = redisRecoveryAdapter(client, { prefix: o.redisPrefix, maxLen: RECOVERY_STREAM_ENTRIES });
  return { state, adapter, clients: [client] };
}

// How often a node sweeps the rejoin windows and proves it is alive: a node
// silent as long as a client waits for a ping counts as gone. A session is
// kept for recovery at least as long as Socket.IO's default (2 minutes), and
// longer than a dropped member may be away.
function timingOf(o) {
  const nodeTimeoutMs = o.pingIntervalMs + o.pingTimeoutMs;
  const sweepMs = Math.max(25, Math.min(1000, nodeTimeoutMs / 4, o.rejoinMs > 0 ? o.rejoinMs / 4 : 1000));
  const recoveryMs = Math.max(2 * 60 * 1000, o.rejoinMs + 2 * nodeTimeoutMs);
  const { rejoinMs, turnMs, turnGraceMs, claimMs, now } = o;
  return { rejoinMs, nodeTimeoutMs, sweepMs, recoveryMs, turnMs, turnGraceMs, claimMs, now };
}

// Starts listening; resolves to { url, port, io, close() } once the port is open.
async function startServer(options) {
  const o = { ...DEFAULTS, ...options };
  if (!o.dataDir) throw new Error('a data folder is required');
  if (o.databaseUrl && !o.redisUrl) throw new Error('accounts in PostgreSQL need Redis for the match state (--redis-url)');
  fs.mkdirSync(o.dataDir, { recursive: true, mode: 0o700 });

  const signingKey = loadSigningKey(o.dataDir, o.signingKey, o.log);
  const startMetadata = { coin: String(o.startCoins), WinCount: '0', LooseCount: '0' };
  const store = await openStore({ dataDir: o.dataDir, databaseUrl: o.databaseUrl, startMetadata, log: o.log });
  const sessions = makeSessions(signingKey, o.tokenTtlSeconds, store);
  const timing = timingOf(o);
  let shared;
  try {
    shared = await openShared(o, store, timing.recoveryMs);
  } catch (err) {
    await store.close();
    throw err;
  }
  const identities = makeIdentities(o.identityKey, { 'facebook.com': o.facebookMailSuffix });
  // A move to another address ends the account's live connections too, on every node.
  const endConnections = (uid) => io.in(userRoom(uid)).disconnectSockets(true);
  const node = crypto.randomUUID();
  const metrics = makeMetrics(node);
  const ledger = makeLedger(store, { log: o.log, metrics }, { dailyBonuses: o.dailyBonuses });
  const handler = makeHttpHandler({ store, ledger, metrics, sessions, identities, endConnections, log: o.log });
  const httpServer = o.tls ? https.createServer({ ...TLS_OPTIONS, ...o.tls }, handler) : http.createServer(handler);
  const io = new Server(httpServer, {
    pingInterval: o.pingIntervalMs,
    pingTimeout: o.pingTimeoutMs,
    maxHttpBufferSize: 64 * 1024,
    serveClient: false,
    adapter: shared.adapter,
    // The token is checked again on a recovered connection.
    connectionStateRecovery: { maxDisconnectionDuration: timing.recoveryMs, skipMiddlewares: false },
  });
  const rooms = attachRooms(io, { store, ledger, metrics, state: shared.state, sessions, log: o.log, timing, node });

  async function close() {
    await new Promise((resolve) => io.close(() => resolve()));
    await rooms.close();
    await shared.state.close();
    await Promise.all(shared.clients.map((c) => c.quit()));
    await store.close();
  }

  if (!o.listen) return { io, httpServer, close };
  try {
    await new Promise((resolve, reject) => {
      httpServer.once('error', reject);
      httpServer.listen(o.port, o.host, resolve);
    });
  } catch (err) {
    await close();
    throw err;
  }
  const { port } = httpServer.address();
  const host = o.host.includes(':') ? `[${o.host}]` : o.host;
  return { url: `${o.tls ? 'https' : 'http'}://${host}:${port}`, port, io, httpServer, close };
}

module.exports = { startServer, DEFAULTS };
