// The live match: the relay of its messages and its finish. Both go to the
// rooms of the members' own connections, so that a member who is away gets
// them when its session recovers.
'use strict';

const { BadInput, text, textMap } = require('../check');
const { EV, memberRooms } = require('./events');
const { senderRoom, matchTiming, announceResult } = require('./announce');

// The sender alone hears that the server refused its message: an action
// the referee refused, or a "107" that is not the server's decision.
function refuse(ctx, socket, room, metaData, reason) {
  ctx.log.error(`refused ${JSON.stringify(metaData.OpCode ?? null)} from ${socket.data.uid} in room ${room.id}: ${reason}`);
  ctx.metrics.refusals.inc({ kind: metaData.OpCode === '107' ? 'claim' : 'action' });
  socket.emit(EV.refused, { status: 0, roomid: room.id, reason, meta_data: metaData });
}

// A legal message joins the match's record (in the order the server takes
// them) and then goes to every member, the sender included; an illegal one
// goes nowhere. A "107" that agrees with the server's decision is its
// announcement.
async function relay(ctx, socket, msg) {
  const id = text(msg.socketRoom, 'socketRoom', 64);
  const metaData = textMap(msg.meta_data, 'meta_data');
  const found = await ctx.state.run('relay', socket.data.uid, id, metaData, matchTiming(ctx));
  const room = await senderRoom(ctx, socket, msg, found);
  if (found.repaired) ctx.log.error(`room ${room.id}: the referee's match was rebuilt from its relays (${found.repaired})`);
  if (found.full) throw new BadInput(`room ${room.id} holds as many messages as a match may`);
  if (found.refused) return refuse(ctx, socket, room, metaData, found.refused);
  ctx.io.to(memberRooms(room)).emit(EV.relay, { action: 'singlegamestart', metaData });
  await announceResult(ctx, found.decided);
}

// A member ends the match for everyone in it; the finish names the sender.
// Before a result, that is leaving: the sender loses.
async function finish(ctx, socket, msg) {
  const { uid } = socket.data;
  const id = text(msg.socketRoom, 'socketRoom', 64);
  const named = msg.meta_data === undefined ? uid : textMap(msg.meta_data, 'meta_data').PlayerID;
  const found = await ctx.state.run('finish', uid, id);
  const room = await senderRoom(ctx, socket, msg, found);
  if (named !== uid) ctx.log.error(`finish from ${uid} names another player; the sender is taken`);
  ctx.io.to(memberRooms(room)).emit(EV.finish, { action: 'singlegamefinish', data: { PlayerID: uid } });
  ctx.log.info(`room ${room.id} finished by ${uid}`);
  await announceResult(ctx, found.decided);
}

module.exports = {
  [EV.start]: relay,
  [EV.finish]: finish,
};
