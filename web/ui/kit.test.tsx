// @vitest-environment happy-dom
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import type { ReactNode } from "react";
import { useForm } from "react-hook-form";
import { afterEach, describe, expect, it } from "vitest";
import { Alert } from "./Alert";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogTitle,
  AlertDialogTrigger,
} from "./AlertDialog";
import { Badge } from "./Badge";
import { BreadcrumbLink } from "./Breadcrumb";
import { Button } from "./Button";
import { Card, CardContent } from "./Card";
import { Form, FormControl, FormField, FormItem, FormLabel, FormMessage } from "./Form";
import { Input } from "./Input";
import { mergeClassNames } from "./mergeClassNames";

afterEach(cleanup);

describe("mergeClassNames", () => {
  it.each([
    ["texts, lists and conditional maps", ["a", ["b", "c"], { d: true, e: false }], "a b c d"],
    ["empty and absent inputs dropped", ["", undefined, null, false, "a"], "a"],
    ["the later padding wins", ["px-4 py-2", "p-2"], "p-2"],
    ["one side keeps the rest", ["p-6", "pt-0"], "p-6 pt-0"],
    ["the later colour wins", ["bg-primary text-primary-foreground", "bg-destructive"], "text-primary-foreground bg-destructive"],
    ["text size and text colour are different properties", ["text-sm", "text-muted-foreground"], "text-sm text-muted-foreground"],
    ["the later radius wins", ["rounded-md", "rounded-full"], "rounded-full"],
  ])("%s", (_name, inputs, expected) => {
    expect(mergeClassNames(...inputs)).toBe(expected);
  });
});

describe("a caller's class", () => {
  it.each<[string, (className: string) => ReactNode, string, string, string]>([
    ["Card", (className) => <Card className={className}>x</Card>, "bg-secondary", "bg-card", "rounded-lg"],
    ["CardContent", (className) => <CardContent className={className}>x</CardContent>, "pt-2", "pt-0", "p-6"],
    ["Button", (className) => <Button className={className}>x</Button>, "px-1", "px-4", "py-2"],
    ["Input", (className) => <Input className={className} />, "bg-muted", "bg-background", "border-input"],
    ["Badge", (className) => <Badge className={className}>x</Badge>, "bg-secondary", "bg-primary", "text-primary-foreground"],
    ["Alert", (className) => <Alert className={className}>x</Alert>, "p-1", "p-4", "rounded-lg"],
  ])("replaces the property's value on %s and keeps the others", (_piece, draw, given, replaced, kept) => {
    const { container } = render(<>{draw(given)}</>);
    const classes = (container.firstElementChild as HTMLElement).className.split(" ");
    expect(classes).toContain(given);
    expect(classes).not.toContain(replaced);
    expect(classes).toContain(kept);
  });
});

describe("asChild", () => {
  it.each([
    ["Button", <Button asChild variant="link"><a href="/settings">Einstellungen</a></Button>, "text-primary"],
    ["BreadcrumbLink", <BreadcrumbLink asChild><a href="/settings">Einstellungen</a></BreadcrumbLink>, "hover:text-foreground"],
  ])("%s gives its look to the link and renders no element of its own", (_piece, element, lookClass) => {
    const { container } = render(element);
    const link = screen.getByRole("link", { name: "Einstellungen" });
    expect(container.firstElementChild).toBe(link);
    expect(link.getAttribute("href")).toBe("/settings");
    expect(link.className).toContain(lookClass);
    expect(container.querySelector("button")).toBeNull();
  });
});

interface Values {
  folder: string;
}

function FolderField({ error, description }: { error?: string; description?: string }) {
  const form = useForm<Values>({ defaultValues: { folder: "" } });
  if (error && !form.formState.errors.folder) form.setError("folder", { message: error });
  return (
    <Form {...form}>
      <FormField
        control={form.control}
        name="folder"
        render={({ field }) => (
          <FormItem>
            <FormLabel>Ordner</FormLabel>
            <FormControl>
              <Input {...field} />
            </FormControl>
            <FormMessage>{description}</FormMessage>
          </FormItem>
        )}
      />
    </Form>
  );
}

describe("form pieces", () => {
  it("render no message element for a field without an error and without children", () => {
    const { container } = render(<FolderField />);
    expect(container.querySelector("p")).toBeNull();
    const input = screen.getByLabelText("Ordner");
    expect(input.getAttribute("aria-invalid")).toBe("false");
    expect(input.id).toMatch(/-form-item$/);
  });

  it("show the message's children while there is no error", () => {
    render(<FolderField description="Bitte wählen" />);
    expect(screen.getByText("Bitte wählen").className).toContain("text-destructive");
  });

  it("show the field's error in the destructive colour, mark the control invalid and describe it by the message", async () => {
    render(<FolderField error="Kein Ordner gewählt" description="Bitte wählen" />);
    const message = await screen.findByText("Kein Ordner gewählt");
    expect(message.className).toContain("text-destructive");
    expect(screen.queryByText("Bitte wählen")).toBeNull();
    const input = screen.getByLabelText("Ordner");
    expect(input.getAttribute("aria-invalid")).toBe("true");
    expect(input.getAttribute("aria-describedby")?.split(" ")).toContain(message.id);
    expect(message.id).toBe(input.id.replace(/-form-item$/, "-form-item-message"));
    expect(screen.getByText("Ordner").className).toContain("text-destructive");
  });
});

function LogoutDialog() {
  return (
    <AlertDialog>
      <AlertDialogTrigger asChild>
        <Button>Abmelden</Button>
      </AlertDialogTrigger>
      <AlertDialogContent>
        <AlertDialogTitle>Abmelden?</AlertDialogTitle>
        <AlertDialogDescription>Sicher?</AlertDialogDescription>
        <AlertDialogCancel>Abbrechen</AlertDialogCancel>
        <AlertDialogAction>Ja</AlertDialogAction>
      </AlertDialogContent>
    </AlertDialog>
  );
}

describe("confirmation dialog", () => {
  async function open() {
    const user = userEvent.setup();
    const view = render(
      <div id="shell">
        <LogoutDialog />
      </div>,
    );
    await user.click(screen.getByRole("button", { name: "Abmelden" }));
    const dialog = await screen.findByRole("alertdialog");
    return { user, view, dialog };
  }

  it("opens outside the shell with the focus on its cancel button", async () => {
    const { view, dialog } = await open();
    expect(view.container.contains(dialog)).toBe(false);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "Abbrechen" })));
  });

  it("keeps the rest of the window out of reach, stays open on a press on the overlay and closes on Escape", async () => {
    const { user, view } = await open();
    expect(document.body.style.pointerEvents).toBe("none");
    expect(view.container.closest("[aria-hidden=true]")).not.toBeNull();
    const overlay = document.querySelector<HTMLElement>("[data-state=open].fixed.inset-0")!;
    await user.click(overlay);
    expect(screen.getByRole("alertdialog")).toBeTruthy();
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
  });
});
