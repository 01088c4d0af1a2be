// @vitest-environment happy-dom
import { screen } from "@testing-library/react";
import { beforeEach, expect, it, vi } from "vitest";

const settings = vi.hoisted(() => ({ dsn: undefined as string | undefined }));

vi.mock("./session/env", () => ({
  get BUILD_SETTINGS() {
    return { API_URL: "http://service.test", WEBSOCKET_URL: "ws://service.test", ERROR_REPORTING_DSN: settings.dsn };
  },
}));
vi.mock("./shell/router", () => ({ router: { name: "the router" } }));
vi.mock("./shell/errorReporting", () => ({ startErrorReporting: vi.fn() }));
vi.mock("./shell/WindowShell", () => ({ WindowShell: () => <p>the shell</p> }));
vi.mock("./host/fetch", () => ({ fetch: vi.fn() }));
vi.mock("./session/service", () => ({ setServiceTransport: vi.fn() }));

// Each test runs the script afresh in a document of its own.
async function start(root: string) {
  document.body.innerHTML = root;
  await import("./main");
  const { startErrorReporting } = await import("./shell/errorReporting");
  const { router } = await import("./shell/router");
  return { startErrorReporting: vi.mocked(startErrorReporting), router };
}

beforeEach(() => vi.resetModules());

it.each([
  ["no DSN", undefined],
  ["an empty DSN", ""],
])("starts no error reporting with %s and renders the shell into the empty root", async (_name, dsn) => {
  settings.dsn = dsn;
  const { startErrorReporting } = await start('<div id="root"></div>');
  expect(startErrorReporting).not.toHaveBeenCalled();
  expect(await screen.findByText("the shell")).toBeTruthy();
});

it("starts error reporting with the DSN and the router", async () => {
  settings.dsn = "http://key@errors.test/1";
  const { startErrorReporting, router } = await start('<div id="root"></div>');
  expect(startErrorReporting.mock.calls).toEqual([["http://key@errors.test/1", router]]);
});

it("renders nothing into a root that already holds content", async () => {
  settings.dsn = undefined;
  await start('<div id="root"><span>already here</span></div>');
  await new Promise((resolve) => setTimeout(resolve, 50));
  expect(document.getElementById("root")!.innerHTML).toBe("<span>already here</span>");
});
