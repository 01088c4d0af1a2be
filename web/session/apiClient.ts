import createClient, { type Middleware } from "openapi-fetch";

// A function with the signature of the global fetch; the service client sends
// every request through one.
export type Transport = typeof fetch;

export interface ApiCall {
  params?: {
    // Values for the path's placeholders, such as {id}.
    path?: Record<string, unknown>;
    // Query members, serialised in their order; absent and null ones are left out.
    query?: Record<string, unknown>;
  };
  // Sent as compact JSON with "Content-Type: application/json".
  body?: unknown;
  headers?: Record<string, string>;
  // How a success answer's body is read: parsed JSON (default), raw bytes,
  // or not at all: `data` is then the body's stream, left unread.
  parseAs?: "json" | "bytes" | "stream";
}

// The outcome of a call: an error status is a value, not a failure. `data` is
// set only for a success answer with content, `error` only for an error answer
// with content (parsed JSON, or the text when it is not JSON).
export interface ApiResult<T> {
  data?: T;
  error?: unknown;
  response: Response;
}

export interface ApiClient {
  GET<T = unknown>(path: string, call?: ApiCall): Promise<ApiResult<T>>;
  POST<T = unknown>(path: string, call?: ApiCall): Promise<ApiResult<T>>;
}

export interface ApiClientOptions {
  baseUrl: string;
  fetch: Transport;
  middleware?: Middleware;
}

type LooseRequest = (method: string, path: string, init: object) => Promise<{ data?: unknown; error?: unknown; response: Response }>;

export function createApiClient({ baseUrl, fetch, middleware }: ApiClientOptions): ApiClient {
  const client = createClient<Record<string, never>>({ baseUrl, fetch });
  if (middleware) client.use(middleware);
  const request = client.request as unknown as LooseRequest;

  async function call<T>(method: string, path: string, { parseAs = "json", ...init }: ApiCall = {}): Promise<ApiResult<T>> {
    // The body is taken as text or bytes here so that a success body that is
    // not JSON, an empty one included, fails the call.
    const readAs = { json: "text", bytes: "arrayBuffer", stream: "stream" }[parseAs];
    const result = await request(method, path, { ...init, parseAs: readAs });
    const { response } = result;
    if (!response.ok) return result.error === undefined ? { response } : { error: result.error, response };
    if (result.data === undefined || result.data === null) return { response };
    const data =
      parseAs === "json" ? JSON.parse(result.data as string) : parseAs === "bytes" ? new Uint8Array(result.data as ArrayBuffer) : result.data;
    return { data: data as T, response };
  }

  return {
    GET: (path, init) => call("GET", path, init),
    POST: (path, init) => call("POST", path, init),
  };
}
