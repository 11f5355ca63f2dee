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
    log: db.prepare('SELECT value FROM match_log WHERE key = ? ORDER BY seq').pluck(),
    append: db.prepare(`INSERT INTO match_log (key, seq, value)
                        SELECT @key, COALESCE(MAX(seq), 0) + 1, @value FROM match_log WHERE key = @key`),
    delLog: db.prepare('DELETE FROM match_log WHERE key = ?'),
  };

  function read(tx, { key, prefix, log }) {
    if (prefix !== undefined) return q.scan.all(prefix, `${prefix}\uffff`);
    if (log !== undefined) return tx.logged(log, q.log.all(log).map((value) => JSON.parse(value)));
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
      if (value === null) {
        q.del.run(key);
        q.delLog.run(key);
      } else q.put.run(key, JSON.stringify(value));
    }
    for (const [key, values] of tx.appends) for (const value of values) q.append.run({ key, value: JSON.stringify(value) });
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
