// Error reporting from the real web view to the stand-in service's recorder:
// a thrown error and an unhandled rejection arrive with the page's address
// and user agent, the engine's noise messages do not, and a build without a
// DSN sends nothing. The web view's own requests follow the proxy variables
// as the host's do, so the recorder, on a free port, is the host's proxy and
// gets what the page sends to the DSN's address.

import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { sleep, startDesktop, startHost, trayIcon, waitFor } from "./desktop.mjs";
import { startMockService } from "../../tools/mock-service/mock-service.mjs";

const dsn = process.env.TESSALOOM_ERROR_REPORTING_DSN ? new URL(process.env.TESSALOOM_ERROR_REPORTING_DSN) : undefined;
const skip = dsn ? false : "the build has no error-reporting DSN";

let desktop;
let recorder;
before(async () => {
  if (!dsn) return;
  desktop = await startDesktop();
  recorder = await startMockService({ port: 0 });
});
after(async () => {
  await recorder?.close();
  await desktop?.close();
});
beforeEach(() => recorder?.reset());

// The host whose every request goes to the recorder, which is the stand-in
// service as well; ready once the login route shows.
async function startApp(binary, via = recorder) {
  const proxy = via.url;
  const host = startHost(desktop, {
    binary,
    env: { HTTP_PROXY: proxy, HTTPS_PROXY: proxy, http_proxy: proxy, NO_PROXY: "", no_proxy: "", ALL_PROXY: "" },
  });
  await waitFor(() => trayIcon(desktop).catch(() => undefined), { what: "the tray icon" });
  await waitFor(() => host.evaluate("return document.body?.innerText.includes('Gib Benutzername (E-Mail) und Passwort ein') ?? false"), {
    what: "the login route",
  });
  return host;
}

async function stop(host) {
  host.kill();
  await host.exited;
  await waitFor(async () => !(await trayIcon(desktop).catch(() => undefined)), { what: "the tray icon to leave" });
}

// Fails in the page, outside any caller: an unhandled rejection, then an
// error thrown from a timer. The client ignores every failure until the next
// turn after one it caught in a timer of its own, so the two are apart.
const fail = (host, rejected, thrown) =>
  host.evaluate(`
    Promise.reject(new Error(${JSON.stringify(rejected)}));
    ${thrown ? `setTimeout(() => { throw new Error(${JSON.stringify(thrown)}); }, 100);` : ""}
    return navigator.userAgent`);

const reportedEvents = () =>
  recorder.envelopes.flatMap((envelope) => envelope.items.filter((item) => item.type === "event").map((item) => item.payload));
const replayEvents = () =>
  recorder.envelopes.flatMap((envelope) => envelope.items.filter((item) => item.type === "replay_event").map((item) => item.payload));
const messageOf = (event) => event.exception?.values?.at(-1)?.value;

test("a thrown error and an unhandled rejection reach the DSN's endpoint with the page's address and user agent", { skip }, async () => {
  const host = await startApp(process.env.TESSALOOM_PROBE_REPORTING);
  try {
    const userAgent = await fail(host, "rejected in the page", "thrown in the page");
    await waitFor(() => reportedEvents().length >= 2, { what: "two reports" });
    const events = reportedEvents();
    assert.deepEqual(events.map(messageOf).sort(), ["rejected in the page", "thrown in the page"]);
    for (const event of events) {
      assert.equal(event.request.url, "tessaloom://localhost/login");
      assert.equal(event.request.headers["User-Agent"], userAgent);
      assert.equal(event.environment, "production");
      assert.equal(event.release, undefined);
      assert.equal(event.user, undefined);
    }
    const [envelope] = recorder.envelopes;
    assert.equal(envelope.headers.host, dsn.host);
    assert.equal(envelope.project, dsn.pathname.slice(1));
    assert.equal(envelope.query.sentry_key, dsn.username);

    // Every session with an error sends its replay, recorded in the page
    // without a worker.
    const ids = events.map((event) => event.event_id).sort();
    await waitFor(() => replayEvents().some((replay) => replay.error_ids.some((id) => ids.includes(id))), {
      what: "the replay of the session",
    });
    assert.ok(recorder.envelopes.some((envelope) => envelope.items.some((item) => item.type === "replay_recording" && item.payload.bytes > 0)));
  } finally {
    await stop(host);
  }
});

test("the engine's noise messages are not reported", { skip }, async () => {
  const host = await startApp(process.env.TESSALOOM_PROBE_REPORTING);
  try {
    await fail(host, "ResizeObserver loop completed with undelivered notifications.", "Script error.");
    await fail(host, "Script error", "Script error");
    await sleep(500);
    await fail(host, "the report after the noise");
    await waitFor(() => reportedEvents().some((event) => messageOf(event) === "the report after the noise"), {
      what: "the report after the noise",
    });
    await sleep(500);
    assert.deepEqual(reportedEvents().map(messageOf), ["the report after the noise"]);
  } finally {
    await stop(host);
  }
});

test("a build without a DSN sends nothing to any reporting endpoint", { skip }, async () => {
  // A recorder of its own: the web view's network process of an earlier,
  // ended host may still deliver that page's last beacons to the shared one.
  const own = await startMockService({ port: 0 });
  const host = await startApp(process.env.TESSALOOM_PROBE, own);
  try {
    await fail(host, "rejected in the page", "thrown in the page");
    await host.evaluate("history.pushState({}, '', '/settings'); return true");
    // The build with a DSN reports such failures within a second or two.
    await sleep(4000);
    assert.deepEqual(own.envelopes, []);
    assert.deepEqual(own.calls, []);
  } finally {
    await stop(host);
    await own.close();
  }
});
