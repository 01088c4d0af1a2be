import { describe, expect, it } from "vitest";
import { LOGIN_FORM_SCHEMA } from "./loginFormSchema";

// The message a field shows: the first failing rule's.
function messages(email: string, password = "geheim"): Record<string, string> {
  const result = LOGIN_FORM_SCHEMA.safeParse({ email, password });
  const shown: Record<string, string> = {};
  for (const issue of result.error?.issues ?? []) shown[String(issue.path[0])] ??= issue.message;
  return shown;
}

describe("LOGIN_FORM_SCHEMA", () => {
  it.each([
    ["ada@example.com"],
    ["ADA.Lovelace@Mail.Example.AT"],
    ["a_b'c+d-e.f@x-1.example.org"],
    ["a@b.cd"],
    ["_@example.com"],
    ["+@example.com"],
    ["1@2.example.com"],
  ])("takes %s", (email) => {
    expect(messages(email)).toEqual({});
  });

  it.each([
    ["no at sign", "ada.example.com"],
    ["a domain without a full stop", "ada@example"],
    ["a one-letter final part", "ada@example.c"],
    ["digits in the final part", "ada@example.c0m"],
    ["two full stops in a row in the local part", "ada..l@example.com"],
    ["two full stops in a row in the domain", "ada@example..com"],
    ["a leading full stop", ".ada@example.com"],
    ["a local part ending in a full stop", "ada.@example.com"],
    ["a local part ending in an apostrophe", "ada'@example.com"],
    ["an umlaut", "jürgen@example.com"],
    ["a long s, which folds to s only under Unicode matching", "ſam@example.com"],
    ["a Kelvin sign, which folds to k only under Unicode matching", "\u212Aim@example.com"],
    ["a label starting with a hyphen", "ada@-example.com"],
    ["two at signs", "ada@b@example.com"],
    ["blanks around it", " ada@example.com "],
    ["an empty local part", "@example.com"],
  ])("refuses an address with %s", (_, email) => {
    expect(messages(email)).toEqual({ email: "Ungültige E-Mail Adresse" });
  });

  it("shows the required messages for empty fields, never the address message", () => {
    expect(messages("", "")).toEqual({ email: "E-Mail ist ein Pflichfeld", password: "Passwort ist ein Pflichfeld" });
  });

  it("takes a password of a single blank unchanged", () => {
    expect(LOGIN_FORM_SCHEMA.parse({ email: "ada@example.com", password: " " })).toEqual({ email: "ada@example.com", password: " " });
  });
});
