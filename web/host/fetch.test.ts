import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createApiClient } from "../session/apiClient";
import { fetch, HostBody, takeHostBody } from "./fetch";
import { writeFile } from "./fs";
import type { HostInternals, InvokeArgs, InvokeOptions } from "./internals";

interface Call {
  cmd: string;
  args: InvokeArgs;
  options?: InvokeOptions;
}

interface Answer {
  status: number;
  statusText?: string;
  headers?: [string, string][];
  url?: string;
  chunks?: Uint8Array[];
  // Fails the body read with this text after the chunks.
  bodyError?: string;
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

// The host's side of the four HTTP commands and of channels, as the bridge
// shows it to the page: answers come later, bytes are put aside and taken by
// id, and takes finish in reverse order to show that order is kept anyway.
class FakeHttpHost {
  readonly calls: Call[] = [];
  answer: Answer = { status: 200 };
  failSend?: string;
  // Set to keep fetch_send from answering until released.
  holdSend = false;
  #release?: () => void;
  #callbacks = new Map<number, (payload: unknown) => void>();
  #nextCallback = 1;
  #waiting = new Map<number, Uint8Array>();
  #nextBytes = 1;

  install(): void {
    const internals: HostInternals = {
      invoke: (cmd, args, options) => this.#invoke(cmd, args, options),
      transformCallback: (callback) => {
        const id = this.#nextCallback++;
        this.#callbacks.set(id, callback);
        return id;
      },
      unregisterCallback: (id) => void this.#callbacks.delete(id),
      runCallback: (id, payload) => this.#callbacks.get(id)?.(payload),
      metadata: { currentWindow: { label: "main" } },
    };
    (globalThis as unknown as { window: Partial<Window> }).window = { __TESSALOOM_INTERNALS__: internals };
  }

  commands(): string[] {
    return this.calls.map((call) => call.cmd.replace("plugin:http|", ""));
  }

  releaseSend(): void {
    this.#release?.();
  }

  get openChannels(): number {
    return this.#callbacks.size;
  }

  get bytesLeft(): number {
    return this.#waiting.size;
  }

  #send(channel: number, bytes: Uint8Array): void {
    const id = this.#nextBytes++;
    this.#waiting.set(id, bytes);
    this.#callbacks.get(channel)?.({ bytes: id });
  }

  async #invoke(cmd: string, args: InvokeArgs, options?: InvokeOptions): Promise<unknown> {
    // Named arguments reach the host as JSON, as over the bridge (a channel as its reference text).
    const sent = args instanceof Uint8Array ? args : JSON.parse(JSON.stringify(args));
    this.calls.push(options ? { cmd, args: sent, options } : { cmd, args: sent });
    await tick();
    const named = sent as Record<string, unknown>;
    switch (cmd) {
      case "plugin:http|fetch":
        return 7;
      case "plugin:http|fetch_send":
        if (this.holdSend) await new Promise<void>((resolve) => (this.#release = resolve));
        if (this.failSend) throw this.failSend;
        return {
          status: this.answer.status,
          statusText: this.answer.statusText ?? "",
          url: this.answer.url ?? "https://api.example/final",
          headers: this.answer.headers ?? [],
          rid: 7,
        };
      case "plugin:http|fetch_read_body": {
        const channel = Number(String(named.streamChannel).replace("tessaloom-channel:", ""));
        for (const chunk of this.answer.chunks ?? []) {
          this.#send(channel, new Uint8Array([...chunk, 0]));
          await tick();
        }
        if (this.answer.bodyError) throw this.answer.bodyError;
        this.#send(channel, new Uint8Array([1]));
        return null;
      }
      case "plugin:http|fetch_cancel":
      case "plugin:fs|write_file":
        return null;
      case "plugin:__channel|take": {
        const id = named.id as number;
        const bytes = this.#waiting.get(id);
        this.#waiting.delete(id);
        await new Promise((resolve) => setTimeout(resolve, 20 - id));
        return bytes;
      }
    }
    throw `Command ${cmd} not found`;
  }
}

const bytes = (text: string) => new TextEncoder().encode(text);

let host: FakeHttpHost;
beforeEach(() => {
  host = new FakeHttpHost();
  host.install();
});
afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("fetch over the host's HTTP service", () => {
  it("hands over a request without body as JSON, with lower-case header pairs", async () => {
    await fetch("https://api.example/me?x=1", { headers: { Authorization: "Bearer t", "X-Other": "1" } });
    expect(host.calls[0]).toEqual({
      cmd: "plugin:http|fetch",
      args: {
        clientConfig: {
          method: "GET",
          url: "https://api.example/me?x=1",
          headers: [
            ["authorization", "Bearer t"],
            ["x-other", "1"],
          ],
          data: null,
        },
      },
    });
    expect(host.calls[1]).toEqual({ cmd: "plugin:http|fetch_send", args: { rid: 7 } });
    // The body is read only when asked for.
    expect(host.commands()).toEqual(["fetch", "fetch_send"]);
  });

  it("hands over a body as raw bytes, with the configuration in a header", async () => {
    await fetch("https://api.example/desktop-app", { method: "post", body: '{"deviceId":"d"}' });
    const { args, options } = host.calls[0];
    expect(args).toEqual(bytes('{"deviceId":"d"}'));
    expect(JSON.parse(decodeURIComponent(options!.headers!.clientConfig))).toEqual({
      method: "POST",
      url: "https://api.example/desktop-app",
      headers: [["content-type", "text/plain;charset=UTF-8"]],
    });
  });

  it("answers with the host's status, headers, final URL and the body whole and in order", async () => {
    host.answer = {
      status: 404,
      statusText: "Not Found",
      headers: [["content-type", "text/plain"]],
      url: "https://api.example/after-redirect",
      chunks: [bytes("one "), bytes("two "), bytes("three")],
    };
    const response = await fetch("https://api.example/x");
    expect(response.status).toBe(404);
    expect(response.statusText).toBe("Not Found");
    expect(response.headers.get("Content-Type")).toBe("text/plain");
    expect(response.url).toBe("https://api.example/after-redirect");
    expect(await response.text()).toBe("one two three");
    const take = "plugin:__channel|take";
    expect(host.commands()).toEqual(["fetch", "fetch_send", "fetch_read_body", take, take, take, take]);
    expect(host.openChannels).toBe(0);
  });

  it.each([204, 205, 304])("reads no body for status %i", async (status) => {
    host.answer = { status };
    const response = await fetch("https://api.example/x");
    expect(response.status).toBe(status);
    expect(response.body).toBeNull();
    expect(host.commands()).toEqual(["fetch", "fetch_send"]);
  });

  it("reads no body for HEAD", async () => {
    const response = await fetch("https://api.example/x", { method: "HEAD" });
    expect(response.body).toBeNull();
    expect(host.commands()).toEqual(["fetch", "fetch_send"]);
  });

  it("rejects with the host's plain error text", async () => {
    host.failSend = "url not allowed on the configured scope: https://elsewhere.example/";
    await expect(fetch("https://elsewhere.example/")).rejects.toBe(
      "url not allowed on the configured scope: https://elsewhere.example/",
    );
  });

  it("fails the body with the host's error after the chunks that came", async () => {
    host.answer = { status: 200, chunks: [bytes("part")], bodyError: "no data from https://api.example/x for 60 s" };
    const reader = (await fetch("https://api.example/x")).body!.getReader();
    expect(new TextDecoder().decode((await reader.read()).value)).toBe("part");
    await expect(reader.read()).rejects.toBe("no data from https://api.example/x for 60 s");
    expect(host.bytesLeft).toBe(0);
  });

  it("cancels the request on the host when aborted, and rejects with the abort reason", async () => {
    host.holdSend = true;
    const controller = new AbortController();
    const pending = fetch("https://api.example/x", { signal: controller.signal });
    await tick();
    await tick();
    controller.abort();
    await expect(pending).rejects.toMatchObject({ name: "AbortError" });
    expect(host.calls.at(-1)).toEqual({ cmd: "plugin:http|fetch_cancel", args: { rid: 7 } });
    host.releaseSend();
  });

  it("cancels the body on the host when the reader cancels it", async () => {
    host.answer = { status: 200, chunks: [bytes("a"), bytes("b")] };
    const response = await fetch("https://api.example/x");
    await response.body!.cancel();
    expect(host.commands()).toContain("fetch_cancel");
  });

  it("carries the service client's calls", async () => {
    host.answer = { status: 200, headers: [["content-type", "application/json"]], chunks: [bytes('{"id":'), bytes("5}")] };
    const client = createApiClient({ baseUrl: "https://api.example", fetch });
    const result = await client.POST<{ id: number }>("/desktop-app", { body: { deviceId: "d" } });
    expect(result.data).toEqual({ id: 5 });
    expect(host.calls[0].args).toEqual(bytes('{"deviceId":"d"}'));
    const config = JSON.parse(decodeURIComponent(host.calls[0].options!.headers!.clientConfig));
    expect(config.headers).toContainEqual(["content-type", "application/json"]);
  });
});

describe("a body handed to the host unread", () => {
  it("goes to the file service by its id, never through the page, and can no longer be read", async () => {
    host.answer = { status: 200, chunks: [bytes("media")] };
    const client = createApiClient({ baseUrl: "https://api.example", fetch });
    const { data: body } = await client.GET<ReadableStream<Uint8Array>>("/asset/1/media", { parseAs: "stream" });
    const taken = takeHostBody(body);
    expect(taken).toEqual(new HostBody(7));
    // Until the host has used it, it may be handed on again.
    expect(takeHostBody(body)).toBe(taken);

    await writeFile("/data/clip.mp4", taken!, { createNew: true });
    const write = host.calls.at(-1)!;
    expect(write.cmd).toBe("plugin:fs|write_file");
    expect(write.args).toEqual(new Uint8Array(0));
    expect(write.options!.headers).toEqual({ path: "%2Fdata%2Fclip.mp4", options: '{"createNew":true,"responseBody":7}' });
    await expect(new Response(body).text()).rejects.toThrow("the body was handed to the host");
    expect(host.commands()).not.toContain("fetch_read_body");
  });

  it("is not the host's to take once the page began to read it, or for a body of another fetch", async () => {
    host.answer = { status: 200, chunks: [bytes("a"), bytes("b")] };
    const response = await fetch("https://api.example/x");
    const reader = response.body!.getReader();
    expect(takeHostBody(response.body)).toBeUndefined();
    await reader.read();
    reader.releaseLock();
    expect(takeHostBody(response.body)).toBeUndefined();
    expect(takeHostBody(new Response("elsewhere").body)).toBeUndefined();
    expect(takeHostBody(null)).toBeUndefined();
  });

  it("is dropped on the host when cancelled after it was handed over", async () => {
    host.answer = { status: 200, chunks: [bytes("a")] };
    const response = await fetch("https://api.example/x");
    takeHostBody(response.body);
    await response.body!.cancel();
    expect(host.calls.at(-1)).toEqual({ cmd: "plugin:http|fetch_cancel", args: { rid: 7 } });
  });
});
