// Socket.IO matches: the token check at connect, matchmaking into waiting
// rooms, private match codes, the relay of live-match messages, finish and
// drops. Rooms live in the shared state (state.js), so a restarted server or
// another node carries a match on. Every message goes to the rooms of the
// members' own connections (`user:<uid>`, across nodes through the adapter),
// and a member who was away gets what it missed through the connection state
// recovery of recovery.js.
//
//   connections.js  a connection's life: token check, its events in order, its drop
//   matchmaking.js  searches, private codes, giving up a wait
//   live.js         the relay and the finish of a live match
//   announce.js     what the members hear on a join, a leave or a drop
//   sweep.js        node heartbeats, the end of rejoin windows and of turns
'use strict';

const crypto = require('node:crypto');
const { EV } = require('./events');
const { checkRecoveries } = require('../recovery');
const { authenticate, onConnection } = require('./connections');
const { startSweeping } = require('./sweep');

// timing: { rejoinMs, nodeTimeoutMs, sweepMs, recoveryMs, turnMs, turnGraceMs, claimMs, now() }; node: this process's id.
function attachRooms(io, { store, ledger, metrics, state, sessions, log, timing, node = crypto.randomUUID() }) {
  const inFlight = new Set();
  const track = (promise) => {
    inFlight.add(promise);
    promise.finally(() => inFlight.delete(promise));
    return promise;
  };
  const ctx = { io, store, ledger, metrics, state, sessions, log, timing, node, track };

  checkRecoveries(io.of('/'), sessions);
  io.use((socket, next) => authenticate(ctx, socket, next));
  io.on('connection', (socket) => {
    try {
      onConnection(ctx, socket);
    } catch (err) {
      log.error(`connection of ${socket.data.uid} failed: ${err.stack}`);
      socket.disconnect(true);
    }
  });
  const sweeper = startSweeping(ctx);

  return {
    node,
    // Stops sweeping and waits for the work in flight; the rooms stay in the state.
    async close() {
      await sweeper.stop();
      while (inFlight.size > 0) await Promise.allSettled([...inFlight]);
      await state.run('retire', node);
    },
  };
}

module.exports = { attachRooms, EV };
