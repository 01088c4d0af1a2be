import { describe, expect, it } from "vitest";
import { createApiClient, type ApiCall } from "./apiClient";
import { fakeTransport } from "./testing/fakeTransport";

function clientAnswering(answer: () => Response, baseUrl = "http://service.test") {
  const transport = fakeTransport(answer);
  return { client: createApiClient({ baseUrl, fetch: transport.fetch }), sent: transport.sent };
}

describe("request building", () => {
  const cases: Array<[string, string, ApiCall, string]> = [
    ["asset poll", "/desktop-app/{id}/assets", { params: { path: { id: 7 }, query: { take: 100, ignoreOldAssets: false } } }, "/desktop-app/7/assets?take=100&ignoreOldAssets=false"],
    ["media", "/asset/{id}/media", { params: { path: { id: "a1" }, query: { w: "1920" } } }, "/asset/a1/media?w=1920"],
    ["blank and slash in a path value", "/asset/{id}/media", { params: { path: { id: "a b/c" } } }, "/asset/a%20b%2Fc/media"],
    ["unreserved marks and UTF-8 in a path value", "/asset/{id}/media", { params: { path: { id: "ä!~*'()_.-" } } }, "/asset/%C3%A4!~*'()_.-/media"],
    ["placeholder without value", "/desktop-app/{id}", { params: { path: { id: null } } }, "/desktop-app/%7Bid%7D"],
    ["absent and null query members", "/x", { params: { query: { a: undefined, b: null, c: true, d: 2.5 } } }, "/x?c=true&d=2.5"],
    ["list and empty list", "/x", { params: { query: { ids: [1, 2], none: [], q: "a&b=c" } } }, "/x?ids=1&ids=2&q=a%26b%3Dc"],
    ["object member", "/x", { params: { query: { filter: { kind: "photo", year: 2025 } } } }, "/x?filter[kind]=photo&filter[year]=2025"],
    ["nothing to query", "/me", {}, "/me"],
  ];

  it.each(cases)("%s", async (_name, path, call, expected) => {
    const { client, sent } = clientAnswering(() => new Response(null, { status: 204 }));
    await client.GET(path, call);
    expect(sent[0].url).toBe(`http://service.test${expected}`);
  });

  it("drops one trailing slash of the base URL", async () => {
    const { client, sent } = clientAnswering(() => new Response(null, { status: 204 }), "http://service.test/api/");
    await client.GET("/me");
    expect(sent[0].url).toBe("http://service.test/api/me");
  });

  it("sends a body as compact JSON with its content type, and none without a body", async () => {
    const { client, sent } = clientAnswering(() => new Response(null, { status: 204 }));
    await client.POST("/desktop-app", { body: { deviceId: "d 1", nested: [1, { a: null }] } });
    await client.POST("/desktop-app/{id}/assets/{assetId}/accept", { params: { path: { id: 1, assetId: 2 } } });
    expect(sent[0]).toMatchObject({ method: "POST", body: '{"deviceId":"d 1","nested":[1,{"a":null}]}' });
    expect(sent[0].headers["content-type"]).toBe("application/json");
    expect(sent[1]).toMatchObject({ method: "POST", body: "", url: "http://service.test/desktop-app/1/assets/2/accept" });
    expect(sent[1].headers["content-type"]).toBeUndefined();
  });

  it("lets the call's own headers replace the content type", async () => {
    const { client, sent } = clientAnswering(() => new Response(null, { status: 204 }));
    await client.POST("/x", { body: {}, headers: { "Content-Type": "application/vnd.test+json", "X-Extra": "1" } });
    expect(sent[0].headers).toMatchObject({ "content-type": "application/vnd.test+json", "x-extra": "1" });
  });
});

describe("result mapping", () => {
  type Expected = { data?: unknown; error?: unknown } | "fails";
  const bytes = (text: string) => new TextEncoder().encode(text);
  const cases: Array<[number, string | null, string | null, "json" | "bytes", Expected]> = [
    // status, Content-Length, body, mode -> result
    [204, null, null, "json", {}],
    [200, "0", null, "json", {}],
    [200, "0", null, "bytes", {}],
    [400, "0", null, "json", {}],
    [200, null, '{"id":"a"}', "json", { data: { id: "a" } }],
    [201, null, "[]", "json", { data: [] }],
    [200, null, "null", "json", { data: null }],
    [200, null, "", "json", "fails"],
    [200, null, "<html>", "json", "fails"],
    [200, null, "", "bytes", { data: bytes("") }],
    [200, null, "\u0000\u00ff", "bytes", { data: bytes("\u0000\u00ff") }],
    [404, null, "Not Found", "json", { error: "Not Found" }],
    [404, null, '{"message":"gone"}', "json", { error: { message: "gone" } }],
    [500, null, "", "json", { error: "" }],
    [500, null, '"oops"', "bytes", { error: "oops" }],
  ];

  it.each(cases)("status %i, Content-Length %s, body %j, read as %s", async (status, length, body, parseAs, expected) => {
    const headers: Record<string, string> = length === null ? {} : { "Content-Length": length };
    const { client } = clientAnswering(() => new Response(body, { status, headers }));
    const call = client.GET("/x", { parseAs });
    if (expected === "fails") {
      await expect(call).rejects.toBeInstanceOf(SyntaxError);
      return;
    }
    const { data, error, response } = await call;
    expect({ data, error }).toEqual({ data: undefined, error: undefined, ...expected });
    expect(response.status).toBe(status);
  });

  it("gives a success body read as a stream unread, and none for 204 or a Content-Length of 0", async () => {
    for (const [status, headers, body, expected] of [
      [200, {}, "media", "media"],
      [200, {}, "", ""],
      [204, {}, null, undefined],
      [200, { "Content-Length": "0" }, null, undefined],
    ] as const) {
      const { client } = clientAnswering(() => new Response(body, { status, headers }));
      const { data } = await client.GET<ReadableStream<Uint8Array>>("/x", { parseAs: "stream" });
      expect(data === undefined ? undefined : await new Response(data).text()).toBe(expected);
    }
  });

  it("fails with the transport's own failure text", async () => {
    const client = createApiClient({
      baseUrl: "http://service.test",
      fetch: () => Promise.reject("url not allowed on the configured scope: http://service.test/me"),
    });
    await expect(client.GET("/me")).rejects.toBe("url not allowed on the configured scope: http://service.test/me");
  });
});
