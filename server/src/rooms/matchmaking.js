// Matchmaking: public searches, private match codes, and giving up a wait.
'use strict';

const { BadInput, text, textMap, count } = require('../check');
const { EV } = require('./events');
const { player, announceLeave, announceJoin, senderRoom } = require('./announce');

const MAX_PLAYERS = 4;

function roomSize(msg) {
  const maxPlayers = count(msg.max_player, 'max_player', 2, MAX_PLAYERS);
  if (msg.meta_data !== undefined) textMap(msg.meta_data, 'meta_data');
  return maxPlayers;
}

async function findMatch(ctx, socket, msg) {
  const { left, room } = await ctx.state.run('findMatch', player(ctx, socket), roomSize(msg));
  await announceLeave(ctx, left);
  socket.emit(EV.find, {
    status: 1,
    message: 'Searching for players',
    action: 'findsinglematch',
    matchid: room.matchid,
    roomid: room.id,
    isPrivateMatch: false,
  });
  announceJoin(ctx, socket, room, EV.newUser, 'newuser');
}

async function createPrivateMatch(ctx, socket, msg) {
  const { left, room } = await ctx.state.run('createPrivate', player(ctx, socket), roomSize(msg));
  await announceLeave(ctx, left);
  socket.emit(EV.create, {
    status: 1,
    message: 'Private match created',
    action: 'createprivatematch',
    matchid: room.matchid,
    roomid: room.id,
    privateMatchId: room.code,
    isPrivateMatch: true,
  });
}

async function joinPrivateMatch(ctx, socket, msg) {
  const code = text(msg.matchid, 'matchid', 32).trim().toUpperCase();
  const { refused, left, room } = await ctx.state.run('joinPrivate', player(ctx, socket), code);
  if (refused) {
    ctx.log.info(`${socket.data.uid} gave an unknown match code`);
    socket.emit(EV.join, { status: 0, message: 'Invalid match code', action: 'joinprivatematch' });
    return;
  }
  await announceLeave(ctx, left);
  announceJoin(ctx, socket, room, EV.join, 'joinprivatematch');
}

// "/game/nouserfound": the sender stops waiting in a room that has not started.
async function stopWaiting(ctx, socket, msg) {
  const id = text(msg.socketRoom, 'socketRoom', 64);
  const found = await ctx.state.run('stopWaiting', socket.data.uid, id);
  const room = await senderRoom(ctx, socket, msg, found);
  if (room.started) throw new BadInput(`room ${room.id} is already playing`);
  await announceLeave(ctx, found.left);
}

module.exports = {
  [EV.find]: findMatch,
  [EV.create]: createPrivateMatch,
  [EV.join]: joinPrivateMatch,
  [EV.noUser]: stopWaiting,
};
