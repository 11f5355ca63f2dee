// Accounts and user metadata behind one asynchronous interface, with two back
// ends: SQLite in the data folder (the default) and PostgreSQL, chosen by a
// connection URL. Both share the schema steps of migrations.js.
//
// Every store offers: userById, userByDevice, userByEmail (a user or null),
// loginDevice(deviceId, create, name) -> { user, created } or null,
// createMailUser(fields) -> user or null, linkMail(userId, fields) -> bool,
// metadata(userId), updateMetadata(userId, entries) -> the whole map,
// recordResult({ matchid, roomid, winner, loser, reason }) (a match's first
// result stands), close().
'use strict';

// Keys a user's metadata may hold in all (each write brings at most 32).
const MAX_METADATA_KEYS = 256;

function rowToUser(row) {
  if (!row) return null;
  return { id: row.id, deviceId: row.device_id, email: row.email, passwordHash: row.password_hash, name: row.name };
}

// databaseUrl "postgres://…" or "postgresql://…" opens PostgreSQL; none opens
// "sorvo.db" in dataDir.
async function openStore({ dataDir, databaseUrl, startMetadata, log }) {
  if (!databaseUrl) return require('./store-sqlite').openSqliteStore(dataDir, { startMetadata, log });
  if (!/^postgres(ql)?:\/\//.test(databaseUrl)) throw new Error('the database URL must start with postgres://');
  return require('./store-pg').openPgStore(databaseUrl, { startMetadata });
}

module.exports = { openStore, rowToUser, MAX_METADATA_KEYS };
