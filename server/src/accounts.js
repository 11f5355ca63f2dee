// The account routes: logins by device and by mail, and the link of a mail
// identity. Who may open or change an account is decided here:
//   - a device id opens its account (a bearer credential: nothing more);
//   - an address linked by password opens with that password;
//   - an address a provider vouched for opens only for that provider's user
//     ("sub"), with a fresh identity token (each is used once);
//   - an address held by password (nobody vouched for it) passes to the
//     provider that vouches for it; that account keeps its id and coins;
//   - an account that has an address changes it only with its current
//     password or a token of its own provider's user, and such a move ends
//     the sessions issued before.
// Each refusal is logged with its reason, never with a credential or an address.
'use strict';

const crypto = require('node:crypto');
const { BadInput, text, textMap } = require('./check');
const { hashPassword, verifyPassword } = require('./passwords');

const MAIL = /^[^\s@]+@[^\s@]+$/;
const LINKED_ELSEWHERE = 'Email is linked to another account';

function mailOf(body) {
  const email = text(body.email, 'email', 254).trim().toLowerCase();
  if (!MAIL.test(email)) throw new BadInput('"email" is not a mail address');
  return email;
}

function displayNameOf(value, field) {
  const name = text(value, field, 64).trim();
  if (name === '') throw new BadInput(`"${field}" must not be blank`);
  return name;
}

// The session variables: "vars" when given, else "Vars".
function varsOf(body) {
  const vars = body.vars ?? body.Vars ?? {};
  return textMap(vars, 'vars', { maxEntries: 16, maxValue: 256 });
}

// A password its owner chose: not blank and not the mail address itself (the
// text anyone who knows the address could send).
const chosenPassword = (password, email) => password.trim() !== '' && password.trim().toLowerCase() !== email;

// A refused login or link: status 0 and the message; the log gets the reason.
function refused({ log }, { label, user }, reason, message = reason) {
  log.info(`refused ${label}${user ? ` of ${user.id}` : ''}: ${reason}`);
  return { status: 0, message, created: false };
}

const needsCurrentCredential = (deps, request) => refused(deps, request,
  'a linked account changes only with its current credential',
  'Give the current password, or sign in with the linked provider, to change the account');

// The reply of a login or link that succeeded: a fresh session token for user.
function session({ sessions }, user, created, message, vars) {
  return { status: 1, message, created, token: sessions.sign(user, vars) };
}

// Each route takes the handler's services ({ store, sessions, identities, endConnections, log })
// and the request ({ user, body, query, label }), and resolves to the reply body.

async function loginByDevice(deps, request) {
  const deviceId = text(request.body.deviceid, 'deviceid', 128);
  const guestName = `Guest-${crypto.randomInt(1000, 10000)}`;
  const found = await deps.store.loginDevice(deviceId, request.query.get('create') === 'true', guestName);
  if (!found) return refused(deps, request, 'no account for the device', 'No account for this device');
  return session(deps, found.user, found.created, found.created ? 'Account created' : 'Logged in');
}

async function loginByMail(deps, request) {
  const { body, query } = request;
  const email = mailOf(body);
  const password = text(body.password, 'password', 1024);
  const vars = varsOf(body);
  const invalid = (reason) => refused(deps, request, reason, 'Invalid email or password');
  if (!chosenPassword(password, email)) return invalid('the password is blank or the address itself');
  const user = await deps.store.userByEmail(email);
  if (user) {
    if (await verifyPassword(password, user.passwordHash)) return session(deps, user, false, 'Logged in', vars);
    return invalid(user.provider ? 'the address is linked through a provider' : 'wrong password');
  }
  if (query.get('create') !== 'true') return invalid('no account for the address');
  const name = query.has('username') ? displayNameOf(query.get('username'), 'username') : email.split('@')[0];
  const created = await deps.store.createMailUser({ email, passwordHash: await hashPassword(password), name });
  if (!created) return invalid('the address was taken meanwhile');
  return session(deps, created, true, 'Account created', vars);
}

// Gives the token's account the address and its credential; a move ends
// the account's sessions and connections of before.
async function attach(deps, request, fields, vars) {
  const { id } = request.user;
  if (!(await deps.store.setMail(id, fields))) {
    return refused(deps, request, 'the address is held by another account', LINKED_ELSEWHERE);
  }
  if (fields.endSessions) {
    deps.log.info(`${id} moved to another address: its sessions of before are ended`);
    deps.endConnections(id);
  }
  return session(deps, await deps.store.userById(id), false, 'Account linked', vars);
}

// A password the player chose: another account's address opens with its
// password; a guest takes a free address; an account with an address changes
// only with its current password (and keeps it).
async function linkByPassword(deps, request, password, { email, name, vars }) {
  const { user } = request;
  if (!chosenPassword(password, email)) {
    return refused(deps, request, 'the password is blank or the address itself',
      'Choose a password other than the mail address');
  }
  const owner = await deps.store.userByEmail(email);
  if (owner && owner.id !== user.id) {
    if (await verifyPassword(password, owner.passwordHash)) {
      return session(deps, owner, false, 'Logged in to the linked account', vars);
    }
    return refused(deps, request, 'the address is another account\'s and the password is not its', LINKED_ELSEWHERE);
  }
  const fields = { email, provider: null, subject: null, name };
  if (user.email === null) {
    return attach(deps, request, { ...fields, passwordHash: await hashPassword(password) }, vars);
  }
  if (!(await verifyPassword(password, user.passwordHash))) {
    return needsCurrentCredential(deps, request);
  }
  return attach(deps, request, { ...fields, passwordHash: user.passwordHash, endSessions: email !== user.email }, vars);
}

// An account linked through the provider before its user was bound: the
// provider's word for its address binds that user to it.
async function bindEarlierLink({ store }, { provider, subject }, email) {
  const holder = await store.userByEmail(email);
  if (!holder || holder.provider !== provider || holder.subject !== null) return null;
  const fields = { email, passwordHash: null, provider, subject, name: holder.name };
  return (await store.setMail(holder.id, fields)) ? store.userById(holder.id) : null;
}

// A provider vouched for the address: its user's account opens (the player
// on another device); else the token's account takes the address, if it has
// none, holds it by password, or is that user's.
async function linkByProvider(deps, request, identity, { email, name, vars }) {
  const { user } = request;
  if (!(await deps.store.useIdentityToken(identity.tokenId, identity.expiresAt))) {
    return refused(deps, request, 'the identity token was used before', 'The sign-in has already been used');
  }
  const { provider, subject } = identity;
  const bound = (await deps.store.userByIdentity(provider, subject)) ?? (await bindEarlierLink(deps, identity, email));
  if (bound && bound.id !== user.id) return session(deps, bound, false, 'Logged in to the linked account', vars);
  if (!bound && user.email !== null && (user.email !== email || user.provider !== null)) {
    return needsCurrentCredential(deps, request);
  }
  const endSessions = user.email !== null && user.email !== email;
  return attach(deps, request, { email, passwordHash: null, provider, subject, name, endSessions }, vars);
}

// Attaches a mail identity to the token's account. The password is either one
// the player chose or a provider's identity token for the address.
async function linkMail(deps, request) {
  const { body } = request;
  const email = mailOf(body);
  const password = text(body.password, 'password', 4096);
  const link = { email, name: displayNameOf(body.name, 'name'), vars: varsOf(body) };
  const identity = deps.identities.check(password, email);
  if (identity?.error) return refused(deps, request, identity.error);
  return identity ? linkByProvider(deps, request, identity, link) : linkByPassword(deps, request, password, link);
}

module.exports = { loginByDevice, loginByMail, linkMail };
