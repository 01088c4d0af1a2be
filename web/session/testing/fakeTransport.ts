import type { Transport } from "../apiClient";

export interface SentRequest {
  method: string;
  url: string;
  path: string;
  // Names in lower case.
  headers: Record<string, string>;
  body: string;
  // Date.now() when the request was sent (fake timers move it).
  at: number;
}

export type FakeService = (request: SentRequest) => Response | Promise<Response>;

// A transport that answers from a function instead of the network and records
// every request it was given.
export function fakeTransport(service: FakeService): { fetch: Transport; sent: SentRequest[] } {
  const sent: SentRequest[] = [];
  const fetch: Transport = async (input, init) => {
    const request = new Request(input, init);
    const recorded: SentRequest = {
      method: request.method,
      url: request.url,
      path: new URL(request.url).pathname,
      headers: Object.fromEntries([...request.headers].map(([name, value]) => [name.toLowerCase(), value])),
      body: await request.text(),
      at: Date.now(),
    };
    sent.push(recorded);
    return service(recorded);
  };
  return { fetch, sent };
}

export function json(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}
