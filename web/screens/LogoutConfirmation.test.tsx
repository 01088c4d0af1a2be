// @vitest-environment happy-dom
import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LogoutConfirmation } from "./LogoutConfirmation";

afterEach(cleanup);

describe("LogoutConfirmation", () => {
  it("focuses Abbrechen; Abbrechen, Escape and a press outside change nothing; Ausloggen confirms", async () => {
    const onConfirm = vi.fn();
    render(<LogoutConfirmation onConfirm={onConfirm} />);
    // The dialog makes the rest of the window ignore the pointer; press there anyway.
    const user = userEvent.setup({ pointerEventsCheck: 0 });
    const open = () => user.click(screen.getByRole("button", { name: "Ausloggen" }));

    await open();
    expect(document.activeElement?.textContent).toBe("Abbrechen");
    await user.click(screen.getByRole("button", { name: "Abbrechen" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();

    await open();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("alertdialog")).toBeNull();

    await open();
    await user.click(document.body);
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    expect(onConfirm).not.toHaveBeenCalled();

    await user.click(within(screen.getByRole("alertdialog")).getByRole("button", { name: "Ausloggen" }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });
});
