// The live match: the relay of its messages and its finish.
'use strict';

const { text, textMap } = require('../check');
const { EV } = require('./events');
const { senderRoom } = require('./announce');

const ROOM_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

// A member's own connection is in the room, so it needs no lookup.
async function relay(ctx, socket, msg) {
  const id = text(msg.socketRoom, 'socketRoom', 64);
  if (!(ROOM_ID.test(id) && socket.rooms.has(id))) socket.join((await senderRoom(ctx, socket, msg)).id);
  const metaData = textMap(msg.meta_data, 'meta_data');
  ctx.io.to(id).emit(EV.relay, { action: 'singlegamestart', metaData });
}

// A member ends the match for everyone in it; the finish names the sender.
async function finish(ctx, socket, msg) {
  const { uid } = socket.data;
  const id = text(msg.socketRoom, 'socketRoom', 64);
  const named = msg.meta_data === undefined ? uid : textMap(msg.meta_data, 'meta_data').PlayerID;
  const room = await senderRoom(ctx, socket, msg, await ctx.state.run('finish', uid, id));
  if (named !== uid) ctx.log.error(`finish from ${uid} names another player; the sender is taken`);
  ctx.io.to(room.id).emit(EV.finish, { action: 'singlegamefinish', data: { PlayerID: uid } });
  ctx.io.in(room.id).socketsLeave(room.id);
  ctx.log.info(`room ${room.id} finished by ${uid}`);
}

module.exports = {
  [EV.start]: relay,
  [EV.finish]: finish,
};
