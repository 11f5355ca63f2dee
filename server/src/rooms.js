// Socket.IO matches: token check at connect, matchmaking into waiting rooms,
// private match codes, the relay of live-match messages, finish and drops.
'use strict';

const crypto = require('node:crypto');
const { BadInput, text, textMap, count, jsonObject } = require('./check');

const MAX_PLAYERS = 4;
const CODE_LETTERS = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
const CODE_LENGTH = 6;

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
};

// A diagnostic text's first 100 characters; any other value only by its kind.
const describe = (arg) => (typeof arg === 'string' ? arg.slice(0, 100) : `(${Array.isArray(arg) ? 'array' : typeof arg})`);

// Player lists are split by the client at commas and colons.
const displayName = (name) => name.replace(/[,:"\\]/g, '') || 'Player';

function attachRooms(io, { store, tokens, log, rejoinMs }) {
  const rooms = new Map(); // room id -> room
  const roomOfUser = new Map(); // user id -> room
  const socketOfUser = new Map(); // user id -> the user's current socket
  const codes = new Map(); // private match code -> waiting room

  function freshCode() {
    let code;
    do {
      code = Array.from({ length: CODE_LENGTH }, () => CODE_LETTERS[crypto.randomInt(CODE_LETTERS.length)]).join('');
    } while (codes.has(code));
    return code;
  }

  function newRoom(maxPlayers, isPrivate) {
    const room = { id: crypto.randomUUID(), matchid: crypto.randomUUID(), maxPlayers, isPrivate, started: false, players: [] };
    if (isPrivate) {
      room.code = freshCode();
      codes.set(room.code, room);
    }
    rooms.set(room.id, room);
    return room;
  }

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

  function addPlayer(room, socket) {
    const { uid } = socket.data;
    room.players.push({ uid, name: store.userById(uid)?.name ?? uid, rejoinTimer: null });
    roomOfUser.set(uid, room);
    socket.join(room.id);
    if (room.players.length === room.maxPlayers) {
      room.started = true;
      codes.delete(room.code);
      log.info(`room ${room.id} complete: ${room.players.map((p) => p.uid).join(', ')}`);
    }
  }

  function deleteRoom(room) {
    for (const p of room.players) {
      clearTimeout(p.rejoinTimer);
      roomOfUser.delete(p.uid);
    }
    io.in(room.id).socketsLeave(room.id);
    codes.delete(room.code);
    rooms.delete(room.id);
  }

  // Takes a user out of its room: the others of a running match learn that
  // the player is gone for good; a waiting room shows its shorter list.
  function leaveRoom(uid) {
    const room = roomOfUser.get(uid);
    if (!room) return;
    const player = room.players.find((p) => p.uid === uid);
    clearTimeout(player.rejoinTimer);
    room.players = room.players.filter((p) => p !== player);
    roomOfUser.delete(uid);
    socketOfUser.get(uid)?.leave(room.id);
    if (room.players.length === 0) {
      deleteRoom(room);
    } else if (room.started) {
      io.to(room.id).emit(EV.disconnecting, { action: 'disconnecting', data: { leavinguid: uid } });
    } else {
      const event = room.isPrivate ? EV.join : EV.newUser;
      io.to(room.id).emit(event, newUserRecord(room, uid, 'playerleft'));
    }
    log.info(`${uid} left room ${room.id}`);
  }

  // The room named by "socketRoom", which the sender must belong to.
  function senderRoom(socket, msg) {
    const id = text(msg.socketRoom, 'socketRoom', 64);
    const room = rooms.get(id);
    if (!room) throw new BadInput(`unknown room ${id}`);
    if (roomOfUser.get(socket.data.uid) !== room) throw new BadInput(`sender is not a member of room ${id}`);
    return room;
  }

  const handlers = {
    [EV.find](socket, msg) {
      const maxPlayers = count(msg.max_player, 'max_player', 2, MAX_PLAYERS);
      if (msg.meta_data !== undefined) textMap(msg.meta_data, 'meta_data');
      leaveRoom(socket.data.uid);
      const room =
        [...rooms.values()].find((r) => !r.isPrivate && !r.started && r.maxPlayers === maxPlayers) ??
        newRoom(maxPlayers, false);
      socket.emit(EV.find, {
        status: 1,
        message: 'Searching for players',
        action: 'findsinglematch',
        matchid: room.matchid,
        roomid: room.id,
        isPrivateMatch: false,
      });
      addPlayer(room, socket);
      io.to(room.id).emit(EV.newUser, newUserRecord(room, socket.data.uid, 'newuser'));
    },

    [EV.create](socket, msg) {
      const maxPlayers = count(msg.max_player, 'max_player', 2, MAX_PLAYERS);
      if (msg.meta_data !== undefined) textMap(msg.meta_data, 'meta_data');
      leaveRoom(socket.data.uid);
      const room = newRoom(maxPlayers, true);
      addPlayer(room, socket);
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

    [EV.join](socket, msg) {
      const { uid } = socket.data;
      const code = text(msg.matchid, 'matchid', 32).trim().toUpperCase();
      const room = codes.get(code);
      if (!room || room.players.some((p) => p.uid === uid)) {
        log.info(`${uid} gave an unknown match code`);
        socket.emit(EV.join, { status: 0, message: 'Invalid match code', action: 'joinprivatematch' });
        return;
      }
      leaveRoom(uid);
      addPlayer(room, socket);
      io.to(room.id).emit(EV.join, newUserRecord(room, uid, 'joinprivatematch'));
    },

    [EV.start](socket, msg) {
      const room = senderRoom(socket, msg);
      const metaData = textMap(msg.meta_data, 'meta_data');
      io.to(room.id).emit(EV.relay, { action: 'singlegamestart', metaData });
    },

    [EV.finish](socket, msg) {
      const room = senderRoom(socket, msg);
      const { uid } = socket.data;
      if (msg.meta_data !== undefined && textMap(msg.meta_data, 'meta_data').PlayerID !== uid) {
        log.error(`finish from ${uid} names another player; the sender is taken`);
      }
      io.to(room.id).emit(EV.finish, { action: 'singlegamefinish', data: { PlayerID: uid } });
      deleteRoom(room);
      log.info(`room ${room.id} finished by ${uid}`);
    },

    [EV.noUser](socket, msg) {
      const room = senderRoom(socket, msg);
      if (room.started) throw new BadInput(`room ${room.id} is already playing`);
      leaveRoom(socket.data.uid);
    },
  };

  function onConnection(socket) {
    const { uid } = socket.data;
    const previous = socketOfUser.get(uid);
    socketOfUser.set(uid, socket);
    if (previous) {
      log.info(`${uid} connected again; closing the older socket`);
      previous.disconnect(true);
    }
    const room = roomOfUser.get(uid);
    if (room) {
      const player = room.players.find((p) => p.uid === uid);
      if (player.rejoinTimer) log.info(`${uid} rejoined room ${room.id}`);
      clearTimeout(player.rejoinTimer);
      player.rejoinTimer = null;
      socket.join(room.id);
    }

    for (const [event, handle] of Object.entries(handlers)) {
      socket.on(event, (arg) => {
        try {
          handle(socket, jsonObject(arg, `"${event}" payload`));
        } catch (err) {
          if (err instanceof BadInput) log.error(`ignored ${event} from ${uid}: ${err.message}`);
          else log.error(`${event} from ${uid} failed: ${err.stack}`);
        }
      });
    }
    socket.on(EV.test, (arg) => log.info(`${EV.test} from ${uid}: ${describe(arg)}`));
    socket.on('disconnect', (reason) => onDisconnect(socket, reason));
  }

  // A drop from a running match leaves the player rejoinMs to connect again.
  function onDisconnect(socket, reason) {
    const { uid } = socket.data;
    if (socketOfUser.get(uid) !== socket) return;
    socketOfUser.delete(uid);
    log.info(`${uid} disconnected (${reason})`);
    const room = roomOfUser.get(uid);
    if (!room) return;
    if (!room.started || rejoinMs <= 0) {
      leaveRoom(uid);
      return;
    }
    const player = room.players.find((p) => p.uid === uid);
    player.rejoinTimer = setTimeout(() => {
      player.rejoinTimer = null;
      leaveRoom(uid);
    }, rejoinMs);
    const data = { leavinguid: uid, leavingsecond: String(rejoinMs) };
    io.to(room.id).emit(EV.disconnecting, { action: 'disconnecting', data });
  }

  io.use((socket, next) => {
    try {
      const uid = tokens.verify(socket.handshake.auth?.token);
      if (!store.userById(uid)) throw new Error('Unknown user');
      socket.data.uid = uid;
      next();
    } catch (err) {
      log.info(`socket refused: ${err.message}`);
      const refusal = new Error(err.message);
      refusal.data = { code: 16 };
      next(refusal);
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

  return {
    close() {
      for (const room of [...rooms.values()]) deleteRoom(room);
    },
  };
}

module.exports = { attachRooms };
