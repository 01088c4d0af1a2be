import type { CSSProperties } from "react";
import { Toaster, type ToasterProps } from "sonner";

// The window is narrower than the area's wide-screen width, so the narrow-form
// offsets are the ones that apply; both are set alike.
const MARGINS = { top: 20, left: 16, right: 16 };

// The theme's colours and the page's font, in place of the library's own.
const THEME_LOOK = {
  fontFamily: "inherit",
  "--normal-bg": "hsl(var(--background))",
  "--normal-text": "hsl(var(--foreground))",
  "--normal-border": "hsl(var(--border))",
} as CSSProperties;

const LARGE_SOFT_SHADOW = "0 10px 15px -3px rgb(0 0 0 / 0.1), 0 4px 6px -4px rgb(0 0 0 / 0.1)";

// The notice area: notices stack at the top centre, three visible, each
// closing 4 seconds after it is shown, also while the window is hidden (the
// library is patched for that, see web/patches); Alt+T reaches the area,
// Escape folds it.
export function ToastArea(props: ToasterProps) {
  return (
    <Toaster
      theme="system"
      offset={MARGINS}
      mobileOffset={MARGINS}
      customAriaLabel="Notifications"
      style={THEME_LOOK}
      toastOptions={{ style: { boxShadow: LARGE_SOFT_SHADOW } }}
      {...props}
    />
  );
}
