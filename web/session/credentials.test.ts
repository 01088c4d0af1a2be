import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeHost } from "../host/testing/fakeHost";
import { HostCommandError, isSessionTokens, readCredential, removeCredential, writeCredential } from "./credentials";

let host: FakeHost;
beforeEach(() => {
  host = new FakeHost().install();
});
afterEach(() => host.uninstall());

type HostAnswer = { value: unknown } | { failure: unknown };
type Outcome = { result: unknown } | { errorName: string; errorMessage: string } | { rejectsWith: unknown };

const operations = {
  read: () => readCredential("authState"),
  write: () => writeCredential("authState", '{"accessToken":"a","refreshToken":"r"}'),
  remove: () => removeCredential("authState"),
};

const commandOf = { read: "get_entry", write: "set_entry", remove: "delete_entry" } as const;

const notAString = { code: 5 };

const cases: Array<[keyof typeof operations, HostAnswer, Outcome]> = [
  ["read", { value: '{"accessToken":"a","refreshToken":"r","extra":1}' }, { result: { accessToken: "a", refreshToken: "r", extra: 1 } }],
  ["read", { value: "{}" }, { result: {} }],
  ["read", { failure: "NO_ENTRY: No matching entry found in secure storage" }, { result: null }],
  ["read", { failure: "NO_ENTRY" }, { result: null }],
  ["read", { failure: "UNKNOWN_KEYRING_ERROR: store locked" }, { errorName: "UNKNOWN_KEYRING_ERROR", errorMessage: "store locked" }],
  ["read", { failure: "UNKNOWN_KEYRING_ERROR: Platform secure storage failure: code 5" }, { errorName: "UNKNOWN_KEYRING_ERROR", errorMessage: "Platform secure storage failure" }],
  ["read", { failure: "invalid args `key` for command `get_entry`: missing" }, { errorName: "invalid args `key` for command `get_entry`", errorMessage: "missing" }],
  ["read", { failure: "Command get_entry not found" }, { errorName: "Command get_entry not found", errorMessage: "" }],
  ["read", { failure: notAString }, { rejectsWith: notAString }],
  ["write", { value: null }, { result: null }],
  ["write", { failure: "NO_ENTRY: gone" }, { errorName: "NO_ENTRY", errorMessage: "gone" }],
  ["write", { failure: "UNKNOWN_KEYRING_ERROR: Attribute 'CredentialBlob' is longer than the platform limit of 2560 chars" }, { errorName: "UNKNOWN_KEYRING_ERROR", errorMessage: "Attribute 'CredentialBlob' is longer than the platform limit of 2560 chars" }],
  ["write", { failure: notAString }, { rejectsWith: notAString }],
  ["remove", { value: null }, { result: null }],
  ["remove", { failure: "NO_ENTRY: No matching entry found in secure storage" }, { result: null }],
  ["remove", { failure: "UNKNOWN_KEYRING_ERROR: denied: by policy" }, { errorName: "UNKNOWN_KEYRING_ERROR", errorMessage: "denied" }],
];

describe("credential access", () => {
  it.each(cases)("%s with host answer %j", async (operation, answer, outcome) => {
    host.on(commandOf[operation], () => {
      if ("failure" in answer) throw answer.failure;
      return answer.value;
    });
    const settled = operations[operation]().then(
      (value) => ({ value }),
      (error: unknown) => ({ error }),
    );
    const result = await settled;
    if ("result" in outcome) {
      expect(result).toEqual({ value: outcome.result });
    } else if ("rejectsWith" in outcome) {
      expect(result).toEqual({ error: outcome.rejectsWith });
    } else {
      expect("error" in result && result.error).toBeInstanceOf(HostCommandError);
      const error = (result as { error: HostCommandError }).error;
      expect([error.name, error.message]).toEqual([outcome.errorName, outcome.errorMessage]);
    }
  });

  it("sends the key, and the value only when writing", async () => {
    await writeCredential("authState", "{}");
    await readCredential("authState");
    await removeCredential("authState");
    expect(host.calls.map(({ cmd, args }) => [cmd, args])).toEqual([
      ["set_entry", { key: "authState", value: "{}" }],
      ["get_entry", { key: "authState" }],
      ["delete_entry", { key: "authState" }],
    ]);
  });

  it("lets the parse failure of a stored text that is not JSON through", async () => {
    host.credentials.set("authState", "not json");
    await expect(readCredential("authState")).rejects.toBeInstanceOf(SyntaxError);
  });
});

describe("isSessionTokens", () => {
  it.each([
    [{ accessToken: "", refreshToken: "" }, true],
    [{ accessToken: "a", refreshToken: "r", user: {} }, true],
    [{ accessToken: null, refreshToken: undefined }, true],
    [{}, false],
    [{ accessToken: "a" }, false],
    [null, false],
    [undefined, false],
    ["accessToken refreshToken", false],
  ])("%j gives %s", (value, expected) => {
    expect(isSessionTokens(value)).toBe(expected);
  });
});
