import { invoke } from "../host/invoke";

// The credential under which the session tokens are kept.
export const AUTH_STATE_KEY = "authState";

export interface SessionTokens {
  accessToken: string;
  refreshToken: string;
}

// A failure text of a host command, split into its code and its message:
// "CODE: message: detail" gives the name "CODE" and the message "message".
export class HostCommandError extends Error {
  constructor(text: string) {
    const codeEnd = text.indexOf(": ");
    let message = "";
    if (codeEnd >= 0) {
      const rest = text.slice(codeEnd + 2);
      const messageEnd = rest.indexOf(": ");
      message = messageEnd >= 0 ? rest.slice(0, messageEnd) : rest;
    }
    super(message);
    this.name = codeEnd >= 0 ? text.slice(0, codeEnd) : text;
  }
}

function isNoEntry(failure: unknown): boolean {
  return typeof failure === "string" && failure.startsWith("NO_ENTRY");
}

function asHostError(failure: unknown): unknown {
  return typeof failure === "string" ? new HostCommandError(failure) : failure;
}

// The stored value parsed from its JSON text, or null when nothing is stored.
export async function readCredential(key: string): Promise<unknown> {
  let text: string;
  try {
    text = await invoke<string>("get_entry", { key });
  } catch (failure) {
    if (isNoEntry(failure)) return null;
    throw asHostError(failure);
  }
  return JSON.parse(text);
}

export async function writeCredential(key: string, value: string): Promise<null> {
  try {
    await invoke("set_entry", { key, value });
  } catch (failure) {
    throw asHostError(failure);
  }
  return null;
}

// Deleting a credential that does not exist is not a failure.
export async function removeCredential(key: string): Promise<null> {
  try {
    await invoke("delete_entry", { key });
  } catch (failure) {
    if (!isNoEntry(failure)) throw asHostError(failure);
  }
  return null;
}

export function isSessionTokens(value: unknown): value is SessionTokens {
  return typeof value === "object" && value !== null && "accessToken" in value && "refreshToken" in value;
}
