// Several worker processes behind one port on one machine: the primary hands
// each connection to a worker, keeping a Socket.IO session on the worker that
// opened it (long-polling needs that); the workers share Redis and the store.
'use strict';

const fs = require('node:fs');
const cluster = require('node:cluster');
const http = require('node:http');
const { setupMaster, setupWorker } = require('@socket.io/sticky');
const { startServer } = require('./server');
const { loadSigningKey } = require('./tokens');

// In the primary: listens, starts `workers` workers and resolves to { url, close() }
// once all are ready. A worker that dies is replaced.
async function startPrimary(options, workers) {
  if (!options.redisUrl) throw new Error('--workers needs --redis-url');
  if (options.tls) throw new Error('--workers serves plain HTTP only: put TLS in front (see README)');
  const log = options.log;
  // Made here once, so that the workers do not race to make it.
  fs.mkdirSync(options.dataDir, { recursive: true, mode: 0o700 });
  loadSigningKey(options.dataDir, options.signingKey, log);

  const httpServer = http.createServer();
  setupMaster(httpServer, { loadBalancingMethod: 'least-connection' });
  cluster.setupPrimary({ serialization: 'advanced' });
  let stopping = false;
  const ready = new Promise((resolve, reject) => {
    let count = 0;
    cluster.on('message', (worker, message) => {
      if (message === 'sorvo:ready' && ++count === workers) resolve();
      if (message === 'sorvo:failed') {
        stopping = true;
        reject(new Error('a worker could not start'));
      }
    });
  });
  cluster.on('exit', (worker, code) => {
    if (stopping) return;
    log.error(`worker ${worker.process.pid} ended (${code}); starting another`);
    cluster.fork();
  });
  for (let i = 0; i < workers; i++) cluster.fork();
  await ready;
  await new Promise((resolve, reject) => {
    httpServer.once('error', reject);
    httpServer.listen(options.port, options.host, resolve);
  });
  const { port } = httpServer.address();
  return {
    url: `http://${options.host.includes(':') ? `[${options.host}]` : options.host}:${port}`,
    async close() {
      stopping = true;
      httpServer.close();
      await Promise.all(Object.values(cluster.workers).map((w) => new Promise((resolve) => {
        w.once('exit', resolve);
        w.process.kill('SIGTERM');
      })));
    },
  };
}

// In a worker: serves the connections the primary hands over.
async function startWorker(options) {
  try {
    const server = await startServer({ ...options, listen: false });
    setupWorker(server.io);
    const stop = async () => {
      await server.close();
      process.exit(0);
    };
    process.once('SIGTERM', stop);
    process.once('disconnect', stop); // the primary is gone
    process.send('sorvo:ready');
  } catch (err) {
    options.log.error(`worker: ${err.message}`);
    process.send('sorvo:failed');
    process.exit(1);
  }
}

module.exports = { startPrimary, startWorker, isPrimary: () => cluster.isPrimary };
