// Write-ahead log checkpoints of sorvo.db in a worker thread of their own.
// Made by a committing connection, a checkpoint writes and syncs the database
// file on the event loop (tens of ms under a steady stream of relays); here
// the connections never make one, and the worker makes a passive one (it
// waits for no reader or writer) every CHECKPOINT_MS.
'use strict';

const path = require('node:path');
const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');

const CHECKPOINT_MS = 500;

// A connection of the file leaves its checkpoints to the worker.
function leaveCheckpoints(db) {
  db.pragma('wal_autocheckpoint = 0');
}

// Starts the worker for the database file; resolves to { stop() }.
function startCheckpoints(file, log) {
  const worker = new Worker(__filename, { workerData: { file } });
  worker.on('error', (err) => log.error(`checkpoints of ${path.basename(file)} stopped: ${err.stack}`));
  worker.unref();
  return { stop: () => worker.terminate() };
}

if (!isMainThread && workerData?.file) {
  const Database = require('better-sqlite3');
  const db = new Database(workerData.file);
  setInterval(() => db.pragma('wal_checkpoint(PASSIVE)'), CHECKPOINT_MS);
  parentPort.on('close', () => db.close());
}

module.exports = { leaveCheckpoints, startCheckpoints };
