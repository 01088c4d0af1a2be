// The page's fetch over the host's HTTP service, bundled for the end-to-end
// tests and placed in the running page as `window.hostFetch`.
import { fetch } from "../../../web/host/fetch";

Object.assign(window, { hostFetch: fetch });
