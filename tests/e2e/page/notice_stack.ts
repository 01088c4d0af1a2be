// The window's notice area and its notice function, bundled for the
// end-to-end tests: `window.noticeStack.show(kind, text)` shows a notice in
// an area of its own, laid over the running app as the app's own would be.
// Its notices stay for a minute, so that a slow machine still finds them,
// or for `window.noticeLifetime` milliseconds when that is set beforehand.
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { showNotice } from "../../../web/shell/notices";
import { ToastArea } from "../../../web/shell/ToastArea";

const lifetime = (window as { noticeLifetime?: number }).noticeLifetime ?? 60_000;
const area = document.body.appendChild(document.createElement("div"));
createRoot(area).render(createElement(ToastArea, { position: "top-center", duration: lifetime }));

Object.assign(window, { noticeStack: { show: showNotice } });
