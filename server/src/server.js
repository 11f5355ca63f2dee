// Builds and starts the development server: HTTP(S) routes and Socket.IO on one port.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const { Server } = require('socket.io');
const { openStore } = require('./store');
const { loadSigningKey, makeTokens } = require('./tokens');
const { makeHttpHandler } = require('./http');
const { attachRooms } = require('./rooms');

const DEFAULTS = {
  host: '127.0.0.1',
  port: 3000,
  tls: null, // { cert, key }: PEM texts; null serves plain HTTP
  signingKey: undefined, // the operator's key; else the key file in dataDir
  tokenTtlSeconds: 30 * 24 * 3600,
  rejoinMs: 30000,
  pingIntervalMs: 5000,
  pingTimeoutMs: 5000,
  startCoins: 500,
  log: { info: (line) => console.log(line), error: (line) => console.error(line) },
};

// Starts listening; resolves to { url, port, close() } once the port is open.
async function startServer(options) {
  const o = { ...DEFAULTS, ...options };
  if (!o.dataDir) throw new Error('a data folder is required');
  fs.mkdirSync(o.dataDir, { recursive: true, mode: 0o700 });

  const tokens = makeTokens(loadSigningKey(o.dataDir, o.signingKey, o.log), o.tokenTtlSeconds);
  const startMetadata = { coin: String(o.startCoins), WinCount: '0', LooseCount: '0' };
  const store = openStore(o.dataDir, { startMetadata });
  const handler = makeHttpHandler({ store, tokens, log: o.log });
  const httpServer = o.tls ? https.createServer(o.tls, handler) : http.createServer(handler);
  const io = new Server(httpServer, {
    pingInterval: o.pingIntervalMs,
    pingTimeout: o.pingTimeoutMs,
    maxHttpBufferSize: 64 * 1024,
    serveClient: false,
  });
  const rooms = attachRooms(io, { store, tokens, log: o.log, rejoinMs: o.rejoinMs });

  try {
    await new Promise((resolve, reject) => {
      httpServer.once('error', reject);
      httpServer.listen(o.port, o.host, resolve);
    });
  } catch (err) {
    store.close();
    throw err;
  }
  const { port } = httpServer.address();
  const host = o.host.includes(':') ? `[${o.host}]` : o.host;
  return {
    url: `${o.tls ? 'https' : 'http'}://${host}:${port}`,
    port,
    async close() {
      rooms.close();
      await new Promise((resolve) => io.close(() => resolve()));
      store.close();
    },
  };
}

module.exports = { startServer, DEFAULTS };
