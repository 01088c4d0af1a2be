// The page's typed wrappers of the host's services and its fetch (whose
// unread bodies the file service takes), bundled for the end-to-end tests
// and placed in the running page as `window.hostWrappers`.
import * as dialog from "../../../web/host/dialog";
import * as event from "../../../web/host/event";
import * as http from "../../../web/host/fetch";
import * as fs from "../../../web/host/fs";
import * as opener from "../../../web/host/opener";
import * as store from "../../../web/host/store";
import * as windowWrappers from "../../../web/host/window";

Object.assign(window, { hostWrappers: { dialog, event, fs, http, opener, store, window: windowWrappers } });
