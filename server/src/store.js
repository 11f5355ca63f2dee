// Accounts and user metadata in SQLite. Every write runs in a transaction.
'use strict';

const path = require('node:path');
const crypto = require('node:crypto');
const Database = require('better-sqlite3');
const { BadInput } = require('./check');

// Keys a user's metadata may hold in all (each write brings at most 32).
const MAX_METADATA_KEYS = 256;

const SCHEMA = `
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
  );
`;

function rowToUser(row) {
  if (!row) return null;
  return {
    id: row.id,
    deviceId: row.device_id,
    email: row.email,
    passwordHash: row.password_hash,
    name: row.name,
  };
}

// Opens (and creates) the database "sorvo.db" in dataDir.
function openStore(dataDir, { startMetadata }) {
  const db = new Database(path.join(dataDir, 'sorvo.db'));
  db.pragma('journal_mode = WAL');
  db.pragma('foreign_keys = ON');
  db.exec(SCHEMA);

  const q = {
    byId: db.prepare('SELECT * FROM users WHERE id = ?'),
    byDevice: db.prepare('SELECT * FROM users WHERE device_id = ?'),
    byEmail: db.prepare('SELECT * FROM users WHERE email = ?'),
    insertUser: db.prepare(`INSERT INTO users (id, device_id, email, password_hash, name, created_at)
                            VALUES (@id, @deviceId, @email, @passwordHash, @name, @createdAt)`),
    linkMail: db.prepare('UPDATE users SET email = ?, password_hash = ?, name = ? WHERE id = ?'),
    metadata: db.prepare('SELECT key, value FROM metadata WHERE user_id = ? ORDER BY rowid'),
    putMetadata: db.prepare(`INSERT INTO metadata (user_id, key, value) VALUES (?, ?, ?)
                             ON CONFLICT (user_id, key) DO UPDATE SET value = excluded.value`),
  };

  function putAll(userId, entries) {
    for (const [key, value] of Object.entries(entries)) q.putMetadata.run(userId, key, value);
  }

  const createUser = db.transaction((fields) => {
    const id = crypto.randomUUID();
    q.insertUser.run({
      id,
      deviceId: fields.deviceId ?? null,
      email: fields.email ?? null,
      passwordHash: fields.passwordHash ?? null,
      name: fields.name,
      createdAt: Math.floor(Date.now() / 1000),
    });
    putAll(id, startMetadata);
    return rowToUser(q.byId.get(id));
  });

  return {
    userById: (id) => rowToUser(q.byId.get(id)),
    userByDevice: (deviceId) => rowToUser(q.byDevice.get(deviceId)),
    userByEmail: (email) => rowToUser(q.byEmail.get(email)),

    // Finds the account of a device, making it when missing and create is set.
    // Returns { user, created } or null.
    loginDevice: db.transaction((deviceId, create, name) => {
      const user = rowToUser(q.byDevice.get(deviceId));
      if (user) return { user, created: false };
      if (!create) return null;
      return { user: createUser({ deviceId, name }), created: true };
    }),

    // Makes a mail account; null when the address is taken.
    createMailUser: db.transaction((fields) => {
      if (q.byEmail.get(fields.email)) return null;
      return createUser(fields);
    }),

    // Attaches a mail identity and name to an account; false when the address
    // belongs to another account.
    linkMail: db.transaction((userId, { email, passwordHash, name }) => {
      const owner = q.byEmail.get(email);
      if (owner && owner.id !== userId) return false;
      q.linkMail.run(email, passwordHash, name, userId);
      return true;
    }),

    metadata(userId) {
      return Object.fromEntries(q.metadata.all(userId).map((r) => [r.key, r.value]));
    },

    // Stores the given entries (other keys stay) and returns the whole map;
    // a write that would hold more than MAX_METADATA_KEYS keys changes nothing.
    updateMetadata: db.transaction((userId, entries) => {
      putAll(userId, entries);
      const rows = q.metadata.all(userId);
      if (rows.length > MAX_METADATA_KEYS) throw new BadInput(`a user keeps at most ${MAX_METADATA_KEYS} metadata keys`);
      return Object.fromEntries(rows.map((r) => [r.key, r.value]));
    }),

    close: () => db.close(),
  };
}

module.exports = { openStore, MAX_METADATA_KEYS };
