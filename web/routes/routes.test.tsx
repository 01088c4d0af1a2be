// @vitest-environment happy-dom
import { createMemoryHistory, Link, RouterProvider, useLoaderData } from "@tanstack/react-router";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadSettings, type Settings } from "../downloads/stores";
import type { AuthState } from "../session/authState";
import { createAppRouter } from "./createAppRouter";
import { loadRouteSettings } from "./loadRouteSettings";

vi.mock("../downloads/stores", () => ({ loadSettings: vi.fn() }));
// Screens that show what the router gives them.
vi.mock("../screens/HomeScreen", () => ({
  HomeScreen: () => <p>home {JSON.stringify(useLoaderData({ from: "/" }))}</p>,
}));
vi.mock("../screens/SettingsScreen", () => ({
  SettingsScreen: () => <p>settings {JSON.stringify(useLoaderData({ from: "/settings" }))}</p>,
}));
vi.mock("../screens/LoginScreen", () => ({
  LoginScreen: () => (
    <Link to="/settings" data-testid="to-settings">
      login
    </Link>
  ),
}));

const SIGNED_IN: AuthState = { user: { id: 1, initials: "DD" } as AuthState["user"], initialized: true };
const SIGNED_OUT: AuthState = { user: null, initialized: true };

beforeEach(() => {
  vi.mocked(loadSettings).mockReset().mockResolvedValue({ firstSteps: false, directory: "/data" });
});
afterEach(() => {
  cleanup();
  vi.unstubAllEnvs();
  vi.restoreAllMocks();
});

function show(path: string, auth: AuthState) {
  const history = createMemoryHistory({ initialEntries: [path] });
  const router = createAppRouter(history);
  render(<RouterProvider router={router} context={{ auth }} />);
  return { router, history };
}

const settled = (router: ReturnType<typeof createAppRouter>) => waitFor(() => expect(router.state.status).toBe("idle"));

describe("loadRouteSettings", () => {
  it.each<[string, Settings | undefined, Settings]>([
    ["an empty store", {}, { firstSteps: true }],
    ["no record at all", undefined, { firstSteps: true }],
    ["settings after the first steps", { firstSteps: false, directory: "/d", fileNamePattern: "x" }, { firstSteps: false, directory: "/d", fileNamePattern: "x" }],
    ["settings still in the first steps", { firstSteps: true, directory: "/d" }, { firstSteps: true, directory: "/d" }],
    ["settings without the flag", { directory: "/d" }, { directory: "/d" }],
  ])("answers %s as the page settings", async (_name, stored, expected) => {
    vi.mocked(loadSettings).mockResolvedValue(stored as Settings);
    expect(await loadRouteSettings()).toEqual(expected);
  });
});

describe("routes", () => {
  it.each(["/", "/settings"])("send a signed-out user from %s to the login screen", async (path) => {
    const { router } = show(path, SIGNED_OUT);
    await screen.findByText("login");
    expect(router.state.location.pathname).toBe("/login");
    expect(loadSettings).not.toHaveBeenCalled();
  });

  it("put the login screen in place of the refused address in the history", async () => {
    const { router, history } = show("/login", SIGNED_OUT);
    await screen.findByText("login");
    await act(() => router.navigate({ to: "/settings" }));
    await settled(router);
    expect(router.state.location.pathname).toBe("/login");
    expect(history.length).toBe(2);
  });

  it.each([
    ["/", "home"],
    ["/SETTINGS", "settings"],
    ["/Settings/", "settings"],
  ])("show %s to a signed-in user with the page settings, paths compared without case", async (path, screenName) => {
    show(path, SIGNED_IN);
    expect(await screen.findByText(`${screenName} {"firstSteps":false,"directory":"/data"}`)).toBeTruthy();
  });

  it("show the login screen to a signed-in user too", async () => {
    const { router } = show("/login", SIGNED_IN);
    await screen.findByText("login");
    expect(router.state.location.pathname).toBe("/login");
  });

  it("show a held answer at once and replace it when the loader answers again", async () => {
    const { router } = show("/", SIGNED_IN);
    await screen.findByText(`home {"firstSteps":false,"directory":"/data"}`);
    await act(() => router.navigate({ to: "/login" }));
    let answer!: (settings: Settings) => void;
    vi.mocked(loadSettings).mockReturnValue(new Promise((resolve) => (answer = resolve)));
    await act(() => router.navigate({ to: "/" }));
    expect(await screen.findByText(`home {"firstSteps":false,"directory":"/data"}`)).toBeTruthy();
    await act(async () => answer({ firstSteps: false, directory: "/other" }));
    expect(await screen.findByText(`home {"firstSteps":false,"directory":"/other"}`)).toBeTruthy();
  });

  it("preload a link's route once the pointer rests on it for 50 ms, without showing it", async () => {
    const { router } = show("/login", SIGNED_IN);
    const link = await screen.findByTestId("to-settings");
    // Leaving in the same task as entering: the pointer never rested there,
    // however slowly this machine runs.
    fireEvent.mouseEnter(link);
    fireEvent.mouseLeave(link);
    await new Promise((resolve) => setTimeout(resolve, 100));
    expect(loadSettings).not.toHaveBeenCalled();
    fireEvent.mouseEnter(link);
    await waitFor(() => expect(loadSettings).toHaveBeenCalledTimes(1));
    expect(router.state.location.pathname).toBe("/login");
  });

  it("show the error view with the message behind a toggle when the loader fails", async () => {
    vi.stubEnv("NODE_ENV", "production");
    vi.spyOn(console, "error").mockImplementation(() => {});
    vi.mocked(loadSettings).mockRejectedValue(new Error("store unreadable"));
    const user = userEvent.setup();
    show("/", SIGNED_IN);
    await screen.findByText("Something went wrong!");
    expect(screen.queryByText("store unreadable")).toBeNull();
    await user.click(screen.getByRole("button", { name: "Show Error" }));
    expect(screen.getByText("store unreadable")).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Hide Error" }));
    expect(screen.queryByText("store unreadable")).toBeNull();
  });

  it("show Not Found for a path of no route", async () => {
    show("/nowhere", SIGNED_IN);
    expect(await screen.findByText("Not Found")).toBeTruthy();
  });
});
