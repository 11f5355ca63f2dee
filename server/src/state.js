// The match state every node shares: rooms, membership, the matchmaking
// queue, private codes, the rejoin window and the nodes alive. Each operation
// is one atomic transaction, written once as a generator that yields its
// reads (`yield tx.get(key)`) and buffers its writes; the back end (SQLite or
// Redis, see state-sqlite.js and state-redis.js) runs it atomically.
//
// Keys, each holding a JSON value, or a log of them (appended to, read whole):
//   room:<id>     { id, matchid, maxPlayers, isPrivate, code, started, players: [{ uid, name }],
//                   turn, relayCount, referee, result, clock, announced, due }: turn the uid to
//                   move, relayCount the length of the room's relay log, referee the referee's match
//                   (referee.serialise) of a two-player room, result { winner, loser, reason } once
//                   decided, clock the match clock of a two-player room (turn-clock.js: the turn's,
//                   or once the rules decided it the wait for the winner's claim), announced once a
//                   "107" of the result is relayed, due the time of its due: key
//   relays:<id>   the log of the room's messages in order ({ sender, metaData }; sender null: the
//                 server's own "107"), written with the room
//   user:<uid>    { room, conn, node, deadline }: conn and node while connected, deadline while dropped
//   code:<code>   the id of the private room waiting for its joiners
//   queue:<size>  the id of the public room waiting for players
//   drop:<deadline>:<uid>  the deadline of a rejoin window running (zero-padded: the keys sort by it)
//   due:<ms>:<id> the room's next deadline for the sweep (its turn's end, or the end of the wait
//                 for a claim), in the key so that a listing needs no reads; ms zero-padded
//   nodes         { node: last heartbeat in ms }
'use strict';

const crypto = require('node:crypto');
const referee = require('./referee');
const clock = require('./turn-clock');

const CODE_LETTERS = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
const CODE_LENGTH = 6;
// A match's log holds at most this many messages (a whole match needs a few hundred).
const MAX_RELAYS = 2000;

const relayLog = (roomId) => `relays:${roomId}`;

// The transaction handle a back end gives a body: reads go through yield,
// writes are kept until the body returns; the back end applies the deletions
// and puts first, then the appends. del removes a value or a log.
function makeTx() {
  const writes = new Map(); // key -> value, null to delete
  const appends = new Map(); // log key -> the values to add, in order
  return {
    writes,
    appends,
    get: (key) => ({ key }),
    log: (key) => ({ log: key }),
    scan: (prefix) => ({ prefix }),
    put: (key, value) => writes.set(key, value),
    append: (key, value) => appends.set(key, [...(appends.get(key) ?? []), value]),
    del(key) {
      writes.set(key, null);
      appends.delete(key);
    },
    // A log as this transaction sees it, from the values stored.
    logged: (key, stored) => [...(writes.get(key) === null ? [] : stored), ...(appends.get(key) ?? [])],
  };
}

const freshCode = () => Array.from({ length: CODE_LENGTH }, () => CODE_LETTERS[crypto.randomInt(CODE_LETTERS.length)]).join('');

function* newRoom(tx, maxPlayers, isPrivate) {
  const room = {
    id: crypto.randomUUID(), matchid: crypto.randomUUID(), maxPlayers, isPrivate, code: null, started: false, players: [],
    turn: null, relayCount: 0, referee: null, result: null, clock: null, announced: false, due: null,
  };
  if (isPrivate) {
    do room.code = freshCode();
    while ((yield tx.get(`code:${room.code}`)) !== null);
    tx.put(`code:${room.code}`, room.id);
  } else {
    tx.put(`queue:${maxPlayers}`, room.id);
  }
  return room;
}

const dropKey = (uid, deadline) => `drop:${String(deadline).padStart(15, '0')}:${uid}`;

function dropOfKey(key) {
  const [, deadline, ...uid] = key.split(':');
  return { uid: uid.join(':'), deadline: Number(deadline) };
}

// Rejoin windows an older server kept in one record ({ uid: deadline }) move to keys of their own.
function* moveOlderDrops(tx) {
  const older = Object.entries((yield tx.get('drops')) ?? {});
  if (older.length > 0) tx.del('drops');
  for (const [uid, deadline] of older) tx.put(dropKey(uid, deadline), deadline);
  return older.map(([uid, deadline]) => ({ uid, deadline }));
}

const dueKey = (at, roomId) => `due:${String(at).padStart(16, '0')}:${roomId}`;

// Keeps the room's due: key (when the sweep must act on it: its running
// clock's end) in step with its clock; called before the room is written.
function syncDue(tx, room) {
  const due = clock.isRunning(room.clock) ? room.clock.endsAt : null;
  const kept = room.due ?? null;
  if (due === kept) return;
  if (kept !== null) tx.del(dueKey(kept, room.id));
  if (due !== null) tx.put(dueKey(due, room.id), room.id);
  room.due = due;
}

function* removeRoom(tx, room) {
  tx.del(`room:${room.id}`);
  if ((room.due ?? null) !== null) tx.del(dueKey(room.due, room.id));
  tx.del(relayLog(room.id));
  if (room.code) tx.del(`code:${room.code}`);
  if ((yield tx.get(`queue:${room.maxPlayers}`)) === room.id) tx.del(`queue:${room.maxPlayers}`);
}

// Adds a connected player; a room that becomes full starts and stops waiting.
// The player who joined second (red) moves first.
function addPlayer(tx, room, player) {
  room.players.push({ uid: player.uid, name: player.name });
  if (room.players.length === room.maxPlayers) {
    room.started = true;
    room.turn = room.players[1].uid;
    if (room.code) tx.del(`code:${room.code}`);
    else tx.del(`queue:${room.maxPlayers}`);
  }
  tx.put(`room:${room.id}`, room);
  tx.put(`user:${player.uid}`, { room: room.id, conn: player.conn, node: player.node, deadline: null });
  return room;
}

// Decides a running match once: winner and loser are uids; the turn's clock
// stops. Returns the decision { matchid, roomid, winner, loser, reason }, or
// null when the match was decided before or has not started.
function decide(room, winner, loser, reason) {
  if (!room.started || room.result || winner === undefined) return null;
  room.result = { winner, loser, reason };
  room.clock = null;
  return { matchid: room.matchid, roomid: room.id, ...room.result };
}

const otherPlayer = (room, uid) => room.players.find((p) => p.uid !== uid)?.uid;

// The rules ended the match: the referee names the winner.
const decideEnd = (room, { winner, reason }) => decide(room, winner, otherPlayer(room, winner), reason);

// A player who leaves a running match loses it to the one who stays.
const decideLeave = (room, uid) => (room.players.length === 1 ? decide(room, room.players[0].uid, uid, 'left') : null);

// The server announces its decision as a device's claim reads: a "107"
// naming the winner, kept with the match's messages. Returns what to relay
// to the members: { roomid, members, metaData }.
function announceByServer(tx, room) {
  const metaData = { OpCode: '107', PlayerID: room.result.winner };
  appendRelay(tx, room, { sender: null, metaData });
  room.announced = true;
  room.clock = null;
  return { roomid: room.id, members: room.players.map((p) => p.uid), metaData };
}

// Takes a user out of its room. Returns { uid, room, decided, announced }
// with the room as it is now (no players: it is gone; a leave that decides
// the match is announced by the server), or null when the user was in none.
function* leave(tx, uid) {
  const user = yield tx.get(`user:${uid}`);
  if (user === null) return null;
  tx.del(`user:${uid}`);
  if (user.deadline !== null) tx.del(dropKey(uid, user.deadline));
  const room = yield tx.get(`room:${user.room}`);
  if (room === null) return null;
  room.players = room.players.filter((p) => p.uid !== uid);
  const decided = decideLeave(room, uid);
  const announced = decided && announceByServer(tx, room);
  if (room.players.length === 0) {
    yield* removeRoom(tx, room);
  } else {
    syncDue(tx, room);
    tx.put(`room:${room.id}`, room);
  }
  return { uid, room, decided, announced };
}

// What a member's message changes in whose turn it is: "102" passes the turn
// on from the player it names, "100" sets it.
function applyMessage(room, metaData) {
  const { OpCode: op, PlayerID: named, CurrentPlayer: current } = metaData;
  if (op === '102' && named !== undefined) room.turn = otherPlayer(room, named) ?? room.turn;
  if (op === '100' && room.players.some((p) => p.uid === current)) room.turn = current;
}

function* memberAway(tx, room) {
  for (const { uid } of room.players) {
    const user = yield tx.get(`user:${uid}`);
    if (user !== null && user.deadline !== null) return true;
  }
  return false;
}

// The match clock after a legal message: a hand-over starts the next turn's,
// and so does the first "98" (the devices' turn timers start); a rules end
// starts the wait for the winner's claim. Each runs, or stands still while a
// member is away.
function* keepClock(tx, room, op, { now, turnMs, turnGraceMs, claimMs }) {
  if (room.maxPlayers !== 2) return;
  const starts = room.result ? !room.announced && !room.clock : op === '102' || (op === '98' && !room.clock);
  if (!starts) return;
  room.clock = clock.startTurn(room.result ? claimMs : turnMs + turnGraceMs, now, !(yield* memberAway(tx, room)));
}

// The match clock goes on with the time that was left once every member is back.
function* resumeIfAllBack(tx, room, now) {
  if (!room.clock || clock.isRunning(room.clock) || (yield* memberAway(tx, room))) return;
  room.clock = clock.resume(room.clock, now);
  syncDue(tx, room);
  tx.put(`room:${room.id}`, room);
}

// How long `node` has been silent by the heartbeats' clock, the wall clock
// (the match clock is the wall clock too, but for tests).
function* silentMsOf(tx, node, wallNow) {
  const lastWord = ((yield tx.get('nodes')) ?? {})[node];
  return lastWord === undefined ? 0 : Math.max(0, wallNow - lastWord);
}

const refused = (reason) => ({ legal: false, reason });

// A member's "107" claims the win for its sender ("PlayerID"). It agrees with
// the server when the server decided the match for the sender and no "107"
// of it was relayed yet, or when the mover's time is up on the server's
// clock (claim: 'time', which decides it). A claim by time that comes before
// the server's allowance is over is refused: the server's own "107" follows.
function judgeClaim(room, uid, named, now) {
  if (named !== uid) return refused('a "107" names its sender as the winner');
  if (room.result && room.result.winner !== uid) {
    return refused(`the server decided the match for ${room.result.winner} (${room.result.reason})`);
  }
  if (room.announced) return refused('the result is announced already');
  if (room.result) return { legal: true, claim: 'result' };
  if (!room.clock || room.turn === uid) return refused('the server has decided nothing');
  if (!clock.isRunning(room.clock)) return refused('the server has decided nothing: the turn clock stands still while a member is away');
  if (!clock.hasRunOut(room.clock, now)) {
    return refused(`the server has decided nothing: the turn has ${clock.leftMs(room.clock, now)} ms left on the server's clock`);
  }
  return { legal: true, claim: 'time' };
}

const TURN_ACTIONS = new Set(['102', '103', '104', '105', '106']);

// The server's verdict on a member's message. In a two-player match a "107"
// is judged against the server's decision, a turn's action needs time left
// on the turn clock, and a set, move or removal an undecided match; the
// referee judges the board.
function* verdictOn(tx, room, uid, metaData, now) {
  if (room.started && room.maxPlayers === 2) {
    const op = metaData.OpCode;
    if (op === '107') return judgeClaim(room, uid, metaData.PlayerID, now);
    if (TURN_ACTIONS.has(op) && !room.result && clock.hasRunOut(room.clock, now)) return refused('the time of this turn is up');
    if (TURN_ACTIONS.has(op) && op !== '102' && room.result) return refused('the match is over');
  }
  return yield* judge(tx, room, uid, metaData);
}

// What a legal message decides: the end the rules make, or a claim that
// announces the result (and decides it when it is by time).
function decideOn(room, uid, verdict) {
  if (verdict.end) return decideEnd(room, verdict.end);
  if (!verdict.claim) return null;
  const decided = verdict.claim === 'time' ? decide(room, uid, room.turn, 'time') : null;
  room.announced = true;
  room.clock = null;
  return decided;
}

// A room kept by an older server holds its relays itself (`relays`); during
// a rolling upgrade it may hold the newest of them beside its log.
const relayCount = (room) => (room.relayCount ?? 0) + (room.relays?.length ?? 0);

// The room's relays in order: { sender, metaData }.
function* relaysOf(tx, room) {
  return [...(yield tx.log(relayLog(room.id))), ...(room.relays ?? [])];
}

// A legal relay joins the room's log, after any the room itself held.
function appendRelay(tx, room, relay) {
  room.relayCount = relayCount(room) + 1;
  for (const kept of [...(room.relays ?? []), relay]) tx.append(relayLog(room.id), kept);
  delete room.relays;
}

// The referee's match of a started two-player room, or null: rooms of other
// sizes pass unjudged. A room's first message starts it from its players in
// order (the second plays red and moves first); a damaged stored match is
// rebuilt from the room's relays (repaired: why it was).
function* refereeMatch(tx, room) {
  if (!room.started || room.maxPlayers !== 2) return { match: null };
  const players = room.players.map((p) => p.uid);
  if (!room.referee) return { match: room.players.length === 2 ? referee.newMatch(players) : null };
  try {
    return { match: referee.restore(room.referee) };
  } catch (err) {
    return { match: referee.replay(players, yield* relaysOf(tx, room)), repaired: err.message };
  }
}

// The referee's verdict on a member's message; a legal one is applied to the
// room's match ({ legal: true } for a room the referee does not judge).
function* judge(tx, room, uid, metaData) {
  const { match, repaired } = yield* refereeMatch(tx, room);
  if (match === null) return { legal: true };
  const verdict = referee.judge(match, uid, metaData);
  if (verdict.legal) room.referee = referee.serialise(match);
  return { ...verdict, repaired };
}

// A room's players are the users whose seat is in it: one read tells membership.
function* roomOf(tx, uid, roomId) {
  const room = yield tx.get(`room:${roomId}`);
  return { room, member: room !== null && room.players.some((p) => p.uid === uid) };
}

// A connection that drops out of a started room keeps its seat for rejoinMs,
// and the turn clock stands still meanwhile (from `since`, when the member was
// last known there); any other drop leaves the room at once.
function* dropConnection(tx, uid, user, { rejoinMs, now }, since = now) {
  const room = yield tx.get(`room:${user.room}`);
  if (room === null || !room.started || rejoinMs <= 0) return { left: yield* leave(tx, uid) };
  const deadline = now + rejoinMs;
  tx.put(`user:${uid}`, { ...user, conn: null, node: null, deadline });
  tx.put(dropKey(uid, deadline), deadline);
  if (clock.isRunning(room.clock)) {
    room.clock = clock.pause(room.clock, since);
    syncDue(tx, room);
    tx.put(`room:${room.id}`, room);
  }
  return { dropped: { uid, room } };
}

const transactions = {
  // A public search: leaves the old room, then joins the waiting room of that
  // size or opens one. Returns { left, room }.
  *findMatch(tx, player, maxPlayers) {
    const left = yield* leave(tx, player.uid);
    const waitingId = yield tx.get(`queue:${maxPlayers}`);
    const waiting = waitingId === null ? null : (yield tx.get(`room:${waitingId}`));
    const room = waiting ?? (yield* newRoom(tx, maxPlayers, false));
    return { left, room: addPlayer(tx, room, player) };
  },

  // A private room with a fresh code. Returns { left, room }.
  *createPrivate(tx, player, maxPlayers) {
    const left = yield* leave(tx, player.uid);
    const room = yield* newRoom(tx, maxPlayers, true);
    return { left, room: addPlayer(tx, room, player) };
  },

  // Joins the private room of a code; { refused: true } for a code that is
  // unknown, used up, or the joiner's own room.
  *joinPrivate(tx, player, code) {
    const roomId = yield tx.get(`code:${code}`);
    const room = roomId === null ? null : (yield tx.get(`room:${roomId}`));
    if (room === null || room.started || room.players.some((p) => p.uid === player.uid)) return { refused: true };
    const left = yield* leave(tx, player.uid);
    return { left, room: addPlayer(tx, room, player) };
  },

  // The room named by a live-match message, and whether the user belongs to it.
  *roomOf(tx, uid, roomId) {
    return yield* roomOf(tx, uid, roomId);
  },

  // A member's live-match message, judged by the server and, when legal,
  // appended to the match's relay log. Returns what roomOf does, the decision
  // it made (decided: the rules' end, or a claim by time), refused with the
  // reason, or full when the log is full; repaired when the referee's stored
  // match was damaged and rebuilt from the log. timing: { now, turnMs, turnGraceMs, claimMs }.
  *relay(tx, uid, roomId, metaData, timing) {
    const found = yield* roomOf(tx, uid, roomId);
    if (!found.member) return found;
    const { room } = found;
    if (relayCount(room) >= MAX_RELAYS) return { ...found, full: true };
    const { repaired, ...verdict } = yield* verdictOn(tx, room, uid, metaData, timing.now);
    if (!verdict.legal) return { ...found, refused: verdict.reason, repaired };
    appendRelay(tx, room, { sender: uid, metaData });
    applyMessage(room, metaData);
    const decided = decideOn(room, uid, verdict);
    yield* keepClock(tx, room, metaData.OpCode, timing);
    syncDue(tx, room);
    tx.put(`room:${room.id}`, room);
    return { ...found, decided, repaired };
  },

  // A member ends the room for everyone in it; before a result that is
  // leaving the match. Returns what roomOf does, and the decision.
  *finish(tx, uid, roomId) {
    const found = yield* roomOf(tx, uid, roomId);
    if (!found.member) return found;
    const { room } = found;
    const others = room.players.filter((p) => p.uid !== uid);
    const decided = others.length === 1 ? decide(room, others[0].uid, uid, 'left') : null;
    for (const { uid: playerUid } of room.players) {
      const user = yield tx.get(`user:${playerUid}`);
      if (user === null || user.room !== roomId) continue;
      tx.del(`user:${playerUid}`);
      if (user.deadline !== null) tx.del(dropKey(playerUid, user.deadline));
    }
    yield* removeRoom(tx, room);
    return { ...found, decided };
  },

  // A member of a waiting room stops waiting. Returns what roomOf does, and
  // the leave when there was one.
  *stopWaiting(tx, uid, roomId) {
    const found = yield* roomOf(tx, uid, roomId);
    if (!found.member || found.room.started) return found;
    return { ...found, left: yield* leave(tx, uid) };
  },

  // A connection opens: the user's seat, if any, is held by it from now on.
  // Returns { room, rejoined, relays } (relays: the match's so far, once it
  // has started) or null when the user is in no room.
  // A seat still held by a node that has fallen silent was away since that
  // node's last word: the turn clock did not run meanwhile.
  // timing: { now, wallNow, nodeTimeoutMs }.
  *connect(tx, uid, conn, node, { now, wallNow, nodeTimeoutMs }) {
    const user = yield tx.get(`user:${uid}`);
    if (user === null) return null;
    if (user.deadline !== null) tx.del(dropKey(uid, user.deadline));
    tx.put(`user:${uid}`, { ...user, conn, node, deadline: null });
    const room = yield tx.get(`room:${user.room}`);
    if (room === null) return null;
    const silentMs = user.conn === null ? 0 : yield* silentMsOf(tx, user.node, wallNow);
    const fromSilentNode = silentMs > nodeTimeoutMs;
    if (fromSilentNode && clock.isRunning(room.clock)) room.clock = clock.pause(room.clock, now - silentMs);
    if (user.deadline !== null || fromSilentNode) yield* resumeIfAllBack(tx, room, now);
    return { room, rejoined: user.deadline !== null, relays: room.started ? yield* relaysOf(tx, room) : [] };
  },

  // A connection closes; nothing changes when a newer connection holds the seat.
  // Returns { left } or { dropped } (each { uid, room }), or null.
  *disconnect(tx, uid, conn, timing) {
    const user = yield tx.get(`user:${uid}`);
    if (user === null || user.conn !== conn) return null;
    return yield* dropConnection(tx, uid, user, timing);
  },

  // Ends every rejoin window that is over. Returns the leaves, in deadline order.
  *expireDrops(tx, now) {
    const drops = [...(yield tx.scan('drop:')).map(dropOfKey), ...(yield* moveOlderDrops(tx))];
    const due = drops.filter((d) => d.deadline <= now).sort((a, b) => a.deadline - b.deadline);
    const leaves = [];
    for (const { uid, deadline } of due) {
      if ((yield tx.get(`user:${uid}`))?.deadline !== deadline) {
        tx.del(dropKey(uid, deadline)); // a window that ended since the listing, or one an older server left
        continue;
      }
      const left = yield* leave(tx, uid);
      if (left) leaves.push(left);
    }
    return leaves;
  },

  // The due: keys of the rooms due for the sweep at `now` (not atomic: a
  // listing to act on room by room).
  *dueRooms(tx, now) {
    return (yield tx.scan('due:')).filter((key) => Number(key.split(':')[1]) <= now);
  },

  // Acts on the room of a due: key whose clock ran out: a turn whose time is
  // up is the mover's loss, and a decided match that no device claimed in
  // time is announced by the server. Returns { decided, announced } (as
  // leave's), or null.
  *sweepRoom(tx, key, { now }) {
    const room = yield tx.get(`room:${key.split(':')[2]}`);
    if (room === null || dueKey(room.due, room.id) !== key) {
      tx.del(key); // a key left behind
      return null;
    }
    if (!clock.hasRunOut(room.clock, now)) return null;
    const decided = room.result ? null : decide(room, otherPlayer(room, room.turn), room.turn, 'time');
    if (!room.result) return null; // no one left to win it
    const announced = announceByServer(tx, room);
    syncDue(tx, room);
    tx.put(`room:${room.id}`, room);
    return { decided, announced };
  },

  // Records this node's heartbeat; returns the nodes silent for longer than
  // deadAfterMs (each is retired once its connections are dropped).
  *heartbeat(tx, node, now, deadAfterMs) {
    const nodes = (yield tx.get('nodes')) ?? {};
    const dead = Object.keys(nodes).filter((id) => id !== node && now - nodes[id] > deadAfterMs);
    nodes[node] = now;
    tx.put('nodes', nodes);
    return dead;
  },

  // The users seated in a room (not atomic: a listing to act on user by user).
  *seatedUsers(tx) {
    return (yield tx.scan('user:')).map((key) => key.slice('user:'.length));
  },

  // A connection held by a dead node drops as a closed connection would.
  // Returns what disconnect does.
  *dropIfOnDeadNode(tx, uid, deadNodes, timing) {
    const user = yield tx.get(`user:${uid}`);
    if (user === null || user.conn === null || !deadNodes.includes(user.node)) return null;
    return yield* dropConnection(tx, uid, user, timing, timing.now - (yield* silentMsOf(tx, user.node, timing.wallNow)));
  },

  // Forgets a node that stopped.
  *retire(tx, node) {
    const nodes = (yield tx.get('nodes')) ?? {};
    delete nodes[node];
    tx.put('nodes', nodes);
  },
};

module.exports = { makeTx, transactions };
