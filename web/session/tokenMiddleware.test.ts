import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../host/testing/fakeHost";
import { createApiClient } from "./apiClient";
import { createTokenMiddleware } from "./tokenMiddleware";
import { fakeTransport, json, type FakeService, type SentRequest } from "./testing/fakeTransport";

const API_URL = "http://service.test";
const OLD_TOKENS = { accessToken: "a1", refreshToken: "r1" };

let host: FakeHost;
beforeEach(() => {
  host = new FakeHost().install();
  host.credentials.set("authState", JSON.stringify(OLD_TOKENS));
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  host.uninstall();
});

function service(handler: FakeService, apiUrl = API_URL) {
  const transport = fakeTransport(handler);
  const tokensDeleted = vi.fn();
  const client = createApiClient({
    baseUrl: apiUrl,
    fetch: transport.fetch,
    middleware: createTokenMiddleware({ apiUrl, fetch: transport.fetch, onTokensDeleted: tokensDeleted }),
  });
  const refreshes = () => transport.sent.filter((request) => request.path.endsWith("/auth/refresh"));
  const calls = () => transport.sent.filter((request) => !request.path.endsWith("/auth/refresh"));
  return { client, sent: transport.sent, refreshes, calls, tokensDeleted };
}

// Settles a call while the fake clock runs through every wait.
async function settle<T>(call: Promise<T>): Promise<T> {
  const outcome = call.then(
    (value) => ({ value }),
    (error: unknown) => ({ error }),
  );
  await vi.runAllTimersAsync();
  const result = await outcome;
  if ("error" in result) throw result.error;
  return result.value;
}

const bearer = (request: SentRequest) => request.headers.authorization;
const storedTokens = () => host.credentials.get("authState");

describe("bearer on requests", () => {
  it("adds the stored access token outside the auth paths only", async () => {
    const { client, sent } = service(() => new Response(null, { status: 204 }));
    await client.GET("/me");
    await client.POST("/auth/login", { body: { username: "u", password: "p" } });
    await client.GET("/me", { headers: { Authorization: "Bearer own" } });
    expect(sent.map(bearer)).toEqual(["Bearer a1", undefined, "Bearer own"]);
  });

  it.each([
    ["nothing stored", () => host.credentials.delete("authState")],
    ["a stored value without tokens", () => host.credentials.set("authState", "{}")],
  ])("sends no bearer and returns 401 unrenewed with %s", async (_name, arrange) => {
    arrange();
    const { client, sent, refreshes } = service(() => json({ message: "no" }, 401));
    const { error, response } = await settle(client.GET("/me"));
    expect([bearer(sent[0]), response.status, error, refreshes().length]).toEqual([undefined, 401, { message: "no" }, 0]);
  });

  it("logs a failed read and sends the request without a bearer", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    host.on("get_entry", () => {
      throw "UNKNOWN_KEYRING_ERROR: locked";
    });
    const { client, sent } = service(() => json({ id: 1 }));
    const { data } = await client.GET("/me");
    expect([data, bearer(sent[0])]).toEqual([{ id: 1 }, undefined]);
    expect(logged).toHaveBeenCalledWith(expect.objectContaining({ name: "UNKNOWN_KEYRING_ERROR", message: "locked" }));
  });
});

describe("refresh loop", () => {
  it("stores the whole refresh answer and sends the request once more with the same body", async () => {
    const { client, sent } = service((request) => {
      if (request.path === "/auth/refresh") return json({ accessToken: "a2", refreshToken: "r2", expiresIn: 60 });
      return bearer(request) === "Bearer a2" ? json({ id: "app" }, 201) : json({ message: "expired" }, 401);
    });
    const { data, response } = await settle(client.POST("/desktop-app", { body: { deviceId: "d1" } }));
    expect([data, response.status]).toEqual([{ id: "app" }, 201]);
    expect(sent.map((r) => [r.method, r.path, bearer(r), r.body])).toEqual([
      ["POST", "/desktop-app", "Bearer a1", '{"deviceId":"d1"}'],
      ["POST", "/auth/refresh", "Bearer r1", ""],
      ["POST", "/desktop-app", "Bearer a2", '{"deviceId":"d1"}'],
    ]);
    expect(sent[2].headers["content-type"]).toBe("application/json");
    expect(storedTokens()).toBe('{"accessToken":"a2","refreshToken":"r2","expiresIn":60}');
  });

  it("returns a second 401 unchanged without renewing again", async () => {
    const { client, refreshes } = service((request) =>
      request.path === "/auth/refresh" ? json({ accessToken: "a2", refreshToken: "r2" }) : json({ attempt: bearer(request) }, 401),
    );
    const { error } = await settle(client.GET("/me"));
    expect([error, refreshes().length]).toEqual([{ attempt: "Bearer a2" }, 1]);
  });

  it("deletes the tokens when the refresh is refused and returns the first 401", async () => {
    const { client, refreshes } = service((request) =>
      request.path === "/auth/refresh" ? new Response("refused", { status: 401 }) : new Response("first", { status: 401 }),
    );
    const { error } = await settle(client.GET("/me"));
    expect([error, refreshes().length, storedTokens()]).toEqual(["first", 1, undefined]);
  });

  it("gives up after twenty failed refreshes, each after a wait below one second", async () => {
    vi.spyOn(Math, "random").mockReturnValue(0.9999);
    const { client, refreshes, calls } = service((request) =>
      request.path === "/auth/refresh" ? new Response("busy", { status: 500 }) : json({ message: "expired" }, 401),
    );
    const { error } = await settle(client.GET("/me"));
    const times = [calls()[0].at, ...refreshes().map((request) => request.at)];
    const waits = times.slice(1).map((time, index) => time - times[index]);
    expect(refreshes()).toHaveLength(20);
    expect(waits[0]).toBe(0);
    expect(waits.slice(1)).toEqual(Array(19).fill(999));
    expect([error, storedTokens()]).toEqual([{ message: "expired" }, undefined]);
  });

  it.each([
    ["an answer without both tokens", () => json({ accessToken: "a2" })],
    ["an answer that is not JSON", () => new Response("ok")],
    ["a transport failure", () => Promise.reject("connection reset")],
  ])("counts %s as a failed attempt", async (_name, failedAnswer) => {
    let refreshCount = 0;
    const { client, refreshes } = service((request) => {
      if (request.path !== "/auth/refresh") return bearer(request) === "Bearer a2" ? json("ok") : json({}, 401);
      return ++refreshCount < 3 ? failedAnswer() : json({ accessToken: "a2", refreshToken: "r2" });
    });
    const { data } = await settle(client.GET("/me"));
    expect([data, refreshes().map(bearer)]).toEqual(["ok", ["Bearer r1", "Bearer r1", "Bearer r1"]]);
  });

  it("fails the call when the tokens cannot be read after a 401", async () => {
    const { client } = service(() => json({}, 401));
    host.on("get_entry", () => {
      throw "UNKNOWN_KEYRING_ERROR: locked";
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    await expect(settle(client.GET("/me"))).rejects.toMatchObject({ name: "UNKNOWN_KEYRING_ERROR" });
  });

  it("fails the call when the tokens cannot be deleted after the last attempt", async () => {
    const { client } = service((request) => (request.path === "/auth/refresh" ? json({}, 503) : json({}, 401)));
    host.on("delete_entry", () => {
      throw "UNKNOWN_KEYRING_ERROR: denied";
    });
    await expect(settle(client.GET("/me"))).rejects.toMatchObject({ name: "UNKNOWN_KEYRING_ERROR", message: "denied" });
  });

  it("sends no refresh for a 401 to an auth path", async () => {
    const { client, refreshes } = service(() => json({ message: "wrong password" }, 401));
    const { error } = await settle(client.POST("/auth/login", { body: { username: "u", password: "x" } }));
    expect([error, refreshes().length]).toEqual([{ message: "wrong password" }, 0]);
  });

  it("keeps a trailing slash of the base URL in the refresh URL only", async () => {
    const { client, sent } = service(
      (request) => (request.path === "//auth/refresh" ? json({ accessToken: "a2", refreshToken: "r2" }) : json({}, bearer(request) === "Bearer a2" ? 200 : 401)),
      "http://service.test/",
    );
    await settle(client.GET("/me"));
    expect(sent.map((request) => request.url)).toEqual([
      "http://service.test/me",
      "http://service.test//auth/refresh",
      "http://service.test/me",
    ]);
  });
});

describe("the end of the session", () => {
  const expired = () => json({ message: "expired" }, 401);
  it.each([
    ["after a refused refresh", () => json({}, 401), undefined, 1],
    ["after the twentieth failed refresh", () => json({}, 503), undefined, 1],
    ["not after a renewal", () => json({ accessToken: "a2", refreshToken: "r2" }), undefined, 0],
    // Tokens stored meanwhile (a new login) stay, and the session with them.
    ["not when a new login stored its tokens meanwhile", () => json({}, 401), '{"accessToken":"a9","refreshToken":"r9"}', 0],
  ])("is told %s", async (_name, refreshAnswer, storedMeanwhile, told) => {
    const { client, tokensDeleted } = service((request) => {
      if (request.path !== "/auth/refresh") return expired();
      if (storedMeanwhile) host.credentials.set("authState", storedMeanwhile);
      return refreshAnswer();
    });
    await settle(client.GET("/desktop-app/1"));
    expect(tokensDeleted).toHaveBeenCalledTimes(told);
    expect(host.credentials.has("authState")).toBe(told === 0);
  });

  it("is told once when three calls meet a refused refresh", async () => {
    const { client, tokensDeleted } = service(() => json({}, 401));
    await settle(Promise.all(["/a", "/b", "/c"].map((path) => client.GET(path))));
    expect(tokensDeleted).toHaveBeenCalledTimes(1);
  });
});

describe("concurrent 401s with rotating refresh tokens", () => {
  // The stored access token has expired; each refresh token works once, and
  // using it again is refused.
  function rotatingService(options: { failResends?: number; failRefreshes?: number } = {}) {
    let current = { accessToken: "(never issued)", refreshToken: "r1" };
    let generation = 1;
    let failResends = options.failResends ?? 0;
    let failRefreshes = options.failRefreshes ?? 0;
    return service((request) => {
      if (request.path === "/auth/refresh") {
        if (failRefreshes-- > 0) return json({ message: "unavailable" }, 503);
        if (bearer(request) !== `Bearer ${current.refreshToken}`) return json({ message: "refresh token reused" }, 401);
        generation += 1;
        current = { accessToken: `a${generation}`, refreshToken: `r${generation}` };
        return json(current);
      }
      if (bearer(request) !== `Bearer ${current.accessToken}`) return json({ message: "expired" }, 401);
      if (failResends-- > 0) return Promise.reject("connection reset");
      return json({ path: request.path });
    });
  }

  it("share one refresh and all succeed", async () => {
    const { client, refreshes } = rotatingService();
    const results = await settle(Promise.all(["/a", "/b", "/c"].map((path) => client.GET(path))));
    expect(results.map((result) => result.data)).toEqual([{ path: "/a" }, { path: "/b" }, { path: "/c" }]);
    expect(refreshes()).toHaveLength(1);
    expect(storedTokens()).toBe('{"accessToken":"a2","refreshToken":"r2"}');
  });

  it("send again with the tokens of their own renewal when the first resend fails, without refreshing twice", async () => {
    const { client, refreshes, calls } = rotatingService({ failResends: 1 });
    const { data } = await settle(client.GET("/me"));
    expect([data, refreshes().map(bearer)]).toEqual([{ path: "/me" }, ["Bearer r1"]]);
    expect(calls().map(bearer)).toEqual(["Bearer a1", "Bearer a2", "Bearer a2"]);
    expect(storedTokens()).toBe('{"accessToken":"a2","refreshToken":"r2"}');
  });

  it("survive a refresh that fails once: the first loop to retry renews, the others use what it stored", async () => {
    // Each loop draws its own wait, so the retries do not meet in one refresh.
    vi.spyOn(Math, "random").mockReturnValueOnce(0.1).mockReturnValueOnce(0.5).mockReturnValueOnce(0.9);
    const { client, refreshes } = rotatingService({ failRefreshes: 1 });
    const results = await settle(Promise.all(["/a", "/b", "/c"].map((path) => client.GET(path))));
    expect(results.map((result) => result.data)).toEqual([{ path: "/a" }, { path: "/b" }, { path: "/c" }]);
    expect(refreshes().map(bearer)).toEqual(["Bearer r1", "Bearer r1"]);
    expect(storedTokens()).toBe('{"accessToken":"a2","refreshToken":"r2"}');
  });

  it("never send a refresh token again that a renewal has used up", async () => {
    // The renewal's answer cannot be stored, so the tokens stay at r1, which
    // the service has used up: refreshing with it again would be refused.
    host.on("set_entry", () => {
      throw "UNKNOWN_KEYRING_ERROR: locked";
    });
    const { client, refreshes } = rotatingService();
    const { error } = await settle(client.GET("/me"));
    expect([error, refreshes().map(bearer)]).toEqual([{ message: "expired" }, ["Bearer r1"]]);
    expect(storedTokens()).toBe(undefined);
  });

  it("stop renewing once the tokens are gone while they wait", async () => {
    const { client, refreshes } = rotatingService({ failRefreshes: 1 });
    const call = client.GET("/me");
    await vi.advanceTimersByTimeAsync(0);
    host.credentials.delete("authState");
    const { error } = await settle(call);
    expect([error, refreshes().length, storedTokens()]).toEqual([{ message: "expired" }, 1, undefined]);
  });

  it("renew again with the stored tokens after an earlier renewal has finished", async () => {
    const { client, refreshes } = rotatingService();
    await settle(client.GET("/first"));
    host.credentials.set("authState", '{"accessToken":"stale","refreshToken":"r2"}');
    const { data } = await settle(client.GET("/second"));
    expect([data, refreshes().map(bearer)]).toEqual([{ path: "/second" }, ["Bearer r1", "Bearer r2"]]);
  });
});
