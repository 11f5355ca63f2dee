// The shared match state in the SQLite database of the embedded default: one
// process, each transaction an SQLite transaction.
'use strict';

const Database = require('better-sqlite3');
const { makeTx, transactions } = require('./state');
const { leaveCheckpoints } = require('./checkpoints');

// The match state and the recovery log (recovery.js) change with every relay:
// they have a connection of their own that syncs the write-ahead log only at
// checkpoints (safe against a killed process, not against a power loss), where
// the accounts' connection syncs at every commit (about 1.5 ms here).
function openMatchDatabase(file) {
  const db = new Database(file);
  db.pragma('synchronous = NORMAL');
  leaveCheckpoints(db);
  return db;
}

// db: the connection of openMatchDatabase.
function openSqliteState(db) {
  const q = {
    get: db.prepare('SELECT value FROM match_state WHERE key = ?').pluck(),
    put: db.prepare(`INSERT INTO match_state (key, value) VALUES (?, ?)
                     ON CONFLICT (key) DO UPDATE SET value = excluded.value`),
    del: db.prepare('DELETE FROM match_state WHERE key = ?'),
    scan: db.prepare('SELECT key FROM match_state WHERE key >= ? AND key < ? ORDER BY key').pluck(),
  };

  function read(tx, { key, prefix }) {
    if (prefix !== undefined) return q.scan.all(prefix, `${prefix}\uffff`);
    if (tx.writes.has(key)) return tx.writes.get(key);
    const value = q.get.get(key);
    return value === undefined ? null : JSON.parse(value);
  }

  const runNow = db.transaction((name, args) => {
    const tx = makeTx();
    const body = transactions[name](tx, ...args);
    let step = body.next();
    while (!step.done) step = body.next(read(tx, step.value));
    for (const [key, value] of tx.writes) {
      if (value === null) q.del.run(key);
      else q.put.run(key, JSON.stringify(value));
    }
    return step.value;
  });

  return {
    run: async (name, ...args) => runNow(name, args),
    async close() {
      db.close();
    },
  };
}

module.exports = { openMatchDatabase, openSqliteState };
