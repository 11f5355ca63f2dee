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
