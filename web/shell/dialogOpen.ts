// True while the native folder dialog is open: the window then keeps showing
// when it loses the focus to the dialog. A plain variable, so that setting it
// re-renders nothing.
let dialogOpen = false;

export function setDialogOpen(open: boolean): void {
  dialogOpen = open;
}

export function isDialogOpen(): boolean {
  return dialogOpen;
}
