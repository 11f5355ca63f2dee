// The schema of both stores, as numbered steps applied in order. A step's
// text is the same for SQLite and PostgreSQL unless it names each.
'use strict';

const MIGRATIONS = [
  {
    version: 1,
    sql: {
      sqlite: `
        CREATE TABLE IF NOT EXISTS users (
          id            TEXT PRIMARY KEY,
          device_id     TEXT UNIQUE,
          email         TEXT UNIQUE,
          password_hash TEXT,
          name          TEXT NOT NULL,
          created_at    INTEGER NOT NULL
        );
        CREATE TABLE IF NOT EXISTS metadata (
          user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
          key     TEXT NOT NULL,
          value   TEXT NOT NULL,
          PRIMARY KEY (user_id, key)
        );`,
      // rowid keeps SQLite's metadata in insertion order; seq does it here.
      pg: `
        CREATE TABLE users (
          id            TEXT PRIMARY KEY,
          device_id     TEXT UNIQUE,
          email         TEXT UNIQUE,
          password_hash TEXT,
          name          TEXT NOT NULL,
          created_at    BIGINT NOT NULL
        );
        CREATE TABLE metadata (
          user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
          key     TEXT NOT NULL,
          value   TEXT NOT NULL,
          seq     BIGSERIAL,
          PRIMARY KEY (user_id, key)
        );`,
    },
  },
  {
    version: 2,
    // The match state of a single node (several nodes keep it in Redis).
    sql: 'CREATE TABLE match_state (key TEXT PRIMARY KEY, value TEXT NOT NULL);',
  },
  {
    version: 3,
    // The result of each decided match; and, for a single node, the sessions
    // and broadcasts that connection state recovery replays (several nodes
    // keep those in Redis).
    sql: {
      sqlite: `
        CREATE TABLE match_results (
          match_id   TEXT PRIMARY KEY,
          room_id    TEXT NOT NULL,
          winner     TEXT NOT NULL,
          loser      TEXT NOT NULL,
          reason     TEXT NOT NULL,
          decided_at BIGINT NOT NULL
        );
        CREATE TABLE recovery_sessions (pid TEXT PRIMARY KEY, session TEXT NOT NULL, expires_at INTEGER);
        CREATE TABLE recovery_log (
          id           INTEGER PRIMARY KEY AUTOINCREMENT,
          rooms        TEXT NOT NULL,
          except_rooms TEXT NOT NULL,
          data         TEXT NOT NULL,
          emitted_at   INTEGER NOT NULL
        );`,
      pg: `
        CREATE TABLE match_results (
          match_id   TEXT PRIMARY KEY,
          room_id    TEXT NOT NULL,
          winner     TEXT NOT NULL,
          loser      TEXT NOT NULL,
          reason     TEXT NOT NULL,
          decided_at BIGINT NOT NULL
        );`,
    },
  },
];

const VERSION_TABLE = 'CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY)';

// The steps a store at `applied` (the versions it has) still needs, as SQL texts.
function pendingSteps(dialect, applied) {
  return MIGRATIONS.filter((m) => !applied.includes(m.version)).map((m) => ({
    version: m.version,
    sql: typeof m.sql === 'string' ? m.sql : m.sql[dialect],
  }));
}

module.exports = { VERSION_TABLE, pendingSteps };
