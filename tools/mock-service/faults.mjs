// Fault switches: rules that make the service misbehave for the calls they
// match. A rule names the `kind` of fault, optionally a `method` and a `path`
// pattern ("*" stands for one path segment, so "/desktop-app/*/assets/*/accept"
// matches every accept), and optionally how many `times` it applies before it
// switches itself off. The first rule that matches a call wins.
//
//   status    answer `status` with `body` (JSON value or text; none when absent)
//             instead of doing the call's work
//   delay     wait `ms` milliseconds, then do the call's work and answer
//   hold      wait until the rule is removed, then do the call's work and
//             answer (a test decides the moment, not the clock)
//   hang      never answer (the connection stays open until the service closes)
//   truncate  do the call's work, announce the full body length, send half of
//             the body and close the connection
//   drop      close the connection without any answer

const KINDS = ['status', 'delay', 'hold', 'hang', 'truncate', 'drop'];

export class FaultSwitches {
  #rules = [];
  #nextId = 1;
  #held = new Map(); // rule id -> releases of the calls it holds
  #released = new Set();

  // Checks and adds a rule; gives its id.
  add(rule) {
    const checked = checkRule(rule);
    const id = this.#nextId++;
    this.#rules.push({ ...checked, id, remaining: checked.times ?? Infinity });
    return id;
  }

  // Removes a rule; the calls it holds go on.
  remove(id) {
    const existed = this.#rules.some((r) => r.id === id) || this.#held.has(id);
    this.#rules = this.#rules.filter((r) => r.id !== id);
    this.#release(id);
    return existed;
  }

  clear() {
    for (const { id } of this.#rules) this.#release(id);
    for (const id of [...this.#held.keys()]) this.#release(id);
    this.#rules = [];
  }

  // The rule for this call, if any, counting it as used once. A rule used up
  // stops matching; a used-up hold rule still holds its calls until removed.
  take(method, path) {
    const rule = this.#rules.find((r) => (!r.method || r.method === method) && (!r.path || pathMatches(r.path, path)));
    if (!rule) return null;
    rule.remaining -= 1;
    if (rule.remaining <= 0) {
      this.#rules = this.#rules.filter((r) => r !== rule);
      if (rule.kind !== 'hold') this.#release(rule.id);
    }
    return rule;
  }

  // Resolves once the hold rule `rule` has been removed.
  held(rule) {
    if (this.#released.has(rule.id)) return Promise.resolve();
    return new Promise((resolve) => this.#held.set(rule.id, [...(this.#held.get(rule.id) ?? []), resolve]));
  }

  #release(id) {
    this.#released.add(id);
    for (const resolve of this.#held.get(id) ?? []) resolve();
    this.#held.delete(id);
  }
}

function checkRule(rule) {
  if (typeof rule !== 'object' || rule === null) throw new Error('a fault must be an object');
  const { kind, method, path, times, status, body, ms } = rule;
  if (!KINDS.includes(kind)) throw new Error(`fault kind must be one of ${KINDS.join(', ')}`);
  if (method !== undefined && typeof method !== 'string') throw new Error('fault method must be a text');
  if (path !== undefined && (typeof path !== 'string' || !path.startsWith('/'))) {
    throw new Error('fault path must be a text starting with "/"');
  }
  if (times !== undefined && !(Number.isInteger(times) && times > 0)) throw new Error('fault times must be a positive whole number');
  if (kind === 'status' && !(Number.isInteger(status) && status >= 200 && status <= 599)) {
    throw new Error('a status fault needs a status from 200 to 599');
  }
  if (kind === 'delay' && !(Number.isFinite(ms) && ms >= 0)) throw new Error('a delay fault needs ms of at least 0');
  return { kind, method: method?.toUpperCase(), path, times, status, body, ms };
}

function pathMatches(pattern, path) {
  const want = pattern.split('/');
  const got = path.split('/');
  return want.length === got.length && want.every((segment, i) => segment === '*' || segment === got[i]);
}
