// Builds and starts the development server: HTTP(S) routes and Socket.IO on one port.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const { Server } = require('socket.io');
const { openStore } = require('./store');
const { loadSigningKey, makeTokens } = require('./tokens');
const { makeIdentities } = require('./identity');
const { makeHttpHandler } = require('./http');
const { attachRooms } = require('./rooms');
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
  tokenTtlSeconds: 30 * 24 * 3600,
  rejoinMs: 30000,
  pingIntervalMs: 5000,
  pingTimeoutMs: 5000,
  startCoins: 500,
  databaseUrl: undefined, // postgres://…: accounts in PostgreSQL; else SQLite in dataDir
  redisUrl: undefined, // redis://…: match state and delivery shared by several nodes
  redisPrefix: 'sorvo:', // the namespace of this deployment's Redis keys and channels
  listen: true, // false: a cluster worker, whose primary hands it the connections
  log: { info: (line) => console.log(line), error: (line) => console.error(line) },
};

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
  return { rejoinMs: o.rejoinMs, nodeTimeoutMs, sweepMs, recoveryMs };
}

// Starts listening; resolves to { url, port, io, close() } once the port is open.
async function startServer(options) {
  const o = { ...DEFAULTS, ...options };
  if (!o.dataDir) throw new Error('a data folder is required');
  if (o.databaseUrl && !o.redisUrl) throw new Error('accounts in PostgreSQL need Redis for the match state (--redis-url)');
  fs.mkdirSync(o.dataDir, { recursive: true, mode: 0o700 });

  const tokens = makeTokens(loadSigningKey(o.dataDir, o.signingKey, o.log), o.tokenTtlSeconds);
  const startMetadata = { coin: String(o.startCoins), WinCount: '0', LooseCount: '0' };
  const store = await openStore({ dataDir: o.dataDir, databaseUrl: o.databaseUrl, startMetadata, log: o.log });
  const timing = timingOf(o);
  let shared;
  try {
    shared = await openShared(o, store, timing.recoveryMs);
  } catch (err) {
    await store.close();
    throw err;
  }
  const handler = makeHttpHandler({ store, tokens, identities: makeIdentities(o.identityKey), log: o.log });
  const httpServer = o.tls ? https.createServer(o.tls, handler) : http.createServer(handler);
  const io = new Server(httpServer, {
    pingInterval: o.pingIntervalMs,
    pingTimeout: o.pingTimeoutMs,
    maxHttpBufferSize: 64 * 1024,
    serveClient: false,
    adapter: shared.adapter,
    // The token is checked again on a recovered connection.
    connectionStateRecovery: { maxDisconnectionDuration: timing.recoveryMs, skipMiddlewares: false },
  });
  const rooms = attachRooms(io, { store, state: shared.state, tokens, log: o.log, timing });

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
