import { afterEach, describe, expect, it, vi } from "vitest";
import { checkBuildSettings } from "./buildSettings";

afterEach(() => vi.restoreAllMocks());

const valid = { VITE_API_BASE_URL: "http://localhost:4000", VITE_WEBSOCKET_URL: "ws://localhost:4000" };

describe("checkBuildSettings", () => {
  it.each([
    [valid, { API_URL: "http://localhost:4000", WEBSOCKET_URL: "ws://localhost:4000", ERROR_REPORTING_DSN: undefined }],
    [{ ...valid, VITE_ERROR_REPORTING_DSN: "" }, { API_URL: "http://localhost:4000", WEBSOCKET_URL: "ws://localhost:4000", ERROR_REPORTING_DSN: "" }],
  ])("accepts %j", (env, expected) => {
    expect(checkBuildSettings(env)).toEqual(expected);
  });

  it.each([
    [{ VITE_WEBSOCKET_URL: "ws://x" }, ["VITE_API_BASE_URL"]],
    [{ ...valid, VITE_API_BASE_URL: "" }, ["VITE_API_BASE_URL"]],
    [{}, ["VITE_API_BASE_URL", "VITE_WEBSOCKET_URL"]],
    [{ ...valid, VITE_ERROR_REPORTING_DSN: 5 }, ["VITE_ERROR_REPORTING_DSN"]],
  ])("refuses %j and names %j", (env, failing) => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => checkBuildSettings(env)).toThrow(new Error("Invalid environment variables"));
    expect(logged).toHaveBeenCalledOnce();
    const [prefix, fields] = logged.mock.calls[0];
    expect(prefix).toBe("❌ Invalid environment variables:");
    expect(Object.keys(fields as object).sort()).toEqual(failing);
  });
});
