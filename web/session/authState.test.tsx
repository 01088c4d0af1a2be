// @vitest-environment happy-dom
import { focusManager, QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../host/testing/fakeHost";
import { AuthStateProvider, useAuthState } from "./authState";
import { apiClient } from "./service";
import { json, type FakeService, type SentRequest } from "./testing/fakeTransport";
import { useLogin } from "./useLogin";

const service = vi.hoisted(() => ({
  answer: (() => new Response(null, { status: 204 })) as FakeService,
  sent: [] as SentRequest[],
}));

vi.mock("./service", async () => {
  const { createApiClient } = await import("./apiClient");
  const { createTokenMiddleware } = await import("./tokenMiddleware");
  const { fakeTransport } = await import("./testing/fakeTransport");
  const transport = fakeTransport((request) => service.answer(request));
  service.sent = transport.sent;
  const apiUrl = "http://service.test";
  const { announceSessionEnd } = await import("./sessionEnd");
  const middleware = createTokenMiddleware({ apiUrl, fetch: transport.fetch, onTokensDeleted: announceSessionEnd });
  return { apiClient: createApiClient({ baseUrl: apiUrl, fetch: transport.fetch, middleware }) };
});

const DANA = { id: 1, initials: "DD" };
const TOKENS = '{"accessToken":"a1","refreshToken":"r1"}';

let host: FakeHost;
let cache: QueryClient;
beforeEach(() => {
  host = new FakeHost().install();
  cache = new QueryClient();
  service.sent.length = 0;
});
afterEach(() => {
  cleanup();
  cache.clear();
  host.uninstall();
});

function wrapper({ children }: { children: ReactNode }) {
  return (
    <QueryClientProvider client={cache}>
      <AuthStateProvider>{children}</AuthStateProvider>
    </QueryClientProvider>
  );
}

async function mountInitialized() {
  const view = renderHook(() => useAuthState(), { wrapper });
  await waitFor(() => expect(view.result.current[0].initialized).toBe(true));
  return view;
}

// The document becomes visible again: the cache repeats the request.
async function repeatRequest() {
  await act(async () => {
    focusManager.setFocused(false);
    focusManager.setFocused(true);
  });
  await act(() => new Promise((resolve) => setTimeout(resolve, 10)));
}

describe("AuthStateProvider", () => {
  it("starts uninitialized and settles to no user without a service call when nothing is stored", async () => {
    const view = renderHook(() => useAuthState(), { wrapper });
    expect(view.result.current[0]).toEqual({ user: null, initialized: false });
    await waitFor(() => expect(view.result.current[0]).toEqual({ user: null, initialized: true }));
    expect(service.sent).toHaveLength(0);
  });

  it.each([
    ["a user", TOKENS, () => json(DANA), DANA, "Bearer a1"],
    ["any stored value, even without tokens", "{}", () => json(DANA), DANA, undefined],
    ["an error answer", TOKENS, () => json({ message: "boom" }, 500), null, "Bearer a1"],
    ["an answer without body", TOKENS, () => new Response(null, { status: 204 }), null, "Bearer a1"],
  ])("asks for the current user with %s", async (_name, stored, answer, user, authorization) => {
    host.credentials.set("authState", stored);
    service.answer = answer;
    const view = await mountInitialized();
    expect(view.result.current[0].user).toEqual(user);
    expect(service.sent.map((request) => [request.path, request.headers.authorization])).toEqual([["/me", authorization]]);
  });

  it("signs out when /me and the refresh are both refused, deleting the tokens", async () => {
    host.credentials.set("authState", TOKENS);
    service.answer = () => json({}, 401);
    const view = await mountInitialized();
    expect([view.result.current[0].user, host.credentials.has("authState")]).toEqual([null, false]);
  });

  it("settles to no user when the tokens cannot be read, and keeps them", async () => {
    host.credentials.set("authState", TOKENS);
    host.on("get_entry", () => {
      throw "UNKNOWN_KEYRING_ERROR: locked";
    });
    const view = await mountInitialized();
    expect([view.result.current[0].user, host.credentials.has("authState")]).toEqual([null, true]);
  });

  it("sets the state again only when a repetition gives a different result", async () => {
    host.credentials.set("authState", TOKENS);
    service.answer = () => json(DANA);
    const view = await mountInitialized();

    // The same result again leaves a state set in the meantime alone.
    act(() => view.result.current[1]({ user: { initials: "XX" }, initialized: true }));
    await repeatRequest();
    expect(view.result.current[0].user).toEqual({ initials: "XX" });
    expect(service.sent).toHaveLength(2);

    // A failed repetition leaves it alone too.
    service.answer = () => json({ message: "down" }, 503);
    await repeatRequest();
    expect(view.result.current[0].user).toEqual({ initials: "XX" });
    expect(service.sent).toHaveLength(3);

    // The tokens are gone: the result changes to null and the user with it.
    host.credentials.delete("authState");
    await repeatRequest();
    expect(view.result.current[0]).toEqual({ user: null, initialized: true });
  });

  // The service refuses every call and the refresh: the client deletes the tokens.
  it.each([
    ["signed in at start", TOKENS],
    ["signed out at start, then logged in", undefined],
  ])("signs out when the service client deletes the tokens, %s", async (_name, storedAtStart) => {
    if (storedAtStart) host.credentials.set("authState", storedAtStart);
    service.answer = () => json(DANA);
    const view = await mountInitialized();
    act(() => view.result.current[1]({ user: DANA, initialized: true }));
    host.credentials.set("authState", TOKENS);

    service.answer = () => json({ message: "Unauthorized" }, 401);
    await act(() => apiClient.GET("/desktop-app/1"));
    expect(host.credentials.has("authState")).toBe(false);
    expect(view.result.current[0]).toEqual({ user: null, initialized: true });
  });

  it("keeps the pair while the state is unchanged", async () => {
    const view = await mountInitialized();
    const first = view.result.current;
    view.rerender();
    expect(view.result.current).toBe(first);
  });
});

describe("useAuthState", () => {
  it("fails outside a provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useAuthState())).toThrow("useAuthState must be used within an AuthStateProvider");
    vi.restoreAllMocks();
  });
});

describe("useLogin", () => {
  function mountLogin(onSuccess: (result: unknown) => unknown) {
    const failures: unknown[] = [];
    const view = renderHook(() => useLogin({ onSuccess, onError: (failure) => failures.push(failure) }), {
      wrapper: ({ children }) => <QueryClientProvider client={cache}>{children}</QueryClientProvider>,
    });
    return { view, failures };
  }

  it("logs in, asks for the user with the new access token, and stores nothing itself", async () => {
    service.answer = (request) =>
      request.path === "/auth/login" ? json({ accessToken: "a9", refreshToken: "r9", extra: true }, 201) : json(DANA);
    const results: unknown[] = [];
    const { view } = mountLogin((result) => results.push(result));
    act(() => view.result.current.login({ username: "dana@example.test", password: "secret" }));
    await waitFor(() => expect(results).toHaveLength(1));
    expect(results[0]).toEqual({ accessToken: "a9", refreshToken: "r9", extra: true, user: DANA });
    expect(service.sent.map((request) => [request.path, request.headers.authorization, request.body])).toEqual([
      ["/auth/login", undefined, '{"username":"dana@example.test","password":"secret"}'],
      ["/me", "Bearer a9", ""],
    ]);
    expect(host.credentials.size).toBe(0);
  });

  it("succeeds without a user when /me has no body", async () => {
    service.answer = (request) => (request.path === "/auth/login" ? json({ accessToken: "a", refreshToken: "r" }) : new Response(null, { status: 204 }));
    const results: Array<{ user?: unknown }> = [];
    const { view } = mountLogin((result) => results.push(result as { user?: unknown }));
    act(() => view.result.current.login({ username: "u", password: "p" }));
    await waitFor(() => expect(results).toHaveLength(1));
    expect("user" in results[0] && results[0].user).toBeUndefined();
  });

  it.each([
    ["wrong credentials", () => json({ message: "Unauthorized" }, 401), { message: "Unauthorized" }],
    ["a login answer without content", () => new Response(null, { status: 201, headers: { "Content-Length": "0" } }), new Error("The service sent no tokens")],
    ["an unreachable service", () => Promise.reject("connection refused"), "connection refused"],
  ])("hands %s to the failure handler, once and without retry", async (_name, answer, failure) => {
    service.answer = answer;
    const { view, failures } = mountLogin(() => {});
    act(() => view.result.current.login({ username: "u", password: "p" }));
    await waitFor(() => expect(failures).toEqual([failure]));
    expect(service.sent).toHaveLength(1);
  });

  it("hands a failure of the success handler to the failure handler and is pending until then", async () => {
    service.answer = (request) => (request.path === "/auth/login" ? json({ accessToken: "a", refreshToken: "r" }) : json(DANA));
    let refuse: () => void = () => {};
    const handlerDone = new Promise<void>((_resolve, reject) => {
      refuse = () => reject(new Error("store refused"));
    });
    let handlerStarted = false;
    const { view, failures } = mountLogin(() => {
      handlerStarted = true;
      return handlerDone;
    });
    act(() => view.result.current.login({ username: "u", password: "p" }));
    await waitFor(() => expect(handlerStarted).toBe(true));
    expect(view.result.current.isPending).toBe(true);
    act(() => refuse());
    await waitFor(() => expect(view.result.current.isPending).toBe(false));
    expect(failures).toEqual([new Error("store refused")]);
  });
});
