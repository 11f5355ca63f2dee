// Socket.IO matches: token check at connect, matchmaking into waiting rooms,
// private match codes, the relay of live-match messages, finish and drops.
// Rooms live in the shared state (state.js), so a restarted server or another
// node carries a match on; Socket.IO rooms (across nodes through the adapter)
// only deliver.
'use strict';

const crypto = require('node:crypto');
const { BadInput, text, textMap, count, jsonObject } = require('./check');

const MAX_PLAYERS = 4;
const ROOM_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

const EV = {
  find: '/game/findsinglematch',
  newUser: '/game/findsinglematch/newuser',
  create: '/game/createprivatematch',
  join: '/game/joinprivatematch',
  start: '/game/singlegamestart',
  relay: '/game/singlegamestart/singlematch',
  disconnecting: '/game/singlegamestart/disconnecting',
  finish: '/game/singlegamefinish',
  noUser: '/game/nouserfound',
  test: '/game/test',
  // Sent to a client whose message names a room that is over, or not its own.
  roomGone: '/game/roomgone',
};

// A diagnostic text's first 100 characters; any other value only by its kind.
const describe = (arg) => (typeof arg === 'string' ? arg.slice(0, 100) : `(${Array.isArray(arg) ? 'array' : typeof arg})`);

// Player lists are split by the client at commas and colons.
const displayName = (name) => name.replace(/[,:"\\]/g, '') || 'Player';

// The Socket.IO room of a user's connections, on any node.
const userRoom = (uid) => `user:${uid}`;

// timing: { rejoinMs, nodeTimeoutMs, sweepMs }; node: this process's id.
function attachRooms(io, { store, state, tokens, log, timing, node = crypto.randomUUID() }) {
  const inFlight = new Set();
  const track = (promise) => {
    inFlight.add(promise);
    promise.finally(() => inFlight.delete(promise));
    return promise;
  };
  const dropTiming = () => ({ rejoinMs: timing.rejoinMs, now: Date.now() });

  const playerList = (room) => Object.fromEntries(room.players.map((p) => [p.uid, displayName(p.name)]));

  const newUserRecord = (room, uid, action) => ({
    status: 1,
    action,
    newuser: uid,
    oldplayers: playerList(room),
    startgame: room.started,
    roomid: room.id,
    matchid: room.matchid,
  });

  // The others of a running match learn that the player is gone for good; a
  // waiting room shows its shorter list. socket: the leaver's connection, when
  // it is still open (it may join another room next, even the same one).
  function announceLeave(left, socket = null) {
    if (!left) return;
    const { uid, room } = left;
    socket?.leave(room.id);
    if (room.players.length > 0 && room.started) {
      io.to(room.id).emit(EV.disconnecting, { action: 'disconnecting', data: { leavinguid: uid } });
    } else if (room.players.length > 0) {
      io.to(room.id).emit(room.isPrivate ? EV.join : EV.newUser, newUserRecord(room, uid, 'playerleft'));
    }
    log.info(`${uid} left room ${room.id}`);
  }

  function announceDrop({ left, dropped }) {
    if (left) announceLeave(left);
    if (!dropped) return;
    const data = { leavinguid: dropped.uid, leavingsecond: String(timing.rejoinMs) };
    io.to(dropped.room.id).emit(EV.disconnecting, { action: 'disconnecting', data });
  }

  // Puts the sender in the room it joined and tells every member, through the
  // rooms of their own connections: a member whose own join is still on its
  // way into the Socket.IO room on another node hears it as well.
  function announceJoin(socket, room, event, action) {
    socket.join(room.id);
    if (room.started) log.info(`room ${room.id} complete: ${room.players.map((p) => p.uid).join(', ')}`);
    io.to(room.players.map((p) => userRoom(p.uid))).emit(event, newUserRecord(room, socket.data.uid, action));
  }

  const player = (socket) => ({ uid: socket.data.uid, name: socket.data.name, conn: socket.id, node });

  // The room named by "socketRoom", which the sender must belong to; the
  // sender of a room that is over, or not its own, is told so.
  async function senderRoom(socket, msg, found) {
    const id = text(msg.socketRoom, 'socketRoom', 64);
    const { room, member } = found ?? (await state.run('roomOf', socket.data.uid, id));
    if (room && member) return room;
    socket.emit(EV.roomGone, { status: 0, action: 'roomgone', roomid: id, message: 'This match is over or not yours' });
    throw new BadInput(room ? `sender is not a member of room ${id}` : `unknown room ${id}`);
  }

  const handlers = {
    async [EV.find](socket, msg) {
      const maxPlayers = count(msg.max_player, 'max_player', 2, MAX_PLAYERS);
      if (msg.meta_data !== undefined) textMap(msg.meta_data, 'meta_data');
      const { left, room } = await state.run('findMatch', player(socket), maxPlayers);
      announceLeave(left, socket);
      socket.emit(EV.find, {
        status: 1,
        message: 'Searching for players',
        action: 'findsinglematch',
        matchid: room.matchid,
        roomid: room.id,
        isPrivateMatch: false,
      });
      announceJoin(socket, room, EV.newUser, 'newuser');
    },

    async [EV.create](socket, msg) {
      const maxPlayers = count(msg.max_player, 'max_player', 2, MAX_PLAYERS);
      if (msg.meta_data !== undefined) textMap(msg.meta_data, 'meta_data');
      const { left, room } = await state.run('createPrivate', player(socket), maxPlayers);
      announceLeave(left, socket);
      socket.join(room.id);
      socket.emit(EV.create, {
        status: 1,
        message: 'Private match created',
        action: 'createprivatematch',
        matchid: room.matchid,
        roomid: room.id,
        privateMatchId: room.code,
        isPrivateMatch: true,
      });
    },

    async [EV.join](socket, msg) {
      const code = text(msg.matchid, 'matchid', 32).trim().toUpperCase();
      const { refused, left, room } = await state.run('joinPrivate', player(socket), code);
      if (refused) {
        log.info(`${socket.data.uid} gave an unknown match code`);
        socket.emit(EV.join, { status: 0, message: 'Invalid match code', action: 'joinprivatematch' });
        return;
      }
      announceLeave(left, socket);
      announceJoin(socket, room, EV.join, 'joinprivatematch');
    },

    // The relay: a member's own connection is in the room, so it needs no lookup.
    async [EV.start](socket, msg) {
      const id = text(msg.socketRoom, 'socketRoom', 64);
      if (!(ROOM_ID.test(id) && socket.rooms.has(id))) socket.join((await senderRoom(socket, msg)).id);
      const metaData = textMap(msg.meta_data, 'meta_data');
      io.to(id).emit(EV.relay, { action: 'singlegamestart', metaData });
    },

    async [EV.finish](socket, msg) {
      const { uid } = socket.data;
      const id = text(msg.socketRoom, 'socketRoom', 64);
      const named = msg.meta_data === undefined ? uid : textMap(msg.meta_data, 'meta_data').PlayerID;
      const room = await senderRoom(socket, msg, await state.run('finish', uid, id));
      if (named !== uid) log.error(`finish from ${uid} names another player; the sender is taken`);
      io.to(room.id).emit(EV.finish, { action: 'singlegamefinish', data: { PlayerID: uid } });
      io.in(room.id).socketsLeave(room.id);
      log.info(`room ${room.id} finished by ${uid}`);
    },

    async [EV.noUser](socket, msg) {
      const id = text(msg.socketRoom, 'socketRoom', 64);
      const found = await state.run('stopWaiting', socket.data.uid, id);
      const room = await senderRoom(socket, msg, found);
      if (room.started) throw new BadInput(`room ${room.id} is already playing`);
      announceLeave(found.left, socket);
    },
  };

  // Each connection's events are handled one after another, in arrival order.
  function onConnection(socket) {
    const { uid, seat } = socket.data;
    io.in(userRoom(uid)).except(socket.id).disconnectSockets(true); // an older connection of the user, on any node
    socket.join(userRoom(uid));
    if (seat) {
      if (seat.rejoined) log.info(`${uid} rejoined room ${seat.roomId}`);
      socket.join(seat.roomId);
    }

    let queue = Promise.resolve();
    const enqueue = (work) => {
      queue = track(queue.then(work));
    };
    for (const [event, handle] of Object.entries(handlers)) {
      socket.on(event, (arg) => enqueue(async () => {
        try {
          await handle(socket, jsonObject(arg, `"${event}" payload`));
        } catch (err) {
          if (err instanceof BadInput) log.error(`ignored ${event} from ${uid}: ${err.message}`);
          else log.error(`${event} from ${uid} failed: ${err.stack}`);
        }
      }));
    }
    socket.on(EV.test, (arg) => log.info(`${EV.test} from ${uid}: ${describe(arg)}`));
    socket.on('disconnect', (reason) => enqueue(() => onDisconnect(socket, reason)));
  }

  // A drop from a running match leaves the player rejoinMs to connect again.
  async function onDisconnect(socket, reason) {
    const { uid } = socket.data;
    log.info(`${uid} disconnected (${reason})`);
    try {
      const result = await state.run('disconnect', uid, socket.id, dropTiming());
      if (result) announceDrop(result);
    } catch (err) {
      log.error(`disconnect of ${uid} failed: ${err.stack}`);
    }
  }

  io.use(async (socket, next) => {
    let uid;
    try {
      uid = tokens.verify(socket.handshake.auth?.token);
      const user = await store.userById(uid);
      if (!user) throw new Error('Unknown user');
      socket.data.uid = uid;
      socket.data.name = user.name;
    } catch (err) {
      log.info(`socket refused: ${err.message}`);
      const refusal = new Error(err.message);
      refusal.data = { code: 16 };
      next(refusal);
      return;
    }
    try {
      socket.data.seat = await track(state.run('connect', uid, socket.id, node));
      next();
    } catch (err) {
      log.error(`connection of ${uid} failed: ${err.stack}`);
      next(new Error('Server error'));
    }
  });
  io.on('connection', (socket) => {
    try {
      onConnection(socket);
    } catch (err) {
      log.error(`connection of ${socket.data.uid} failed: ${err.stack}`);
      socket.disconnect(true);
    }
  });

  // Ends the rejoin windows that are over, and drops the connections of nodes
  // that stopped without a word.
  async function sweep() {
    const deadNodes = await state.run('heartbeat', node, Date.now(), timing.nodeTimeoutMs);
    if (deadNodes.length > 0) {
      log.info(`nodes gone: ${deadNodes.join(', ')}`);
      for (const uid of await state.run('seatedUsers')) {
        const result = await state.run('dropIfOnDeadNode', uid, deadNodes, dropTiming());
        if (result) announceDrop(result);
      }
      for (const dead of deadNodes) await state.run('retire', dead);
    }
    (await state.run('expireDrops', Date.now())).forEach((left) => announceLeave(left));
  }

  let sweeper = null;
  let stopped = false;
  function scheduleSweep() {
    sweeper = setTimeout(async () => {
      await track(sweep().catch((err) => log.error(`sweep failed: ${err.stack}`)));
      if (!stopped) scheduleSweep();
    }, timing.sweepMs);
  }
  const started = track(sweep().catch((err) => log.error(`sweep failed: ${err.stack}`))).then(scheduleSweep);

  return {
    node,
    // Stops sweeping and waits for the work in flight; the rooms stay in the state.
    async close() {
      await started;
      stopped = true;
      clearTimeout(sweeper);
      while (inFlight.size > 0) await Promise.allSettled([...inFlight]);
      await state.run('retire', node);
    },
  };
}

module.exports = { attachRooms, EV };
