// The schema of both stores, as numbered steps applied in order. A step's
// text is the same for SQLite and PostgreSQL unless it names each.
'use strict';

// The result of each decided match, alike in both dialects.
const MATCH_RESULTS = `
  CREATE TABLE match_results (
    match_id   TEXT PRIMARY KEY,
    room_id    TEXT NOT NULL,
    winner     TEXT NOT NULL,
    loser      TEXT NOT NULL,
    reason     TEXT NOT NULL,
    decided_at BIGINT NOT NULL
  );`;

// The ledger's tables; `entryId` is the dialect's self-numbering key.
const ledgerTables = (entryId) => `
  CREATE TABLE coin_entries (
    id         ${entryId},
    user_id    TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    kind       TEXT NOT NULL,
    ref        TEXT NOT NULL,
    amount     BIGINT NOT NULL,
    created_at BIGINT NOT NULL,
    UNIQUE (user_id, kind, ref)
  );
  CREATE TABLE settled_matches (match_id TEXT PRIMARY KEY, settled_at BIGINT NOT NULL);
  CREATE TABLE ratings (
    user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
    rating  DOUBLE PRECISION NOT NULL,
    wins    INTEGER NOT NULL,
    losses  INTEGER NOT NULL
  );
  CREATE INDEX ratings_rank ON ratings (wins DESC, rating DESC);`;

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
      sqlite: `${MATCH_RESULTS}
        CREATE TABLE recovery_sessions (pid TEXT PRIMARY KEY, session TEXT NOT NULL, expires_at INTEGER);
        CREATE TABLE recovery_log (
          id           INTEGER PRIMARY KEY AUTOINCREMENT,
          rooms        TEXT NOT NULL,
          except_rooms TEXT NOT NULL,
          data         TEXT NOT NULL,
          emitted_at   INTEGER NOT NULL
        );`,
      pg: MATCH_RESULTS,
    },
  },
  {
    version: 4,
    // A provider link binds the provider's user ("sub"), and the address it
    // vouched for; the mark that stood in place of a password hash becomes the
    // provider (its user is bound at the next sign-in for that address). A
    // session token carries its account's generation, raised when the account
    // moves to another address. An identity token is used once: kept (hashed)
    // until it expires.
    sql: `
      ALTER TABLE users ADD COLUMN identity_provider TEXT;
      ALTER TABLE users ADD COLUMN identity_subject TEXT;
      ALTER TABLE users ADD COLUMN session_gen INTEGER NOT NULL DEFAULT 0;
      UPDATE users SET identity_provider = substr(password_hash, 10), password_hash = NULL
        WHERE password_hash LIKE 'identity$%';
      CREATE UNIQUE INDEX users_identity ON users (identity_provider, identity_subject);
      CREATE TABLE used_identity_tokens (id TEXT PRIMARY KEY, expires_at BIGINT NOT NULL);
      CREATE INDEX used_identity_tokens_expiry ON used_identity_tokens (expires_at);`,
  },
  {
    version: 5,
    // The ledger of coins: every change of a balance, once per account, kind
    // and reference (a match, a date); the matches already paid and rated;
    // and each player's online record and rating.
    sql: {
      sqlite: ledgerTables('INTEGER PRIMARY KEY AUTOINCREMENT'),
      pg: ledgerTables('BIGSERIAL PRIMARY KEY'),
    },
  },
  {
    version: 6,
    // The logs of the match state of a single node, beside match_state: each
    // log's values in order (seq from 1).
    sql: `
      CREATE TABLE match_log (
        key   TEXT NOT NULL,
        seq   INTEGER NOT NULL,
        value TEXT NOT NULL,
        PRIMARY KEY (key, seq)
      );`,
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
