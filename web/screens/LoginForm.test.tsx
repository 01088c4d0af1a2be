// @vitest-environment happy-dom
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeHost } from "../host/testing/fakeHost";
import { AuthStateProvider } from "../session/authState";
import { json, type FakeService, type SentRequest } from "../session/testing/fakeTransport";
import { LoginForm } from "./LoginForm";

const mocks = vi.hoisted(() => ({
  answer: (() => new Response(null, { status: 204 })) as FakeService,
  sent: [] as SentRequest[],
  showNotice: vi.fn(),
  navigate: vi.fn(),
}));

vi.mock("../session/service", async () => {
  const { createApiClient } = await import("../session/apiClient");
  const { fakeTransport } = await import("../session/testing/fakeTransport");
  const transport = fakeTransport((request) => mocks.answer(request));
  mocks.sent = transport.sent;
  return { apiClient: createApiClient({ baseUrl: "http://service.test", fetch: transport.fetch }) };
});
vi.mock("../shell/notices", () => ({ showNotice: mocks.showNotice }));
vi.mock("@tanstack/react-router", () => ({ useNavigate: () => mocks.navigate, useRouter: () => ({ clearCache: () => {} }) }));

const DANA = { id: 1, initials: "DD" };

// The demo service: one account, and whatever `failure` makes of a login.
function serviceAnswering(failure?: () => Response | Promise<Response>): FakeService {
  return (request) => {
    if (request.path === "/auth/login") {
      if (failure) return failure();
      const { password } = JSON.parse(request.body);
      return password === "richtig" ? json({ accessToken: "a1", refreshToken: "r1", expiresIn: 900 }, 201) : json({ statusCode: 401 }, 401);
    }
    return json(DANA);
  };
}

let host: FakeHost;
beforeEach(() => {
  host = new FakeHost().install();
  mocks.sent.length = 0;
  mocks.showNotice.mockReset();
  mocks.navigate.mockReset();
  mocks.answer = serviceAnswering();
});
afterEach(() => {
  cleanup();
  host.uninstall();
});

function renderForm() {
  render(
    <QueryClientProvider client={new QueryClient()}>
      <AuthStateProvider>
        <LoginForm />
      </AuthStateProvider>
    </QueryClientProvider>,
  );
  return {
    user: userEvent.setup(),
    email: screen.getByLabelText("E-Mail"),
    password: screen.getByLabelText("Passwort"),
    submit: screen.getByRole("button", { name: "Submit" }),
  };
}

const logins = () => mocks.sent.filter((request) => request.path === "/auth/login");

describe("LoginForm", () => {
  it("sends nothing for an empty form, shows both messages and focuses the e-mail field", async () => {
    const { user, email, submit } = renderForm();
    await user.click(submit);
    expect(await screen.findByText("E-Mail ist ein Pflichfeld")).toBeTruthy();
    expect(screen.getByText("Passwort ist ein Pflichfeld")).toBeTruthy();
    expect(document.activeElement).toBe(email);
    expect(logins()).toEqual([]);
  });

  it("tests nothing while typing before the first sending, then every change at once", async () => {
    const { user, email, password, submit } = renderForm();
    await user.type(email, "ada");
    await user.tab();
    expect(screen.queryByText("Ungültige E-Mail Adresse")).toBeNull();

    await user.type(password, "x");
    await user.click(submit);
    expect(await screen.findByText("Ungültige E-Mail Adresse")).toBeTruthy();
    expect(document.activeElement).toBe(email);

    await user.type(email, "@example.com");
    await waitFor(() => expect(screen.queryByText("Ungültige E-Mail Adresse")).toBeNull());
    await user.clear(password);
    expect(await screen.findByText("Passwort ist ein Pflichfeld")).toBeTruthy();
    expect(logins()).toEqual([]);
  });

  it("signs in: sends the values unchanged, keeps the button disabled until the navigation to / starts", async () => {
    const { user, email, password, submit } = renderForm();
    await user.type(email, "ada@example.com");
    await user.type(password, "richtig");
    await user.keyboard("{Enter}");
    await waitFor(() => expect((submit as HTMLButtonElement).disabled).toBe(true));
    expect(JSON.parse(logins()[0].body)).toEqual({ username: "ada@example.com", password: "richtig" });

    await waitFor(() => expect(mocks.navigate).toHaveBeenCalledWith({ to: "/" }));
    await waitFor(() => expect((submit as HTMLButtonElement).disabled).toBe(false));
    expect(mocks.showNotice.mock.calls).toEqual([["success", "Erfolgreich eingeloggt."]]);
    expect(host.credentials.get("authState")).toBe('{"accessToken":"a1","refreshToken":"r1"}');
    expect(logins()).toHaveLength(1);
  });

  it.each<[string, (() => Response | Promise<Response>) | undefined, string]>([
    ["a wrong password", undefined, "falsch"],
    ["a server error", () => json({ statusCode: 500 }, 500), "richtig"],
    ["an unreachable server", () => Promise.reject(new TypeError("Load failed")), "richtig"],
  ])("shows one error notice for %s and keeps the values", async (_, failure, typed) => {
    mocks.answer = serviceAnswering(failure);
    const { user, email, password } = renderForm();
    await user.type(email, "ada@example.com");
    await user.type(password, typed);
    await user.keyboard("{Enter}");
    await waitFor(() => expect(mocks.showNotice).toHaveBeenCalled());
    expect(mocks.showNotice.mock.calls).toEqual([["error", "Benutzername oder Passwort ist falsch."]]);
    expect(mocks.navigate).not.toHaveBeenCalled();
    expect((password as HTMLInputElement).value).toBe(typed);
    expect(host.credentials.has("authState")).toBe(false);
    expect(logins()).toHaveLength(1);
  });
});
